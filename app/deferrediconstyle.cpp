#include "deferrediconstyle.h"

#include <QIconEngine>
#include <QPointer>
#include <QStyleOption>
#include <QWidget>

namespace {

// The icon of a style's standard pixmap, asked of the style only once it is
// painted or measured.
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

} // namespace

QIcon DeferredIconStyle::standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const
{
    // The buttons pass no option or a plain one, which a copy keeps whole.
    if ((which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton)
        && (option == nullptr || option->type == QStyleOption::SO_Default))
        return QIcon(new DeferredIconEngine(baseStyle(), which, option, widget));
    return QProxyStyle::standardIcon(which, option, widget);
}
