// The window with a stand-in for the address check, so that a click can show
// any message the check might give, not only "Success": German, Japanese and
// four-byte UTF-8 text shown exactly, one call of the check a click, the
// second click showing the second answer, each announced (announcements.h).
//
// Usage: QT_QPA_PLATFORM=offscreen build/qt6/tests/mainwindow/tst_mainwindowlabel [Qt Test options]
#include "announcements.h"
#include "mainwindow.h"

#include <QtTest>

#include <QLabel>
#include <QPushButton>

class MainWindowLabelTest : public QObject
{
    Q_OBJECT

private slots:
    void message_data();
    void message();
};

void MainWindowLabelTest::message_data()
{
    // The check answers in UTF-8, once a click; the expected texts are UTF-16
    // from the compiler.
    QTest::addColumn<QByteArrayList>("utf8");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("German, two-byte sequences")
            << QByteArrayList{u8"Ungültiges Argument"} << QStringList{QStringLiteral("Ungültiges Argument")};
    QTest::newRow("Japanese, three-byte sequences")
            << QByteArrayList{u8"引数は正しくありません。"} << QStringList{QStringLiteral("引数は正しくありません。")};
    QTest::newRow("outside the Basic Multilingual Plane, four-byte sequences")
            << QByteArrayList{u8"𠮷野家 🙂"} << QStringList{QStringLiteral("𠮷野家 🙂")};
    QTest::newRow("two clicks, each with its own answer")
            << QByteArrayList{"Success", "Invalid argument"}
            << QStringList{QStringLiteral("Success"), QStringLiteral("Invalid argument")};
}

void MainWindowLabelTest::message()
{
    QFETCH(QByteArrayList, utf8);
    QFETCH(QStringList, shown);
    // The stand-in notes each text that the window asks about and gives the
    // row's answers in turn.
    QByteArrayList asked;
    MainWindow window([&asked, &utf8](const char *text) {
        asked << text;
        return utf8.value(asked.size() - 1).toStdString();
    });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *button = window.findChild<QPushButton *>(QStringLiteral("pushButton"));
    auto *label = window.findChild<QLabel *>(QStringLiteral("label"));
    const Announcements announcements;
    QStringList heard;
    for (const QString &text : shown) {
        const int before = asked.size();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(asked.size() - before, 1);
        QCOMPARE(asked.last(), QByteArray("255.255.255.255"));
        QCOMPARE(label->text(), text);
        // The answer is announced as the label shows it.
        heard << text;
        QCOMPARE(announcements.heard(), heard);
    }
}

QTEST_MAIN(MainWindowLabelTest)
#include "tst_mainwindowlabel.moc"
