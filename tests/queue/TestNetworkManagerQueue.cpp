#include "FakeExamServer.h"
#include "LogCapture.h"
#include "NetTestKit.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

namespace {

OfflineQueue::Entry stored(const QString& examId, const QJsonObject& answers = { { "0", 1 } })
{
    return { QStringLiteral("qcm_submission"),
        { { QStringLiteral("examId"), examId }, { QStringLiteral("answers"), answers },
            { QStringLiteral("sessionToken"), QStringLiteral("local_old") },
            { QStringLiteral("examStartTs"), QString::number(QDateTime::currentMSecsSinceEpoch() - 5000) },
            { QStringLiteral("payloadVersion"), 1 } },
        1700000000000 };
}

QString queuePath()
{
    return QDir(TestEnvironment::appDataDir()).filePath(QStringLiteral("offline_queue.json"));
}

void writeQueue(const QList<OfflineQueue::Entry>& entries)
{
    QDir().mkpath(TestEnvironment::appDataDir());
    QFile file(queuePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(OfflineQueueFile::serialize(entries));
}

OfflineQueue::Entry ownedBy(const QString& account, const QString& examId)
{
    OfflineQueue::Entry entry = stored(examId);
    entry.account = account;
    return entry;
}

QList<OfflineQueue::Entry> examIdsOf(const QList<OfflineQueue::Entry>& entries, QStringList* ids)
{
    for (const auto& e : entries)
        ids->append(e.payload.value(QStringLiteral("examId")).toString());
    return entries;
}

} // namespace

// The replay of stored submissions against the fake exam server: nothing lost, nothing doubled,
// only the replay's own outcomes counted.
class TestNetworkManagerQueue : public QObject
{
    Q_OBJECT

private:
    SignedInClient m_net;

    NetworkManager& client() { return m_net.client(); }

    // A client whose queue holds `entries` when it starts.
    void start(const QList<OfflineQueue::Entry>& entries)
    {
        writeQueue(entries);
        m_net.bindClient();
        QCOMPARE(client().offlineQueue()->size(), entries.size());
    }

    // Signs in (which starts a replay) and waits for the replay to end.
    bool signInAndFlush(LogCapture& log)
    {
        if (!signInForTest(client(), FakeExamServer::demoEmail(), FakeExamServer::demoPassword()))
            return false;
        if (log.contains(QStringLiteral("offlineFlushEnd")))
            return true;
        // A plain event loop, as in the program: entries that are not sent go on at the next turn,
        // which QTest::qWaitFor would slow to one turn per 10 ms.
        QEventLoop loop;
        connect(JsonLogger::instance(), &JsonLogger::logWritten, &loop,
            [&loop](JsonLogger::Level, const QString&, const QString& event) {
                if (event == QLatin1String("offlineFlushEnd"))
                    loop.quit();
            });
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        loop.exec();
        return log.contains(QStringLiteral("offlineFlushEnd"));
    }

private slots:
    void initTestCase() { initQuietTestLogger(); }

    void init()
    {
        QFile::remove(queuePath());
        QFile::remove(QDir(TestEnvironment::appDataDir()).filePath(QStringLiteral("offline_queue_rejected.json")));
        QVERIFY(m_net.listen());
    }

    void cleanup() { m_net.reset(); }

    // The failing entry stays exactly once, whether it is in the middle or the last of the
    // snapshot (then its outcome arrives before the sending layer would queue its body).
    void replayOfThree_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("all accepted") << QString();
        QTest::newRow("second of three fails") << QStringLiteral("27");
        QTest::newRow("last of three fails") << QStringLiteral("31");
    }

