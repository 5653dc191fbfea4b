#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "ipv4check.h"

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    connect(ui->pushButton, &QAbstractButton::clicked, this, &MainWindow::buttonClicked);
}

MainWindow::~MainWindow() = default;

void MainWindow::buttonClicked(bool)
{
    ui->label->setText(QString::fromStdString(checkAddress("255.255.255.255")));
}
