#ifndef IDENTITY_H
#define IDENTITY_H

// Before the application object: on Windows, the window scales with the
// screen as Qt 6's does, where Qt 5 would scale only its text.
void scaleLikeQt6();

// After the application object: the name by which desktops tie the window to
// its desktop entry (the Wayland app id), and the window's icon.
void setApplicationIdentity();

#endif // IDENTITY_H
