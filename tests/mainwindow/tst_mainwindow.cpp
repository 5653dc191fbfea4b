// The window in-process (Qt Test), hearing what it tells assistive technology
// (announcements.h):
// - form: the form's facts in one table (object, property, value; the bars'
//   accessible names);
// - translatedTexts: every text of the form goes through the translator;
// - click: by mouse, by Space and through the slot, each followed by one
//   announcement or shown notification with the label's text, the focus on
//   the button;
// - releasedOff: a press released off the button is no click;
// - soak: 100,000 clicks, each showing "Success", grow the heap by less
//   than a byte a click (glibc's allocator only: skipped under sanitizers);
// - metaObject, metaCast: the class's meta-object holds the one public slot
//   buttonClicked(bool) (with its clone without the argument) and nothing
//   else, and casts to its bases only.
//
// Usage: QT_QPA_PLATFORM=offscreen build/qt6/tests/mainwindow/tst_mainwindow [Qt Test options]
// Under Wine: python3 -m tests.windows.run_qtest_under_wine WINE TST_MAINWINDOW.EXE.
#include "announcements.h"
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QtTest>

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QTranslator>
#include <QWindow>
#include <QBoxLayout>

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
    // The null string for other contexts tells Qt that this translator has no text for them, so
    // Qt's own strings stay unmarked. In the window's context "Click Me" becomes "[x] Click Me".
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation)
        Q_UNUSED(n)
        if (qstrcmp(context, "MainWindow") != 0)
            return QString();
        return QLatin1String("[x] ") + QLatin1String(sourceText);
    }

    // A QTranslator that has loaded no file calls itself empty, and installTranslator() returns
    // false for an empty one, which would fail the QVERIFY around the call.
    bool isEmpty() const override { return false; }
};

// Searches all descendants, not just the direct children, and gives null if no object has both the
// name and the type.
template<typename T>
T *child(QObject *parent, const char *name)
{
    return parent->findChild<T *>(QLatin1String(name));
}

// A missing object and an unnamed one both read as an empty name. That is how the row for the
// window's parent can expect QString().
QString nameOf(const QObject *object)
{
    return object ? object->objectName() : QString();
}

// What the form sets on an object: one of its properties (enumerations and
// flags as numbers), or one of these facts that Qt keeps outside properties.
QVariant formValue(QObject *object, const QByteArray &name)
{
    if (name == "class")
        return QString::fromLatin1(object->metaObject()->className());
    if (name == "parent")
        return nameOf(object->parent());
    if (auto *widget = qobject_cast<QWidget *>(object)) {
        // In Qt 6 the size is a qsizetype while the row holds an int; QVariant compares the two as
        // numbers, so they still match.
        if (name == "actions")
            return widget->actions().size();
        if (name == "layout")
            return nameOf(widget->layout());
    }
    if (auto *window = qobject_cast<QMainWindow *>(object)) {
        if (name == "centralWidget")
            return nameOf(window->centralWidget());
        if (name == "menuBar")
            return nameOf(window->menuBar());
        if (name == "statusBar")
            return nameOf(window->statusBar());
        if (name == "toolBars") {
            QVariantList names;
            // The search covers the whole window, so a second tool bar anywhere in it would
            // lengthen the list and fail the row.
            for (const QToolBar *toolBar : window->findChildren<QToolBar *>())
                names << toolBar->objectName();
            return names;
        }
    }
    if (auto *toolBar = qobject_cast<QToolBar *>(object)) {
        // The area is known to the main window, not to the bar, so a tool bar outside a main
        // window has no such fact and goes on to the property lookup.
        const auto *window = qobject_cast<QMainWindow *>(toolBar->parentWidget());
        if (window && name == "toolBarArea")
            return int(window->toolBarArea(toolBar));
    }
    if (auto *statusBar = qobject_cast<QStatusBar *>(object)) {
        if (name == "currentMessage")
            return statusBar->currentMessage();
    }
    if (auto *layout = qobject_cast<QBoxLayout *>(object)) {
        const QMargins margins = layout->contentsMargins();
        if (name == "margins")
            return QVariantList{margins.left(), margins.top(), margins.right(), margins.bottom()};
        // The three lists run in parallel, one entry for each layout item from top to bottom. An
        // item without a widget, such as a spacer, adds an empty name, so it shows up in the
        // comparison too.
        QVariantList widgets, stretches, alignments;
        for (int i = 0; i < layout->count(); ++i) {
            widgets << nameOf(layout->itemAt(i)->widget());
            stretches << layout->stretch(i);
            alignments << int(layout->itemAt(i)->alignment());
        }
        if (name == "widgets")
            return widgets;
        if (name == "stretches")
            return stretches;
        if (name == "alignments")
            return alignments;
    }
    // Whatever was not answered above is looked up as a Qt property. An unknown name gives an
    // invalid QVariant, which no row expects.
    const QMetaObject *meta = object->metaObject();
    const int index = meta->indexOfProperty(name.constData());
    if (index < 0)
        return QVariant();
    const QMetaProperty property = meta->property(index);
    const QVariant value = property.read(object);
    // The number lets a row expect a plain int, where the QVariant would otherwise hold the
    // enumeration's or flag's own type.
    return property.isEnumType() || property.isFlagType() ? QVariant(value.toInt()) : value;
}

