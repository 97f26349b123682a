/*
 * Checks the proctoring signature helpers on ProctoringClient and ProctoringSignature: the
 * HMAC-SHA256 hex digest against fixed vectors, signing with a configured key, random nonces, and
 * the pipe-separated messages that get signed. Each data function fills rows that its paired slot
 * fetches and checks.
 */
#include "ProctoringClient.h"
#include "ProctoringSignature.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QSet>
#include <QtTest>

class TestProctoringSignature : public QObject
{
    Q_OBJECT

private slots:
    void hmacMatchesRfc4231_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("case 1: 20-byte key")
            << QByteArray(20, '\x0b') << QByteArray("Hi There")
            << QByteArray("b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
        QTest::newRow("case 2: short key")
            << QByteArray("Jefe") << QByteArray("what do ya want for nothing?")
            << QByteArray("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
        QTest::newRow("case 3: binary data")
            << QByteArray(20, '\xaa') << QByteArray(50, '\xdd')
            << QByteArray("773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe");
        QTest::newRow("case 4: 25-byte counting key")
            << QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10111213141516171819") << QByteArray(50, '\xcd')
            << QByteArray("82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b");
        QTest::newRow("case 5: truncated to 128 bits") << QByteArray(20, '\x0c') << QByteArray("Test With Truncation")
                                                       << QByteArray("a3b6167473100ee06e0c796c2955552b");
        QTest::newRow("case 6: key longer than a block")
            << QByteArray(131, '\xaa') << QByteArray("Test Using Larger Than Block-Size Key - Hash Key First")
            << QByteArray("60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
        QTest::newRow("case 7: long key and long data")
            << QByteArray(131, '\xaa')
            << QByteArray(
                   "This is a test using a larger than block-size key and a larger than block-size data. The key "
                   "needs to be hashed before being used by the HMAC algorithm.")
            << QByteArray("9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2");
    }

    // Each row's digest must be 64 lowercase hex characters, whatever the key length.
    void hmacMatchesRfc4231()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, expected);
        const QByteArray digest = ProctoringClient::hmacSha256Hex(key, message);
        QCOMPARE(digest.size(), 64);
        QCOMPARE(digest, digest.toLower());
        // The truncation row expects only 32 hex characters, so just that leading part is
        // compared; every other row compares all 64.
        QCOMPARE(digest.left(expected.size()), expected);
    }

    // A 100-byte key is longer than the 64-byte SHA-256 block, so HMAC replaces it with its
    // SHA-256 digest, and both keys must give the same result.
    void longKeyIsHashedFirst()
    {
        const QByteArray longKey(100, 'k');
        const QByteArray hashedKey = QCryptographicHash::hash(longKey, QCryptographicHash::Sha256);
        QCOMPARE(ProctoringClient::hmacSha256Hex(longKey, "m"), ProctoringClient::hmacSha256Hex(hashedKey, "m"));
    }

    // With no key set, both signing calls return empty instead of signing with an empty key.
    void signatureNeedsAKey()
    {
        ProctoringClient client;
        QVERIFY(client.computeSignature("message").isEmpty());
        QVERIFY(client.signMessage("message").isEmpty());

        // The non-ASCII key checks that the key's UTF-8 bytes are what is used for the HMAC.
        client.setSigningKey(QStringLiteral("clé"));
        const QByteArray expected = ProctoringClient::hmacSha256Hex(QStringLiteral("clé").toUtf8(), "message");
        QCOMPARE(client.computeSignature("message"), expected);
        QCOMPARE(client.signMessage("message"), expected);
    }

    void nonceDrawsFromTheAlphabet()
    {
        const QByteArray alphabet(ProctoringSignature::nonceAlphabet);
        QCOMPARE(alphabet.size(), 62);
        QSet<QByteArray> seen;
        QSet<char> characters;
        for (int i = 0; i < 200; ++i) {
            // 200 nonces of 16 characters each, every character from the 62-character alphabet.
            const QByteArray nonce = ProctoringClient::generateNonce(16);
            QCOMPARE(nonce.size(), 16);
            for (char c : nonce) {
                QVERIFY2(alphabet.contains(c), nonce.constData());
                characters.insert(c);
            }
            seen.insert(nonce);
        }
        // All 200 nonces must be distinct, so a repeated seed or a short output would fail here.
        QCOMPARE(seen.size(), 200);
        // 3200 draws leave no character of 62 unused unless the draw is biased or truncated.
        QCOMPARE(characters.size(), 62);
        // A zero length yields an empty nonce.
        QVERIFY(ProctoringClient::generateNonce(0).isEmpty());
    }

    void signedMessages_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("expected");

        // An event message joins the attempt id, the millisecond timestamp, the nonce and the hex
        // SHA-256 of the body with '|', so the signature covers the body without including it.
        const QByteArray body = R"({"correlation_id":"c","event_type":"exam_start","payload":{}})";
        const QByteArray bodyHash = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
        QTest::newRow("event bound to an attempt") << ProctoringSignature::eventMessage(QStringLiteral("att-1"),
            1700000000123, "nonce", body) << "att-1|1700000000123|nonce|" + bodyHash;

        const QByteArray meta = R"({"kind":"webcam"})";
        const QByteArray metaHash = QCryptographicHash::hash(meta, QCryptographicHash::Sha256).toHex();
        // An upload message joins the file name, the size, the hex SHA-256 of the meta and the
        // last two arguments unchanged, in that order.
        QTest::newRow("upload with meta") << ProctoringSignature::uploadMessage(QStringLiteral("webcam_1.jpg"), 2048,
            meta, 42, "abc") << "webcam_1.jpg|2048|" + metaHash + "|42|abc";
        // Without meta, the field is left empty rather than holding the hash of empty bytes, and
        // the non-ASCII file name is written as UTF-8.
        QTest::newRow("upload without meta leaves an empty field")
            << ProctoringSignature::uploadMessage(QStringLiteral("écran.jpg"), 7, QByteArray(), 42, "abc")
            << QStringLiteral("écran.jpg|7||42|abc").toUtf8();
    }

    void signedMessages()
    {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, expected);
        QCOMPARE(message, expected);
    }
};

PELLIX_TEST_MAIN(TestProctoringSignature)
#include "TestProctoringSignature.moc"
