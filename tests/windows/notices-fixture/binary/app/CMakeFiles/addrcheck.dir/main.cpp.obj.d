app/CMakeFiles/addrcheck.dir/main.cpp.obj: @FIXTURE@/src/main.cpp \
 @FIXTURE@/binary/app/addrcheck_autogen/include/ui_mainwindow.h \
 @FIXTURE@/qt/include/QtGui/qguiapplication.h \
 /usr/i686-w64-mingw32/include/windows.h
