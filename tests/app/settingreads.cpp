// Preloaded into the program by UserSettingTest (tests/app/tst_x11.py and
// tst_wayland.py, through tests/support/settings.py): records, each time,
// every read and every setting of the environment variables that the program
// sets at start-up for Qt and GTK (app/application.cpp), as the libraries see
// them while the program runs; /proc/PID/environ keeps only the start values.
//
// Qt (qgetenv, qEnvironmentVariable) and GLib (g_getenv) read through getenv
// (none of them calls secure_getenv) and set through setenv. Each event is a
// line appended to the file that ADDRCHECK_SETTING_READS names:
// "read NAME=VALUE", "read NAME unset" or "set NAME=VALUE".

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// The interposed function's own definition, looked up on first use: the
// program's libraries may call it before this library's initialisers run.
#define REAL(name) \
    static const auto real = reinterpret_cast<decltype(&name)>(dlsym(RTLD_NEXT, #name))

char *realGetenv(const char *name)
{
    REAL(getenv);
    return real(name);
}

bool recorded(const char *name)
{
    for (const char *setting : {"QT_XCB_GL_INTEGRATION", "GDK_GL", "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION"}) {
        if (std::strcmp(name, setting) == 0)
            return true;
    }
    return false;
}

// One write of the whole line, so that threads' lines do not mix; a line lost
// would hide a read, so the program ends instead.
void record(const std::string &line)
{
    const char *path = realGetenv("ADDRCHECK_SETTING_READS");
    if (!path)
        return;
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const std::string text = line + '\n';
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        _exit(70);
    close(fd);
}

} // namespace

extern "C" {

char *getenv(const char *name)
{
    char *value = realGetenv(name);
    if (recorded(name))
        record(value ? "read " + std::string(name) + '=' + value : "read " + std::string(name) + " unset");
    return value;
}

int setenv(const char *name, const char *value, int overwrite)
{
    REAL(setenv);
    const int result = real(name, value, overwrite);
    if (result == 0 && recorded(name))
        record("set " + std::string(name) + '=' + realGetenv(name));
    return result;
}
}
