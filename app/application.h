#ifndef APPLICATION_H
#define APPLICATION_H

#include <QApplication>

namespace Detail {
// What Qt reads as the application object starts: its constructor runs first,
// because Application names it before QApplication among its bases.
class BeforeApplication
{
protected:
    BeforeApplication();
};
} // namespace Detail

// The program's application object: QApplication with the settings that make
// the window start lean and look alike on every platform, each applied at the
// one point of the application's life where Qt reads it. docs/architecture.md
// ("Start-up and exit") gives the order and the reasons.
class Application : private Detail::BeforeApplication, public QApplication
{
public:
    Application(int &argc, char **argv);
    ~Application() override;

    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;
};

#endif // APPLICATION_H
