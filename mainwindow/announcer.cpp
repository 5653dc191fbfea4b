#include "announcer.h"

#include <QAccessible>
#include <QWidget>

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
#include <QAccessibleWidget>

namespace {

// A widget beside the subject that is never shown, whose accessible object has
// the notification role: screen readers speak a notification that appears.
QWidget *newNotification(QWidget *subject)
{
    auto *notification = new QWidget(subject->parentWidget());
    notification->setObjectName(QStringLiteral("outcome"));
    notification->hide();
    // Registered before anything asks for it, so Qt keeps this object for it.
    QAccessible::registerAccessibleInterface(new QAccessibleWidget(notification, QAccessible::Notification));
    return notification;
}

} // namespace
#endif

Announcer::Announcer(QWidget *subject)
    : QObject(subject)
    , subject(subject)
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    , notification(newNotification(subject))
#else
    , notification(nullptr)
#endif
{
}

void Announcer::announce(const QString &text)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent announcement(subject, text);
    QAccessible::updateAccessibility(&announcement);
#else
    notification->setAccessibleName(text);
    QAccessibleEvent shown(notification, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
#endif
}
