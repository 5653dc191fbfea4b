# Builds of one commit give the same bytes whatever folder they are made in
# and whenever: linked as an INTERFACE target by the project's own targets.
# The packages get their dates from SOURCE_DATE_EPOCH (packaging/).
add_library(addrcheck_reproducible INTERFACE)

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
endif()

# Paths that reach the objects (debug information, __FILE__) are written
# relative to the source folder or, for generated files, to the build folder:
# of two matching maps GCC takes the one given last.
target_compile_options(addrcheck_reproducible INTERFACE
    -Wdate-time
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
    -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)

if(WIN32)
    # Otherwise ld writes the time of linking into the PE header.
    target_link_options(addrcheck_reproducible INTERFACE LINKER:--no-insert-timestamp)
endif()
