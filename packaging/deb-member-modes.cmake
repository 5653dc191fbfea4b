# Run by cpack on each Debian package it made (CPACK_POST_BUILD_SCRIPTS). A
# .deb is an ar archive of debian-binary, control.tar.* and data.tar.*, whose
# modes CPack copies from its temporary files, so from the umask; dpkg-deb
# writes 100644 for each, and so does this. An ar member's header is 60
# bytes: name 16, date 12, owner 6, group 6, mode 8, size 10, then "`\n".
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.deb$")
        continue()
    endif()
    set(mode "${package}.mode")
    file(WRITE "${mode}" "100644  ")
    file(SIZE "${package}" packageSize)
    set(offset 8)
    while(offset LESS packageSize)
        file(READ "${package}" header OFFSET ${offset} LIMIT 60)
        string(SUBSTRING "${header}" 48 10 memberSize)
        string(STRIP "${memberSize}" memberSize)
        if(NOT memberSize MATCHES "^[0-9]+$")
            message(FATAL_ERROR "${package}: no ar member header at byte ${offset}")
        endif()
        math(EXPR modeOffset "${offset} + 40")
        execute_process(COMMAND dd "of=${package}" bs=1 seek=${modeOffset} conv=notrunc status=none
            INPUT_FILE "${mode}" COMMAND_ERROR_IS_FATAL ANY)
        math(EXPR offset "${offset} + 60 + ${memberSize} + ${memberSize} % 2")
    endwhile()
    file(REMOVE "${mode}")
endforeach()
