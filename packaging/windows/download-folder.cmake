# For the scripts that cpack runs after each generator: output, the folder
# that cpack writes the packages into.
if(CPACK_OUTPUT_FILE_PREFIX)
    set(output "${CPACK_OUTPUT_FILE_PREFIX}")
else()
    set(output "${CPACK_PACKAGE_DIRECTORY}")
endif()
