/*
 * Runs checkAddress() over two tables of texts and compares the string it returns with "Success"
 * or with the message of Boost.Asio's invalid_argument. Qt Test fills each table from the slot
 * whose name ends in _data, then calls its partner once per row, which fetches the text by the
 * column's name.
 */
#include "addresscheck.h"

#include <QtTest>

#include <boost/asio/error.hpp>
#include <boost/system/error_code.hpp>

class AddressCheckTest : public QObject
{
    Q_OBJECT

private slots:
    void accepted_data();
    void accepted();
    void rejected_data();
    void rejected();
};

void AddressCheckTest::accepted_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("limited broadcast") << QByteArray("255.255.255.255");
    QTest::newRow("any") << QByteArray("0.0.0.0");
    QTest::newRow("loopback") << QByteArray("127.0.0.1");
    QTest::newRow("documentation range") << QByteArray("192.0.2.33");
}

void AddressCheckTest::accepted()
{
    QFETCH(QByteArray, text);
    QCOMPARE(QString::fromStdString(checkAddress(text.constData())), QStringLiteral("Success"));
}

void AddressCheckTest::rejected_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("octet over 255") << QByteArray("256.0.0.1");
    QTest::newRow("too few octets") << QByteArray("1.2.3");
    QTest::newRow("too many octets") << QByteArray("1.2.3.4.5");
    QTest::newRow("letters") << QByteArray("a.b.c.d");
    QTest::newRow("trailing junk") << QByteArray("1.2.3.4x");
    QTest::newRow("leading space") << QByteArray(" 1.2.3.4");
    QTest::newRow("IPv6 text") << QByteArray("::1");
    QTest::newRow("very long") << QByteArray(100000, '1');
}

void AddressCheckTest::rejected()
{
    QFETCH(QByteArray, text);
    const QString outcome = QString::fromStdString(checkAddress(text.constData()));

    // The parser reports every malformed text as an invalid argument.
    const boost::system::error_code invalid = boost::asio::error::invalid_argument;
    // The expected message is asked of Boost here, because its wording depends on the platform.
    QCOMPARE(outcome, QString::fromStdString(invalid.message()));
    // The comparison above would also pass if the message itself were empty or read "Success";
    // these two lines rule that out.
    QVERIFY(!outcome.isEmpty());
    QVERIFY(outcome != QLatin1String("Success"));
}

QTEST_APPLESS_MAIN(AddressCheckTest)
#include "tst_addresscheck.moc"
