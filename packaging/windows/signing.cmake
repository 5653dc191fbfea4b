# Authenticode signing with osslsigncode, when ADDRCHECK_SIGN_CERT (the
# certificate, PEM or DER, with any intermediate certificates) and
# ADDRCHECK_SIGN_KEY (its private key) name files; ADDRCHECK_SIGN_TIMESTAMP_URL
# adds an RFC 3161 time stamp from that server. Without the first two nothing
# is signed.
set(certificate "$ENV{ADDRCHECK_SIGN_CERT}")
set(key "$ENV{ADDRCHECK_SIGN_KEY}")
if(certificate STREQUAL "" AND key STREQUAL "")
    set(signing OFF)
    return()
endif()
if(certificate STREQUAL "" OR key STREQUAL "")
    message(FATAL_ERROR "Signing needs both ADDRCHECK_SIGN_CERT and ADDRCHECK_SIGN_KEY")
endif()
set(signing ON)
find_program(OSSLSIGNCODE osslsigncode REQUIRED)

# sign_file(IN OUT): OUT is IN signed.
function(sign_file in out)
    set(timestamp "")
    if(NOT "$ENV{ADDRCHECK_SIGN_TIMESTAMP_URL}" STREQUAL "")
        set(timestamp -ts "$ENV{ADDRCHECK_SIGN_TIMESTAMP_URL}")
    endif()
    file(REMOVE "${out}")
    execute_process(COMMAND "${OSSLSIGNCODE}" sign -certs "${certificate}" -key "${key}" -h sha256 -n "${CPACK_PACKAGE_NAME}" ${timestamp}
            -in "${in}" -out "${out}"
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    message(STATUS "Signed ${out}")
endfunction()
