# Run by cpack after it made the packages (CPACK_POST_BUILD_SCRIPTS): writes
# SHA256SUMS beside them in the output folder, in sha256sum's format, so that
# "sha256sum -c SHA256SUMS" checks a download.
set(sums "")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    file(SHA256 "${package}" hash)
    get_filename_component(name "${package}" NAME)
    string(APPEND sums "${hash}  ${name}\n")
endforeach()
if(CPACK_OUTPUT_FILE_PREFIX)
    set(output "${CPACK_OUTPUT_FILE_PREFIX}")
else()
    set(output "${CPACK_PACKAGE_DIRECTORY}")
endif()
file(WRITE "${output}/SHA256SUMS" "${sums}")
