# Run by cpack on the staged files before it packs them
# (CPACK_PRE_BUILD_SCRIPTS): signs the staged addrcheck.exe (signing.cmake).
# Each generator stages its own copy: the first one signed is kept beside the
# staging folders, so that the zip and the installer hold the same bytes.
include(${CMAKE_CURRENT_LIST_DIR}/signing.cmake)
if(NOT signing)
    return()
endif()
set(program "${CPACK_TEMPORARY_DIRECTORY}/addrcheck.exe")
# Named by what went into the signature, so that another certificate, key or
# time-stamp server in the same output folder signs afresh.
file(SHA256 "${program}" unsigned)
file(SHA256 "${certificate}" certificateSum)
file(SHA256 "${key}" keySum)
string(SHA256 signature "${unsigned} ${certificateSum} ${keySum} $ENV{ADDRCHECK_SIGN_TIMESTAMP_URL}")
get_filename_component(signed "${CPACK_TOPLEVEL_DIRECTORY}/../../addrcheck-${signature}-signed.exe" ABSOLUTE)
if(NOT EXISTS "${signed}")
    sign_file("${program}" "${signed}")
endif()
file(COPY_FILE "${signed}" "${program}")
