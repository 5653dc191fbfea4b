#ifndef ANNOUNCER_H
#define ANNOUNCER_H

#include <QObject>

class QWidget;

// Tells screen readers a text about a widget, without moving the focus:
// they say nothing when a label's text changes. The means depends on what
// the platform's accessibility bridge passes on: Qt 6.8's announcement,
// else on Windows a change of the subject's value to the text, else a
// notification that appears (docs/architecture.md, "Announcements by Qt
// version").
class Announcer : public QObject
{
public:
    // The announcer belongs to subject, the widget that the texts are about.
    explicit Announcer(QWidget *subject);

    void announce(const QString &text);

private:
    QWidget *const subject;
    // The notification that appears, where that is the means; else null.
    QWidget *const notification;
};

#endif // ANNOUNCER_H
