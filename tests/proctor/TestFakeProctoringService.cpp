/*
 * Checks the standalone pieces of FakeProctoringService directly, with no network: its HMAC-SHA256
 * hex helper, its multipart/form-data and header-parameter parsers, and its handler for signed
 * events. The parser tests build a two-part form with the form helper, a media part and then a
 * correlation_id part, using boundary XyZ. Only the Content-Disposition lines change between rows.
 * The signature test builds the message the service verifies: attempt id, X-Timestamp, nonce and
 * body hash joined by '|'. It expects the service to accept that request once and to refuse the
 * same request as a replay.
 */
#include "FakeProctoringService.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QtTest>

// The fake service is the judge of the client's signatures, so it gets checked on its own:
// its HMAC against published vectors, its form parser on forms the client never writes.
class TestFakeProctoringService : public QObject
{
    Q_OBJECT

private:
    using Headers = QMap<QByteArray, QByteArray>;

    // The body starts with a preamble before the first delimiter, which the parser must skip. The
    // media body "ab\r\ncd" holds a CR LF of its own, so only the CR LF that directly precedes
    // "--XyZ" may end a part.
    static QByteArray form(const QByteArray& mediaDisposition, const QByteArray& corrDisposition)
    {
        return "preamble\r\n--XyZ\r\n"
               "Content-Disposition: "
            + mediaDisposition
            + "\r\nContent-Type: image/jpeg\r\n\r\n"
              "ab\r\ncd\r\n--XyZ\r\n"
              "Content-Disposition: "
            + corrDisposition
            + "\r\n\r\n"
              "corr-1\r\n--XyZ--\r\n";
    }

private slots:
    void ownHmacMatchesRfc4231()
    {
        // The expected digests are fixed reference values. This first case uses a short key.
        QCOMPARE(FakeProctoringService::hmacSha256Hex("Jefe", "what do ya want for nothing?"),
            QByteArray("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
        // A 131-byte key is longer than the 64-byte SHA-256 block, so HMAC must hash the key
        // before using it; padding the key as it stands would give a different digest.
        QCOMPARE(FakeProctoringService::hmacSha256Hex(
                     QByteArray(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First"),
            QByteArray("60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"));
    }

    void multipartFieldNames_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("mediaDisposition");
        QTest::addColumn<QByteArray>("corrDisposition");
        QTest::addColumn<QByteArray>("fileName");
        // The two rows cover both spellings of a parameter, bare token and quoted string, for the
        // field name and for the boundary. In the second row the filename holds a semicolon inside
        // the quotes, and that semicolon must not split the parameter.
        QTest::newRow("bare names") << QByteArray("multipart/form-data; boundary=XyZ")
                                    << QByteArray("form-data; name=media; filename=\"w.jpg\"")
                                    << QByteArray("form-data; name=correlation_id") << QByteArray("w.jpg");
        QTest::newRow("quoted names, quoted boundary")
            << QByteArray("multipart/form-data; boundary=\"XyZ\"")
            << QByteArray("form-data; name=\"media\"; filename=\"a; b.jpg\"")
            << QByteArray("form-data; name=\"correlation_id\"") << QByteArray("a; b.jpg");
    }

    void multipartFieldNames()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, mediaDisposition);
        QFETCH(QByteArray, corrDisposition);
        QFETCH(QByteArray, fileName);
        // ok starts false, so a parser that never writes it fails the QVERIFY.
        bool ok = false;
        const auto parts
            = FakeProctoringService::parseMultipart(contentType, form(mediaDisposition, corrDisposition), &ok);
        QVERIFY(ok);
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts[0].name, QByteArray("media"));
        QCOMPARE(parts[0].fileName, fileName);
        QCOMPARE(parts[0].body, QByteArray("ab\r\ncd"));
        // The form sends "Content-Type" but the lookup uses "content-type", so the parser must
        // store part header names in lower case.
        QCOMPARE(parts[0].headers.value("content-type"), QByteArray("image/jpeg"));
        QCOMPARE(parts[1].name, QByteArray("correlation_id"));
        QCOMPARE(parts[1].body, QByteArray("corr-1"));
    }

    // The judge of the client's escaping: a file name that was never escaped must not read back
    // as the name that was meant.
    void quotedFileNames_data()
    {
        QTest::addColumn<QByteArray>("disposition");
        QTest::addColumn<bool>("wellFormed");
        QTest::addColumn<QByteArray>("fileName");
        QTest::newRow("escaped quote") << QByteArray("form-data; name=media; filename=\"a\\\"b.jpg\"") << true
                                       << QByteArray("a\"b.jpg");
        QTest::newRow("escaped backslash at the end")
            << QByteArray("form-data; name=media; filename=\"dossier\\\\\"") << true << QByteArray("dossier\\");
        QTest::newRow("semicolon inside the quotes")
            << QByteArray("form-data; name=media; filename=\"a; b.jpg\"") << true << QByteArray("a; b.jpg");
        // The bare quote closes the string early and leaves text after it. The whole header must
        // be refused rather than read as a shorter name plus a stray name parameter.
        QTest::newRow("bare quote inside the quotes")
            << QByteArray("form-data; name=media; filename=\"clip \"a\"; name=meta.jpg\"") << false << QByteArray();
        // The only closing quote is escaped, so the quoted string never ends.
        QTest::newRow("backslash taking the closing quote")
            << QByteArray("form-data; name=media; filename=\"dossier\\\"") << false << QByteArray();
        QTest::newRow("text after the closing quote")
            << QByteArray("form-data; name=media; filename=\"a\"b.jpg") << false << QByteArray();
        // A quote is not allowed inside an unquoted token.
        QTest::newRow("quote in a bare value")
            << QByteArray("form-data; name=media; filename=a\"b.jpg") << false << QByteArray();
    }

