/*
 * Checks NetworkManager's DER reading in four ways. readDerHeader is given hand-written tag and
 * length bytes. extractSubjectPublicKeyInfo is given certificates built with tlv, then every
 * truncation and random noise. Last, real certificates made by the openssl command line have their
 * pin compared with TlsRules::spkiPin over the extracted key. The built certificates copy only
 * X.509's element layout: a TBS SEQUENCE, the signature algorithm and a BIT STRING inside an outer
 * SEQUENCE.
 */
#include "NetworkManager.h"
#include "TestCertificateChain.h"
#include "TestEnvironment.h"
#include "TlsRules.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One DER element; `longForm` writes the length with 0x82 and two bytes even when it is short.
QByteArray tlv(int tag, const QByteArray& content, bool longForm = false)
{
    QByteArray out(1, char(tag));
    const auto n = content.size();
    // Lengths under 0x80 take one byte: 3 content bytes give a header of 0x30 0x03.
    if (!longForm && n < 0x80) {
        out.append(char(n));
    } else {
        // The long form always writes exactly two big-endian length bytes: 300 content bytes give
        // 0x82 0x01 0x2C.
        out.append(char(0x82));
        out.append(char((n >> 8) & 0xFF));
        out.append(char(n & 0xFF));
    }
    return out + content;
}

// The BIT STRING content is built with an explicit size because the char-pointer form of
// QByteArray stops at the first zero byte. This element is what every well-formed built
// certificate must yield.
const QByteArray kSpki = tlv(0x30, tlv(0x30, tlv(0x06, "\x2a\x86")) + tlv(0x03, QByteArray("\x00\x04\x01", 3)));

// The elements of a TBSCertificate that come before the public key.
QByteArray elementsBeforeKey(bool withVersion, bool longForm)
{
    QByteArray body;
    // The optional [0] version wrapper. With it the key is the seventh element of the TBS, and
    // without it the sixth, so the walk must handle both positions.
    if (withVersion)
        body += tlv(0xA0, tlv(0x02, "\x02"), longForm);
    body += tlv(0x02, "\x01\x23", longForm); // serial
    body += tlv(0x30, tlv(0x06, "\x2a\x86\x48"), longForm); // signature algorithm
    body += tlv(0x30, tlv(0x31, "issuer"), longForm);
    body += tlv(0x30, tlv(0x17, "validity"), longForm);
    body += tlv(0x30, tlv(0x31, "subject"), longForm);
    return body;
}

QByteArray tbsOf(bool withVersion, bool longForm, const QByteArray& spki = kSpki)
{
    QByteArray body = elementsBeforeKey(withVersion, longForm);
    body += spki;
    // An extensions element follows the key, so the key is not simply the TBS's last element.
    body += tlv(0xA3, tlv(0x30, "ext"), longForm);
    return tlv(0x30, body, longForm);
}

QByteArray certificateOf(const QByteArray& tbs, bool longForm = false)
{
    // The signature BIT STRING is also given its size explicitly to keep its leading zero byte.
    return tlv(0x30, tbs + tlv(0x30, tlv(0x06, "\x2a")) + tlv(0x03, QByteArray("\x00sig", 4)), longForm);
}

