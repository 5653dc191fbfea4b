// Preloaded into the program by app_wayland_close_race: makes the exit race
// that app/waylandreaders.cpp settles happen on (nearly) every close.
//
// Qt's Wayland event thread reads the connection only after the main thread
// has prepared a read for it (wl_display_prepare_read) and woken it from its
// QWaitCondition. This library holds back that wake-up, as a scheduler that
// runs the main thread first may, until the main thread blocks in poll()
// (it then waits for the event thread anyway) or someone else wakes the event
// thread. After the event loop's last turn the next wake-up is the one of
// ~QWaylandDisplay: the event thread then leaves without reading or cancelling
// its read, and the frame-event thread, reading a reply of the compositor
// that came in meanwhile, waits in wl_display_read_events for it for ever.
// A program that settles the readers first polls while the application
// still exists, and so lets the event thread read.
//
// At exit it prints how many wake-ups it held, so that a test can tell that
// it reached Qt's event thread at all.

#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

extern "C" {
struct wl_display;
int wl_display_prepare_read(wl_display *display);
}

namespace {

// The interposed function's own definition, looked up on first use: the
// program's libraries may call it before this library's initialisers run.
#define REAL(name) \
    static const auto real = reinterpret_cast<decltype(&name)>(dlsym(RTLD_NEXT, #name))

int realSignal(pthread_cond_t *cond)
{
    REAL(pthread_cond_signal);
    return real(cond);
}

int realWait(pthread_cond_t *cond, pthread_mutex_t *mutex)
{
    REAL(pthread_cond_wait);
    return real(cond, mutex);
}

// The event thread's condition, known from the main thread's first wake-up.
std::atomic<pthread_cond_t *> eventCondition{nullptr};

// Guards the two below; `changed` tells the main thread that a waiter came.
pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
int eventThreadWaiting = 0;
bool held = false;
int heldCount = 0;

// Set by a read prepared on the main thread: Qt's next signal there is the
// event thread's wake-up.
thread_local bool wakeUpNext = false;

bool onMainThread()
{
    return gettid() == getpid();
}

void releaseHeldWakeUp()
{
    pthread_mutex_lock(&lock);
    const bool wasHeld = held;
    held = false;
    pthread_mutex_unlock(&lock);
    if (wasHeld)
        realSignal(eventCondition.load());
}

struct Report
{
    ~Report()
    {
        pthread_mutex_lock(&lock);
        std::fprintf(stderr, "heldwakeup: held %d wake-ups\n", heldCount);
        pthread_mutex_unlock(&lock);
    }
} report;

} // namespace

// Qt prepares the main thread's reads when the event thread has gone back to
// its condition; waiting until it sleeps there makes the held wake-up the one
// that it needs, never one that it has overtaken.
int wl_display_prepare_read(wl_display *display)
{
    if (onMainThread() && eventCondition.load()) {
        pthread_mutex_lock(&lock);
        while (eventThreadWaiting == 0)
            realWait(&changed, &lock);
        pthread_mutex_unlock(&lock);
    }
    // Not RTLD_NEXT: the program does not link libwayland-client, so it is
    // loaded with Qt's plug-in, outside the global scope that RTLD_NEXT searches.
    static const auto real = reinterpret_cast<decltype(&wl_display_prepare_read)>(dlsym(
            dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD), "wl_display_prepare_read"));
    const int result = real(display);
    if (result == 0 && onMainThread())
        wakeUpNext = true;
    return result;
}

int pthread_cond_signal(pthread_cond_t *cond) noexcept
{
    if (wakeUpNext) {
        wakeUpNext = false;
        pthread_mutex_lock(&lock);
        eventCondition.store(cond);
        held = true;
        ++heldCount;
        pthread_mutex_unlock(&lock);
        return 0;
    }
    if (cond == eventCondition.load()) {
        pthread_mutex_lock(&lock);
        held = false;
        pthread_mutex_unlock(&lock);
    }
    return realSignal(cond);
}

// A wake-up that is held keeps the event thread asleep, spurious wake-ups
// of the C library included.
int pthread_cond_wait(pthread_cond_t *cond, pthread_mutex_t *mutex) noexcept
{
    if (cond != eventCondition.load())
        return realWait(cond, mutex);
    pthread_mutex_lock(&lock);
    ++eventThreadWaiting;
    realSignal(&changed);
    pthread_mutex_unlock(&lock);
    int result;
    bool stillHeld;
    do {
        result = realWait(cond, mutex);
        pthread_mutex_lock(&lock);
        stillHeld = held;
        pthread_mutex_unlock(&lock);
    } while (result == 0 && stillHeld);
    pthread_mutex_lock(&lock);
    --eventThreadWaiting;
    pthread_mutex_unlock(&lock);
    return result;
}

int poll(pollfd *fds, nfds_t count, int timeout)
{
    if (timeout != 0 && onMainThread())
        releaseHeldWakeUp();
    REAL(poll);
    return real(fds, count, timeout);
}

int ppoll(pollfd *fds, nfds_t count, const timespec *timeout, const sigset_t *mask)
{
    if ((!timeout || timeout->tv_sec != 0 || timeout->tv_nsec != 0) && onMainThread())
        releaseHeldWakeUp();
    REAL(ppoll);
    return real(fds, count, timeout, mask);
}