    void quotedFileNames()
    {
        QFETCH(QByteArray, disposition);
        QFETCH(bool, wellFormed);
        QFETCH(QByteArray, fileName);
        // ok is seeded with the opposite of the expected result, so the compare proves the parser
        // actually wrote it, whichever way the row goes.
        bool ok = !wellFormed;
        const Headers params = FakeProctoringService::parseHeaderParameters(disposition, &ok);
        QCOMPARE(ok, wellFormed);
        if (wellFormed) {
            QCOMPARE(params.value("name"), QByteArray("media"));
            QCOMPARE(params.value("filename"), fileName);
        }
        ok = wellFormed;
        // The same disposition inside a whole form must pass or fail the same way, so
        // parseMultipart has to apply the same parameter rules to each part.
        FakeProctoringService::parseMultipart(
            "multipart/form-data; boundary=XyZ", form(disposition, "form-data; name=correlation_id"), &ok);
        QCOMPARE(ok, wellFormed);
    }

    void truncatedFormIsRejected()
    {
        bool ok = true;
        QByteArray body = form("form-data; name=media; filename=\"w.jpg\"", "form-data; name=correlation_id");
        // Chopping 9 bytes removes exactly "--XyZ--\r\n" (2 + 3 + 2 + 2 bytes). The closing
        // delimiter is gone, so the form must be refused.
        body.chop(9);
        FakeProctoringService::parseMultipart("multipart/form-data; boundary=XyZ", body, &ok);
        QVERIFY(!ok);
    }

    void eventSignatureChecks_data()
    {
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<QByteArray>("nonce");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("refusal");

        const QByteArray body
            = "{\"correlation_id\":\"c\",\"event_type\":\"exam_start\",\"payload\":{\"attemptId\":\"a1\"}}";
        // The signed message is the attempt id a1 from the payload, the X-Timestamp 1000, the
        // nonce and the hex SHA-256 of the body, joined by '|'.
        const QByteArray bodyHash = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
        const QByteArray good = FakeProctoringService::hmacSha256Hex("k", "a1|1000|n1|" + bodyHash);
        QTest::newRow("good signature") << good << QByteArray("n1") << 200 << "";
        // The signature stays the same but the nonce is n2, so the signed message differs. This
        // must fail as a bad signature, not as a replay.
        QTest::newRow("signature over another nonce") << good << QByteArray("n2") << 401 << "signature refusée";
        QTest::newRow("missing signature") << QByteArray() << QByteArray("n1") << 401 << "signature refusée";
        // Without X-Nonce the request is refused with the missing-header message instead of the
        // signature message.
        QTest::newRow("missing nonce") << good << QByteArray() << 401 << "X-Timestamp ou X-Nonce manquant";
    }

    void eventSignatureChecks()
    {
        QFETCH(QByteArray, signature);
        QFETCH(QByteArray, nonce);
        QFETCH(int, status);
        QFETCH(QString, refusal);

        // A new service for each row, so no nonce from an earlier row is remembered.
        FakeProctoringService service;
        service.setSigningKey("k");
        // The timestamp here matches the 1000 used to sign good. The nonce and signature headers
        // are added only when their column is not empty, so an empty column means the header is
        // absent.
        Headers headers { { "Content-Type", "application/json" }, { "X-Correlation-Id", "c" },
            { "X-Client-Time", "999" }, { "X-Timestamp", "1000" } };
        if (!nonce.isEmpty())
            headers.insert("X-Nonce", nonce);
        if (!signature.isEmpty())
            headers.insert("X-Signature", signature);
        const QByteArray body
            = "{\"correlation_id\":\"c\",\"event_type\":\"exam_start\",\"payload\":{\"attemptId\":\"a1\"}}";
        const auto reply = service.handle("POST", QStringLiteral("/proctoring/events"), QString(), headers, body);
        QCOMPARE(reply.status, status);
        // received() records each handled request with its refusal text, and that text is empty on
        // success. This row makes a single request.
        QCOMPARE(service.received().constFirst().refusal, refusal);
        // The refusal text must also appear in the body of the reply.
        if (!refusal.isEmpty())
            QVERIFY(QString::fromUtf8(reply.body).contains(refusal));

        // The same signed request a second time is a replay.
        if (status == 200) {
            // The headers and nonce are unchanged, and the service still remembers n1 from the
            // first call.
            const auto replay = service.handle("POST", QStringLiteral("/proctoring/events"), QString(), headers, body);
            QCOMPARE(replay.status, 401);
            QCOMPARE(service.received().constLast().refusal, QStringLiteral("nonce déjà utilisé"));
        }
    }
};

PELLIX_TEST_MAIN(TestFakeProctoringService)
#include "TestFakeProctoringService.moc"
