#ifndef WAYLANDREADERS_H
#define WAYLANDREADERS_H

// On Qt's Wayland platforms, returns once every thread that reads the Wayland
// connection has read from it again; elsewhere returns at once. For use after
// the event loop has ended, while the application object still exists.
void settleWaylandReaders();

#endif // WAYLANDREADERS_H
