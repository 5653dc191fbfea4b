#include "identity.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

void scaleLikeQt6()
{
#if defined(Q_OS_WIN) && QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 5 on Windows grows the text with the screen's DPI but not the
    // widgets; Qt 6 grows both, by the screen's exact factor. Not on X11,
    // where this would make Qt 5.15.8 scale from the screen's physical DPI,
    // which Qt 6 ignores: there both already follow QT_SCALE_FACTOR and
    // QT_SCREEN_SCALE_FACTORS alike.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
#endif
}

void setApplicationIdentity()
{
    QApplication::setDesktopFileName(QStringLiteral("io.github.addrcheck"));
#ifndef Q_OS_WIN
    // On Windows Qt gives the window the executable's icon (IDI_ICON1 in
    // addrcheck.rc). Without detection, Qt reads each file with its own PNG
    // reader instead of loading every image plug-in to ask whether it knows
    // the data.
    QIcon icon;
    for (const char *size : {"16", "32", "48", "64"}) {
        QImageReader reader(QStringLiteral(":/icons/%1.png").arg(QLatin1String(size)), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    QApplication::setWindowIcon(icon);
#endif
}
