#include "FakeExamServer.h"
#include "LogCapture.h"
#include "NetTestKit.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

QString queuePath()
{
    return QDir(TestEnvironment::appDataDir()).filePath(QStringLiteral("offline_queue.json"));
}

QString rejectedPath()
{
    return QDir(TestEnvironment::appDataDir()).filePath(QStringLiteral("offline_queue_rejected.json"));
}

// What a restart would find on disk.
QList<OfflineQueue::Entry> onDisk()
{
    return OfflineQueue(TestEnvironment::appDataDir()).entries();
}

QStringList examIdsOf(const QList<OfflineQueue::Entry>& entries)
{
    QStringList ids;
    for (const auto& e : entries)
        ids.append(e.payload.value(QStringLiteral("examId")).toString());
    return ids;
}

QList<OfflineQueue::Entry> readRejected()
{
    QFile file(rejectedPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return OfflineQueueFile::parse(file.readAll()).entries;
}

QStringList asideFiles()
{
    return QDir(TestEnvironment::appDataDir()).entryList({ QStringLiteral("*unreadable*") }, QDir::AllEntries);
}

OfflineQueue::Entry stored(const QString& examId, const QString& account)
{
    OfflineQueue::Entry entry { QStringLiteral("qcm_submission"),
        { { QStringLiteral("examId"), examId }, { QStringLiteral("answers"), QJsonObject { { "0", 1 } } },
            { QStringLiteral("examStartTs"), QString::number(QDateTime::currentMSecsSinceEpoch() - 300000) },
            { QStringLiteral("payloadVersion"), 1 } },
        1700000000000, account };
    return entry;
}

void writeQueue(const QList<OfflineQueue::Entry>& entries)
{
    QDir().mkpath(TestEnvironment::appDataDir());
    QFile file(queuePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(OfflineQueueFile::serialize(entries));
}

LoopbackHttpServer::Reply accepted(int delayMs = 0)
{
    LoopbackHttpServer::Reply reply = LoopbackHttpServer::Reply::json(200, QByteArray("{\"success\":true}"));
    reply.delayMs = delayMs;
    return reply;
}

// A reply the server keeps back until the test releases it.
LoopbackHttpServer::Reply held(int status, const QByteArray& body)
{
    LoopbackHttpServer::Reply reply = LoopbackHttpServer::Reply::json(status, body);
    reply.held = true;
    return reply;
}

// A server that answers every connection with bytes that are not HTTP.
class GarbageServer : public QTcpServer
{
public:
    GarbageServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->write("SMTP ready\r\n\r\n");
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
};

} // namespace

// Answers are on disk before the first request leaves, and leave it only on the server's verdict.
class TestSubmissionOutbox : public QObject
{
    Q_OBJECT

private:
    SignedInClient m_net;

    NetworkManager& client() { return m_net.client(); }

    void startWith(const QList<OfflineQueue::Entry>& entries)
    {
        writeQueue(entries);
        m_net.bindClient();
    }

    // Submits as the exam screen does; the reported result, with "success" set from the signal.
    QJsonObject submit(const QString& examId, qint64 examStartTs = 0, int timeoutMs = 15000)
    {
        QSignalSpy submitted(&client(), &NetworkManager::qcmSubmitted);
        client().submitQcmAnswers(examId, { 2, 0, 1 }, QStringLiteral("h"), examStartTs, {});
        if (!QTest::qWaitFor([&] { return !submitted.isEmpty(); }, timeoutMs))
            return { { "timedOut", true } };
        QJsonObject result = submitted.first().at(1).toJsonObject();
        result.insert(QStringLiteral("reportedSuccess"), submitted.first().at(0).toBool());
        return result;
    }

    static bool waitForFlushEnd(LogCapture& log)
    {
        return QTest::qWaitFor([&] { return log.contains(QStringLiteral("offlineFlushEnd")); }, 15000);
    }

    // Whether the client has read a reply from this endpoint since the capture began.
    static bool answered(const LogCapture& log, const QString& endpoint)
    {
        for (const auto& record : log.records()) {
            if (record.event == QLatin1String("responseReceived")
                && record.data.value(QLatin1String("endpoint")).toString() == endpoint)
                return true;
        }
        return false;
    }

    static QString otherAccount() { return QStringLiteral("autre.candidat@pellix.example"); }
    static QString otherPassword() { return QStringLiteral("secret-b"); }

private slots:
    void initTestCase() { initQuietTestLogger(); }

    void init()
    {
        QDir(TestEnvironment::appDataDir()).removeRecursively();
        QVERIFY(m_net.listen());
    }

    void cleanup() { m_net.reset(); }

    // While the first request is out the answers are already in the file, private, under the
    // account that sent them, with the time the attempt took; the acceptance removes them.
    void answersOnDiskBeforeTheFirstByte()
    {
        startWith({});
        QVERIFY(m_net.signIn());
        m_net.fake->server().enqueue(QStringLiteral("qcm/12/submit"), accepted(400));
        QSignalSpy submitted(&client(), &NetworkManager::qcmSubmitted);
        const qint64 start = QDateTime::currentMSecsSinceEpoch() - 41500;
        client().submitQcmAnswers(QStringLiteral("12"), { 2, 0, 1 }, QStringLiteral("h"), start, {});
        QVERIFY(QTest::qWaitFor(
            [&] { return m_net.fake->server().requestCount(QStringLiteral("qcm/12/submit")) == 1; }, 10000));
        QVERIFY(submitted.isEmpty());

        const QList<OfflineQueue::Entry> kept = onDisk();
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().account, FakeExamServer::demoEmail());
        QCOMPARE(kept.first().timeSpentSeconds, 41);
        QCOMPARE(kept.first().payload.value("answers").toObject(), QJsonObject({ { "0", 2 }, { "1", 0 }, { "2", 1 } }));
        // What is stored is what left, to the byte of its JSON.
        const QJsonObject sent = m_net.fake->server().requests(QStringLiteral("qcm/12/submit")).first().json().object();
        QJsonObject storedBody = kept.first().payload;
        storedBody.remove(QStringLiteral("examId"));
        QCOMPARE(storedBody, sent);
        QCOMPARE(QFile::permissions(queuePath()) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QFileDevice::Permissions folder = QFile::permissions(TestEnvironment::appDataDir());
        QCOMPARE(
            folder & (QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther),
            QFileDevice::Permissions());

        QVERIFY(submitted.wait(10000));
        QCOMPARE(submitted.first().at(0).toBool(), true);
        QVERIFY(onDisk().isEmpty());
        QCOMPARE(client().offlineQueue()->size(), 0);
    }

    // A folder the queue file cannot be written into: the result never claims the answers are kept,
    // and a record says why.
    void unsavedAnswersAreNotReportedSaved()
    {
        startWith({});
        QVERIFY(m_net.signIn());
        QVERIFY(QFile::remove(queuePath()));
        QVERIFY(QDir().mkpath(queuePath()));
        m_net.fake->override(QStringLiteral("qcm/12/submit"), LoopbackHttpServer::Reply::json(503, QByteArray()));
        LogCapture log;
        const QJsonObject result = submit(QStringLiteral("12"));
        QCOMPARE(result.value("reportedSuccess").toBool(true), false);
        QCOMPARE(result.value("offlineSaveFailed").toBool(), true);
        QVERIFY(!result.contains("offlineQueued"));
        QCOMPARE(log.last(QStringLiteral("offlineQueueSaveFailed")).level, JsonLogger::Warn);
        QCOMPARE(log.last(QStringLiteral("submissionNotStored")).level, JsonLogger::Error);
        QCOMPARE(client().offlineQueue()->size(), 0);
        // The server still got them.
        QVERIFY(m_net.fake->server().requestCount(QStringLiteral("qcm/12/submit")) >= 1);
    }

    // Endings that carry no verdict on the answers leave them on disk for the replay, never in
    // the rejected file.
    void noVerdictKeepsTheAnswers_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("2xx proxy page") << "proxy page";
        QTest::newRow("2xx over the size cap") << "over the cap";
        QTest::newRow("proxy refusing the connection") << "proxy error";
        QTest::newRow("reply that is not HTTP") << "protocol";
        QTest::newRow("503") << "503";
    }

    void noVerdictKeepsTheAnswers()
    {
        QFETCH(QString, ending);
        startWith({});
        QVERIFY(m_net.signIn());
        GarbageServer garbage;
        QTcpServer closedProxy;
        const QString route = QStringLiteral("qcm/12/submit");
        if (ending == QLatin1String("proxy page")) {
            m_net.fake->override(
                route, LoopbackHttpServer::Reply::json(200, QByteArray("<html><body>Connexion requise</body></html>")));
        } else if (ending == QLatin1String("over the cap")) {
            m_net.fake->override(route,
                LoopbackHttpServer::Reply::json(200, QByteArray(NetworkManager::kMaxReplyBytes + 4096, ' ') + "{}"));
        } else if (ending == QLatin1String("proxy error")) {
            QVERIFY(closedProxy.listen(QHostAddress::LocalHost));
            const quint16 port = closedProxy.serverPort();
            closedProxy.close();
            client().accessManager()->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", port));
        } else if (ending == QLatin1String("protocol")) {
            QVERIFY(garbage.listen(QHostAddress::LocalHost));
            m_net.session->setServerUrl(QStringLiteral("http://127.0.0.1:%1/index.php").arg(garbage.serverPort()));
        } else {
            m_net.fake->override(route, LoopbackHttpServer::Reply::json(503, QByteArray("{\"message\":\"x\"}")));
        }
        const QJsonObject result = submit(QStringLiteral("12"), 0, 60000);
        QCOMPARE(result.value("reportedSuccess").toBool(true), false);
        QCOMPARE(result.value("offlineQueued").toBool(), true);
        QVERIFY(!result.contains("offlineSaveFailed"));
        QCOMPARE(examIdsOf(onDisk()), QStringList { "12" });
        QVERIFY(!QFile::exists(rejectedPath()));
    }

    // The token expired during the attempt: it is refreshed once and the same answers, from the
    // same queue entry, go again under the new token.
    void expiredTokenIsRenewedAndTheSameAnswersSent()
    {
        startWith({});
        QVERIFY(m_net.signIn());
        const QString route = QStringLiteral("qcm/12/submit");
        const QString oldToken = client().authToken();
        m_net.fake->server().enqueue(route, LoopbackHttpServer::Reply::json(401, QByteArray("{\"message\":\"x\"}")));
        // A slow refresh: the resend leaves over a second after the answers were stored.
        m_net.fake->setDelay(QStringLiteral("auth/refresh"), 1200);
        QSignalSpy sizes(client().offlineQueue(), &OfflineQueue::queueChanged);
        const QJsonObject result = submit(QStringLiteral("12"), QDateTime::currentMSecsSinceEpoch() - 41500);
        QCOMPARE(result.value("reportedSuccess").toBool(), true);

        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("auth/refresh")), 1);
        QVERIFY(client().authToken() != oldToken);
        const auto sent = m_net.fake->server().requests(route);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0).header("Authorization"), "Bearer " + oldToken.toUtf8());
        QCOMPARE(sent.at(1).header("Authorization"), "Bearer " + client().authToken().toUtf8());
        const QJsonObject first = sent.at(0).json().object();
        const QJsonObject second = sent.at(1).json().object();
        for (const char* key : { "answers", "integrityHash", "examStartTs", "timeSpent", "focusLossCount" })
            QVERIFY2(first.value(QLatin1String(key)) == second.value(QLatin1String(key)), key);
        QCOMPARE(second.value("timeSpent").toInt(), 41);
        // One entry all along, gone with the acceptance.
        QCOMPARE(sizes.size(), 2);
        QCOMPARE(sizes.at(0).at(0).toInt(), 1);
        QCOMPARE(sizes.at(1).at(0).toInt(), 0);
        QVERIFY(onDisk().isEmpty());
    }

    // The periodic refresh is already out when the 401 comes: the submission waits for that one
    // instead of sending a second.
    void renewalJoinsARefreshAlreadyOut()
    {
        startWith({});
        QVERIFY(m_net.signIn());
        const QString route = QStringLiteral("qcm/12/submit");
        m_net.fake->server().enqueue(route, LoopbackHttpServer::Reply::json(401, QByteArray("{}")));
        m_net.fake->setDelay(QStringLiteral("auth/refresh"), 800);
        client().refreshAuthToken();
        QVERIFY(client().isRefreshInFlight());
        const QJsonObject result = submit(QStringLiteral("12"));
        QCOMPARE(result.value("reportedSuccess").toBool(), true);
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("auth/refresh")), 1);
        const auto sent = m_net.fake->server().requests(route);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(1).header("Authorization"), "Bearer " + client().authToken().toUtf8());
        QVERIFY(onDisk().isEmpty());
    }

    // No new token, or one the server refuses too: the answers wait on disk, the result says that
    // they wait for a sign-in, and the next sign-in sends them once.
    void unrenewedTokenKeepsTheAnswersForTheNextSignIn_data()
    {
        QTest::addColumn<bool>("sessionExpired");
        QTest::addColumn<int>("submits");
        QTest::newRow("refresh refused") << true << 1;
        QTest::newRow("renewed token refused too") << false << 2;
    }

    void unrenewedTokenKeepsTheAnswersForTheNextSignIn()
    {
        QFETCH(bool, sessionExpired);
        QFETCH(int, submits);
        startWith({});
        QVERIFY(m_net.signIn());
        const QString route = QStringLiteral("qcm/12/submit");
        const LoopbackHttpServer::Reply expired
            = LoopbackHttpServer::Reply::json(401, QByteArray("{\"message\":\"Session expirée\"}"));
        if (sessionExpired)
            m_net.fake->expireTokens();
        else
            m_net.fake->server().enqueue(route, { expired, expired });
        LogCapture log;
        const QJsonObject result = submit(QStringLiteral("12"));
        QCOMPARE(result.value("reportedSuccess").toBool(true), false);
        QCOMPARE(result.value("offlineQueued").toBool(), true);
        QCOMPARE(result.value("awaitingSignIn").toBool(), true);
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("auth/refresh")), 1);
        QCOMPARE(m_net.fake->server().requestCount(route), submits);
        QCOMPARE(log.count(QStringLiteral("submissionAwaitingSignIn")), 1);
        QCOMPARE(examIdsOf(onDisk()), QStringList { "12" });
        QVERIFY(!QFile::exists(rejectedPath()));
        const QJsonObject kept = onDisk().first().payload;

        QVERIFY(signInForTest(client(), FakeExamServer::demoEmail(), FakeExamServer::demoPassword()));
        QVERIFY(waitForFlushEnd(log));
        QCOMPARE(m_net.fake->submissions().size(), 1);
        QCOMPARE(m_net.fake->submissions().first().toObject().value("answers"), kept.value("answers"));
        QCOMPARE(m_net.fake->submissionAccounts(), QStringList { FakeExamServer::demoEmail() });
        QVERIFY(onDisk().isEmpty());
    }

    // A replayed entry that meets an expired token is renewed and sent again within the same
    // replay, which counts it as sent.
    void replayRenewsAnExpiredToken()
    {
        startWith({ stored(QStringLiteral("12"), FakeExamServer::demoEmail()),
            stored(QStringLiteral("27"), FakeExamServer::demoEmail()) });
        m_net.fake->server().enqueue(
            QStringLiteral("qcm/12/submit"), LoopbackHttpServer::Reply::json(401, QByteArray("{}")));
        LogCapture log;
        QVERIFY(signInForTest(client(), FakeExamServer::demoEmail(), FakeExamServer::demoPassword()));
        QVERIFY(waitForFlushEnd(log));
        const auto end = log.last(QStringLiteral("offlineFlushEnd")).data;
        QCOMPARE(end.value("attempted").toInt(), 2);
        QCOMPARE(end.value("success").toInt(), 2);
        QCOMPARE(end.value("failed").toInt(), 0);
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("auth/refresh")), 1);
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("qcm/12/submit")), 2);
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("qcm/27/submit")), 1);
        QVERIFY(onDisk().isEmpty());
    }

    // A refusal leaves the queue for the rejected file at once.
    void refusalMovesToTheRejectedFile()
    {
        startWith({});
        QVERIFY(m_net.signIn());
        m_net.fake->override(QStringLiteral("qcm/12/submit"),
            LoopbackHttpServer::Reply::json(422, QByteArray("{\"success\":false,\"message\":\"Délai dépassé\"}")));
        const QJsonObject result = submit(QStringLiteral("12"));
        QCOMPARE(result.value("reportedSuccess").toBool(true), false);
        QVERIFY(!result.contains("offlineQueued"));
        QVERIFY(!result.contains("offlineSaveFailed"));
        QVERIFY(onDisk().isEmpty());
        QCOMPARE(examIdsOf(readRejected()), QStringList { "12" });
    }

    // A rejected file that cannot be read is kept aside and a new one started: the refused answers
    // never go back to the queue to be sent every 15 s.
    void damagedRejectedFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("cut file") << QByteArray("[{\"type\":\"qcm_submis");
        QTest::newRow("object instead of a list") << QByteArray("{\"a\":1}");
    }

    void damagedRejectedFile()
    {
        QFETCH(QByteArray, content);
        writeQueue({ stored(QStringLiteral("12"), FakeExamServer::demoEmail()),
            stored(QStringLiteral("27"), FakeExamServer::demoEmail()) });
        {
            QFile damaged(rejectedPath());
            QVERIFY(damaged.open(QIODevice::WriteOnly));
            damaged.write(content);
        }
        m_net.bindClient();
        m_net.fake->override(
            QStringLiteral("qcm/12/submit"), LoopbackHttpServer::Reply::json(404, QByteArray("{\"message\":\"?\"}")));
        LogCapture log;
        QVERIFY(signInForTest(client(), FakeExamServer::demoEmail(), FakeExamServer::demoPassword()));
        QVERIFY(waitForFlushEnd(log));

        QVERIFY(onDisk().isEmpty());
        QCOMPARE(examIdsOf(readRejected()), QStringList { "12" });
        const QStringList aside = asideFiles();
        QCOMPARE(aside.size(), 1);
        QFile kept(QDir(TestEnvironment::appDataDir()).filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);

        m_net.fake->server().clearRequests();
        client().flushOfflineQueue();
        QTest::qWait(100);
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("qcm/12/submit")), 0);
    }

    // An entry the rejected file could not take stays marked refused and is not sent again.
    void refusedEntryIsNeverReplayed()
    {
        OfflineQueue::Entry refused = stored(QStringLiteral("12"), FakeExamServer::demoEmail());
        refused.refused = true;
        startWith({ refused, stored(QStringLiteral("27"), FakeExamServer::demoEmail()) });
        LogCapture log;
        QVERIFY(signInForTest(client(), FakeExamServer::demoEmail(), FakeExamServer::demoPassword()));
        QVERIFY(waitForFlushEnd(log));
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("qcm/12/submit")), 0);
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("qcm/27/submit")), 1);
        QCOMPARE(onDisk(), QList { refused });
    }

    // The rejected file cannot be written: once the queue is loaded, the client's folder gives way
    // to a regular file, so that the rejected file's path leads through it. No permission, not even
    // root's, writes below a regular file, and nothing stands at that path for the client to move
    // aside. The queue's own file is out of reach as well: what counts is the queue the client
    // holds. The refused entry stays in it marked refused, and no later replay sends it.
    void refusedEntryKeptWhenTheRejectedFileCannotBeWritten()
    {
        startWith({ stored(QStringLiteral("12"), FakeExamServer::demoEmail()),
            stored(QStringLiteral("27"), FakeExamServer::demoEmail()) });
        const QString folder = TestEnvironment::appDataDir();
        const QString keptFolder = folder + QStringLiteral(".kept");
        QVERIFY(QDir().rename(folder, keptFolder));
        const auto restore = qScopeGuard([&] {
            QFile::remove(folder);
            QDir().rename(keptFolder, folder);
        });
        {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        m_net.fake->override(QStringLiteral("qcm/12/submit"),
            LoopbackHttpServer::Reply::json(422, QByteArray("{\"success\":false,\"message\":\"Délai dépassé\"}")));
        LogCapture log;
        QVERIFY(signInForTest(client(), FakeExamServer::demoEmail(), FakeExamServer::demoPassword()));
        QVERIFY(waitForFlushEnd(log));
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("qcm/12/submit")), 1);
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("qcm/27/submit")), 1);

        for (int flush = 0; flush < 2; ++flush) {
            client().flushOfflineQueue();
            QVERIFY(QTest::qWaitFor([&] { return !client().isOfflineFlushInProgress(); }, 15000));
        }
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("qcm/12/submit")), 1);
        QCOMPARE(examIdsOf(client().offlineQueue()->entries()), QStringList { "12" });
        QVERIFY(client().offlineQueue()->entries().constFirst().refused);
        QVERIFY(QFileInfo(folder).isFile());
        QCOMPARE(log.last(QStringLiteral("offlineRejectedSaveFailed")).level, JsonLogger::Warn);
    }

    // Success is reported only once the accepted answers are out of the queue and off the disk:
    // a dialog, a quit or a crash in a listener of the report cannot send them again.
    void acceptedAnswersLeaveTheQueueBeforeSuccessIsReported_data()
    {
        QTest::addColumn<bool>("replay");
        QTest::newRow("live submission") << false;
        QTest::newRow("replayed submission") << true;
    }

    void acceptedAnswersLeaveTheQueueBeforeSuccessIsReported()
    {
        QFETCH(bool, replay);
        startWith(replay ? QList { stored(QStringLiteral("12"), FakeExamServer::demoEmail()) }
                         : QList<OfflineQueue::Entry>());
        int reports = 0;
        int queuedThen = -1;
        QStringList onDiskThen { QStringLiteral("not reported") };
        connect(&client(), &NetworkManager::qcmSubmitted, this, [&](bool success) {
            if (!success)
                return;
            ++reports;
            queuedThen = client().offlineQueue()->size();
            onDiskThen = examIdsOf(onDisk());
        });
        LogCapture log;
        if (replay) {
            QVERIFY(signInForTest(client(), FakeExamServer::demoEmail(), FakeExamServer::demoPassword()));
            QVERIFY(waitForFlushEnd(log));
        } else {
            QVERIFY(m_net.signIn());
            QCOMPARE(submit(QStringLiteral("12")).value("reportedSuccess").toBool(), true);
        }
        QCOMPARE(m_net.fake->submissions().size(), 1);
        QCOMPARE(reports, 1);
        QCOMPARE(queuedThen, 0);
        QCOMPARE(onDiskThen, QStringList());
    }

    // With [12, 27] queued, the server accepting 12 and hanging on 27, the program quits: 12 is
    // off the disk already, so the next start does not send it again.
    void quitDuringReplaySendsNothingTwice()
    {
        startWith({ stored(QStringLiteral("12"), FakeExamServer::demoEmail()),
            stored(QStringLiteral("27"), FakeExamServer::demoEmail()) });
        m_net.fake->server().always(QStringLiteral("qcm/27/submit"), LoopbackHttpServer::Reply::stalling());
        QVERIFY(signInForTest(client(), FakeExamServer::demoEmail(), FakeExamServer::demoPassword()));
        QVERIFY(QTest::qWaitFor(
            [&] { return m_net.fake->server().requestCount(QStringLiteral("qcm/27/submit")) == 1; }, 10000));
        QVERIFY(client().isOfflineFlushInProgress());
        m_net.session.reset();

        QCOMPARE(examIdsOf(onDisk()), QStringList { "27" });
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("qcm/12/submit")), 1);
    }

    // A sign-in under another account while the replay runs: the rest of the first account's
    // answers are not sent with the new token, and stay under their owner.
    void signInOfAnotherAccountStopsTheReplay()
    {
        const QString other = QStringLiteral("autre.candidat@pellix.example");
        startWith({ stored(QStringLiteral("12"), FakeExamServer::demoEmail()),
            stored(QStringLiteral("27"), FakeExamServer::demoEmail()),
            stored(QStringLiteral("31"), FakeExamServer::demoEmail()) });
        m_net.fake->addAccount(other, QStringLiteral("secret-b"));
        m_net.fake->server().enqueue(QStringLiteral("qcm/12/submit"), accepted(600));
        LogCapture log;
        QVERIFY(signInForTest(client(), FakeExamServer::demoEmail(), FakeExamServer::demoPassword()));
        const QString tokenA = client().authToken();
        QVERIFY(QTest::qWaitFor(
            [&] { return m_net.fake->server().requestCount(QStringLiteral("qcm/12/submit")) == 1; }, 10000));

        QVERIFY(signInForTest(client(), other, QStringLiteral("secret-b")));
        // The request already out ends under the token it left with, and its acceptance counts.
        QVERIFY(QTest::qWaitFor([&] { return onDisk().size() == 2; }, 10000));
        QTest::qWait(200);
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("qcm/27/submit")), 0);
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("qcm/31/submit")), 0);
        QCOMPARE(m_net.fake->server().requests(QStringLiteral("qcm/12/submit")).first().header("Authorization"),
            "Bearer " + tokenA.toUtf8());
        for (const auto& entry : onDisk())
            QCOMPARE(entry.account, FakeExamServer::demoEmail());
        QCOMPARE(examIdsOf(onDisk()), QStringList({ "27", "31" }));
        QCOMPARE(log.last(QStringLiteral("offlineFlushStopped")).data.value("reason").toString(),
            QStringLiteral("account_changed"));
    }

    // A's token refresh is out (asked by A's submission that met a 401, or the periodic one) when
    // B signs in on the same client, and its reply comes back after: B keeps its token, A's
    // answers are neither sent with it nor filed under B, and B's requests go under B. B's own
    // renewal meanwhile does not wait on A's refresh.
    void lateRefreshOfThePreviousAccountIsDropped_data()
    {
        QTest::addColumn<bool>("afterA401");
        QTest::newRow("renewal after a 401") << true;
        QTest::newRow("periodic refresh") << false;
    }

    void lateRefreshOfThePreviousAccountIsDropped()
    {
        QFETCH(bool, afterA401);
        startWith({});
        m_net.fake->addAccount(otherAccount(), otherPassword());
        QVERIFY(m_net.signIn());
        const QString tokenA = client().authToken();
        const QString refresh = QStringLiteral("auth/refresh");
        m_net.fake->server().enqueue(refresh, held(200, QByteArray("{\"token\":\"tok-renewed-for-a\"}")));
        QSignalSpy submitted(&client(), &NetworkManager::qcmSubmitted);
        if (afterA401) {
            m_net.fake->server().enqueue(
                QStringLiteral("qcm/12/submit"), LoopbackHttpServer::Reply::json(401, QByteArray("{}")));
            client().submitQcmAnswers(QStringLiteral("12"), { 2, 0, 1 }, QStringLiteral("h"), 0, {});
        } else {
            client().refreshAuthToken();
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_net.fake->server().heldCount(refresh), 1, 10000);

        LogCapture log;
        QVERIFY(signInForTest(client(), otherAccount(), otherPassword()));
        const QString signedInB = client().authToken();
        QVERIFY(signedInB != tokenA);
        if (afterA401) {
            // Told at B's sign-in that no renewal came: kept for A's next sign-in.
            QCOMPARE(submitted.size(), 1);
            QCOMPARE(submitted.first().at(1).toJsonObject().value("awaitingSignIn").toBool(), true);
        }
        m_net.fake->server().enqueue(
            QStringLiteral("qcm/27/submit"), LoopbackHttpServer::Reply::json(401, QByteArray("{}")));
        QCOMPARE(submit(QStringLiteral("27")).value("reportedSuccess").toBool(), true);
        const QString renewedB = client().authToken();
        const auto refreshes = m_net.fake->server().requests(refresh);
        QCOMPARE(refreshes.size(), 2);
        QCOMPARE(refreshes.at(0).header("Authorization"), "Bearer " + tokenA.toUtf8());
        QCOMPARE(refreshes.at(1).header("Authorization"), "Bearer " + signedInB.toUtf8());

        log.clear();
        QCOMPARE(m_net.fake->server().releaseHeld(refresh), 1);
        QTRY_VERIFY_WITH_TIMEOUT(answered(log, refresh), 10000);
        QCOMPARE(client().authToken(), renewedB);
        QCOMPARE(log.last(QStringLiteral("tokenRefreshDropped")).level, JsonLogger::Warn);
        QVERIFY(!client().isRefreshInFlight());

        QCOMPARE(submit(QStringLiteral("31")).value("reportedSuccess").toBool(), true);
        QCOMPARE(m_net.fake->server().requests(QStringLiteral("qcm/31/submit")).first().header("Authorization"),
            "Bearer " + renewedB.toUtf8());
        QCOMPARE(m_net.fake->submissionAccounts(), QStringList({ otherAccount(), otherAccount() }));
        // A's answers left once, under A's own token, and wait under A.
        const auto sentA = m_net.fake->server().requests(QStringLiteral("qcm/12/submit"));
        QCOMPARE(sentA.size(), afterA401 ? 1 : 0);
        for (const auto& request : sentA)
            QCOMPARE(request.header("Authorization"), "Bearer " + tokenA.toUtf8());
        const QList<OfflineQueue::Entry> kept = onDisk();
        QCOMPARE(examIdsOf(kept), afterA401 ? QStringList { "12" } : QStringList());
        for (const auto& entry : kept)
            QCOMPARE(entry.account, FakeExamServer::demoEmail());
    }

    // A's submission is out when B signs in, and its 401 comes back after: nothing is renewed and
    // nothing sent under B's token; the answers stay kept under A, and A's next sign-in sends them.
    void resendWaitsForItsOwnAccount_data()
    {
        QTest::addColumn<bool>("replayed");
        QTest::newRow("live submission") << false;
        QTest::newRow("replayed submission") << true;
    }

    void resendWaitsForItsOwnAccount()
    {
        QFETCH(bool, replayed);
        startWith(replayed ? QList { stored(QStringLiteral("12"), FakeExamServer::demoEmail()) }
                           : QList<OfflineQueue::Entry>());
        m_net.fake->addAccount(otherAccount(), otherPassword());
        const QString route = QStringLiteral("qcm/12/submit");
        m_net.fake->server().enqueue(route, held(401, QByteArray("{\"message\":\"Session expirée\"}")));
        QSignalSpy submitted(&client(), &NetworkManager::qcmSubmitted);
        LogCapture log;
        QVERIFY(signInForTest(client(), FakeExamServer::demoEmail(), FakeExamServer::demoPassword()));
        const QString tokenA = client().authToken();
        if (!replayed)
            client().submitQcmAnswers(QStringLiteral("12"), { 2, 0, 1 }, QStringLiteral("h"), 0, {});
        QTRY_COMPARE_WITH_TIMEOUT(m_net.fake->server().heldCount(route), 1, 10000);

        QVERIFY(signInForTest(client(), otherAccount(), otherPassword()));
        QCOMPARE(m_net.fake->server().releaseHeld(route), 1);
        QTRY_COMPARE_WITH_TIMEOUT(submitted.size(), 1, 10000);
        QCOMPARE(submitted.first().at(0).toBool(), false);
        const QJsonObject result = submitted.first().at(1).toJsonObject();
        QCOMPARE(result.value("offlineQueued").toBool(), true);
        QCOMPARE(result.value("awaitingSignIn").toBool(), true);
        QCOMPARE(log.last(QStringLiteral("submissionAwaitingSignIn")).data.value("reason").toString(),
            QStringLiteral("account_changed"));
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("auth/refresh")), 0);
        const auto sent = m_net.fake->server().requests(route);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().header("Authorization"), "Bearer " + tokenA.toUtf8());
        QVERIFY(m_net.fake->submissions().isEmpty());
        const QList<OfflineQueue::Entry> kept = onDisk();
        QCOMPARE(examIdsOf(kept), QStringList { "12" });
        QCOMPARE(kept.first().account, FakeExamServer::demoEmail());

        log.clear();
        QVERIFY(signInForTest(client(), FakeExamServer::demoEmail(), FakeExamServer::demoPassword()));
        QVERIFY(waitForFlushEnd(log));
        QCOMPARE(m_net.fake->submissionAccounts(), QStringList { FakeExamServer::demoEmail() });
        QVERIFY(onDisk().isEmpty());
    }

    // An entry whose request is out is not sent again by a replay until that request ends.
    void entryInFlightIsNotReplayed()
    {
        startWith({});
        QVERIFY(m_net.signIn());
        m_net.fake->server().enqueue(QStringLiteral("qcm/12/submit"), accepted(500));
        QSignalSpy submitted(&client(), &NetworkManager::qcmSubmitted);
        client().submitQcmAnswers(QStringLiteral("12"), { 1 }, QStringLiteral("h"), 0, {});
        QVERIFY(QTest::qWaitFor(
            [&] { return m_net.fake->server().requestCount(QStringLiteral("qcm/12/submit")) == 1; }, 10000));
        QCOMPARE(client().offlineQueue()->size(), 1);
        QVERIFY(client().isOutboxEntryInFlight(client().offlineQueue()->handles().constFirst()));
        LogCapture log;
        client().flushOfflineQueue();
        QVERIFY(submitted.wait(10000));
        QCOMPARE(submitted.first().at(0).toBool(), true);
        // A replay that took the entry would have sent it a second time by the end of its run.
        QVERIFY(QTest::qWaitFor([&] { return !client().isOfflineFlushInProgress(); }, 10000));
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("qcm/12/submit")), 1);
        QCOMPARE(submitted.size(), 1);
        QCOMPARE(client().offlineQueue()->size(), 0);
        QVERIFY(!log.contains(QStringLiteral("offlineFlushStart")));
    }

    // A replay sends the time the attempt took, not the time since it began; entries written
    // before the time was stored keep counting from the start.
    void replaySendsTheTimeTheAttemptTook_data()
    {
        QTest::addColumn<qint64>("storedSeconds");
        QTest::addColumn<int>("atLeast");
        QTest::addColumn<int>("atMost");
        QTest::newRow("time stored with the entry") << qint64(41) << 41 << 41;
        QTest::newRow("entry written before the time was stored") << qint64(-1) << 300 << 310;
    }

    void replaySendsTheTimeTheAttemptTook()
    {
        QFETCH(qint64, storedSeconds);
        QFETCH(int, atLeast);
        QFETCH(int, atMost);
        OfflineQueue::Entry entry = stored(QStringLiteral("12"), FakeExamServer::demoEmail());
        entry.payload.insert(QStringLiteral("timeSpent"), 41);
        entry.timeSpentSeconds = storedSeconds;
        startWith({ entry });
        LogCapture log;
        QVERIFY(signInForTest(client(), FakeExamServer::demoEmail(), FakeExamServer::demoPassword()));
        QVERIFY(waitForFlushEnd(log));
        QCOMPARE(m_net.fake->submissions().size(), 1);
        const int sent = m_net.fake->submissions().first().toObject().value("timeSpent").toInt();
        QVERIFY2(sent >= atLeast && sent <= atMost, qPrintable(QString::number(sent)));
    }

    // The account is the address as typed, without the spaces around it and in lower case: the
    // answers kept for it go with its next sign-in.
    void accountKeyIgnoresSpacesAndCase()
    {
        const QString typed = QStringLiteral("  Autre.Candidat@Pellix.example ");
        startWith({ stored(QStringLiteral("12"), QStringLiteral("autre.candidat@pellix.example")) });
        m_net.fake->addAccount(typed, QStringLiteral("secret-b"));
        LogCapture log;
        QVERIFY(signInForTest(client(), typed, QStringLiteral("secret-b")));
        QCOMPARE(client().signedInAccount(), QStringLiteral("autre.candidat@pellix.example"));
        QVERIFY(waitForFlushEnd(log));
        QCOMPARE(m_net.fake->submissionAccounts(), QStringList { typed });
        QVERIFY(onDisk().isEmpty());
    }
};

PELLIX_TEST_MAIN(TestSubmissionOutbox)
#include "TestSubmissionOutbox.moc"
