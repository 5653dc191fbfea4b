# Run by cpack after each generator made its package, before SHA256SUMS is
# written (CPACK_POST_BUILD_SCRIPTS): signs the installer (signing.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/signing.cmake)
if(NOT signing)
    return()
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.exe$")
        sign_file("${package}" "${package}.signed")
        file(RENAME "${package}.signed" "${package}")
    endif()
endforeach()
