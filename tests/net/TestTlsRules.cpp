/*
 * Covers two TlsRules decisions with table-driven slots. isDevelopmentTlsHost can say yes only
 * when the development switch is on. checkPins is run on a chain of DER certificates with a single
 * pinned host, pinned.example. initTestCase makes two self-signed certificates and computes each
 * one's pin from its subject public key info, so the pin rows can tell a leaf match from a match
 * on the second certificate. Each verdict is checked for its outcome, the pins it computed, the
 * count of entries it could not parse and the chain length.
 */
#include "DerReader.h"
#include "SelfSignedCertificate.h"
#include "TestEnvironment.h"
#include "TlsRules.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

// Registers the enum with the meta-type system so it can be a QTest data column.
Q_DECLARE_METATYPE(TlsRules::PinVerdict::Outcome)

// Which hosts may have certificate errors tolerated, under both build settings, and the pin
// verdict for every chain shape.
class TestTlsRules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (const QString& name : { QStringLiteral("a"), QStringLiteral("b") }) {
            const SelfSignedCertificate cert = SelfSignedCertificate::make(m_dir.path() + QLatin1Char('/'), name);
            // Each make leaves cert.pem, so the file is renamed after each certificate to keep the
            // two apart.
            QDir(m_dir.path()).rename(QStringLiteral("cert.pem"), name + QStringLiteral(".pem"));
            QVERIFY2(cert.isValid(), qPrintable(cert.errorText()));
            m_der.append(cert.certificate().toDer());
            m_pins.append(TlsRules::spkiPin(DerReader::extractSubjectPublicKeyInfo(m_der.last())));
        }
        // The rows below can tell which certificate matched only because the two pins differ.
        QVERIFY(m_pins.at(0) != m_pins.at(1));
    }

    void developmentHost_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("withSwitch");

        QTest::newRow("localhost") << "localhost" << true;
        QTest::newRow("localhost in capitals") << "LOCALHOST" << true;
        QTest::newRow("loopback address") << "127.0.0.1" << true;
        QTest::newRow("IPv6 loopback") << "::1" << true;
        QTest::newRow("other 127/8 address") << "127.0.0.2" << false;
        QTest::newRow("10/8 address") << "10.1.2.3" << true;
        QTest::newRow("192.168/16 address") << "192.168.0.10" << true;
        QTest::newRow("172.16/12 address") << "172.16.0.1" << false;
        QTest::newRow("public address") << "8.8.8.8" << false;
        QTest::newRow("name beginning with 10.") << "10.evil.example" << false;
        QTest::newRow("name beginning with 192.168.") << "192.168.evil.example" << false;
        QTest::newRow("name ending in localhost") << "pinned.localhost" << false;
        QTest::newRow("192.169 address") << "192.169.0.1" << false;
        QTest::newRow("empty") << "" << false;
    }

    void developmentHost()
    {
        QFETCH(QString, host);
        QFETCH(bool, withSwitch);
        QCOMPARE(TlsRules::isDevelopmentTlsHost(host, true), withSwitch);
        QVERIFY2(!TlsRules::isDevelopmentTlsHost(host, false), "without the switch every host is a production host");
    }

    void pinVerdict_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QList<QByteArray>>("chain");
        QTest::addColumn<QStringList>("pins");
        QTest::addColumn<TlsRules::PinVerdict::Outcome>("outcome");
        QTest::addColumn<QStringList>("computed");
        QTest::addColumn<int>("unparsed");

        using V = TlsRules::PinVerdict;
        const QByteArray a = m_der.at(0);
        const QByteArray b = m_der.at(1);
        const QString pinA = m_pins.at(0);
        const QString pinB = m_pins.at(1);
        const QStringList placeholders { QStringLiteral("__pin1__"), QString() };
        const QByteArray indefinite = QByteArray::fromHex("3080000000");

        // The host check comes first: an unpinned host is NotPinned whatever its chain. Then a pin
        // list of placeholders alone is NotConfigured, and then an empty chain is NoCertificate.
        QTest::newRow("host not pinned") << "other.example" << QList<QByteArray> { a } << QStringList { pinB }
                                         << V::NotPinned << QStringList() << 0;
        QTest::newRow("only placeholders")
            << "pinned.example" << QList<QByteArray> { a } << placeholders << V::NotConfigured << QStringList() << 0;
        QTest::newRow("empty chain") << "pinned.example" << QList<QByteArray>() << QStringList { pinA }
                                     << V::NoCertificate << QStringList() << 0;
        // Checking stops at the first match: when the leaf matches, only the leaf's pin is
        // computed, while a match on the second certificate computes both.
        QTest::newRow("leaf matches") << "pinned.example" << QList<QByteArray> { a, b } << QStringList { pinA }
                                      << V::Match << QStringList { pinA } << 0;
        QTest::newRow("intermediate matches")
            << "pinned.example" << QList<QByteArray> { a, b } << (placeholders + QStringList { pinB }) << V::Match
            << QStringList { pinA, pinB } << 0;
        // Host names are matched against the pinned list without regard to case.
        QTest::newRow("host in capitals") << "PINNED.example" << QList<QByteArray> { a } << QStringList { pinA }
                                          << V::Match << QStringList { pinA } << 0;
        QTest::newRow("no pin matches") << "pinned.example" << QList<QByteArray> { a, b } << QStringList { "x=" }
                                        << V::Mismatch << QStringList { pinA, pinB } << 0;
        // A null entry and one that cannot be parsed are counted in unparsed and skipped. Only the
        // third certificate's pin is computed, and chainLength still counts all three.
        QTest::newRow("null and unparsable certificates")
            << "pinned.example" << QList<QByteArray> { QByteArray(), indefinite, a } << QStringList { pinB }
            << V::Mismatch << QStringList { pinA } << 2;
    }

    void pinVerdict()
    {
        QFETCH(QString, host);
        QFETCH(QList<QByteArray>, chain);
        QFETCH(QStringList, pins);
        const TlsRules::PinVerdict verdict
            = TlsRules::checkPins(host, chain, { QStringLiteral("pinned.example") }, pins);
        // QTEST compares against the current row's column of the given name.
        QTEST(verdict.outcome, "outcome");
        QTEST(verdict.computedPins, "computed");
        QTEST(verdict.unparsed, "unparsed");
        QCOMPARE(verdict.chainLength, chain.size());
    }

private:
    QTemporaryDir m_dir;
    // The DER of certificates a and b, in that order; m_pins holds their pins at the same indexes.
    QList<QByteArray> m_der;
    QStringList m_pins;
};

PELLIX_TEST_MAIN(TestTlsRules)
#include "TestTlsRules.moc"