    void replayOfThree()
    {
        QFETCH(QString, failing);
        const QList<OfflineQueue::Entry> entries { stored("12"), stored("27"), stored("31") };
        start(entries);
        if (!failing.isEmpty())
            m_net.fake->server().always(
                QStringLiteral("qcm/%1/submit").arg(failing), LoopbackHttpServer::Reply::closing());
        LogCapture log;
        QVERIFY(signInAndFlush(log));

        QStringList sent;
        QList<int> indices;
        for (const auto& r : log.records()) {
            if (r.event == QLatin1String("offlineReplaySend")) {
                sent.append(r.data.value("examId").toString());
                indices.append(r.data.value("index").toInt());
                QCOMPARE(r.data.value("total").toInt(), 3);
            }
        }
        QCOMPARE(sent, QStringList({ "12", "27", "31" }));
        QCOMPARE(indices, QList<int>({ 0, 1, 2 }));
        QVERIFY(!log.contains(QStringLiteral("offlineEnqueuedSubmission")));
        for (const QJsonValue& body : m_net.fake->submissions())
            QVERIFY(!body.toObject().contains(QStringLiteral("sessionToken")));
        QVERIFY(m_net.fake->submissions().first().toObject().value("timeSpent").toInt() >= 5);

        const int failed = failing.isEmpty() ? 0 : 1;
        QCOMPARE(log.last(QStringLiteral("offlineFlushEnd")).data,
            QJsonObject({ { "attempted", 3 }, { "success", 3 - failed }, { "failed", failed } }));
        QCOMPARE(log.count(QStringLiteral("offlinePartialRemain")), failed);
        QCOMPARE(client().offlineQueue()->size(), failed);
        if (failed)
            QCOMPARE(client().offlineQueue()->entries().constFirst(), entries.at(failing == "27" ? 1 : 2));

        // What is on disk is what a restart would see.
        OfflineQueue reopened(TestEnvironment::appDataDir());
        QCOMPARE(reopened.entries(), client().offlineQueue()->entries());
        // Nothing left to send leaves no file.
        QCOMPARE(QFileInfo::exists(queuePath()), bool(failed));
    }

    // An entry that submitQcmAnswers() refuses before sending reports at once. Coming right after
    // an entry that was really sent, that refusal arrives while the previous reply's callback is
    // still running: it must still move the replay on, and the flush must end and settle.
    void entryRefusedBeforeSendingAfterASentOne_data()
    {
        QTest::addColumn<QJsonValue>("examId");
        QTest::newRow("exam id stored as a number") << QJsonValue(27);
        QTest::newRow("exam id missing") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("exam id with a slash") << QJsonValue(QStringLiteral("27/../31"));
        QTest::newRow("exam id with a question mark") << QJsonValue(QStringLiteral("27?x=1"));
    }

