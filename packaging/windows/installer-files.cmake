# Run by cpack on the staged files before it packs them
# (CPACK_PRE_BUILD_SCRIPTS): writes installer-files.nsh beside the staged
# folder, which the installer's script includes. Its macros install and
# remove the staged files one by one in the order of their names (makensis
# would pack a whole folder in the order that the file system lists it), and
# jump when a file of one of their names is in the folder already.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${CPACK_TEMPORARY_DIRECTORY}"
    "${CPACK_TEMPORARY_DIRECTORY}/*")
list(SORT files)
set(install "")
set(uninstall "")
set(found "")
set(folders "")
set(current "")
foreach(file IN LISTS files)
    get_filename_component(folder "${file}" DIRECTORY)
    if(NOT folder STREQUAL current)
        if(folder)
            string(REPLACE "/" "\\" windowsFolder "${folder}")
            string(APPEND install "    SetOutPath \"$INSTDIR\\${windowsFolder}\"\n")
        else()
            string(APPEND install "    SetOutPath \"$INSTDIR\"\n")
        endif()
        set(current "${folder}")
    endif()
    # The folder and those above it go after their files, deepest first.
    while(folder)
        list(APPEND folders "${folder}")
        get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
    string(REPLACE "/" "\\" file "${file}")
    string(APPEND install "    File \"\${STAGED}\\${file}\"\n")
    string(APPEND uninstall "    Delete \"$INSTDIR\\${file}\"\n")
    string(APPEND found "    IfFileExists \"$INSTDIR\\${file}\" \"\${LABEL}\"\n")
endforeach()
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
    string(REPLACE "/" "\\" folder "${folder}")
    string(APPEND uninstall "    RMDir \"$INSTDIR\\${folder}\"\n")
endforeach()
file(WRITE "${CPACK_TEMPORARY_DIRECTORY}/../installer-files.nsh"
    "!macro InstallFiles\n${install}    SetOutPath \"$INSTDIR\"\n!macroend\n"
    "!macro UninstallFiles\n${uninstall}!macroend\n"
    "!macro IfInstalledFileExists LABEL\n${found}!macroend\n")
