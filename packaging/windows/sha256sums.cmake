# Run by cpack after each generator made its package (CPACK_POST_BUILD_SCRIPTS):
# writes SHA256SUMS beside the packages in the output folder, in sha256sum's
# format, so that "sha256sum -c SHA256SUMS" checks a download. The lines of
# the packages that the other generators of the run made stay, as long as
# their files are there and are of this version; the lines are in the order
# of the names.
if(CPACK_OUTPUT_FILE_PREFIX)
    set(output "${CPACK_OUTPUT_FILE_PREFIX}")
else()
    set(output "${CPACK_PACKAGE_DIRECTORY}")
endif()
set(names "")
if(EXISTS "${output}/SHA256SUMS")
    file(STRINGS "${output}/SHA256SUMS" lines)
    foreach(line IN LISTS lines)
        if(line MATCHES "^([0-9a-f]+)  (${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-.+)$"
                AND EXISTS "${output}/${CMAKE_MATCH_2}")
            set("hash_${CMAKE_MATCH_2}" "${CMAKE_MATCH_1}")
            list(APPEND names "${CMAKE_MATCH_2}")
        endif()
    endforeach()
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(name "${package}" NAME)
    file(SHA256 "${package}" "hash_${name}")
    list(APPEND names "${name}")
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
set(sums "")
foreach(name IN LISTS names)
    string(APPEND sums "${hash_${name}}  ${name}\n")
endforeach()
file(WRITE "${output}/SHA256SUMS" "${sums}")
