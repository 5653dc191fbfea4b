#include "leanstart.h"

#include <QApplication>
#include <QIconEngine>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QWidget>

namespace {

// The icon of a style's standard pixmap, asked of the style only once it is
// painted or measured. Loading a standard icon from an image file makes Qt
// load every installed image-format plug-in to identify the file (for
// QCommonStyle's tool bar extension arrows): with KDE's plug-ins that is some
// 80 shared objects and 10 MiB, for buttons that an empty bar never shows.
class DeferredIconEngine : public QIconEngine
{
public:
    DeferredIconEngine(QStyle *style, QStyle::StandardPixmap which, const QStyleOption *option,
                       const QWidget *widget)
        : m_style(style), m_which(which), m_hasOption(option != nullptr), m_widget(widget)
    {
        if (option)
            m_option = *option;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // The size is in device pixels already: the icon must not scale it again.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        return icon().pixmap(size, 1.0, mode, state);
#else
        return icon().pixmap(size, mode, state);
#endif
    }

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }

    bool isNull() override
    {
        return icon().isNull();
    }
#else
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) const override
    {
        return icon().availableSizes(mode, state);
    }
#endif

    QIconEngine *clone() const override
    {
        return new DeferredIconEngine(*this);
    }

private:
    const QIcon &icon() const
    {
        if (!m_resolved) {
            if (m_style)
                m_icon = m_style->standardIcon(m_which, m_hasOption ? &m_option : nullptr, m_widget);
            m_resolved = true;
        }
        return m_icon;
    }

    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_which;
    QStyleOption m_option;
    bool m_hasOption;
    QPointer<const QWidget> m_widget;
    mutable QIcon m_icon;
    mutable bool m_resolved = false;
};

// The application's style (the desktop's, or the one that -style names), with
// the icons of the tool bar and menu bar extension buttons deferred: those
// buttons appear only when a bar's actions do not fit.
class DeferredIconStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const override
    {
        // The buttons pass no option or a plain one, which a copy keeps whole.
        if ((which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton)
            && (option == nullptr || option->type == QStyleOption::SO_Default))
            return QIcon(new DeferredIconEngine(baseStyle(), which, option, widget));
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

} // namespace

void LeanStart::prepareEnvironment()
{
#ifndef Q_OS_WIN
    // The window draws nothing with OpenGL, yet on X11 the desktop's platform
    // theme may load an OpenGL implementation (GLX's vendor library, Mesa's
    // driver and LLVM: some 50 MiB) as it starts: KDE's creates an OpenGL
    // context to see whether QtQuick can use it, and GTK, which GNOME's theme
    // starts, asks the X server for GLX as it opens the display. Without Qt's
    // GLX integration and with GTK's OpenGL off they cannot. KDE's theme then
    // says on standard error that QtQuick falls back to software. A user's own
    // settings are left as they are.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    if (!qEnvironmentVariableIsSet("GDK_GL"))
        qputenv("GDK_GL", "disable");
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // On Wayland, KDE's probe goes through Qt's EGL buffer integration
    // instead. Qt 6.8 draws the window's decorations without one; earlier Qt
    // (seen in 5.15 and 6.4) starts it anyway to ask whether it may draw
    // decorations, and draws none without it, so there it stays.
    if (!qEnvironmentVariableIsSet("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION"))
        qputenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "none");
#endif
#endif
}

void LeanStart::deferUnshownIcons()
{
#ifndef Q_OS_WIN
    // A style sheet wraps the style in one of Qt's own, which a proxy over it
    // would duplicate: then the style stays as it is.
    if (!qApp->styleSheet().isEmpty())
        return;
    // The proxy takes over the style object itself, so the desktop's style,
    // or the one chosen with -style, keeps its state and its palette.
    QApplication::setStyle(new DeferredIconStyle(QApplication::style()));
#endif
}
