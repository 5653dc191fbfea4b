#ifndef ANNOUNCEMENTS_H
#define ANNOUNCEMENTS_H

#include <QAccessible>
#include <QStringList>

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

// What the window says to assistive technology: while an Announcements lives,
// the texts of the announcements that reach Qt's accessibility, in order, as
// the platform's bridge passes them on to screen readers. Qt 6.8 has
// announcements. Before it, on Windows, a label's value changing to a text,
// which the UI Automation bridge raises as a notification (an object that
// appears is not passed on, nor a label's name change); elsewhere, an object
// with the notification role that is shown.
class Announcements
{
public:
    Announcements()
    {
        texts().clear();
        // Qt passes accessibility events on only while the platform says that
        // assistive technology listens, which the offscreen platform never does.
        platform()->setActive(true);
        previous = QAccessible::installUpdateHandler(&record);
    }
    ~Announcements()
    {
        QAccessible::installUpdateHandler(previous);
        platform()->setActive(false);
    }
    Announcements(const Announcements &) = delete;
    Announcements &operator=(const Announcements &) = delete;

    QStringList heard() const { return texts(); }

private:
    static QPlatformAccessibility *platform()
    {
        return QGuiApplicationPrivate::platformIntegration()->accessibility();
    }

    static QStringList &texts()
    {
        static QStringList heard;
        return heard;
    }

    static void record(QAccessibleEvent *event)
    {
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0) && defined(Q_OS_WIN)
        if (event->type() != QAccessible::ValueChanged)
            return;
        const QVariant value = static_cast<QAccessibleValueChangeEvent *>(event)->value();
        const QAccessibleInterface *changed = event->accessibleInterface();
        if (value.userType() == QMetaType::QString && changed && changed->role() == QAccessible::StaticText)
            texts() << value.toString();
#else
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        if (event->type() == QAccessible::Announcement) {
            texts() << static_cast<QAccessibleAnnouncementEvent *>(event)->message();
            return;
        }
#endif
        if (event->type() != QAccessible::ObjectShow)
            return;
        const QAccessibleInterface *shown = event->accessibleInterface();
        if (shown && shown->role() == QAccessible::Notification)
            texts() << shown->text(QAccessible::Name);
#endif
    }

    QAccessible::UpdateHandler previous;
};

#endif // ANNOUNCEMENTS_H
