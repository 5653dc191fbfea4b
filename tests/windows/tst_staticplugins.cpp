#include <QtTest>

#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QStaticPlugin>

namespace {

QStringList strings(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &item : value.toArray())
        list << item.toString();
    return list;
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
    void nothingElse();
};

void StaticPluginsTest::registered_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("interfaceId");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("mimeTypes");

    QTest::newRow("windows platform") << 0 << "QWindowsIntegrationPlugin" << platformInterface
                                      << QStringList{"windows"} << QStringList{};
    QTest::newRow("gif") << 1 << "QGifPlugin" << imageFormatInterface << QStringList{"gif"}
                         << QStringList{"image/gif"};
    QTest::newRow("ico") << 2 << "QICOPlugin" << imageFormatInterface << QStringList{"ico", "cur"}
                         << QStringList{"image/vnd.microsoft.icon", "image/vnd.microsoft.icon"};
    QTest::newRow("jpeg") << 3 << "QJpegPlugin" << imageFormatInterface
                          << QStringList{"jpg", "jpeg"} << QStringList{"image/jpeg", "image/jpeg"};
}

void StaticPluginsTest::registered()
{
    QFETCH(int, position);
    QFETCH(QString, className);
    QFETCH(QString, interfaceId);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, mimeTypes);

    const QVector<QStaticPlugin> plugins = QPluginLoader::staticPlugins();
    QVERIFY(position < plugins.size());
    const QJsonObject metaData = plugins.at(position).metaData();
    QCOMPARE(metaData.value(QLatin1String("className")).toString(), className);
    QCOMPARE(metaData.value(QLatin1String("IID")).toString(), interfaceId);
    const QJsonObject own = metaData.value(QLatin1String("MetaData")).toObject();
    QCOMPARE(strings(own.value(QLatin1String("Keys"))), keys);
    QCOMPARE(strings(own.value(QLatin1String("MimeTypes"))), mimeTypes);
}

void StaticPluginsTest::nothingElse()
{
    QStringList classNames;
    for (const QStaticPlugin &plugin : QPluginLoader::staticPlugins())
        classNames << plugin.metaData().value(QLatin1String("className")).toString();
    QCOMPARE(classNames, (QStringList{"QWindowsIntegrationPlugin", "QGifPlugin", "QICOPlugin",
                                      "QJpegPlugin"}));
}

QTEST_APPLESS_MAIN(StaticPluginsTest)
#include "tst_staticplugins.moc"
