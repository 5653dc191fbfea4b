/*
 * Checks that the plug-ins linked statically into the program are the ones the build lists, in the
 * same order and with the expected metadata. The list arrives as a comma-separated macro and feeds
 * both tests: registered() runs once for each name and compares the plug-in at that position with
 * a table of known facts, while exactlyTheList() compares the whole sequence of class names. Both
 * read metadata only and create no plug-in instance.
 */
#include <QtTest>

#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QStaticPlugin>

#include <algorithm>
#include <iterator>

namespace {

// A value that is missing or not an array gives an empty list, so an absent key matches an
// expected {}.
QStringList strings(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &item : value.toArray())
        list << item.toString();
    return list;
}

// The build's plug-in list (cmake/StaticPlugins.cmake), in order.
QStringList listed()
{
    return QString::fromLatin1(ADDRCHECK_STATIC_PLUGINS).split(QLatin1Char(','));
}

const char platformInterface[] = "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3";
const char imageFormatInterface[] = "org.qt-project.Qt.QImageIOHandlerFactoryInterface";

} // namespace

// Links the program's own plug-in unit, and nothing else registers plug-ins.
class StaticPluginsTest : public QObject
{
    Q_OBJECT

private slots:
    void registered_data();
    void registered();
    void exactlyTheList();
};

// One row for each plug-in in the build's list, at its place in the list.
void StaticPluginsTest::registered_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("className");
    const QStringList classNames = listed();
    for (int i = 0; i < classNames.size(); ++i)
        QTest::newRow(qPrintable(classNames.at(i))) << i << classNames.at(i);
}

// Each registered plug-in says of itself what it is known to.
void StaticPluginsTest::registered()
{
    QFETCH(int, position);
    QFETCH(QString, className);

    struct Facts {
        const char *className;
        const char *interfaceId;
        QStringList keys;
        QStringList mimeTypes;
    };
    // Order and repeats count in the comparisons below. MimeTypes runs parallel to Keys, so "ico"
    // and "cur" each bring an entry and the same type stands twice.
    const Facts known[] = {
        {"QWindowsIntegrationPlugin", platformInterface, {"windows"}, {}},
        {"QGifPlugin", imageFormatInterface, {"gif"}, {"image/gif"}},
        {"QICOPlugin", imageFormatInterface, {"ico", "cur"},
         {"image/vnd.microsoft.icon", "image/vnd.microsoft.icon"}},
        {"QJpegPlugin", imageFormatInterface, {"jpg", "jpeg"}, {"image/jpeg", "image/jpeg"}},
    };
    const auto facts = std::find_if(std::begin(known), std::end(known), [&](const Facts &f) {
        return className == QLatin1String(f.className);
    });
    // A failure returns from the function here, so facts is never dereferenced at the end of the
    // table.
    QVERIFY2(facts != std::end(known), "a plug-in in the list that this test knows nothing of");

    const QVector<QStaticPlugin> plugins = QPluginLoader::staticPlugins();
    // Keeps at() below within range when fewer plug-ins are registered than listed.
    QVERIFY2(position < plugins.size(), "listed but not registered");
    const QJsonObject metaData = plugins.at(position).metaData();
    QCOMPARE(metaData.value(QLatin1String("className")).toString(), className);
    QCOMPARE(metaData.value(QLatin1String("IID")).toString(), QLatin1String(facts->interfaceId));
    const QJsonObject own = metaData.value(QLatin1String("MetaData")).toObject();
    QCOMPARE(strings(own.value(QLatin1String("Keys"))), facts->keys);
    QCOMPARE(strings(own.value(QLatin1String("MimeTypes"))), facts->mimeTypes);
}

// Every listed plug-in once, in the list's order, and no other.
void StaticPluginsTest::exactlyTheList()
{
    // Catches what the rows cannot: with four names listed and a fifth plug-in registered after
    // them, each row could pass, but these lists differ in length.
    QStringList classNames;
    for (const QStaticPlugin &plugin : QPluginLoader::staticPlugins())
        classNames << plugin.metaData().value(QLatin1String("className")).toString();
    QCOMPARE(classNames, listed());
}

// No application object is created, as reading static metadata needs none.
QTEST_APPLESS_MAIN(StaticPluginsTest)
#include "tst_staticplugins.moc"
