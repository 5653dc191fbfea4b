# Run by cpack after each generator made its package, after signing and
# before SHA256SUMS is written (CPACK_POST_BUILD_SCRIPTS): writes the bill of
# materials, CPACK_ADDRCHECK_BOM (bom.py), beside the packages, with the
# SHA-256 of the staged addrcheck.exe, which the package holds, signed when
# signing.
include(${CMAKE_CURRENT_LIST_DIR}/download-folder.cmake)
execute_process(COMMAND /usr/bin/python3 -B "${CMAKE_CURRENT_LIST_DIR}/bom.py"
        --components "${CPACK_ADDRCHECK_COMPONENTS}" --program "${CPACK_TEMPORARY_DIRECTORY}/addrcheck.exe"
        --output "${output}/${CPACK_ADDRCHECK_BOM}"
    COMMAND_ERROR_IS_FATAL ANY)
