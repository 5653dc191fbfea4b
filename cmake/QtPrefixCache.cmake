# The cache keeps the Qt package folders that an earlier configure found, and
# find_package takes them again even after CMAKE_PREFIX_PATH has come to name
# another Qt (as the Windows presets' static Qt, whose folder is named by how
# it was built): those under none of its folders are dropped, so that Qt is
# looked for afresh.
if(CMAKE_PREFIX_PATH)
    get_cmake_property(cachedVariables CACHE_VARIABLES)
    foreach(variable IN LISTS cachedVariables)
        if(NOT variable MATCHES "^(QT|Qt[0-9]+[A-Za-z]*)_DIR$")
            continue()
        endif()
        set(underPrefix FALSE)
        foreach(prefix IN LISTS CMAKE_PREFIX_PATH)
            get_filename_component(prefix "${prefix}" ABSOLUTE)
            string(FIND "$CACHE{${variable}}/" "${prefix}/" position)
            if(position EQUAL 0)
                set(underPrefix TRUE)
                break()
            endif()
        endforeach()
        if(NOT underPrefix)
            unset(${variable} CACHE)
        endif()
    endforeach()
endif()
