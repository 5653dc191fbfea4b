# Warnings for the project's own targets only: linked as an INTERFACE target so
# that they never reach Qt's or Boost's headers through a consumer.
option(ADDRCHECK_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

add_library(addrcheck_warnings INTERFACE)
if(MSVC)
    target_compile_options(addrcheck_warnings INTERFACE /W4
        $<$<BOOL:${ADDRCHECK_WARNINGS_AS_ERRORS}>:/WX>)
else()
    target_compile_options(addrcheck_warnings INTERFACE -Wall -Wextra -Wpedantic
        $<$<BOOL:${ADDRCHECK_WARNINGS_AS_ERRORS}>:-Werror>)
endif()
