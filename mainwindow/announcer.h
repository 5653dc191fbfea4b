#ifndef ANNOUNCER_H
#define ANNOUNCER_H

#include <QObject>

class QWidget;

// Tells screen readers a text about a widget, without moving the focus:
// they say nothing when a label's text changes. The means depends on what
// the platform's accessibility bridge passes on (docs/architecture.md,
// "Announcements by Qt version").
class Announcer : public QObject
{
public:
    // The announcer belongs to subject, the widget that the texts are about.
    explicit Announcer(QWidget *subject);

    void announce(const QString &text);

private:
    QWidget *const subject;
    QWidget *const notification;
};

#endif // ANNOUNCER_H
