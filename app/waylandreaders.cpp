#include "waylandreaders.h"

#include <QGuiApplication>

#if ADDRCHECK_WAYLAND_CLIENT
// Qt 6.5 has a public interface to the Wayland connection; before it, only
// the platform interface of Qt's private headers gives it.
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
#include <qpa/qplatformnativeinterface.h>
#endif
#include <QLibrary>
#include <wayland-client.h>
#endif

// Each turn of the event loop ends with Qt's Wayland plug-in preparing a read
// (wl_display_prepare_read) for its event thread and waking that thread. When
// the application object is destroyed right after the last turn, the thread
// can be told to stop before it has woken; it then exits without reading or
// cancelling, the plug-in's frame-event thread waits in wl_display_read_events
// for that read for ever, and ~QWaylandDisplay waits for that thread (seen with
// Qt 5.15.8, 5.15.15, 6.4.2 and 6.8.2). A round trip on a queue of our own is a
// read as well, and libwayland lets no reader return before every prepared
// read has been done: afterwards the event thread holds none, and once the
// loop has ended nothing prepares another.
void settleWaylandReaders()
{
#if ADDRCHECK_WAYLAND_CLIENT
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    auto *wayland = qGuiApp->nativeInterface<QNativeInterface::QWaylandApplication>();
    wl_display *display = wayland ? wayland->display() : nullptr;
#else
    auto *display = static_cast<wl_display *>(
            QGuiApplication::platformNativeInterface()->nativeResourceForIntegration("wl_display"));
#endif
    if (!display)
        return;
    // Resolved, not linked: Qt's Wayland plug-in has loaded libwayland-client
    // already, and on X11 the program need not load it at all.
    QLibrary client(QStringLiteral("wayland-client"), 0);
    auto createQueue = reinterpret_cast<decltype(&wl_display_create_queue)>(
            client.resolve("wl_display_create_queue"));
    auto roundtripQueue = reinterpret_cast<decltype(&wl_display_roundtrip_queue)>(
            client.resolve("wl_display_roundtrip_queue"));
    auto destroyQueue = reinterpret_cast<decltype(&wl_event_queue_destroy)>(
            client.resolve("wl_event_queue_destroy"));
    if (!createQueue || !roundtripQueue || !destroyQueue)
        return;
    wl_event_queue *queue = createQueue(display);
    roundtripQueue(display, queue);
    destroyQueue(queue);
#endif
}
