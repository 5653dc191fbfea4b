# With a static Qt the executable links its plug-ins itself and registers them
# from one unit of its own (app/staticplugins.cpp), so that the list and its
# order are exactly the program's. Qt's automatic import is turned off.
function(addrcheck_link_static_plugins target)
    if(NOT QT_VERSION_MAJOR EQUAL 5)
        message(FATAL_ERROR "A static Qt ${QT_VERSION_MAJOR} is not supported: use a static Qt 5 or a shared Qt.")
    endif()
    if(WIN32)
        set(plugins QWindowsIntegrationPlugin)
    else()
        set(plugins QXcbIntegrationPlugin)
    endif()
    list(APPEND plugins QGifPlugin QICOPlugin QJpegPlugin)
    list(TRANSFORM plugins PREPEND Qt5:: OUTPUT_VARIABLE pluginTargets)

    # Qt 5 otherwise links every plug-in it knows, and each brings a generated
    # import unit of its own.
    set_property(TARGET ${target} PROPERTY QT_NO_PLUGINS ${Qt5Gui_PLUGINS} ${Qt5Widgets_PLUGINS})
    foreach(pluginTarget IN LISTS pluginTargets)
        set_property(TARGET ${pluginTarget} PROPERTY INTERFACE_SOURCES "")
    endforeach()
    target_link_libraries(${target} PRIVATE ${pluginTargets})
endfunction()
