# Run by cpack after each generator made its package (CPACK_POST_BUILD_SCRIPTS):
# writes SHA256SUMS of the packages and the bill of materials beside them in
# the output folder, in sha256sum's format, so that "sha256sum -c SHA256SUMS"
# checks a download. The lines of
# the packages that the other generators of the run made stay, as long as
# their files are there and are of this version; the lines are in the order
# of the names.
include(${CMAKE_CURRENT_LIST_DIR}/download-folder.cmake)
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
# The bill of materials that bom.cmake wrote before.
foreach(package IN LISTS CPACK_PACKAGE_FILES ITEMS "${output}/${CPACK_ADDRCHECK_BOM}")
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