// Three openssl runs: the certificate's public key as PEM, that key as DER, then its SHA-256
// digest in binary, encoded in Base64. Any failed run returns an empty string, and the caller
// prints error.
QString opensslPin(const QByteArray& certificatePem, QString* error)
{
    QByteArray publicKey;
    QByteArray der;
    QByteArray digest;
    if (!TestCertificateChain::runOpenssl(
            { QStringLiteral("x509"), QStringLiteral("-pubkey"), QStringLiteral("-noout") }, error, certificatePem,
            &publicKey)
        || !TestCertificateChain::runOpenssl(
            { QStringLiteral("pkey"), QStringLiteral("-pubin"), QStringLiteral("-outform"), QStringLiteral("der") },
            error, publicKey, &der)
        || !TestCertificateChain::runOpenssl(
            { QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-binary") }, error, der, &digest))
        return {};
    return QString::fromLatin1(digest.toBase64());
}

} // namespace

// The bounded DER walk that finds a certificate's public key for pinning.
class TestDerReader : public QObject
{
    Q_OBJECT

private slots:
    void readHeader_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("contentStart");
        QTest::addColumn<int>("contentLength");
        QTest::addColumn<int>("end");

        const QByteArray b128(128, 'x');
        const QByteArray b256(256, 'y');
        // End is contentStart plus contentLength: here tag 0x30, length 3, content from 2 to 5.
        QTest::newRow("short form") << QByteArray::fromHex("3003010203") << 0 << true << 0x30 << 2 << 3 << 5;
        QTest::newRow("zero length") << QByteArray::fromHex("0500") << 0 << true << 0x05 << 2 << 0 << 2;
        // Read from offset 2: bytes 02 01 aa give tag 0x02, content at 4, length 1, end 5.
        QTest::newRow("header at an inner offset")
            << QByteArray::fromHex("00000201aa") << 2 << true << 0x02 << 4 << 1 << 5;
        // 0x81 says one length byte follows; 0x80 is 128, so content starts at 3 and ends at 131.
        QTest::newRow("long form, one length byte")
            << (QByteArray::fromHex("048180") + b128) << 0 << true << 0x04 << 3 << 128 << 131;
        QTest::newRow("long form, two length bytes")
            << (QByteArray::fromHex("04820100") + b256) << 0 << true << 0x04 << 4 << 256 << 260;
        // 0x84 and four bytes 00 00 00 02: leading zero bytes are accepted, giving length 2 with
        // content at 6.
        QTest::newRow("long form, four length bytes")
            << (QByteArray::fromHex("048400000002") + "ab") << 0 << true << 0x04 << 6 << 2 << 8;
        // A bare 0x80 is the indefinite length, which is refused.
        QTest::newRow("indefinite length 0x80") << QByteArray::fromHex("30800000") << 0 << false << 0 << 0 << 0 << 0;
        // 0x85 announces five length bytes and is refused although the value, 1, is small.
        QTest::newRow("five length bytes") << QByteArray::fromHex("3085000000000101") << 0 << false << 0 << 0 << 0 << 0;
        // No row can show the 2^31 rule alone: an element that long also ends beyond any int
        // offset, and beyond the data unless it holds over 2 GiB. This one shows that a length with
        // the top bit set is not read as a negative number.
        QTest::newRow("length of 2^31, ending beyond the data")
            << QByteArray::fromHex("308480000000") << 0 << false << 0 << 0 << 0 << 0;
        // 0x82 promises two length bytes but only one follows.
        QTest::newRow("length bytes cut") << QByteArray::fromHex("308201") << 0 << false << 0 << 0 << 0 << 0;
        // Length 5 is claimed but only two content bytes follow.
        QTest::newRow("element ends beyond the data")
            << QByteArray::fromHex("30050102") << 0 << false << 0 << 0 << 0 << 0;
        // At offset 1 only a tag byte is left, with no length byte.
        QTest::newRow("one byte left") << QByteArray::fromHex("0030") << 1 << false << 0 << 0 << 0 << 0;
        QTest::newRow("negative offset") << QByteArray::fromHex("3000") << -1 << false << 0 << 0 << 0 << 0;
        QTest::newRow("offset past the end") << QByteArray::fromHex("3000") << 10 << false << 0 << 0 << 0 << 0;
        QTest::newRow("empty data") << QByteArray() << 0 << false << 0 << 0 << 0 << 0;
    }

    void readHeader()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, offset);
        QFETCH(bool, ok);
        // Outputs start at -1 and are compared only when the read succeeds.
        int tag = -1, start = -1, length = -1, end = -1;
        QCOMPARE(NetworkManager::readDerHeader(data, offset, tag, start, length, end), ok);
        if (!ok)
            return;
        QTEST(tag, "tag");
        QTEST(start, "contentStart");
        QTEST(length, "contentLength");
        QTEST(end, "end");
    }

    void extractSubjectPublicKeyInfo_data()
    {
        QTest::addColumn<QByteArray>("certificate");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("with the version element") << certificateOf(tbsOf(true, false)) << kSpki;
        QTest::newRow("without the version element") << certificateOf(tbsOf(false, false)) << kSpki;
        QTest::newRow("long lengths everywhere") << certificateOf(tbsOf(true, true), true) << kSpki;
        const QByteArray longSpki = tlv(0x30, tlv(0x03, QByteArray(300, '\x01')));
        QTest::newRow("long public key") << certificateOf(tbsOf(true, false, longSpki)) << longSpki;
        // The key element's own header is refused, so the whole extraction yields nothing.
        QTest::newRow("public key with length 0x80")
            << certificateOf(tbsOf(true, false, QByteArray::fromHex("3080000000"))) << QByteArray();
        QTest::newRow("public key not a sequence")
            << certificateOf(tbsOf(true, false, tlv(0x04, "key"))) << QByteArray();
        // This TBS has only three elements, fewer than the key's position needs.
        QTest::newRow("too few elements")
            << certificateOf(tlv(0x30, tlv(0x02, "\x01") + tlv(0x30, "") + tlv(0x30, ""))) << QByteArray();
        // The certificate's signature algorithm, a SEQUENCE, follows the inner one: the walk must
        // not take it for the public key.
        QTest::newRow("inner sequence ends before the public key")
            << certificateOf(tlv(0x30, elementsBeforeKey(true, false))) << QByteArray();
        // The outer tag 0x31 is a SET, not a SEQUENCE.
        QTest::newRow("certificate not a sequence") << tlv(0x31, tbsOf(true, false)) << QByteArray();
        QTest::newRow("inner element not a sequence") << tlv(0x30, tlv(0x04, "tbs")) << QByteArray();
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }

    void extractSubjectPublicKeyInfo()
    {
        QFETCH(QByteArray, certificate);
        QTEST(NetworkManager::extractSubjectPublicKeyInfo(certificate), "expected");
    }

    // Every cut of a valid certificate, and random bytes: never a result from a broken buffer,
    // never a read past it (the sanitizer build checks the latter).
    void truncatedAndRandomInputAreRefused()
    {
        // Every length here is in long form, so cuts fall inside length fields as well as in
        // content.
        const QByteArray full = certificateOf(tbsOf(true, true), true);
        QCOMPARE(NetworkManager::extractSubjectPublicKeyInfo(full), kSpki);
        // Each prefix keeps the outer header, which claims the full length, so the outer element
        // always ends beyond the data.
        for (int n = 0; n < full.size(); ++n)
            QVERIFY2(
                NetworkManager::extractSubjectPublicKeyInfo(full.left(n)).isEmpty(), qPrintable(QString::number(n)));

        // A fixed seed makes every run test the same 2000 buffers.
        QRandomGenerator random(7);
        for (int i = 0; i < 2000; ++i) {
            QByteArray noise(int(random.bounded(1, 64)), Qt::Uninitialized);
            for (char& c : noise)
                c = char(random.bounded(256));
            // The first byte is forced to 0x30 so that each buffer passes the outer tag test,
            // which a certificate that is not a sequence fails.
            noise[0] = char(0x30);
            const QByteArray spki = NetworkManager::extractSubjectPublicKeyInfo(noise);
            // Any result must be a run of bytes found in the input.
            QVERIFY(spki.isEmpty() || noise.contains(spki));
        }
    }

    // The v1 row makes a request and then signs it with "x509 -req"; the test checks that this
    // certificate is version 1 and so has no version element.
    void pinMatchesOpenssl_data()
    {
        QTest::addColumn<QStringList>("keyArguments");
        QTest::addColumn<bool>("versionOne");
        QTest::newRow("EC P-256, v3") << QStringList { QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1") }
                                      << false;
        QTest::newRow("RSA 2048, v3") << QStringList { QStringLiteral("-newkey"), QStringLiteral("rsa:2048") } << false;
        QTest::newRow("EC P-256, v1 without version element") << QStringList { QStringLiteral("-newkey"),
            QStringLiteral("ec"), QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1") }
                                                              << true;
    }

    void pinMatchesOpenssl()
    {
        QFETCH(QStringList, keyArguments);
        QFETCH(bool, versionOne);
        QTemporaryDir dir;
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        const QString pem = dir.filePath(QStringLiteral("cert.pem"));
        QString error;
        // v1 takes two openssl steps, request then signing, while v3 is made in one "req -x509"
        // step; both write the key and certificate into the temporary directory.
        if (versionOne) {
            const QString csr = dir.filePath(QStringLiteral("req.csr"));
            QVERIFY2(TestCertificateChain::runOpenssl(QStringList { QStringLiteral("req"), QStringLiteral("-new") }
                             + keyArguments
                             + QStringList { QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                                 QStringLiteral("-subj"), QStringLiteral("/CN=v1"), QStringLiteral("-out"), csr },
                         &error),
                qPrintable(error));
            QVERIFY2(TestCertificateChain::runOpenssl(
                         { QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), csr,
                             QStringLiteral("-key"), key, QStringLiteral("-days"), QStringLiteral("1"),
                             QStringLiteral("-out"), pem },
                         &error),
                qPrintable(error));
        } else {
            QVERIFY2(TestCertificateChain::runOpenssl(QStringList { QStringLiteral("req"), QStringLiteral("-x509") }
                             + keyArguments
                             + QStringList { QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                                 QStringLiteral("-subj"), QStringLiteral("/CN=pin"), QStringLiteral("-days"),
                                 QStringLiteral("1"), QStringLiteral("-out"), pem },
                         &error),
                qPrintable(error));
        }
        QFile file(pem);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray certificatePem = file.readAll();
        const QSslCertificate certificate(certificatePem, QSsl::Pem);
        QVERIFY(!certificate.isNull());
        // QSslCertificate reports the version as text, "1" or "3", which shows the row really
        // built the kind it names.
        QCOMPARE(certificate.version(), versionOne ? QByteArray("1") : QByteArray("3"));

        const QString expected = opensslPin(certificatePem, &error);
        QVERIFY2(!expected.isEmpty(), qPrintable(error));
        // The key is taken from Qt's DER encoding of the certificate, not from the PEM file.
        const QByteArray spki = NetworkManager::extractSubjectPublicKeyInfo(certificate.toDer());
        QVERIFY(!spki.isEmpty());
        QCOMPARE(TlsRules::spkiPin(spki), expected);
        // The extracted bytes must also equal the DER Qt gives for the certificate's public key.
        QCOMPARE(spki, certificate.publicKey().toDer());
    }
};

PELLIX_TEST_MAIN(TestDerReader)
#include "TestDerReader.moc"
