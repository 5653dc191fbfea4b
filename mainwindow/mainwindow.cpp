#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "ipv4check.h"

#include <QAccessible>
#include <QToolButton>

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
#include <QAccessibleWidget>

namespace {

// The outcome's notification: a widget that is never shown, whose accessible
// object has the notification role and the outcome as its name.
QAccessibleInterface *outcomeNotification(const QString &className, QObject *object)
{
    if (className == QLatin1String("QWidget") && object->objectName() == QLatin1String("outcome"))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Notification);
    return nullptr;
}

} // namespace
#endif

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    // The tool bar's extension button is Qt's own; unnamed, a screen reader
    // calls it "check box" and nothing more.
    if (auto *extension = ui->mainToolBar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
        extension->setAccessibleName(tr("More tool bar items"));
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    // The factory installed last is asked first: this one must come after
    // Qt's own for widgets, which the application object installs.
    static const bool installed = (QAccessible::installFactory(outcomeNotification), true);
    Q_UNUSED(installed)
    outcome = new QWidget(ui->centralWidget);
    outcome->setObjectName(QStringLiteral("outcome"));
    outcome->hide();
#endif
    connect(ui->pushButton, &QAbstractButton::clicked, this, &MainWindow::buttonClicked);
}

MainWindow::~MainWindow() = default;

void MainWindow::buttonClicked(bool)
{
    ui->label->setText(QString::fromStdString(checkAddress("255.255.255.255")));
    announce(ui->label->text());
}

// Screen readers say nothing when a label's text changes, so the outcome is
// announced, while the focus stays on the button.
void MainWindow::announce(const QString &text)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent announcement(ui->label, text);
    QAccessible::updateAccessibility(&announcement);
#else
    // Before Qt 6.8 there are no announcements; screen readers speak a
    // notification that appears.
    outcome->setAccessibleName(text);
    QAccessibleEvent shown(outcome, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
#endif
}