#ifdef ADDRCHECK_HEAP_MEASURABLE
// Bytes that the program holds on the heap: small blocks and mmapped ones.
qint64 heapInUse()
{
    // mallinfo2() came with glibc 2.33, hence the version check at the top. Its fields are size_t,
    // while the int fields of the older mallinfo() overflow on a large heap.
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}
#endif

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void form_data();
    void form();
    void translatedTexts();
    void click_data();
    void click();
    void releasedOff_data();
    void releasedOff();
    void soak();
    void metaObject();
    void metaCast();
};

void MainWindowTest::form_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    // The tag joins object and property, as in "label text", so a failure names the fact that is
    // wrong. Keep each pair unique, or two rows share a tag.
    const auto row = [](const char *object, const char *property, const QVariant &value) {
        QTest::addRow("%s %s", object, property)
                << QString::fromLatin1(object) << QByteArray(property) << value;
    };

    // No translator is installed here: the window shows the form's own texts.
    row("MainWindow", "objectName", QStringLiteral("MainWindow"));
    row("MainWindow", "windowTitle", QStringLiteral("MainWindow"));
    // form() does not show the window, so this is the size that the form sets, before a window
    // manager can change it.
    row("MainWindow", "size", QSize(400, 300));
    row("MainWindow", "parent", QString());
    row("MainWindow", "centralWidget", QStringLiteral("centralWidget"));
    row("MainWindow", "menuBar", QStringLiteral("menuBar"));
    row("MainWindow", "toolBars", QVariantList{QStringLiteral("mainToolBar")});
    row("MainWindow", "statusBar", QStringLiteral("statusBar"));
    // A window named before the form is set up on it keeps its name.
    row("inspector", "objectName", QStringLiteral("inspector"));

    row("centralWidget", "parent", QStringLiteral("MainWindow"));
    row("centralWidget", "layout", QStringLiteral("verticalLayout"));
    row("verticalLayout", "class", QStringLiteral("QVBoxLayout"));
    row("verticalLayout", "spacing", 6);
    row("verticalLayout", "margins", QVariantList{11, 11, 11, 11});
    // The button above the label, neither stretched nor aligned.
    row("verticalLayout", "widgets", QVariantList{QStringLiteral("pushButton"), QStringLiteral("label")});
    row("verticalLayout", "stretches", QVariantList{0, 0});
    row("verticalLayout", "alignments", QVariantList{0, 0});

    row("pushButton", "class", QStringLiteral("QPushButton"));
    row("pushButton", "parent", QStringLiteral("centralWidget"));
    row("pushButton", "text", QStringLiteral("Click Me"));
    row("label", "class", QStringLiteral("QLabel"));
    row("label", "parent", QStringLiteral("centralWidget"));
    row("label", "text", QStringLiteral("Result"));
    // Selectable with the mouse and the keyboard, links with the mouse: 7.
    row("label", "textInteractionFlags",
        int(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse));

    // The bars are there, and empty.
    row("menuBar", "class", QStringLiteral("QMenuBar"));
    row("menuBar", "parent", QStringLiteral("MainWindow"));
    // This too relies on the window not being shown: the layout of a shown main window places the
    // menu bar itself.
    row("menuBar", "geometry", QRect(0, 0, 400, 21));
    row("menuBar", "actions", 0);
    row("mainToolBar", "class", QStringLiteral("QToolBar"));
    row("mainToolBar", "parent", QStringLiteral("MainWindow"));
    row("mainToolBar", "toolBarArea", int(Qt::TopToolBarArea));
    row("mainToolBar", "actions", 0);
    row("statusBar", "class", QStringLiteral("QStatusBar"));
    row("statusBar", "parent", QStringLiteral("MainWindow"));
    row("statusBar", "currentMessage", QString());
    // Named for screen readers, which otherwise call them by their role only.
    row("menuBar", "accessibleName", QStringLiteral("Menu bar"));
    row("mainToolBar", "accessibleName", QStringLiteral("Tool bar"));
    // Qt's own name for the extension button that it creates inside a tool bar. If Qt renamed it,
    // form() would fail because the object is not found.
    row("qt_toolbar_ext_button", "accessibleName", QStringLiteral("More tool bar items"));
    row("statusBar", "accessibleName", QStringLiteral("Status bar"));
}

