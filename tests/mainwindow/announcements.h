#ifndef ANNOUNCEMENTS_H
#define ANNOUNCEMENTS_H

#include <QAccessible>
#include <QStringList>

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

// What the window says to assistive technology: while an Announcements lives,
// the texts of the announcements that reach Qt's accessibility, and of the
// notifications that are shown, in order (Qt 6.8 has announcements; older
// Qt shows an object with the notification role).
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
    }

    QAccessible::UpdateHandler previous;
};

#endif // ANNOUNCEMENTS_H
