#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>

class Announcer;

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Parses text as an IPv4 address and returns what the user is shown, in
    // UTF-8: "Success", or the message of the error that the parse reported.
    using AddressCheck = std::function<std::string(const char *text)>;

    // The window with the program's check (checkAddress, in ipv4check).
    explicit MainWindow(QWidget *parent = nullptr);
    // The window with another check, such as a test's stand-in.
    explicit MainWindow(AddressCheck check, QWidget *parent = nullptr);
    ~MainWindow() override;

public slots:
    void buttonClicked(bool clicked = false);

private:
    const std::unique_ptr<Ui::MainWindow> ui;
    const AddressCheck check;
    Announcer *announcer;
};

#endif // MAINWINDOW_H
