cmake_policy(VERSION 3.16)
# cmake -DEXECUTABLE=addrcheck.exe -DOBJDUMP=objdump -P check_executable.cmake
# An executable that needs no DLL beyond Windows' own: Qt, the C++ runtime and
# winpthread are linked in.
execute_process(COMMAND ${OBJDUMP} -p ${EXECUTABLE} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${OBJDUMP} -p ${EXECUTABLE}: ${failed}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
list(TRANSFORM imports REPLACE "DLL Name: " "")
list(TRANSFORM imports TOLOWER)
set(system
    advapi32.dll comdlg32.dll dwmapi.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll mswsock.dll
    netapi32.dll ole32.dll oleaut32.dll shell32.dll user32.dll userenv.dll uxtheme.dll
    version.dll winmm.dll ws2_32.dll wtsapi32.dll)
message(STATUS "imports: ${imports}")
foreach(dll IN LISTS imports)
    if(NOT dll IN_LIST system)
        message(FATAL_ERROR "${EXECUTABLE} needs ${dll}, which is not part of Windows")
    endif()
endforeach()
if(NOT "ws2_32.dll" IN_LIST imports)
    message(FATAL_ERROR "${EXECUTABLE} does not link Windows Sockets")
endif()
