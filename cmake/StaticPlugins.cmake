# With a static Qt 5 every executable says which plug-ins it links: Qt would
# otherwise link and import each plug-in it has (offscreen, minimal, the Vista
# style, ...) into every executable that links Qt5::Gui.

# addrcheck_no_default_plugins(target): link none of Qt's plug-ins by default.
function(addrcheck_no_default_plugins target)
    if(NOT QT_VERSION_MAJOR EQUAL 5)
        message(FATAL_ERROR "A static Qt ${QT_VERSION_MAJOR} is not supported: use a static Qt 5 or a shared Qt.")
    endif()
    set_property(TARGET ${target} PROPERTY QT_NO_PLUGINS ${Qt5Gui_PLUGINS} ${Qt5Widgets_PLUGINS})
endfunction()

# addrcheck_add_static_plugins(name source): an object library holding the
# program's plug-in unit (source) and linking the plug-ins that it registers.
# The unit is their only import unit, so that the list and its order are
# exactly the unit's: Qt's generated import units would register them a
# second time, in no set order.
function(addrcheck_add_static_plugins name source)
    if(WIN32)
        set(plugins QWindowsIntegrationPlugin)
    else()
        set(plugins QXcbIntegrationPlugin)
    endif()
    list(APPEND plugins QGifPlugin QICOPlugin QJpegPlugin)
    list(TRANSFORM plugins PREPEND Qt5:: OUTPUT_VARIABLE pluginTargets)
    foreach(pluginTarget IN LISTS pluginTargets)
        set_property(TARGET ${pluginTarget} PROPERTY INTERFACE_SOURCES "")
    endforeach()

    add_library(${name} OBJECT ${source})
    target_link_libraries(${name} PUBLIC ${pluginTargets})
endfunction()
