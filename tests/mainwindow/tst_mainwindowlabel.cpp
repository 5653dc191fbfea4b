// The window linked against a stand-in for the address check, so that a click
// can show any message the check might give, not only "Success".
#include "ipv4check.h"
#include "mainwindow.h"

#include <QtTest>

#include <QLabel>
#include <QPushButton>

namespace {

QByteArray askedText;
QByteArray answer;

} // namespace

// The stand-in: it notes the text that the window asks about and gives the
// current row's answer.
std::string checkAddress(const char *text)
{
    askedText = text;
    return answer.toStdString();
}

class MainWindowMessageTest : public QObject
{
    Q_OBJECT

private slots:
    void message_data();
    void message();
};

void MainWindowMessageTest::message_data()
{
    // The check answers in UTF-8; the expected texts are UTF-16 from the compiler.
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QString>("shown");
    QTest::newRow("German, two-byte sequences")
            << QByteArray(u8"Ungültiges Argument") << QStringLiteral("Ungültiges Argument");
    QTest::newRow("Japanese, three-byte sequences")
            << QByteArray(u8"引数は正しくありません。") << QStringLiteral("引数は正しくありません。");
    QTest::newRow("outside the Basic Multilingual Plane, four-byte sequences")
            << QByteArray(u8"𠮷野家 🙂") << QStringLiteral("𠮷野家 🙂");
}

void MainWindowMessageTest::message()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QString, shown);
    answer = utf8;
    askedText.clear();

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("pushButton")), Qt::LeftButton);

    QCOMPARE(askedText, QByteArray("255.255.255.255"));
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("label"))->text(), shown);
}

QTEST_MAIN(MainWindowMessageTest)
#include "tst_mainwindowlabel.moc"
