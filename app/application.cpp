#include "application.h"

#include "deferrediconstyle.h"
#include "waylandreaders.h"

#include <QIcon>
#include <QImageReader>
#include <QPixmap>

#ifndef Q_OS_WIN
namespace {

// A user's own setting wins.
void setUnlessSet(const char *name, const char *value)
{
    if (!qEnvironmentVariableIsSet(name))
        qputenv(name, value);
}

// Whether the user asked Qt 6 to draw widgets through its graphics layer,
// read as Qt reads it: then Qt needs its OpenGL integrations.
bool widgetsThroughRhi()
{
    return QT_VERSION >= QT_VERSION_CHECK(6, 0, 0) && qEnvironmentVariableIntValue("QT_WIDGETS_RHI") != 0;
}

} // namespace
#endif

Detail::BeforeApplication::BeforeApplication()
{
    // The window draws nothing with OpenGL (docs/architecture.md, "Raster
    // widgets on X11" and "OpenGL probes of desktop themes").
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QApplication::setAttribute(Qt::AA_ForceRasterWidgets);
#endif
#ifndef Q_OS_WIN
    // From Qt 6.11 nothing that starts with the program asks Qt for OpenGL.
    if (QT_VERSION < QT_VERSION_CHECK(6, 11, 0) && !widgetsThroughRhi()) {
        setUnlessSet("QT_XCB_GL_INTEGRATION", "none");
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        setUnlessSet("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "none");
#endif
    }
    setUnlessSet("GDK_GL", "disable");
#endif
#if defined(Q_OS_WIN) && QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // The widgets grow with the screen as Qt 6's do ("Qt 5 scaling on Windows").
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
#endif
}

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // The Wayland app id, by which desktops find the desktop entry.
    setDesktopFileName(QStringLiteral("io.github.addrcheck"));
#ifndef Q_OS_WIN
    // On Windows the window takes the executable's icon (IDI_ICON1 in
    // addrcheck.rc). The PNG reader is named, as format detection would load
    // every image plug-in to ask whether it knows the data.
    QIcon icon;
    for (const char *size : {"16", "32", "48", "64"}) {
        QImageReader reader(QStringLiteral(":/icons/%1.png").arg(QLatin1String(size)), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    setWindowIcon(icon);
    // A style sheet wraps the style in one of Qt's own, which a proxy over it
    // would duplicate.
    if (styleSheet().isEmpty())
        setStyle(new DeferredIconStyle(style()));
#endif
}

Application::~Application()
{
    // The event loop has ended and the window is gone; Qt's Wayland connection
    // still exists ("Wayland shut-down").
    settleWaylandReaders();
}
