# Configures one build folder of the windows-release preset against the static
# Qt in QT, then against another path to the same Qt (a symbolic link in WORK;
# Qt 5's package files compute every path from where they are), and checks
# after each configure that the cache's Qt package folders and the Qt
# libraries that addrcheck links (from CMake's file API) are those of the Qt
# named last.
#
# cmake -DSOURCE=SOURCE-DIR -DQT=QT-PREFIX -DWORK=SCRATCH-DIR -P qt-prefix-change.cmake
cmake_minimum_required(VERSION 3.25)

foreach(argument SOURCE QT WORK)
    if(NOT DEFINED ${argument})
        message(FATAL_ERROR "usage: cmake -DSOURCE=... -DQT=... -DWORK=... -P ${CMAKE_CURRENT_LIST_FILE}")
    endif()
endforeach()
get_filename_component(first "${QT}" ABSOLUTE)
set(second "${WORK}/other-qt")
set(build "${WORK}/build")

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(CREATE_LINK "${first}" "${second}" SYMBOLIC)
file(WRITE "${build}/.cmake/api/v1/query/codemodel-v2" "")

# check_under PREFIX WHAT PATH: fails unless PATH lies in PREFIX.
function(check_under prefix what path)
    string(FIND "${path}" "${prefix}/" position)
    if(NOT position EQUAL 0)
        message(SEND_ERROR "configured against ${prefix}, but ${what} is ${path}")
    endif()
endfunction()

function(configure_against prefix)
    set(ENV{ADDRCHECK_WINDOWS_QT} "${prefix}")
    execute_process(COMMAND "${CMAKE_COMMAND}" --preset windows-release -B "${build}"
        WORKING_DIRECTORY "${SOURCE}" RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "configuring against ${prefix} failed:\n${output}")
    endif()

    # Every Qt package folder in the cache.
    file(STRINGS "${build}/CMakeCache.txt" entries REGEX "^(QT|Qt[0-9]+[A-Za-z]*)_DIR:[A-Z]+=")
    set(names "")
    foreach(entry IN LISTS entries)
        string(REGEX MATCH "^([^:]+):[A-Z]+=(.*)$" _ "${entry}")
        list(APPEND names "${CMAKE_MATCH_1}")
        check_under("${prefix}" "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
    endforeach()
    foreach(name Qt5_DIR Qt5Core_DIR Qt5Widgets_DIR)
        if(NOT name IN_LIST names)
            message(SEND_ERROR "the cache has no ${name}")
        endif()
    endforeach()

    # The Qt libraries in addrcheck's link command, by the file API.
    file(GLOB indexes "${build}/.cmake/api/v1/reply/index-*.json")
    list(SORT indexes)
    list(POP_BACK indexes index)
    file(READ "${index}" json)
    string(JSON codemodel GET "${json}" reply codemodel-v2 jsonFile)
    file(READ "${build}/.cmake/api/v1/reply/${codemodel}" json)
    string(JSON count LENGTH "${json}" configurations 0 targets)
    math(EXPR last "${count} - 1")
    set(target "")
    foreach(i RANGE ${last})
        string(JSON name GET "${json}" configurations 0 targets ${i} name)
        if(name STREQUAL "addrcheck")
            string(JSON target GET "${json}" configurations 0 targets ${i} jsonFile)
        endif()
    endforeach()
    if(NOT target)
        message(FATAL_ERROR "the file API's code model has no target addrcheck")
    endif()
    file(READ "${build}/.cmake/api/v1/reply/${target}" json)
    string(JSON count LENGTH "${json}" link commandFragments)
    math(EXPR last "${count} - 1")
    set(qtLibraries 0)
    foreach(i RANGE ${last})
        string(JSON fragment GET "${json}" link commandFragments ${i} fragment)
        if(fragment MATCHES "/libQt5[A-Za-z]*\\.a$")
            math(EXPR qtLibraries "${qtLibraries} + 1")
            check_under("${prefix}" "a library that addrcheck links" "${fragment}")
        endif()
    endforeach()
    if(qtLibraries EQUAL 0)
        message(SEND_ERROR "addrcheck links no Qt library")
    endif()
endfunction()

configure_against("${first}")
configure_against("${second}")
