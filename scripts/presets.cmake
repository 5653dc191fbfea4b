# Reads CMakePresets.json for the scripts, with nothing but CMake:
#
#   cmake -P scripts/presets.cmake workflows
#       the names of the workflow presets (the test command's legs), one a
#       line, in the file's order;
#   cmake -P scripts/presets.cmake binary-dir NAME
#       the build folder of the configure preset NAME, as an absolute path;
#   cmake -P scripts/presets.cmake qt NAME
#       the Qt major version that the configure preset NAME sets
#       (ADDRCHECK_QT_MAJOR), empty where it leaves the choice to CMake.
cmake_minimum_required(VERSION 3.25)

get_filename_component(sourceDir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
file(READ "${sourceDir}/CMakePresets.json" presets)

function(print text)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${text}")
endfunction()

# configure_preset NAME OUT: the JSON object of the configure preset NAME.
function(configure_preset name out)
    string(JSON count LENGTH "${presets}" configurePresets)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
        string(JSON preset GET "${presets}" configurePresets ${i})
        string(JSON presetName GET "${preset}" name)
        if(presetName STREQUAL name)
            set(${out} "${preset}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    message(FATAL_ERROR "CMakePresets.json has no configure preset ${name}")
endfunction()

# inherited NAME OUT KEY...: the value at KEY... (string(JSON)'s path) of the
# configure preset NAME or, as CMake inherits fields, of the first of its
# parents that has one, unexpanded; empty where none has it.
function(inherited name out)
    configure_preset(${name} preset)
    string(JSON value ERROR_VARIABLE missing GET "${preset}" ${ARGN})
    if(NOT missing)
        set(${out} "${value}" PARENT_SCOPE)
        return()
    endif()
    string(JSON type ERROR_VARIABLE missing TYPE "${preset}" inherits)
    if(missing)
        set(${out} "" PARENT_SCOPE)
        return()
    endif()
    if(type STREQUAL "STRING")
        string(JSON parents GET "${preset}" inherits)
    else()
        set(parents "")
        string(JSON count LENGTH "${preset}" inherits)
        math(EXPR last "${count} - 1")
        foreach(i RANGE ${last})
            string(JSON parent GET "${preset}" inherits ${i})
            list(APPEND parents "${parent}")
        endforeach()
    endif()
    foreach(parent IN LISTS parents)
        inherited(${parent} value ${ARGN})
        if(NOT value STREQUAL "")
            set(${out} "${value}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${out} "" PARENT_SCOPE)
endfunction()

if(CMAKE_ARGV3 STREQUAL "workflows")
    string(JSON count LENGTH "${presets}" workflowPresets)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
        string(JSON name GET "${presets}" workflowPresets ${i} name)
        print("${name}")
    endforeach()
elseif(CMAKE_ARGV3 STREQUAL "binary-dir" AND DEFINED CMAKE_ARGV4)
    set(presetName "${CMAKE_ARGV4}")
    inherited(${presetName} dir binaryDir)
    if(NOT dir)
        message(FATAL_ERROR "the configure preset ${presetName} has no binaryDir")
    endif()
    # The macros that the file's binaryDir values use; any other would be
    # left unexpanded, so it fails instead.
    string(REPLACE "\${sourceDir}" "${sourceDir}" dir "${dir}")
    string(REPLACE "\${presetName}" "${presetName}" dir "${dir}")
    if(dir MATCHES [[\$]])
        message(FATAL_ERROR "binaryDir ${dir} of ${presetName}: a macro that ${CMAKE_CURRENT_LIST_FILE} does not expand")
    endif()
    get_filename_component(dir "${dir}" ABSOLUTE BASE_DIR "${sourceDir}")
    print("${dir}")
elseif(CMAKE_ARGV3 STREQUAL "qt" AND DEFINED CMAKE_ARGV4)
    inherited(${CMAKE_ARGV4} qt cacheVariables ADDRCHECK_QT_MAJOR)
    if(qt MATCHES "^{")
        string(JSON qt GET "${qt}" value)
    endif()
    print("${qt}")
else()
    message(FATAL_ERROR "usage: cmake -P ${CMAKE_CURRENT_LIST_FILE} workflows | binary-dir NAME | qt NAME")
endif()
