// Does a Qt program join the accessibility tree on this platform? Shows an
// empty window, waits until Qt's accessibility is on and its connection to the
// accessibility bus is up, then asks the registry whether it holds the
// program. Exits 0 if it does, 1 if it does not.
//
// Once both are up, a Qt that registers has done so: it registers in the same
// step that brings up the second of them. One that has not never will, as
// Debian 13's Qt 5 on Wayland (docs/architecture.md#qt-5-outside-the-accessibility-tree).
#include <QAccessible>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

// Whether the registry's desktop lists the application on bus.
bool registered(const QDBusConnection &bus)
{
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root"),
            QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren")));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QDBusArgument children = reply.arguments().constFirst().value<QDBusArgument>();
    bool found = false;
    children.beginArray();
    while (!children.atEnd()) {
        QString service;
        QDBusObjectPath path;
        children.beginStructure();
        children >> service >> path;
        children.endStructure();
        found = found || service == bus.baseService();
    }
    children.endArray();
    return found;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&app] {
        // Qt's accessibility bridge names its connection to the bus "a11y".
        const QDBusConnection bus(QStringLiteral("a11y"));
        if (!QAccessible::isActive() || !bus.isConnected())
            return;
        const bool joined = registered(bus);
        std::printf("Qt %s on %s: the window %s the accessibility tree\n", qVersion(),
                    qPrintable(QGuiApplication::platformName()), joined ? "joins" : "is missing from");
        app.exit(joined ? 0 : 1);
    });
    poll.start(50);
    return app.exec();
}
