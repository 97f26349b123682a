/*
 * Checks LoopbackHttpServer, the local HTTP and HTTPS server the other network tests build on.
 * Replies are scripted per route, either for every request with always() or one at a time with
 * enqueue(), and queued ones go first. A reply can be delayed, closed without an answer, cut
 * short, or held until released. Every request is recorded with its method, path, route, headers
 * and body. The last test makes a self-signed certificate in a temporary directory and serves TLS
 * with it.
 */
#include "LoopbackHttpServer.h"
#include "SelfSignedCertificate.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestLoopbackHttpServer : public QObject
{
    Q_OBJECT

private:
    // Runs one request to completion and hands back the finished reply (owned by the caller).
    static std::unique_ptr<QNetworkReply> run(QNetworkAccessManager&, QNetworkReply* reply)
    {
        // The smart pointer takes over the reply created by the manager's call. In each test the
        // reply is declared after its manager, so the reply is destroyed first.
        std::unique_ptr<QNetworkReply> owned(reply);
        QSignalSpy done(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            done.wait(10000);
        return owned;
    }

private slots:
    void routesRecordsAndAnswers()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        // Every request to "auth/login" is answered with 201 and the same body.
        server.always(QStringLiteral("auth/login"), LoopbackHttpServer::Reply::json(201, QByteArray("{\"ok\":1}")));
        QNetworkAccessManager nam;
        // The route comes from the endpoint query item, while the path /index.php is recorded
        // separately.
        QNetworkRequest request(QUrl(server.origin() + QStringLiteral("/index.php?endpoint=auth/login")));
        request.setRawHeader("X-Test", "one");
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        auto reply = run(nam, nam.post(request, QByteArrayLiteral("{\"a\":2}")));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        QCOMPARE(reply->readAll(), QByteArray("{\"ok\":1}"));

        QCOMPARE(server.requestCount(QStringLiteral("auth/login")), 1);
        const auto recorded = server.requests().constFirst();
        QCOMPARE(recorded.method, QByteArray("POST"));
        QCOMPARE(recorded.path, QStringLiteral("/index.php"));
        // Header lookup ignores case: "X-Test" is found as "x-test".
        QCOMPARE(recorded.header("x-test"), QByteArray("one"));
        QCOMPARE(recorded.body, QByteArray("{\"a\":2}"));

        // Path routing, and the 404 fallback for unknown routes.
        auto missing = run(nam, nam.get(QNetworkRequest(QUrl(server.origin() + QStringLiteral("/qcm/7/questions")))));
        QCOMPARE(missing->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
        QCOMPARE(server.requests().constLast().route, QStringLiteral("qcm/7/questions"));
    }

    void queuedRepliesComeFirst()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.always(QStringLiteral("x"), LoopbackHttpServer::Reply::json(200, QByteArray("{}")));
        // Queued replies go out first, in order, and always() answers only once the queue is
        // empty.
        server.enqueue(QStringLiteral("x"), LoopbackHttpServer::Reply::closing());
        QNetworkAccessManager nam;
        const QUrl url(server.origin() + QStringLiteral("/x"));
        // Qt 6.4 quietly sends a request again, POST included, once when its connection closes
        // before any reply byte: the server sees two requests for one reply.
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // A second closing reply is queued for the access manager's own resend. Both tries of the
        // first post are closed, so the error reaches the caller.
        server.enqueue(QStringLiteral("x"), LoopbackHttpServer::Reply::closing());
        auto first = run(nam, nam.post(request, QByteArray("{}")));
        QCOMPARE(first->error(), QNetworkReply::RemoteHostClosedError);
        QCOMPARE(server.requestCount(QStringLiteral("x")), 2);
        auto second = run(nam, nam.post(request, QByteArray("{}")));
        QCOMPARE(second->error(), QNetworkReply::NoError);
        // With the queue now empty, the third request receives always()'s 200.
        QCOMPARE(server.requestCount(QStringLiteral("x")), 3);
    }

    void delayedAndCutShortReplies()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        LoopbackHttpServer::Reply slow = LoopbackHttpServer::Reply::json(200, QByteArray("{}"));
        slow.delayMs = 150;
        server.always(QStringLiteral("slow"), slow);
        LoopbackHttpServer::Reply cut = LoopbackHttpServer::Reply::json(200, QByteArray("{\"token\":\"ab"));
        // The declared Content-Length of 400 is far above the body actually sent, so the transfer
        // ends short and the client must report an error.
        cut.declaredLength = 400;
        server.always(QStringLiteral("cut"), cut);
        QNetworkAccessManager nam;
        QElapsedTimer clock;
        clock.start();
        auto s = run(nam, nam.get(QNetworkRequest(QUrl(server.origin() + QStringLiteral("/slow")))));
        QCOMPARE(s->error(), QNetworkReply::NoError);
        // The reply was delayed 150 ms; the check allows 10 ms for timer coarseness.
        QVERIFY(clock.elapsed() >= 140);
        auto c = run(nam, nam.get(QNetworkRequest(QUrl(server.origin() + QStringLiteral("/cut")))));
        QVERIFY(c->error() != QNetworkReply::NoError);
    }

    // A held reply leaves only when its route is released; other routes are answered meanwhile.
    void heldReplyLeavesOnRelease()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        LoopbackHttpServer::Reply held = LoopbackHttpServer::Reply::json(200, QByteArray("{\"late\":1}"));
        held.held = true;
        server.enqueue(QStringLiteral("held"), held);
        QNetworkAccessManager nam;
        // The request is left pending instead of going through run(), so the test can act while it
        // waits.
        std::unique_ptr<QNetworkReply> late(nam.get(QNetworkRequest(QUrl(server.origin() + QStringLiteral("/held")))));
        // The request reaches the server asynchronously, so the test polls until the reply is
        // parked.
        QTRY_COMPARE_WITH_TIMEOUT(server.heldCount(QStringLiteral("held")), 1, 10000);
        auto other = run(nam, nam.get(QNetworkRequest(QUrl(server.origin() + QStringLiteral("/other")))));
        QCOMPARE(other->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
        QVERIFY(!late->isFinished());

        // Releasing a route with nothing held returns 0. Releasing "held" frees its one reply and
        // clears the count.
        QCOMPARE(server.releaseHeld(QStringLiteral("other")), 0);
        QCOMPARE(server.releaseHeld(QStringLiteral("held")), 1);
        QCOMPARE(server.heldCount(QStringLiteral("held")), 0);
        QSignalSpy done(late.get(), &QNetworkReply::finished);
        // The reply may have finished before the spy was created.
        QVERIFY(late->isFinished() || done.wait(10000));
        QCOMPARE(late->error(), QNetworkReply::NoError);
        QCOMPARE(late->readAll(), QByteArray("{\"late\":1}"));
    }

    void tlsWithCertificateMadeNow()
    {
        QTemporaryDir dir;
        const SelfSignedCertificate cert = SelfSignedCertificate::make(dir.path());
        QVERIFY2(cert.isValid(), qPrintable(cert.errorText()));
        LoopbackHttpServer server;
        QVERIFY(server.listenTls(cert.certificate(), cert.key()));
        QVERIFY(server.origin().startsWith(QStringLiteral("https://127.0.0.1:")));
        server.always(QStringLiteral("app/version"),
            LoopbackHttpServer::Reply::json(200, QByteArray("{\"status\":\"supported\"}")));
        // Untrusted: the handshake fails. (The access manager keeps the TLS settings of the first
        // connection to a host, so the trusted requests below use a manager of their own.)
        QNetworkAccessManager other;
        auto untrusted = run(other, other.get(QNetworkRequest(QUrl(server.origin() + QStringLiteral("/app/version")))));
        QCOMPARE(untrusted->error(), QNetworkReply::SslHandshakeFailedError);

        QNetworkAccessManager nam;
        // Both names must pass, so the made certificate has to be valid for the address and for
        // localhost.
        for (const QString& host : { QStringLiteral("127.0.0.1"), QStringLiteral("localhost") }) {
            QNetworkRequest request(QUrl(QStringLiteral("https://%1:%2/app/version").arg(host).arg(server.port())));
            // The configuration trusts the certificate made above, so the handshake succeeds.
            request.setSslConfiguration(cert.trustingConfiguration());
            auto trusted = run(nam, nam.get(request));
            QVERIFY2(trusted->error() == QNetworkReply::NoError, qPrintable(host + trusted->errorString()));
            QCOMPARE(trusted->readAll(), QByteArray("{\"status\":\"supported\"}"));
        }
    }
};

PELLIX_TEST_MAIN(TestLoopbackHttpServer)
#include "TestLoopbackHttpServer.moc"