    void entryRefusedBeforeSendingAfterASentOne()
    {
        QFETCH(QJsonValue, examId);
        OfflineQueue::Entry refused = stored(QStringLiteral("27"));
        if (examId.isUndefined())
            refused.payload.remove(QStringLiteral("examId"));
        else
            refused.payload.insert(QStringLiteral("examId"), examId);
        start({ stored("12"), refused, stored("31") });
        LogCapture log;
        QVERIFY(signInAndFlush(log));

        QCOMPARE(log.count(QStringLiteral("qcmIdRejected")), 1);
        QCOMPARE(log.count(QStringLiteral("offlineReplaySend")), 3);
        QCOMPARE(log.last(QStringLiteral("offlineFlushEnd")).data,
            QJsonObject({ { "attempted", 3 }, { "success", 2 }, { "failed", 1 } }));
        QVERIFY(!client().isOfflineFlushInProgress());
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("qcm/12/submit")), 1);
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("qcm/31/submit")), 1);
        QCOMPARE(m_net.fake->submissions().size(), 2);
        QCOMPARE(client().offlineQueue()->entries(), QList { refused });
        OfflineQueue reopened(TestEnvironment::appDataDir());
        QCOMPARE(reopened.entries(), QList { refused });
    }

    // A file full of entries that are refused before sending: the replay walks them all without
    // growing the stack (it used to overflow after about 2,000) and keeps each of them once.
    void manyRefusedEntriesReplayToTheEnd()
    {
        constexpr int count = 5000;
        QList<OfflineQueue::Entry> entries;
        entries.reserve(count);
        for (int i = 0; i < count; ++i)
            entries.append(stored(QStringLiteral("bad/%1").arg(i)));
        start(entries);
        LogCapture log;
        QVERIFY(signInAndFlush(log));

        QCOMPARE(log.last(QStringLiteral("offlineFlushEnd")).data,
            QJsonObject({ { "attempted", count }, { "success", 0 }, { "failed", count } }));
        QCOMPARE(m_net.fake->submissions().size(), 0);
        QCOMPARE(client().offlineQueue()->entries(), entries);
        OfflineQueue reopened(TestEnvironment::appDataDir());
        QCOMPARE(reopened.size(), count);
    }

    void otherTypeDroppedWithoutRequest()
    {
        start({ { QStringLiteral("photo_upload"), { { "examId", "12" } }, 5 }, stored("12") });
        LogCapture log;
        QVERIFY(signInAndFlush(log));
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("qcm/12/submit")), 1);
        QCOMPARE(log.count(QStringLiteral("offlineReplaySend")), 1);
        QCOMPARE(log.last(QStringLiteral("offlineFlushEnd")).data,
            QJsonObject({ { "attempted", 2 }, { "success", 2 }, { "failed", 0 } }));
        QCOMPARE(client().offlineQueue()->size(), 0);
    }

    void answersReplayedInNumericOrder()
    {
        start({ stored("12", { { "0", 0 }, { "1", 1 }, { "2", 2 }, { "10", 3 }, { "11", 4 } }) });
        LogCapture log;
        QVERIFY(signInAndFlush(log));
        const QJsonObject answers = m_net.fake->submissions().first().toObject().value("answers").toObject();
        QCOMPARE(answers, QJsonObject({ { "0", 0 }, { "1", 1 }, { "2", 2 }, { "3", 3 }, { "4", 4 } }));
    }

    // An exam's own submission failing while a replay runs: queued, kept after the replay ends,
    // and its outcome not counted as a replay result.
    void submissionFailingDuringFlushSurvives()
    {
        start({ stored("12") });
        LoopbackHttpServer::Reply slow = LoopbackHttpServer::Reply::json(200, QByteArray("{\"success\":true}"));
        slow.delayMs = 600;
        m_net.fake->server().enqueue(QStringLiteral("qcm/12/submit"), slow);
        m_net.fake->server().always(QStringLiteral("qcm/27/submit"), LoopbackHttpServer::Reply::closing());
        LogCapture log;
        QVERIFY(signInForTest(client(), FakeExamServer::demoEmail(), FakeExamServer::demoPassword()));
        QVERIFY(client().isOfflineFlushInProgress());

        client().submitQcmAnswers(QStringLiteral("27"), { 1, 2 }, QStringLiteral("h"), 0, {});
        QVERIFY(QTest::qWaitFor([&] { return log.contains(QStringLiteral("offlineEnqueuedSubmission")); }, 10000));
        QVERIFY(client().isOfflineFlushInProgress());
        QVERIFY(QTest::qWaitFor([&] { return log.contains(QStringLiteral("offlineFlushEnd")); }, 10000));

        QCOMPARE(log.last(QStringLiteral("offlineFlushEnd")).data,
            QJsonObject({ { "attempted", 1 }, { "success", 1 }, { "failed", 0 } }));
        QCOMPARE(log.count(QStringLiteral("offlineReplayResult")), 1);
        QStringList ids;
        examIdsOf(client().offlineQueue()->entries(), &ids);
        QCOMPARE(ids, QStringList({ "27" }));
    }

    void noFlush_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("without a token") << "no token";
        QTest::newRow("with an empty queue") << "empty";
        QTest::newRow("while one runs") << "running";
    }

    void noFlush()
    {
        QFETCH(QString, situation);
        start(situation == QLatin1String("empty") ? QList<OfflineQueue::Entry>() : QList { stored("12") });
        if (situation == QLatin1String("running")) {
            LoopbackHttpServer::Reply slow = LoopbackHttpServer::Reply::json(200, QByteArray("{\"success\":true}"));
            slow.delayMs = 400;
            m_net.fake->server().enqueue(QStringLiteral("qcm/12/submit"), slow);
        }
        if (situation != QLatin1String("no token"))
            QVERIFY(signInForTest(client(), FakeExamServer::demoEmail(), FakeExamServer::demoPassword()));
        LogCapture log;
        client().flushOfflineQueue();
        QVERIFY(!log.contains(QStringLiteral("offlineFlushStart")));
        QVERIFY(!log.events().join(u',').contains(QStringLiteral("offline")));
        if (situation == QLatin1String("running"))
            QVERIFY(QTest::qWaitFor([&] { return log.contains(QStringLiteral("offlineFlushEnd")); }, 10000));
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("qcm/12/submit")), situation == "running" ? 1 : 0);
    }

    // Queued like a lost network: a transfer that stalls past the time-out, a refused connection.
    void handOff_data()
    {
        QTest::addColumn<bool>("stall");
        QTest::newRow("transfer time-out") << true;
        QTest::newRow("connection refused") << false;
    }

    void handOff()
    {
        QFETCH(bool, stall);
        start({});
        QVERIFY(signInForTest(client(), FakeExamServer::demoEmail(), FakeExamServer::demoPassword()));
        if (stall) {
            client().setTransferTimeout(150);
            m_net.fake->server().always(QStringLiteral("qcm/12/submit"), LoopbackHttpServer::Reply::stalling());
        } else {
            m_net.fake->server().always(QStringLiteral("qcm/12/submit"), LoopbackHttpServer::Reply::closing());
            // The access manager keeps the address: stop listening to get a refusal.
            m_net.fake.reset();
        }
        LogCapture log;
        QSignalSpy submitted(&client(), &NetworkManager::qcmSubmitted);
        client().submitQcmAnswers(QStringLiteral("12"), { 3 }, QStringLiteral("h"), 0, {});
        QVERIFY(QTest::qWaitFor([&] { return !submitted.isEmpty(); }, 15000));
        QCOMPARE(submitted.at(0).at(0).toBool(), false);
        QCOMPARE(client().offlineQueue()->size(), 1);
        const auto entry = client().offlineQueue()->entries().constFirst();
        QCOMPARE(entry.type, QStringLiteral("qcm_submission"));
        QCOMPARE(entry.payload.value("examId").toString(), QStringLiteral("12"));
        QCOMPARE(entry.payload.value("answers").toObject(), QJsonObject({ { "0", 3 } }));
        QCOMPARE(log.last(QStringLiteral("offlineEnqueuedSubmission")).data.value("queueSize").toInt(), 1);
    }

    // What a proxy or an overloaded server answers when every candidate submits at once gives no
    // verdict on the answers: they stay queued when the exam screen hears of the failure, and the
    // result says so. A definite refusal is reported and leaves the queue.
    void serverAnswerDecidesTheQueue_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("queued");
        for (int status : { 502, 503, 504, 500, 408, 429, 401 })
            QTest::addRow("%d kept", status) << status << QByteArray("{\"message\":\"x\"}") << true;
        QTest::newRow("422 refused") << 422 << QByteArray("{\"success\":false,\"message\":\"Refusé\"}") << false;
        QTest::newRow("404 refused") << 404 << QByteArray("{\"message\":\"QCM introuvable\"}") << false;
        QTest::newRow("200 without success refused") << 200 << QByteArray("{\"success\":false}") << false;
        QTest::newRow("200 proxy page kept") << 200 << QByteArray("<html>OK</html>") << true;
    }

    void serverAnswerDecidesTheQueue()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, queued);
        start({});
        QVERIFY(signInForTest(client(), FakeExamServer::demoEmail(), FakeExamServer::demoPassword()));
        m_net.fake->override(QStringLiteral("qcm/12/submit"), LoopbackHttpServer::Reply::json(status, body));
        LogCapture log;
        int queuedWhenReported = -1;
        QJsonObject result;
        connect(&client(), &NetworkManager::qcmSubmitted, this, [&](bool, const QJsonObject& r) {
            queuedWhenReported = client().offlineQueue()->size();
            result = r;
        });
        client().submitQcmAnswers(QStringLiteral("12"), { 3, 1 }, QStringLiteral("h"), 0, {});
        QVERIFY(QTest::qWaitFor([&] { return queuedWhenReported >= 0; }, 15000));
        QTest::qWait(20);
        QCOMPARE(queuedWhenReported, queued ? 1 : 0);
        QCOMPARE(client().offlineQueue()->size(), queued ? 1 : 0);
        QCOMPARE(result.value("offlineQueued").toBool(), queued);
        QCOMPARE(result.contains("offlineQueued"), queued);
        if (!queued)
            return;
        const auto entry = client().offlineQueue()->entries().constFirst();
        QCOMPARE(entry.payload.value("examId").toString(), QStringLiteral("12"));
        QCOMPARE(entry.payload.value("answers").toObject(), QJsonObject({ { "0", 3 }, { "1", 1 } }));
        QCOMPARE(entry.account, QStringLiteral("candidat@pellix.example"));
        QCOMPARE(log.count(QStringLiteral("offlineEnqueuedSubmission")), 1);
    }

    // On a shared machine: A's answers, kept while the server was down, are not sent under B's
    // token when B signs in after A; they wait for A. Entries written before entries named their
    // account go with the first sign-in, as before.
    void eachAccountReplaysItsOwnAnswers()
    {
        const QString otherEmail = QStringLiteral("Autre.Candidat@Pellix.example");
        const QString otherKey = QStringLiteral("autre.candidat@pellix.example");
        const OfflineQueue::Entry legacy = stored(QStringLiteral("31"));
        const OfflineQueue::Entry others = ownedBy(otherKey, QStringLiteral("27"));
        start({ legacy, others });
        m_net.fake->addAccount(otherEmail, QStringLiteral("secret-b"));

        // Candidate A signs in; the replay sends the legacy entry only.
        LogCapture log;
        QVERIFY(signInAndFlush(log));
        QCOMPARE(m_net.fake->submissionAccounts(), QStringList { FakeExamServer::demoEmail() });
        QCOMPARE(client().offlineQueue()->entries(), QList { others });

        // A submits while the server is down: the answers are kept under A's account.
        m_net.fake->override(QStringLiteral("qcm/12/submit"), LoopbackHttpServer::Reply::json(503, QByteArray()));
        QSignalSpy submitted(&client(), &NetworkManager::qcmSubmitted);
        client().submitQcmAnswers(QStringLiteral("12"), { 2 }, QStringLiteral("h"), 0, {});
        QVERIFY(QTest::qWaitFor([&] { return !submitted.isEmpty(); }, 15000));
        m_net.fake->clearOverride(QStringLiteral("qcm/12/submit"));
        QCOMPARE(client().offlineQueue()->size(), 2);
        QCOMPARE(client().offlineQueue()->entries().constLast().account, QStringLiteral("candidat@pellix.example"));

        // B signs in on the same machine: only B's entry leaves, under B's token.
        log.clear();
        QVERIFY(signInForTest(client(), otherEmail, QStringLiteral("secret-b")));
        QCOMPARE(client().signedInAccount(), otherKey);
        QVERIFY(QTest::qWaitFor([&] { return log.contains(QStringLiteral("offlineFlushEnd")); }, 10000));
        QCOMPARE(log.last(QStringLiteral("offlineFlushEnd")).data,
            QJsonObject({ { "attempted", 1 }, { "success", 1 }, { "failed", 0 } }));
        QCOMPARE(m_net.fake->submissionAccounts(), QStringList({ FakeExamServer::demoEmail(), otherEmail }));
        QCOMPARE(client().offlineQueue()->size(), 1);
        QCOMPARE(
            client().offlineQueue()->entries().constFirst().payload.value("examId").toString(), QStringLiteral("12"));

        // The 15 s flush while B is signed in leaves A's answers alone.
        log.clear();
        client().flushOfflineQueue();
        QVERIFY(!log.contains(QStringLiteral("offlineFlushStart")));

        // A signs in again and gets them through.
        QVERIFY(signInAndFlush(log));
        QCOMPARE(m_net.fake->submissionAccounts(),
            QStringList({ FakeExamServer::demoEmail(), otherEmail, FakeExamServer::demoEmail() }));
        QCOMPARE(m_net.fake->submissions().last().toObject().value("answers").toObject(), QJsonObject({ { "0", 2 } }));
        QCOMPARE(client().offlineQueue()->size(), 0);
    }

    // An entry the server refuses during a replay is not sent again every 15 s: it moves to the
    // rejected file beside the queue with a record naming it; one without a verdict stays queued.
    void refusedReplayIsSetAside()
    {
        const QList<OfflineQueue::Entry> entries { stored("12"), stored("27"), stored("31"), stored("99") };
        start(entries);
        m_net.fake->override(QStringLiteral("qcm/12/submit"),
            LoopbackHttpServer::Reply::json(422, QByteArray("{\"success\":false,\"message\":\"Délai dépassé\"}")));
        m_net.fake->override(
            QStringLiteral("qcm/31/submit"), LoopbackHttpServer::Reply::json(200, QByteArray("{\"success\":false}")));
        m_net.fake->override(QStringLiteral("qcm/99/submit"), LoopbackHttpServer::Reply::json(503, QByteArray()));
        LogCapture log;
        QVERIFY(signInAndFlush(log));

        QCOMPARE(log.last(QStringLiteral("offlineFlushEnd")).data,
            QJsonObject({ { "attempted", 4 }, { "success", 1 }, { "failed", 3 } }));
        QCOMPARE(client().offlineQueue()->entries(), QList { entries.at(3) });
        QList<QJsonObject> rejections;
        for (const auto& r : log.records()) {
            if (r.event == QLatin1String("offlineReplayRejected")) {
                QCOMPARE(r.level, JsonLogger::Warn);
                rejections.append(r.data);
            }
        }
        QCOMPARE(rejections.size(), 2);
        QCOMPARE(rejections.at(0).value("examId").toString(), QStringLiteral("12"));
        QCOMPARE(rejections.at(0).value("httpCode").toInt(), 422);
        QCOMPARE(rejections.at(1).value("examId").toString(), QStringLiteral("31"));
        QCOMPARE(rejections.at(1).value("httpCode").toInt(), 200);

        const QString rejectedPath = client().offlineQueue()->rejectedFilePath();
        QFile rejected(rejectedPath);
        QVERIFY(rejected.open(QIODevice::ReadOnly));
        QCOMPARE(OfflineQueueFile::parse(rejected.readAll()).entries, QList({ entries.at(0), entries.at(2) }));
        QCOMPARE(QFile::permissions(rejectedPath) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

        // The next flush sends the undecided entry alone.
        m_net.fake->server().clearRequests();
        log.clear();
        client().flushOfflineQueue();
        QVERIFY(QTest::qWaitFor([&] { return log.contains(QStringLiteral("offlineFlushEnd")); }, 10000));
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("qcm/12/submit")), 0);
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("qcm/31/submit")), 0);
        QVERIFY(m_net.fake->server().requestCount(QStringLiteral("qcm/99/submit")) >= 1);
    }

    // The replay timer: with PELLIX_TEST_NO_TIMERS nothing is sent by itself (a sign-in still
    // flushes); without it, a queued entry goes at the next tick.
    void flushTimer_data()
    {
        QTest::addColumn<bool>("timers");
        QTest::newRow("timers off") << false;
        QTest::newRow("timers on") << true;
    }

    void flushTimer()
    {
        QFETCH(bool, timers);
        const QByteArray saved = qgetenv("PELLIX_TEST_NO_TIMERS");
        if (timers)
            qunsetenv("PELLIX_TEST_NO_TIMERS");
        start({});
        qputenv("PELLIX_TEST_NO_TIMERS", saved);
        client().setOfflineFlushInterval(100);
        QVERIFY(signInForTest(client(), FakeExamServer::demoEmail(), FakeExamServer::demoPassword()));
        m_net.fake->override(QStringLiteral("qcm/12/submit"), LoopbackHttpServer::Reply::json(503, QByteArray()));
        QSignalSpy submitted(&client(), &NetworkManager::qcmSubmitted);
        client().submitQcmAnswers(QStringLiteral("12"), { 1 }, QStringLiteral("h"), 0, {});
        QVERIFY(QTest::qWaitFor([&] { return !submitted.isEmpty(); }, 15000));
        QVERIFY(client().offlineQueue()->size() == 1 || timers);
        m_net.fake->clearOverride(QStringLiteral("qcm/12/submit"));

        if (timers) {
            QVERIFY(QTest::qWaitFor([&] { return m_net.fake->submissions().size() == 1; }, 5000));
            QVERIFY(QTest::qWaitFor([&] { return client().offlineQueue()->size() == 0; }, 5000));
            return;
        }
        QTest::qWait(600);
        QCOMPARE(m_net.fake->submissions().size(), 0);
        QCOMPARE(client().offlineQueue()->size(), 1);
        LogCapture log;
        QVERIFY(signInAndFlush(log));
        QCOMPARE(m_net.fake->submissions().size(), 1);
        QCOMPARE(client().offlineQueue()->size(), 0);
    }

    // A server URL that turns to clear text during a session (a reloaded config.ini) refuses the
    // submission before it leaves: the answers wait in the queue, a replay while the URL is still
    // refused keeps them once, and the first replay after the URL is mended delivers them.
    void refusedServerUrlKeepsTheSubmission()
    {
        start({});
        QVERIFY(signInForTest(client(), FakeExamServer::demoEmail(), FakeExamServer::demoPassword()));
        QVERIFY(QTest::qWaitFor([&] { return !client().isForbiddenFetchInFlight(); }, 10000));
        const QString goodUrl = client().configManager()->serverUrl();
        m_net.session->setServerUrl(QStringLiteral("http://exam.remote.test/index.php"));
        m_net.fake->server().clearRequests();

        LogCapture log;
        QSignalSpy submitted(&client(), &NetworkManager::qcmSubmitted);
        client().submitQcmAnswers(QStringLiteral("12"), { 2, 0 }, QStringLiteral("h"), 0, {});
        QCOMPARE(submitted.size(), 0);
        QVERIFY(submitted.wait(5000));
        QCOMPARE(submitted.at(0).at(0).toBool(), false);
        QCOMPARE(log.count(QStringLiteral("insecureServerUrlRefused")), 1);
        QCOMPARE(client().offlineQueue()->size(), 1);
        const auto entry = client().offlineQueue()->entries().constFirst();
        QCOMPARE(entry.payload.value("examId").toString(), QStringLiteral("12"));
        QCOMPARE(entry.payload.value("answers").toObject(), QJsonObject({ { "0", 2 }, { "1", 0 } }));

        client().flushOfflineQueue();
        QVERIFY(QTest::qWaitFor([&] { return log.contains(QStringLiteral("offlineFlushEnd")); }, 10000));
        QCOMPARE(log.last(QStringLiteral("offlineFlushEnd")).data,
            QJsonObject({ { "attempted", 1 }, { "success", 0 }, { "failed", 1 } }));
        QCOMPARE(client().offlineQueue()->entries(), QList { entry });

        log.clear();
        m_net.session->setServerUrl(goodUrl);
        client().flushOfflineQueue();
        QVERIFY(QTest::qWaitFor([&] { return log.contains(QStringLiteral("offlineFlushEnd")); }, 10000));
        QCOMPARE(log.last(QStringLiteral("offlineFlushEnd")).data,
            QJsonObject({ { "attempted", 1 }, { "success", 1 }, { "failed", 0 } }));
        QCOMPARE(client().offlineQueue()->size(), 0);
        QCOMPARE(m_net.fake->submissions().size(), 1);
        QCOMPARE(m_net.fake->submissions().first().toObject().value("answers").toObject(),
            QJsonObject({ { "0", 2 }, { "1", 0 } }));
    }
};

PELLIX_TEST_MAIN(TestNetworkManagerQueue)
#include "TestNetworkManagerQueue.moc"
