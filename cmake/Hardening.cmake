# Compiler and linker hardening for the project's own targets, linked as an
# INTERFACE target like addrcheck_warnings. On Linux these are the protections
# that Debian's dpkg-buildflags gives with hardening=+all, so that every build
# has them, not only a distribution's; on Windows, what MinGW-w64 offers.
include(CheckCXXSourceCompiles)
include(CheckPIESupported)

add_library(addrcheck_hardening INTERFACE)

# _FORTIFY_SOURCE needs the optimiser, and glibc warns (an error with
# ADDRCHECK_WARNINGS_AS_ERRORS) when it is set without.
set(ADDRCHECK_OPTIMISED "$<OR:$<CONFIG:Release>,$<CONFIG:RelWithDebInfo>,$<CONFIG:MinSizeRel>>")

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
endif()

target_compile_options(addrcheck_hardening INTERFACE -fstack-protector-strong)

# Functions and data that nothing calls or reads are left out of the link.
# Among them is Boost.System's error_category::message(int, char *, size_t),
# which copies with strncpy into a buffer of a size that no compiler can know,
# so that _FORTIFY_SOURCE cannot check it and lintian reports it.
target_compile_options(addrcheck_hardening INTERFACE -ffunction-sections -fdata-sections)
target_link_options(addrcheck_hardening INTERFACE LINKER:--gc-sections)

if(WIN32)
    # The flag at link time makes GCC link libssp, the canary's check, which
    # the toolchain's -static links into the executable. ld has made both
    # flags its default since binutils 2.36; older ones need asking.
    target_link_options(addrcheck_hardening INTERFACE
        -fstack-protector-strong LINKER:--dynamicbase LINKER:--nxcompat)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    check_pie_supported(LANGUAGES CXX)
    set_property(TARGET addrcheck_hardening PROPERTY INTERFACE_POSITION_INDEPENDENT_CODE ON)
    target_compile_options(addrcheck_hardening INTERFACE -fstack-clash-protection)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i[3-6]86)$")
        target_compile_options(addrcheck_hardening INTERFACE -fcf-protection)
    endif()
    target_link_options(addrcheck_hardening INTERFACE LINKER:-z,relro LINKER:-z,now)

    # Level 3 also checks sizes that are known only at run time.
    check_cxx_source_compiles([[
        #if !defined(__has_builtin) || !__has_builtin(__builtin_dynamic_object_size)
        #error no dynamic object sizes
        #endif
        int main() { return 0; }]] ADDRCHECK_HAVE_DYNAMIC_OBJECT_SIZE)
    if(ADDRCHECK_HAVE_DYNAMIC_OBJECT_SIZE)
        set(fortifyLevel 3)
    else()
        set(fortifyLevel 2)
    endif()
    target_compile_options(addrcheck_hardening INTERFACE
        "$<${ADDRCHECK_OPTIMISED}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${fortifyLevel}>")
endif()
