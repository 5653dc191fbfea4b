#ifndef LEANSTART_H
#define LEANSTART_H

// What the program sets around its QApplication so that a start loads only
// what the window uses, whatever the desktop's Qt plug-ins. On Windows, where
// the program links its few plug-ins statically, both do nothing.
namespace LeanStart {
// Before the QApplication: settings the platform reads when it starts.
void prepareEnvironment();
// Once the QApplication exists: the application's style, deferred where the
// window does not show what it would load.
void deferUnshownIcons();
}

#endif
