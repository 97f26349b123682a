/*
 * Exercises FakeExamServer, a scripted exam backend on a loopback port, through a plain
 * QNetworkAccessManager. The tests cover demo sign-in, bearer-token checks, lists and questions,
 * an exam session from start through grading to abort, and per-endpoint scripted replies. init()
 * gives each test a fresh server and manager. Most calls need the token that signIn() fetches
 * first, so requests go out in the order a real client would send them.
 */
#include "FakeExamServer.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

// The fake server's own behaviour, checked with a bare access manager so that later client tests
// can lean on it.
class TestFakeExamServer : public QObject
{
    Q_OBJECT

private:
    // Holds one finished exchange: the HTTP status, the parsed document, and its object. The
    // object is empty when the body is an array or is not JSON.
    struct Result
    {
        int status = 0;
        QJsonObject object;
        QJsonDocument doc;
    };

    FakeExamServer* m_fake = nullptr;
    QNetworkAccessManager* m_nam = nullptr;

    // Sends one request to the fake's base URL with the endpoint as a query item. A bearer header
    // is added only when a token is given. "POST" posts the body as JSON, and any other method
    // issues a GET. The call then blocks up to 5 s for the reply.
    Result call(const QString& endpoint, const QByteArray& method = "GET", const QJsonObject& body = {},
        const QString& token = {})
    {
        QNetworkRequest request(QUrl(m_fake->baseUrl() + QStringLiteral("?endpoint=") + endpoint));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        QNetworkReply* reply
            = method == "POST" ? m_nam->post(request, QJsonDocument(body).toJson()) : m_nam->get(request);
        QSignalSpy done(reply, &QNetworkReply::finished);
        // A reply can finish before the spy connects; waiting on it then would only run out the 5
        // s.
        if (!reply->isFinished())
            done.wait(5000);
        Result r;
        // The status attribute reads as 0 when no HTTP reply came back, so a time-out shows up as
        // status 0 in the checks.
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        r.doc = QJsonDocument::fromJson(reply->readAll());
        r.object = r.doc.object();
        reply->deleteLater();
        return r;
    }

    // Logs in with the demo credentials and returns the bearer token. The result is empty if login
    // failed.
    QString signIn()
    {
        const Result r = call(QStringLiteral("auth/login"), "POST",
            { { QStringLiteral("email"), FakeExamServer::demoEmail() },
                { QStringLiteral("password"), FakeExamServer::demoPassword() } });
        return r.object.value(QStringLiteral("token")).toString();
    }

private slots:
    // Runs before each test, so no sessions, submissions or overrides carry over between tests.
    void init()
    {
        m_fake = new FakeExamServer(this);
        QVERIFY(m_fake->listen());
        m_nam = new QNetworkAccessManager(this);
    }

    void cleanup()
    {
        // Deleted explicitly so that the next init() starts from a new server instead of piling
        // children onto this object.
        delete m_nam;
        delete m_fake;
    }

    void signInWithDemoAccountOnly()
    {
        const Result wrong = call(QStringLiteral("auth/login"), "POST",
            { { QStringLiteral("email"), FakeExamServer::demoEmail() },
                { QStringLiteral("password"), QStringLiteral("nope") } });
        // A wrong password for the demo email must be rejected with 401 before the right one is
        // accepted.
        QCOMPARE(wrong.status, 401);
        const Result ok = call(QStringLiteral("auth/login"), "POST",
            { { QStringLiteral("email"), FakeExamServer::demoEmail() },
                { QStringLiteral("password"), FakeExamServer::demoPassword() } });
        QCOMPARE(ok.status, 200);
        const QString token = ok.object.value(QStringLiteral("token")).toString();
        QVERIFY(m_fake->isTokenValid(token));
        QCOMPARE(ok.object.value(QStringLiteral("proctoring_key")).toString(), m_fake->proctoringKey());

        // Without a bearer header the same endpoint answers 401, which shows auth/me checks the
        // token.
        QCOMPARE(call(QStringLiteral("auth/me")).status, 401);
        const Result me = call(QStringLiteral("auth/me"), "GET", {}, token);
        QCOMPARE(me.object.value(QStringLiteral("data"))
                     .toObject()
                     .value(QStringLiteral("user"))
                     .toObject()
                     .value(QStringLiteral("tokens"))
                     .toInt(),
            12);
        // Refreshing with a valid token returns a new token that the fake also accepts.
        const Result refreshed = call(QStringLiteral("auth/refresh"), "POST", {}, token);
        QCOMPARE(refreshed.status, 200);
        QVERIFY(m_fake->isTokenValid(refreshed.object.value(QStringLiteral("token")).toString()));
    }

