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
    void announce(const QString &text);

    const std::unique_ptr<Ui::MainWindow> ui;
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    QWidget *outcome;
#endif
};

#endif // MAINWINDOW_H