void MainWindowTest::form()
{
    QFETCH(QString, object);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    // "MainWindow" is the program's window, whose name is one of the facts;
    // "inspector" a bare window named before the form was set up on it.
    MainWindow window;
    QMainWindow named;
    // The name must be set before setupUi() runs, since the inspector row checks that the form
    // leaves an existing name alone.
    named.setObjectName(QStringLiteral("inspector"));
    Ui::MainWindow namedForm;
    namedForm.setupUi(&named);

    // The two windows are picked by hand because findChild() looks at descendants and would not
    // return the window it is called on.
    QObject *found = object == QLatin1String("MainWindow") ? &window
            : object == QLatin1String("inspector")         ? &named
                                                           : window.findChild<QObject *>(object);
    QVERIFY2(found, qPrintable(object));
    QCOMPARE(formValue(found, property), value);
}

void MainWindowTest::translatedTexts()
{
    MarkingTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    MainWindow window;
    // The texts were looked up and stored while the window was built, so the marks stay after the
    // translator is removed.
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(window.windowTitle(), QStringLiteral("[x] MainWindow"));
    auto *button = child<QPushButton>(&window, "pushButton");
    QCOMPARE(button->text(), QStringLiteral("[x] Click Me"));
    auto *label = child<QLabel>(&window, "label");
    QCOMPARE(label->text(), QStringLiteral("[x] Result"));

    // Installed again for the click: if the outcome went through the lookup in the window's
    // context, the label would read "[x] Success" instead of "Success".
    QVERIFY(QCoreApplication::installTranslator(&translator));
    button->click();
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(label->text(), QStringLiteral("Success"));
}

void MainWindowTest::click_data()
{
    QTest::addColumn<QString>("by");
    QTest::addColumn<int>("times");
    QTest::newRow("one mouse click") << QStringLiteral("mouse") << 1;
    QTest::newRow("repeated mouse clicks") << QStringLiteral("mouse") << 5;
    QTest::newRow("Space on the focused button") << QStringLiteral("space") << 1;
    QTest::newRow("Space repeatedly") << QStringLiteral("space") << 3;
    // Called through the meta-object, without the button. The call passes no argument, so it needs
    // the buttonClicked() entry that metaObject() checks beside buttonClicked(bool).
    QTest::newRow("slot invoked by name") << QStringLiteral("name") << 1;
    QTest::newRow("slot invoked by name repeatedly") << QStringLiteral("name") << 3;
}

void MainWindowTest::click()
{
    QFETCH(QString, by);
    QFETCH(int, times);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *button = child<QPushButton>(&window, "pushButton");
    auto *label = child<QLabel>(&window, "label");
    auto *statusBar = child<QStatusBar>(&window, "statusBar");
    // Holds the widgets that exist before the first click, hidden ones included. The lambda
    // filters them anew at each call, so a widget that a click shows or hides changes its result.
    const QList<QWidget *> widgets = window.findChildren<QWidget *>();
    const auto visible = [&widgets] {
        QList<QWidget *> visible;
        for (QWidget *widget : widgets) {
            if (widget->isVisible())
                visible << widget;
        }
        return visible;
    };
    const QList<QWidget *> visibleBefore = visible();
    button->setFocus();
    // Created after the window is shown, so that only the clicks are heard, and destroyed before
    // the window. Its destructor puts the previous handler back even when a failed check returns
    // early.
    const Announcements announcements;

    QStringList heard;
    for (int i = 0; i < times; ++i) {
        if (by == QLatin1String("mouse"))
            QTest::mouseClick(button, Qt::LeftButton);
        else if (by == QLatin1String("space"))
            QTest::keyClick(button, Qt::Key_Space);
        else
            QVERIFY(QMetaObject::invokeMethod(&window, "buttonClicked"));
        QCOMPARE(label->text(), QStringLiteral("Success"));
        // Each click's outcome is announced, with the label's text.
        heard << label->text();
        // The whole list is compared after each click: after the third it must hold "Success"
        // three times. A repeated click must therefore be announced although the label's text
        // stays the same, and an announcement made twice fails.
        QCOMPARE(announcements.heard(), heard);
    }
    // The announcement leaves the focus where it was and shows nothing.
    QCOMPARE(QApplication::focusWidget(), button);
    QCOMPARE(visible(), visibleBefore);
    QCOMPARE(window.windowTitle(), QStringLiteral("MainWindow"));
    QCOMPARE(button->text(), QStringLiteral("Click Me"));
    QVERIFY(statusBar->currentMessage().isEmpty());
}

