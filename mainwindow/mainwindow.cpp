#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "announcer.h"
#include "ipv4check.h"

#include <QToolButton>

MainWindow::MainWindow(QWidget *parent)
    : MainWindow(checkAddress, parent)
{
}

MainWindow::MainWindow(AddressCheck check, QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
    , check(std::move(check))
{
    ui->setupUi(this);
    announcer = new Announcer(ui->label);
    // The tool bar's extension button is Qt's own; unnamed, a screen reader
    // calls it "check box" and nothing more.
    if (auto *extension = ui->mainToolBar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
        extension->setAccessibleName(tr("More tool bar items"));
    connect(ui->pushButton, &QAbstractButton::clicked, this, &MainWindow::buttonClicked);
}

MainWindow::~MainWindow() = default;

void MainWindow::buttonClicked(bool)
{
    ui->label->setText(QString::fromStdString(check("255.255.255.255")));
    announcer->announce(ui->label->text());
}