    void listsAndQuestions()
    {
        const QString token = signIn();
        QCOMPARE(call(QStringLiteral("app/version")).object.value(QStringLiteral("status")).toString(),
            QStringLiteral("supported"));
        QCOMPARE(call(QStringLiteral("app/forbiddenProcesses"), "GET", {}, token)
                     .object.value(QStringLiteral("items"))
                     .toArray()
                     .size(),
            3);
        const Result assigned = call(QStringLiteral("qcm/assigned"), "GET", {}, token);
        // QCM 12 allows two passages: it is listed twice.
        QCOMPARE(assigned.object.value(QStringLiteral("assignedQcms")).toArray().size(), 3);
        QCOMPARE(assigned.object.value(QStringLiteral("completedQcms")).toArray().size(), 1);
        // The marketplace is a top-level JSON array and is fetched without a token.
        QVERIFY(call(QStringLiteral("qcm/marketplace")).doc.isArray());
        const Result questions = call(QStringLiteral("qcm/12/questions"), "GET", {}, token);
        QCOMPARE(questions.object.value(QStringLiteral("success")).toBool(), true);
        QCOMPARE(questions.object.value(QStringLiteral("questions")).toArray().size(), 4);
        QCOMPARE(questions.object.value(QStringLiteral("time_limit")).toInt(), 10);
        // An unknown QCM id gives 404 rather than an empty question list.
        QCOMPARE(call(QStringLiteral("qcm/999/questions"), "GET", {}, token).status, 404);
    }

    void examSessionAndGrading()
    {
        const QString token = signIn();
        const Result started = call(QStringLiteral("exam/start"), "POST",
            { { QStringLiteral("qcmId"), QStringLiteral("12") },
                { QStringLiteral("clientTime"), QStringLiteral("1") } },
            token);
        const QString session
            = started.object.value(QStringLiteral("data")).toObject().value(QStringLiteral("sessionToken")).toString();
        // Server-issued session tokens carry the "sess_" prefix.
        QVERIFY(session.startsWith(QStringLiteral("sess_")));
        QCOMPARE(call(QStringLiteral("exam/heartbeat"), "POST",
                     { { QStringLiteral("sessionToken"), session }, { QStringLiteral("remainingSeconds"), 30 } }, token)
                     .status,
            200);
        // Canberra (1), Hugo (1), Loire + Garonne (mask 0b101), 1815 (wrong): 3 of 4.
        const QJsonObject answers { { QStringLiteral("0"), 1 }, { QStringLiteral("1"), 1 }, { QStringLiteral("2"), 5 },
            { QStringLiteral("3"), 1 } };
        const Result graded = call(QStringLiteral("qcm/12/submit"), "POST",
            { { QStringLiteral("answers"), answers },
                { QStringLiteral("metrics"), QJsonObject { { QStringLiteral("retriesCount"), 1 } } } },
            token);
        // With three of four answers right, score is 3 and percentage is 3 * 100 / 4 = 75. The
        // metrics sent with the answers are echoed back.
        QCOMPARE(graded.object.value(QStringLiteral("score")).toInt(), 3);
        QCOMPARE(graded.object.value(QStringLiteral("percentage")).toInt(), 75);
        QCOMPARE(
            graded.object.value(QStringLiteral("metrics")).toObject().value(QStringLiteral("retriesCount")).toInt(), 1);
        // Exactly one submission is recorded. The abort below then closes the only open session.
        QCOMPARE(m_fake->submissions().size(), 1);
        QCOMPARE(
            call(QStringLiteral("exam/abort"), "POST", { { QStringLiteral("sessionToken"), session } }, token).status,
            200);
        QVERIFY(m_fake->openSessions().isEmpty());
    }

    void scriptedPerEndpoint()
    {
        m_fake->override(QStringLiteral("app/version"),
            LoopbackHttpServer::Reply::json(503, QByteArray("{\"message\":\"maintenance\"}")));
        // A queued reply beats the override. The first call gets the queued 200 array and the
        // second gets the 503 override. After clearOverride, the built-in 200 answer returns.
        m_fake->server().enqueue(QStringLiteral("app/version"), LoopbackHttpServer::Reply::json(200, QByteArray("[]")));
        QVERIFY(call(QStringLiteral("app/version")).doc.isArray());
        QCOMPARE(call(QStringLiteral("app/version")).status, 503);
        m_fake->clearOverride(QStringLiteral("app/version"));
        QCOMPARE(call(QStringLiteral("app/version")).status, 200);
        // All three calls are counted, whichever source answered them.
        QCOMPARE(m_fake->server().requestCount(QStringLiteral("app/version")), 3);
    }
};

PELLIX_TEST_MAIN(TestFakeExamServer)
#include "TestFakeExamServer.moc"
