// The program's window started with Qt's defaults, without the application
// attributes that the program's entry sets: tst_look.py compares the two.
#include "mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    return app.exec();
}
