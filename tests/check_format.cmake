cmake_policy(VERSION 3.19)
# cmake -DEXECUTABLE=FILE -DFORMAT=elf32-i386|elf64-x86-64|pe32-i386-gui|pe32-i386-console
#       -P check_format.cmake
# Reads the executable's own headers (ELF: class, byte order, machine; PE:
# signature, machine, optional header magic, subsystem), whatever wording
# tools such as file(1) give them.

# readLE(offset size var): the little-endian unsigned number at offset.
function(readLE offset size var)
    file(READ ${EXECUTABLE} hex OFFSET ${offset} LIMIT ${size} HEX)
    string(LENGTH "${hex}" length)
    math(EXPR expected "${size} * 2")
    if(NOT length EQUAL expected)
        message(FATAL_ERROR "${EXECUTABLE} ends before byte ${offset} + ${size}")
    endif()
    set(value 0)
    math(EXPR last "${size} - 1")
    foreach(i RANGE ${last} 0 -1)
        math(EXPR at "${i} * 2")
        string(SUBSTRING "${hex}" ${at} 2 byte)
        math(EXPR value "${value} * 256 + 0x${byte}")
    endforeach()
    set(${var} ${value} PARENT_SCOPE)
endfunction()

function(expect what actual wanted)
    if(NOT actual EQUAL wanted)
        message(FATAL_ERROR "${EXECUTABLE}: ${what} is ${actual}, expected ${wanted} (${FORMAT})")
    endif()
endfunction()

if(FORMAT MATCHES "^elf(32|64)-(i386|x86-64)$")
    readLE(0 4 magic)
    expect("ELF magic" ${magic} 0x464C457F)
    readLE(4 1 class)
    readLE(5 1 data)
    readLE(18 2 machine)
    if(CMAKE_MATCH_1 STREQUAL "32")
        set(wantedClass 1)
        set(wantedMachine 3) # EM_386
    else()
        set(wantedClass 2)
        set(wantedMachine 62) # EM_X86_64
    endif()
    expect("ELF class" ${class} ${wantedClass})
    expect("ELF byte order" ${data} 1)
    expect("ELF machine" ${machine} ${wantedMachine})
elseif(FORMAT MATCHES "^pe32-i386-(gui|console)$")
    readLE(0 2 magic)
    expect("DOS magic" ${magic} 0x5A4D)
    readLE(60 4 pe)
    readLE(${pe} 4 signature)
    expect("PE signature" ${signature} 0x4550)
    math(EXPR at "${pe} + 4")
    readLE(${at} 2 machine)
    expect("PE machine" ${machine} 0x14C) # IMAGE_FILE_MACHINE_I386
    math(EXPR optional "${pe} + 24")
    readLE(${optional} 2 optionalMagic)
    expect("optional header magic" ${optionalMagic} 0x10B) # PE32, not PE32+
    math(EXPR at "${optional} + 68")
    readLE(${at} 2 subsystem)
    if(CMAKE_MATCH_1 STREQUAL "gui")
        expect("subsystem" ${subsystem} 2) # IMAGE_SUBSYSTEM_WINDOWS_GUI
    else()
        expect("subsystem" ${subsystem} 3) # IMAGE_SUBSYSTEM_WINDOWS_CUI
    endif()
else()
    message(FATAL_ERROR "unknown FORMAT: ${FORMAT}")
endif()
message(STATUS "${EXECUTABLE}: ${FORMAT}")
