#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QMainWindow>

#include <memory>

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

public slots:
    void buttonClicked(bool clicked = false);

private:
    const std::unique_ptr<Ui::MainWindow> ui;
};

#endif // MAINWINDOW_H
