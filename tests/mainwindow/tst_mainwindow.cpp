#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QtTest>

#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QTranslator>
#include <QVBoxLayout>

// The heap can be measured with glibc's own allocator only, which
// AddressSanitizer replaces.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#if __GLIBC_PREREQ(2, 33)
#define ADDRCHECK_HEAP_MEASURABLE
#endif
#endif

namespace {

// Answers for every text of the window's own context, so that any text that
// goes through the lookup shows up marked.
class MarkingTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation)
        Q_UNUSED(n)
        if (qstrcmp(context, "MainWindow") != 0)
            return QString();
        return QLatin1String("[x] ") + QLatin1String(sourceText);
    }

    bool isEmpty() const override { return false; }
};

template<typename T>
T *child(QObject *parent, const char *name)
{
    return parent->findChild<T *>(QLatin1String(name));
}

#ifdef ADDRCHECK_HEAP_MEASURABLE
// Bytes that the program holds on the heap: small blocks and mmapped ones.
qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}
#endif

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void formTree();
    void formLayout();
    void formBars();
    void formObjectName_data();
    void formObjectName();
    void sourceTexts();
    void translatedTexts();
    void click_data();
    void click();
    void soak();
    void metaObject();
    void metaCast();
};

void MainWindowTest::formTree()
{
    MainWindow window;
    QCOMPARE(window.objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(window.size(), QSize(400, 300));
    QVERIFY(!window.parentWidget());

    auto *central = child<QWidget>(&window, "centralWidget");
    QVERIFY(central);
    QCOMPARE(window.centralWidget(), central);
    QCOMPARE(central->parent(), &window);

    auto *button = child<QPushButton>(&window, "pushButton");
    auto *label = child<QLabel>(&window, "label");
    QVERIFY(button);
    QVERIFY(label);
    QCOMPARE(button->parent(), central);
    QCOMPARE(label->parent(), central);
    QCOMPARE(int(label->textInteractionFlags()), 7);
    QCOMPARE(label->textInteractionFlags(),
             Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);

    for (const char *name : {"menuBar", "mainToolBar", "statusBar"}) {
        auto *bar = child<QWidget>(&window, name);
        QVERIFY2(bar, name);
        QCOMPARE(bar->parent(), &window);
    }
    QCOMPARE(window.menuBar(), child<QMenuBar>(&window, "menuBar"));
    QCOMPARE(window.statusBar(), child<QStatusBar>(&window, "statusBar"));
    QVERIFY(child<QToolBar>(&window, "mainToolBar"));
}

void MainWindowTest::formLayout()
{
    MainWindow window;
    auto *layout = child<QVBoxLayout>(&window, "verticalLayout");
    QVERIFY(layout);
    QCOMPARE(window.centralWidget()->layout(), layout);
    QCOMPARE(layout->spacing(), 6);
    QCOMPARE(layout->contentsMargins(), QMargins(11, 11, 11, 11));

    QCOMPARE(layout->count(), 2);
    QCOMPARE(layout->itemAt(0)->widget(), child<QPushButton>(&window, "pushButton"));
    QCOMPARE(layout->itemAt(1)->widget(), child<QLabel>(&window, "label"));
    for (int i = 0; i < layout->count(); ++i) {
        QCOMPARE(layout->stretch(i), 0);
        QCOMPARE(layout->itemAt(i)->alignment(), Qt::Alignment());
    }
}

void MainWindowTest::formBars()
{
    MainWindow window;
    auto *menuBar = child<QMenuBar>(&window, "menuBar");
    QCOMPARE(menuBar->geometry(), QRect(0, 0, 400, 21));
    QVERIFY(menuBar->actions().isEmpty());

    auto *toolBar = child<QToolBar>(&window, "mainToolBar");
    QCOMPARE(window.toolBarArea(toolBar), Qt::TopToolBarArea);
    QVERIFY(toolBar->actions().isEmpty());

    QVERIFY(child<QStatusBar>(&window, "statusBar")->currentMessage().isEmpty());
}

void MainWindowTest::formObjectName_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unnamed window") << QString() << QStringLiteral("MainWindow");
    QTest::newRow("named window") << QStringLiteral("inspector") << QStringLiteral("inspector");
}

void MainWindowTest::formObjectName()
{
    QFETCH(QString, given);
    QFETCH(QString, expected);
    QMainWindow host;
    host.setObjectName(given);
    Ui::MainWindow form;
    form.setupUi(&host);
    QCOMPARE(host.objectName(), expected);
}

void MainWindowTest::sourceTexts()
{
    MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("MainWindow"));
    QCOMPARE(child<QPushButton>(&window, "pushButton")->text(), QStringLiteral("Click Me"));
    QCOMPARE(child<QLabel>(&window, "label")->text(), QStringLiteral("Result"));
}

