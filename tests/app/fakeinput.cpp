// Clicks into KWin as a mouse gives them, through KWin's fake-input Wayland
// interface (org_kde_kwin_fake_input, version 4). For each line "X Y" on its
// input it moves the pointer to the point (X, Y) of KWin's screen, clicks the
// left button there and, once KWin has read that, writes "clicked".
//
// KWin offers the interface only to programs whose desktop entry lists it in
// X-KDE-Wayland-Interfaces, with Exec naming the program's own path. The
// seat has a pointer only while a device is connected: start this before
// the program that it clicks, and keep it running. It writes "ready" once
// its device is there, and exits 2 where the interface is not offered.
//
// The interface's wire format is written out here, as Debian ships its XML
// only in a package of its own (plasma-wayland-protocols).

#include <wayland-client.h>

#include <cstdio>
#include <cstring>

namespace {

// The requests in the order of the interface's definition (their opcodes).
const wl_message fakeInputRequests[] = {
    {"authenticate", "ss", nullptr},
    {"pointer_motion", "ff", nullptr},
    {"button", "uu", nullptr},
    {"axis", "uf", nullptr},
    {"touch_down", "uff", nullptr},
    {"touch_motion", "uff", nullptr},
    {"touch_up", "u", nullptr},
    {"touch_cancel", "", nullptr},
    {"touch_frame", "", nullptr},
    {"pointer_motion_absolute", "3ff", nullptr},
    {"keyboard_key", "4uu", nullptr},
};
const wl_interface fakeInputInterface = {
    "org_kde_kwin_fake_input", 4, 11, fakeInputRequests, 0, nullptr,
};
enum Request : uint32_t { Authenticate = 0, Button = 2, PointerMotionAbsolute = 9 };

const uint32_t leftButton = 0x110; // BTN_LEFT
const uint32_t released = 0;
const uint32_t pressed = 1;

struct Globals {
    wl_registry *registry = nullptr;
    wl_proxy *fakeInput = nullptr;
};

void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    auto *globals = static_cast<Globals *>(data);
    if (std::strcmp(interface, fakeInputInterface.name) == 0 && version >= 4)
        globals->fakeInput = static_cast<wl_proxy *>(
                wl_registry_bind(registry, name, &fakeInputInterface, 4));
}

void globalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registryListener = {global, globalRemove};

} // namespace

int main()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::perror("fakeinput: no Wayland display");
        return 1;
    }
    Globals globals;
    globals.registry = wl_display_get_registry(display);
    wl_registry_add_listener(globals.registry, &registryListener, &globals);
    wl_display_roundtrip(display);
    if (!globals.fakeInput) {
        std::fputs("fakeinput: the compositor does not offer org_kde_kwin_fake_input to this program\n",
                   stderr);
        return 2;
    }
    wl_proxy_marshal(globals.fakeInput, Authenticate, "addrcheck tests", "clicks of end-to-end tests");
    int status = wl_display_roundtrip(display) < 0 ? 1 : 0;
    std::puts("ready");
    std::fflush(stdout);

    int x = 0;
    int y = 0;
    while (status == 0 && std::scanf("%d %d", &x, &y) == 2) {
        wl_proxy_marshal(globals.fakeInput, PointerMotionAbsolute, wl_fixed_from_int(x), wl_fixed_from_int(y));
        wl_proxy_marshal(globals.fakeInput, Button, leftButton, pressed);
        wl_proxy_marshal(globals.fakeInput, Button, leftButton, released);
        status = wl_display_roundtrip(display) < 0 ? 1 : 0;
        std::puts("clicked");
        std::fflush(stdout);
    }
    wl_proxy_destroy(globals.fakeInput);
    wl_registry_destroy(globals.registry);
    wl_display_disconnect(display);
    return status;
}
