#include "identity.h"
#include "leanstart.h"
#include "mainwindow.h"
#include "waylandreaders.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The window draws nothing with OpenGL: plain raster windows spare Qt 5
    // on X11 loading the GLX integration and the OpenGL driver at start-up.
    QApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    scaleLikeQt6();
    LeanStart::prepareEnvironment();
    QApplication app(argc, argv);
    setApplicationIdentity();
    LeanStart::deferUnshownIcons();
    MainWindow window;
    window.show();
    const int status = app.exec();
    settleWaylandReaders();
    return status;
}
