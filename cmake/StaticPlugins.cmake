# With a static Qt 5 every executable says which plug-ins it links: Qt would
# otherwise link and import each plug-in it has (offscreen, minimal, the Vista
# style, ...) into every executable that links Qt5::Gui.

# The plug-ins that a static build links and registers, in this order: the
# platform's own integration, then the image formats.
if(WIN32)
    set(ADDRCHECK_STATIC_PLUGINS QWindowsIntegrationPlugin)
else()
    set(ADDRCHECK_STATIC_PLUGINS QXcbIntegrationPlugin)
endif()
list(APPEND ADDRCHECK_STATIC_PLUGINS QGifPlugin QICOPlugin QJpegPlugin)

# addrcheck_no_default_plugins(target): link none of Qt's plug-ins by default.
function(addrcheck_no_default_plugins target)
    if(NOT QT_VERSION_MAJOR EQUAL 5)
        message(FATAL_ERROR "A static Qt ${QT_VERSION_MAJOR} is not supported: use a static Qt 5 or a shared Qt.")
    endif()
    set_property(TARGET ${target} PROPERTY QT_NO_PLUGINS ${Qt5Gui_PLUGINS} ${Qt5Widgets_PLUGINS})
endfunction()

# addrcheck_add_static_plugins(name): an object library holding an import unit
# made from ADDRCHECK_STATIC_PLUGINS and linking those plug-ins. The unit is
# their only import unit, so that the list and its order are exactly the
# unit's: Qt's generated import units would register them a second time, in
# no set order.
function(addrcheck_add_static_plugins name)
    set(imports "#include <QtPlugin>\n\n")
    foreach(plugin IN LISTS ADDRCHECK_STATIC_PLUGINS)
        string(APPEND imports "Q_IMPORT_PLUGIN(${plugin})\n")
        set_property(TARGET Qt5::${plugin} PROPERTY INTERFACE_SOURCES "")
    endforeach()
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "${imports}" @ONLY)

    list(TRANSFORM ADDRCHECK_STATIC_PLUGINS PREPEND Qt5:: OUTPUT_VARIABLE pluginTargets)
    add_library(${name} OBJECT ${source})
    target_link_libraries(${name} PUBLIC ${pluginTargets})
    # For the test that reads back what the executable registers.
    set_property(TARGET ${name} PROPERTY ADDRCHECK_STATIC_PLUGINS ${ADDRCHECK_STATIC_PLUGINS})
endfunction()