void MainWindowTest::translatedTexts()
{
    MarkingTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    MainWindow window;
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(window.windowTitle(), QStringLiteral("[x] MainWindow"));
    auto *button = child<QPushButton>(&window, "pushButton");
    QCOMPARE(button->text(), QStringLiteral("[x] Click Me"));
    auto *label = child<QLabel>(&window, "label");
    QCOMPARE(label->text(), QStringLiteral("[x] Result"));

    QVERIFY(QCoreApplication::installTranslator(&translator));
    button->click();
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(label->text(), QStringLiteral("Success"));
}

void MainWindowTest::click_data()
{
    QTest::addColumn<bool>("byMouse");
    QTest::addColumn<int>("times");
    QTest::newRow("one mouse click") << true << 1;
    QTest::newRow("repeated mouse clicks") << true << 5;
    QTest::newRow("slot invoked by name") << false << 1;
    QTest::newRow("slot invoked by name repeatedly") << false << 3;
}

void MainWindowTest::click()
{
    QFETCH(bool, byMouse);
    QFETCH(int, times);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *button = child<QPushButton>(&window, "pushButton");
    auto *label = child<QLabel>(&window, "label");
    auto *statusBar = child<QStatusBar>(&window, "statusBar");

    for (int i = 0; i < times; ++i) {
        if (byMouse)
            QTest::mouseClick(button, Qt::LeftButton);
        else
            QVERIFY(QMetaObject::invokeMethod(&window, "buttonClicked"));
        QCOMPARE(label->text(), QStringLiteral("Success"));
    }
    QCOMPARE(window.windowTitle(), QStringLiteral("MainWindow"));
    QCOMPARE(button->text(), QStringLiteral("Click Me"));
    QVERIFY(statusBar->currentMessage().isEmpty());
}

void MainWindowTest::soak()
{
#ifndef ADDRCHECK_HEAP_MEASURABLE
    QSKIP("The heap can be measured with glibc's own allocator only; a sanitizer build "
          "replaces it, and LeakSanitizer checks the other click tests there.");
#else
    constexpr int warmUpClicks = 1000;
    constexpr int clicks = 100000;
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *button = child<QPushButton>(&window, "pushButton");
    auto *label = child<QLabel>(&window, "label");
    const QString success = QStringLiteral("Success");

    // The first clicks and repaints set up what later ones reuse (glyph
    // caches, event pools), so the heap is measured after them.
    for (int i = 0; i < warmUpClicks; ++i) {
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    const qint64 before = heapInUse();
    for (int i = 0; i < clicks; ++i) {
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        if (label->text() != success)
            QFAIL(qPrintable(QStringLiteral("click %1 showed \"%2\"").arg(i).arg(label->text())));
    }
    const qint64 after = heapInUse();
    qInfo("heap in use: %lld bytes before, %lld bytes after %d clicks", before, after, clicks);
    // A leak of even one 16-byte block per click would grow the heap by at
    // least 16 bytes a click; this allows less than one byte a click.
    QVERIFY2(after - before < clicks,
             qPrintable(QStringLiteral("the heap grew by %1 bytes").arg(after - before)));
#endif
}

void MainWindowTest::metaObject()
{
    const QMetaObject &meta = MainWindow::staticMetaObject;
    QCOMPARE(meta.className(), "MainWindow");
    QCOMPARE(meta.superClass(), &QMainWindow::staticMetaObject);

    QCOMPARE(meta.methodCount() - meta.methodOffset(), 2);
    const QMetaMethod full = meta.method(meta.methodOffset());
    const QMetaMethod cloned = meta.method(meta.methodOffset() + 1);
    QCOMPARE(full.methodSignature(), QByteArray("buttonClicked(bool)"));
    QCOMPARE(full.parameterNames(), QList<QByteArray>{"clicked"});
    QCOMPARE(cloned.methodSignature(), QByteArray("buttonClicked()"));
    for (const QMetaMethod &method : {full, cloned}) {
        QCOMPARE(method.methodType(), QMetaMethod::Slot);
        QCOMPARE(method.access(), QMetaMethod::Public);
    }

    QCOMPARE(meta.propertyCount(), meta.propertyOffset());
    QCOMPARE(meta.enumeratorCount(), meta.enumeratorOffset());
    QCOMPARE(meta.classInfoCount(), meta.classInfoOffset());
}

void MainWindowTest::metaCast()
{
    MainWindow window;
    QCOMPARE(window.qt_metacast("MainWindow"), static_cast<void *>(&window));
    QCOMPARE(window.qt_metacast("QMainWindow"), static_cast<void *>(static_cast<QMainWindow *>(&window)));
    QCOMPARE(window.qt_metacast("QWidget"), static_cast<void *>(static_cast<QWidget *>(&window)));
    QVERIFY(!window.qt_metacast("QPushButton"));
    QVERIFY(!window.qt_metacast(nullptr));
    QCOMPARE(qobject_cast<MainWindow *>(static_cast<QObject *>(&window)), &window);
}

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
