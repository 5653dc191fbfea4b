// The floor for any window that draws text on an X server: one 400 x 300
// window drawing one line with Xft (fontconfig, FreeType, XRender), as a
// toolkit does, with no toolkit. Closes on WM_DELETE_WINDOW like the others.
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <cstdio>

int main()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("rawwindow: cannot open the display\n", stderr);
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 400, 300,
                                              0, BlackPixel(display, screen),
                                              WhitePixel(display, screen));
    XStoreName(display, window, "rawwindow");
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    XSelectInput(display, window, ExposureMask);

    Visual *visual = DefaultVisual(display, screen);
    const Colormap colormap = DefaultColormap(display, screen);
    XftFont *font = XftFontOpenName(display, screen, "sans-serif:pixelsize=13");
    XftDraw *draw = XftDrawCreate(display, window, visual, colormap);
    XftColor black;
    XftColorAllocName(display, visual, colormap, "black", &black);
    XMapWindow(display, window);

    const char text[] = "Result";
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == Expose && event.xexpose.count == 0) {
            XftDrawStringUtf8(draw, &black, font, 11, 11 + font->ascent,
                              reinterpret_cast<const FcChar8 *>(text), sizeof text - 1);
            XFlush(display);
        } else if (event.type == ClientMessage
                   && Atom(event.xclient.data.l[0]) == deleteWindow) {
            break;
        }
    }
    XftColorFree(display, visual, colormap, &black);
    XftDrawDestroy(draw);
    XftFontClose(display, font);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}
