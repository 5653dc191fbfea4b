#include "announcer.h"

#include <QAccessible>
#include <QWidget>

// Before Qt 6.8 there are no announcements. Qt's UI Automation bridge drops
// an object that appears, but raises a string value's change as a
// notification, which Windows screen readers speak; the AT-SPI bridge passes
// on the notification that appears.
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0) && !defined(Q_OS_WIN)
#define ADDRCHECK_ANNOUNCE_BY_NOTIFICATION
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
#ifdef ADDRCHECK_ANNOUNCE_BY_NOTIFICATION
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
#elif defined(Q_OS_WIN)
    QAccessibleValueChangeEvent changed(subject, text);
    QAccessible::updateAccessibility(&changed);
#else
    notification->setAccessibleName(text);
    QAccessibleEvent shown(notification, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
#endif
}
