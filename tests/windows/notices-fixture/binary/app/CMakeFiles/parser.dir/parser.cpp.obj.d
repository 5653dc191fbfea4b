app/CMakeFiles/parser.dir/parser.cpp.obj: @FIXTURE@/src/parser.cpp \
 /usr/include/boost/version.hpp
