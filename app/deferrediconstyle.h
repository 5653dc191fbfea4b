#ifndef DEFERREDICONSTYLE_H
#define DEFERREDICONSTYLE_H

#include <QProxyStyle>

// Replaces the application's style: the desktop's (or the one that -style
// names), taken over whole with its state and palette, with the icons of the
// tool bar and menu bar extension buttons asked of it only once they are
// painted or measured. Those buttons appear only when a bar's actions do not
// fit; loading their icons would load every image-format plug-in
// (docs/architecture.md, "Deferred extension icons").
class DeferredIconStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const override;
};

#endif // DEFERREDICONSTYLE_H
