# Boost's headers for a cross-build. Debian's own Boost package points at
# /usr/include, whose C library headers a MinGW build must never see: here the
# include folder holds nothing but a link to the host's boost folder.
if(TARGET Boost::headers)
    return()
endif()

set(_hostBoostInclude ${CMAKE_BINARY_DIR}/host-boost/include)
if(NOT EXISTS ${_hostBoostInclude}/boost)
    file(MAKE_DIRECTORY ${_hostBoostInclude})
    file(CREATE_LINK /usr/include/boost ${_hostBoostInclude}/boost SYMBOLIC)
endif()

add_library(Boost::headers INTERFACE IMPORTED)
set_target_properties(Boost::headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_hostBoostInclude})
unset(_hostBoostInclude)