void MainWindowTest::releasedOff_data()
{
    QTest::addColumn<QString>("releasedOn");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QString>("shown");
    // Without a click the label keeps the form's text, so this row catches a click that should not
    // happen and the next one a click that is lost.
    QTest::newRow("moved onto the label and released there") << QStringLiteral("label") << 0 << QStringLiteral("Result");
    QTest::newRow("moved off and back, released on the button") << QStringLiteral("pushButton") << 1 << QStringLiteral("Success");
}

void MainWindowTest::releasedOff()
{
    QFETCH(QString, releasedOn);
    QFETCH(int, clicks);
    QFETCH(QString, shown);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *button = child<QPushButton>(&window, "pushButton");
    auto *label = child<QLabel>(&window, "label");
    QSignalSpy pressed(button, &QAbstractButton::pressed);
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    // The mouse events below go to the QWindow, so their points must be in the window's
    // coordinates, not in the widget's.
    const auto centre = [&window](const QWidget *widget) {
        return widget->mapTo(&window, widget->rect().center());
    };
    const QPoint release = centre(window.findChild<QWidget *>(releasedOn));

    // Through the window, as the platform delivers them: the button that took
    // the press gets the moves and the release wherever they land, and clicks
    // only if the release lands on it.
    QWindow *handle = window.windowHandle();
    QTest::mousePress(handle, Qt::LeftButton, {}, centre(button));
    // Proves that the press reached the button; without this, the row that expects no click could
    // pass because nothing was pressed.
    QCOMPARE(pressed.count(), 1);
    // Both rows first move to the label, where the button must no longer look pressed. In the
    // first row the next move stays at that point; in the second it returns to the button, which
    // then clicks on release.
    QTest::mouseMove(handle, centre(label));
    QVERIFY(!button->isDown());
    QTest::mouseMove(handle, release);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, release);

    QCOMPARE(clicked.count(), clicks);
    QVERIFY(!button->isDown());
    QCOMPARE(label->text(), shown);
}

void MainWindowTest::soak()
{
#ifndef ADDRCHECK_HEAP_MEASURABLE
    QSKIP("The heap can be measured with glibc's own allocator only; a sanitizer build "
          "replaces it, and LeakSanitizer checks the other click tests there.");
#else
    constexpr int warmUpClicks = 1000;
    // With 100000 clicks, a leak of 16 bytes per click would come to 1600000 bytes, far above the
    // growth of less than 100000 bytes that the check at the end allows.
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
        // Lets the events and repaints that the click has posted run, so that they do not pile up
        // in the queue and count as growth of the heap.
        QCoreApplication::processEvents();
        if (label->text() != success)
            QFAIL(qPrintable(QStringLiteral("click %1 showed \"%2\"").arg(i).arg(label->text())));
    }
    // Measured while the same window is still alive, as before the loop, so neither building nor
    // destroying it enters the difference.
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

    // methodOffset() is the index of the first method that the class adds to those of its bases,
    // so the difference counts its own: the slot and the clone without the argument, which moc
    // writes for a default argument. Another signal, slot or invokable method would fail here.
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

    // A count equal to the offset means that the class adds no property, enumeration or class info
    // of its own to what it inherits.
    QCOMPARE(meta.propertyCount(), meta.propertyOffset());
    QCOMPARE(meta.enumeratorCount(), meta.enumeratorOffset());
    QCOMPARE(meta.classInfoCount(), meta.classInfoOffset());
}

void MainWindowTest::metaCast()
{
    MainWindow window;
    QCOMPARE(window.qt_metacast("MainWindow"), static_cast<void *>(&window));
    // The pointer is cast to the base class first and to void * after that, because a base may lie
    // at another address within the object and void * keeps the bare address.
    QCOMPARE(window.qt_metacast("QMainWindow"), static_cast<void *>(static_cast<QMainWindow *>(&window)));
    QCOMPARE(window.qt_metacast("QWidget"), static_cast<void *>(static_cast<QWidget *>(&window)));
    // A class that is no ancestor gives null, and so does a null name.
    QVERIFY(!window.qt_metacast("QPushButton"));
    QVERIFY(!window.qt_metacast(nullptr));
    QCOMPARE(qobject_cast<MainWindow *>(static_cast<QObject *>(&window)), &window);
}

// Creates the QApplication before the tests run; no widget can be built without one.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
