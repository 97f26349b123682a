/*
 * Tests the network client's assigned-QCM list, question fetch and marketplace against the fake
 * exam server. A signed-in fixture is started and reset around each test. Routes are overridden
 * with chosen statuses and bodies, including paced bodies that trickle out at a set byte rate. The
 * tests then watch the ready and failed signals and the captured log records. They pin down which
 * replies count as an empty list and which count as a failure, the transfer deadline that grows
 * with reply size, and the local refusals for unsafe ids and missing sign-in that send nothing.
 */
#include "FakeExamServer.h"
#include "LogCapture.h"
#include "NetTestKit.h"
#include "QcmLists.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

// The assigned list, the questions and the marketplace against the fake exam server.
class TestNetworkManagerQcm : public QObject
{
    Q_OBJECT

private:
    SignedInClient m_net;

    NetworkManager& client() { return m_net.client(); }

    // Returns the first qcmQuestionsReady array, or a one-element array holding a marker text on
    // time-out so that size checks fail visibly.
    QJsonArray questionsOf(const QString& qcmId)
    {
        QSignalSpy ready(&client(), &NetworkManager::qcmQuestionsReady);
        client().fetchQcmQuestions(qcmId);
        if (!QTest::qWaitFor([&] { return !ready.isEmpty(); }, 10000))
            return { QStringLiteral("(no answer)") };
        return ready.at(0).at(0).toJsonArray();
    }

private slots:
    void initTestCase() { initQuietTestLogger(); }

    void init() { QVERIFY(m_net.start()); }

    void cleanup() { m_net.reset(); }

    // qcmDataReady must come before assignedQcmsReady, and the cards must merge the fake's
    // duplicate and completed entries.
    void assignedFromTheServer()
    {
        QSignalSpy data(&client(), &NetworkManager::qcmDataReady);
        QSignalSpy ready(&client(), &NetworkManager::assignedQcmsReady);
        QList<int> order;
        connect(&client(), &NetworkManager::qcmDataReady, this, [&order] { order.append(1); });
        connect(&client(), &NetworkManager::assignedQcmsReady, this, [&order] { order.append(2); });
        client().fetchAssignedQcms();
        QVERIFY(QTest::qWaitFor([&] { return !ready.isEmpty(); }, 10000));
        QCOMPARE(order, (QList<int> { 1, 2 }));

        // The fake lists QCM 12 twice (two passages), 27 once, and 31 as completed.
        const QJsonArray cards = ready.at(0).at(0).toJsonArray();
        QCOMPARE(cards.size(), 3);
        const QJsonObject first = cards.at(0).toObject();
        QCOMPARE(first.value("id").toInt(), 12);
        QCOMPARE(first.value("status").toString(), QStringLiteral("available"));
        // Two listings of QCM 12 fold into one card with remaining_passages 2.
        QCOMPARE(first.value("remaining_passages").toInt(), 2);
        QCOMPARE(first.value("title").toString(), QStringLiteral("Culture générale"));
        QCOMPARE(cards.at(1).toObject().value("remaining_passages").toInt(), 1);
        const QJsonObject done = cards.at(2).toObject();
        QCOMPARE(done.value("id").toInt(), 31);
        QCOMPARE(done.value("status").toString(), QStringLiteral("completed"));
        // A completed card carries no remaining_passages key.
        QVERIFY(!done.contains("remaining_passages"));
        QVERIFY(data.at(0).at(0).toJsonObject().contains("completedQcms"));

        const auto sent = m_net.fake->server().requests(QStringLiteral("qcm/assigned"));
        QCOMPARE(sent.size(), 1);
        // A GET on this route still carries a JSON Content-Type and an Authorization header.
        QCOMPARE(sent.at(0).header("Content-Type"), QByteArray("application/json"));
        QVERIFY(sent.at(0).hasHeader("Authorization"));
    }

    // The older reply form: completed quiz 3 and purchased ids 3 and "4" give two cards, so 3 is
    // not listed twice and the text id "4" still makes a card titled "QCM 4".
    void legacyAssignedReply()
    {
        m_net.fake->override(QStringLiteral("qcm/assigned"),
            LoopbackHttpServer::Reply::json(200,
                QByteArray(R"({"completedQuizzes":[{"quizId":3,"score":8,"percentage":80}],)"
                           R"("purchasedQuizIds":[3,"4"]})")));
        QSignalSpy ready(&client(), &NetworkManager::assignedQcmsReady);
        client().fetchAssignedQcms();
        QVERIFY(QTest::qWaitFor([&] { return !ready.isEmpty(); }, 10000));
        const QJsonArray cards = ready.at(0).at(0).toJsonArray();
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards.at(0).toObject().value("status").toString(), QStringLiteral("completed"));
        QCOMPARE(cards.at(0).toObject().value("percentage").toInt(), 80);
        QCOMPARE(cards.at(1).toObject().value("title").toString(), QStringLiteral("QCM 4"));
    }

    // A reply that reads as neither form is a failed load, never an empty list; an object of
    // either form with empty lists is a true empty state.
    void assignedBadReplies_data()
    {
        // failure is the expected assignedQcmsFailed text, empty for a true empty list; record is
        // the log record that must appear once.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("record");
        const QString unreadable
            = QStringLiteral("Erreur lors du chargement des examens : la réponse du serveur est illisible");
        QTest::newRow("not JSON") << QByteArray("<html>Maintenance</html>") << 200 << unreadable
                                  << "assignedQcmsUnparsable";
        QTest::newRow("empty body") << QByteArray() << 200 << unreadable << "assignedQcmsUnparsable";
        QTest::newRow("array") << QByteArray("[1,2]") << 200 << unreadable << "assignedQcmsUnparsable";
        QTest::newRow("object of neither form")
            << QByteArray(R"({"error":"x"})") << 200 << unreadable << "assignedQcmsUnparsable";
        // A null or object assignedQcms, a text completedQcms or a null purchasedQuizIds makes the
        // reply unreadable, even though the other key is present.
        QTest::newRow("assigned list null")
            << QByteArray(R"({"assignedQcms":null})") << 200 << unreadable << "assignedQcmsUnparsable";
        QTest::newRow("assigned list an object")
            << QByteArray(R"({"assignedQcms":{"0":{"id":1}}})") << 200 << unreadable << "assignedQcmsUnparsable";
        QTest::newRow("completed list a text") << QByteArray(R"({"assignedQcms":[],"completedQcms":"none"})") << 200
                                               << unreadable << "assignedQcmsUnparsable";
        QTest::newRow("older form, purchased list null")
            << QByteArray(R"({"completedQuizzes":[],"purchasedQuizIds":null})") << 200 << unreadable
            << "assignedQcmsUnparsable";
        // success false is a refusal with its own message and record, even when an empty list
        // comes with it.
        QTest::newRow("says it failed, with an empty list")
            << QByteArray(R"({"success":false,"assignedQcms":[]})") << 200 << "Erreur lors du chargement des examens"
            << "assignedQcmsRefused";
        QTest::newRow("current form, empty") << QByteArray("{\"assignedQcms\":[]}") << 200 << ""
                                             << "";
        QTest::newRow("says it succeeded, empty")
            << QByteArray(R"({"success":true,"assignedQcms":[],"completedQcms":[]})") << 200 << ""
            << "";
        QTest::newRow("older form, empty")
            << QByteArray("{\"completedQuizzes\":[],\"purchasedQuizIds\":[]}") << 200 << ""
            << "";
        // An error status goes through the retry path and ends in retryGiveUp with the status in
        // the message.
        QTest::newRow("server error") << QByteArray(R"({"message":"x"})") << 403 << "Erreur serveur (403)"
                                      << "retryGiveUp";
    }

    void assignedBadReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, failure);
        QFETCH(QString, record);
        m_net.fake->override(QStringLiteral("qcm/assigned"), LoopbackHttpServer::Reply::json(status, body));
        LogCapture log;
        QSignalSpy data(&client(), &NetworkManager::qcmDataReady);
        QSignalSpy ready(&client(), &NetworkManager::assignedQcmsReady);
        QSignalSpy failed(&client(), &NetworkManager::assignedQcmsFailed);
        client().fetchAssignedQcms();
        // Waits for whichever signal comes first.
        QVERIFY(QTest::qWaitFor([&] { return ready.size() + failed.size() > 0; }, 10000));
        // The 20 ms pause lets a late second signal arrive, so the exact counts below also catch a
        // duplicate emission.
        QTest::qWait(20);
        if (!record.isEmpty())
            QCOMPARE(log.count(record), 1);
        else
            QVERIFY(!log.contains(QStringLiteral("assignedQcmsUnparsable"))
                && !log.contains(QStringLiteral("assignedQcmsRefused")));
        if (failure.isEmpty()) {
            QCOMPARE(failed.size(), 0);
            QCOMPARE(ready.at(0).at(0).toJsonArray(), QJsonArray());
            // A true empty list still emits qcmDataReady once; a failure emits neither data nor
            // ready.
            QCOMPARE(data.size(), 1);
        } else {
            QCOMPARE(failed.size(), 1);
            QCOMPARE(failed.at(0).at(0).toString(), failure);
            QCOMPARE(ready.size(), 0);
            QCOMPARE(data.size(), 0);
        }
    }

    // A long list on a slow line that keeps moving is read whole, however far past the floor it
    // lasts; one that drips slower than the slow line ends as the deadline's failure. Scaled down:
    // a floor of 1 s and about 200 KB sent at four times a slow line of 16 KiB/s (3 s) or at a
    // quarter of it; and, as the exam list seen cut at 60 s, at twice the slow line (here 64 KiB/s,
    // 1.5 s).
    void longListOnASlowLine_data()
    {
        QTest::addColumn<bool>("questions");
        QTest::addColumn<int>("slowLineBytesPerSecond");
        QTest::addColumn<int>("paceBytesPerSecond");
        QTest::addColumn<bool>("readWhole");
        // 16 KiB/s is 16384 B/s. Row two sets the slow line to 65536 B/s and the pace to 131072
        // B/s, so about 200000 bytes take roughly 1.5 s.
        const int slow = 16 * 1024;
        QTest::newRow("exam list, four times the slow line") << false << slow << 4 * slow << true;
        QTest::newRow("exam list, twice the slow line") << false << 4 * slow << 8 * slow << true;
        // At a quarter of the slow line, 4096 B/s, about 200000 bytes would need close to 49 s, so
        // the deadline must end the transfer first.
        QTest::newRow("exam list, a quarter of the slow line") << false << slow << slow / 4 << false;
        QTest::newRow("question list, four times the slow line") << true << slow << 4 * slow << true;
        QTest::newRow("question list, a quarter of the slow line") << true << slow << slow / 4 << false;
    }

    void longListOnASlowLine()
    {
        QFETCH(bool, questions);
        QFETCH(int, slowLineBytesPerSecond);
        QFETCH(int, paceBytesPerSecond);
        QFETCH(bool, readWhole);
        constexpr int kItems = 400;
        // 400 items with 400 padding characters each give at least 160000 bytes; the other fields
        // push the body past the 180000 checked below.
        const QString pad(400, QLatin1Char('x'));
        QJsonArray items;
        for (int i = 1; i <= kItems; ++i) {
            items.append(questions
                    ? QJsonObject { { "id", i }, { "question_text", pad }, { "type", "single" }, { "time_limit", 60 },
                        { "answers", QJsonArray { QJsonObject { { "id", 1 }, { "text", "oui" } } } } }
                    : QJsonObject { { "id", i }, { "title", QStringLiteral("QCM %1").arg(i) }, { "description", pad },
                        { "time_limit", 10 }, { "questions_count", 4 }, { "is_completed", false } });
        }
        const QJsonObject reply = questions
            ? QJsonObject { { "success", true }, { "questions", items }, { "time_limit", 10 }, { "title", "Long" } }
            : QJsonObject { { "assignedQcms", items }, { "completedQcms", QJsonArray() } };
        const QByteArray body = QJsonDocument(reply).toJson(QJsonDocument::Compact);
        QVERIFY(body.size() > 180000);
        const QString route = questions ? QStringLiteral("qcm/12/questions") : QStringLiteral("qcm/assigned");
        // The paced reply sends the body at paceBytesPerSecond, so the transfer time depends on
        // the pace alone.
        m_net.fake->override(route, LoopbackHttpServer::Reply::paced(body, paceBytesPerSecond));
        // Floor and rate set the transfer deadline for this test; the rows choose them so the
        // deadline falls between the fast and slow paces.
        client().setTransferDeadlineFloor(1000);
        client().setTransferDeadlineRate(slowLineBytesPerSecond);

        QSignalSpy listed(&client(), &NetworkManager::assignedQcmsReady);
        QSignalSpy listFailed(&client(), &NetworkManager::assignedQcmsFailed);
        QSignalSpy asked(&client(), &NetworkManager::qcmQuestionsReady);
        QSignalSpy askFailed(&client(), &NetworkManager::qcmQuestionsFailed);
        QElapsedTimer clock;
        clock.start();
        if (questions)
            client().fetchQcmQuestions(QStringLiteral("12"));
        else
            client().fetchAssignedQcms();
        QSignalSpy& ready = questions ? asked : listed;
        QSignalSpy& failed = questions ? askFailed : listFailed;
        // For a failing row only the failed signal ends the wait, so an early ready does not end
        // it before the deadline is checked.
        QVERIFY(QTest::qWaitFor([&] { return failed.size() + (readWhole ? ready.size() : 0) > 0; }, 60000));
        if (readWhole) {
            // More than 1 s shows the read outlasted the floor without being cut.
            QVERIFY2(clock.elapsed() > 1000, qPrintable(QString::number(clock.elapsed())));
            QCOMPARE(failed.size(), 0);
            // The question list adds one leading metadata entry, hence 401 entries.
            QCOMPARE(ready.at(0).at(0).toJsonArray().size(), questions ? kItems + 1 : kItems);
        } else {
            // The questions failure signal carries the error as argument 1, the list failure as
            // argument 0.
            const QString error = failed.at(0).at(questions ? 1 : 0).toString();
            QCOMPARE(error, QStringLiteral("Erreur réseau : durée maximale de transfert dépassée"));
        }
    }

    void assignedConnectionClosed()
    {
        m_net.fake->override(QStringLiteral("qcm/assigned"), LoopbackHttpServer::Reply::closing());
        QSignalSpy failed(&client(), &NetworkManager::assignedQcmsFailed);
        client().fetchAssignedQcms();
        QVERIFY(QTest::qWaitFor([&] { return !failed.isEmpty(); }, 10000));
        QVERIFY2(failed.at(0).at(0).toString().startsWith(QStringLiteral("Erreur réseau : ")),
            qPrintable(failed.at(0).at(0).toString()));
        // Three attempts; the access manager may resend a GET once on its own when the peer closes.
        QVERIFY(m_net.fake->server().requestCount(QStringLiteral("qcm/assigned")) >= 3);
    }

    void assignedWithoutToken()
    {
        ClientUnderTest anonymous(m_net.fake->baseUrl());
        LogCapture log;
        QList<QString> order;
        connect(anonymous.client.get(), &NetworkManager::assignedQcmsReady, this,
            [&order](const QJsonArray& list) { order.append(QStringLiteral("ready %1").arg(list.size())); });
        connect(anonymous.client.get(), &NetworkManager::assignedQcmsFailed, this,
            [&order](const QString& error) { order.append(error); });
        anonymous->fetchAssignedQcms();
        // No wait: both emissions must happen during the call.
        QCOMPARE(order, (QList<QString> { QStringLiteral("ready 0"), QStringLiteral("Non authentifié") }));
        QCOMPARE(log.count(QStringLiteral("assignedQcmsAuthMissing")), 1);
        QTest::qWait(50);
        QCOMPARE(m_net.fake->server().requests().size(), 0);
    }

    void questionsWithoutAnswerKeys()
    {
        LogCapture log;
        const QJsonArray list = questionsOf(QStringLiteral("12"));
        QCOMPARE(list.size(), 5);
        const QJsonObject metadata = list.at(0).toObject();
        QCOMPARE(metadata.value("metadata"), QJsonValue(true));
        QCOMPARE(metadata.value("time_limit").toInt(), 10);
        QCOMPARE(metadata.value("title").toString(), QStringLiteral("Culture générale"));
        const QByteArray text = QJsonDocument(list).toJson();
        // Keys are searched with their quotes so that only JSON keys match, not words inside
        // question text.
        for (const QString& key : QcmLists::answerRevealingKeys())
            QVERIFY2(!text.contains('"' + key.toUtf8() + '"'), qPrintable(key));
        QVERIFY(!text.contains("compromis")); // the explanation's text
        // The first question keeps its four answer choices once the revealing keys are removed.
        QCOMPARE(list.at(1).toObject().value("answers").toArray().size(), 4);
        const auto record = log.last(QStringLiteral("fetchQcmWithMetadata"));
        QCOMPARE(record.data.value("questionsCount").toInt(), 4);
        QCOMPARE(record.data.value("timeLimit").toInt(), 10);
        QCOMPARE(record.data.value("qcmId").toString(), QStringLiteral("12"));
        QCOMPARE(m_net.fake->server().requests().constLast().route, QStringLiteral("qcm/12/questions"));
    }

    void questionsBadReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("record");
        // With status 200, success false or missing still yields one ready signal with an empty
        // array; no record is asserted for these rows.
        QTest::newRow("success false") << QByteArray(R"({"success":false,"questions":[{"id":1}]})") << 200 << "";
        QTest::newRow("success missing") << QByteArray(R"({"questions":[{"id":1}]})") << 200 << "";
        QTest::newRow("questions not an array")
            << QByteArray(R"({"success":true,"questions":{"id":1}})") << 200 << "qcmQuestionsUnparsable";
        QTest::newRow("not JSON") << QByteArray("Fatal error") << 200 << "qcmQuestionsUnparsable";
        QTest::newRow("empty body") << QByteArray() << 200 << "qcmQuestionsUnparsable";
        // An error status yields no ready signal; the test waits for the retryGiveUp record
        // instead.
        QTest::newRow("not found") << QByteArray(R"({"success":false})") << 404 << "retryGiveUp";
    }

    void questionsBadReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, record);
        m_net.fake->override(QStringLiteral("qcm/12/questions"), LoopbackHttpServer::Reply::json(status, body));
        LogCapture log;
        QSignalSpy ready(&client(), &NetworkManager::qcmQuestionsReady);
        client().fetchQcmQuestions(QStringLiteral("12"));
        if (status == 200) {
            QVERIFY(QTest::qWaitFor([&] { return !ready.isEmpty(); }, 10000));
            QCOMPARE(ready.at(0).at(0).toJsonArray(), QJsonArray());
        } else {
            // Waits on the log, since no signal is expected to end the wait.
            QVERIFY(QTest::qWaitFor([&] { return log.contains(record); }, 10000));
            QTest::qWait(20);
            QCOMPARE(ready.size(), 0);
        }
        if (!record.isEmpty())
            QCOMPARE(log.count(record), 1);
    }

    // Ids carrying URL syntax, path steps or nothing at all, each of which must be refused before
    // any request is built.
    void unsafeIdsSendNothing_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("ampersand") << "12&endpoint=auth/me";
        QTest::newRow("hash") << "12#";
        QTest::newRow("plus") << "1+2";
        QTest::newRow("question mark") << "12?x=1";
        QTest::newRow("slash") << "12/../../auth/me";
        QTest::newRow("empty") << "";
    }

    void unsafeIdsSendNothing()
    {
        QFETCH(QString, id);
        LogCapture log;
        QSignalSpy ready(&client(), &NetworkManager::qcmQuestionsReady);
        client().fetchQcmQuestions(id);
        // Checked at once: the refusal answers during the call with an empty array and a
        // qcmIdRejected record naming the operation.
        QCOMPARE(ready.size(), 1);
        QCOMPARE(ready.at(0).at(0).toJsonArray(), QJsonArray());
        QCOMPARE(log.count(QStringLiteral("qcmIdRejected")), 1);
        QCOMPARE(
            log.last(QStringLiteral("qcmIdRejected")).data.value("operation").toString(), QStringLiteral("questions"));
        QTest::qWait(50);
        QCOMPARE(m_net.fake->server().requests().size(), 0);
    }

    void questionsWithoutToken()
    {
        ClientUnderTest anonymous(m_net.fake->baseUrl());
        QSignalSpy ready(anonymous.client.get(), &NetworkManager::qcmQuestionsReady);
        anonymous->fetchQcmQuestions(QStringLiteral("12"));
        QCOMPARE(ready.size(), 1);
        QCOMPARE(ready.at(0).at(0).toJsonArray(), QJsonArray());
        QTest::qWait(50);
        QCOMPARE(m_net.fake->server().requests().size(), 0);
    }

    // An array body passes through; any other body gives an empty list and one
    // marketplaceUnparsable record.
    void marketplace_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("warned");
        QTest::newRow("array") << QByteArray(R"([{"id":1},{"id":2}])") << 2 << false;
        QTest::newRow("object") << QByteArray(R"({"items":[]})") << 0 << true;
        QTest::newRow("not JSON") << QByteArray("nope") << 0 << true;
    }

    void marketplace()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, size);
        QFETCH(bool, warned);
        m_net.fake->override(QStringLiteral("qcm/marketplace"), LoopbackHttpServer::Reply::json(200, body));
        LogCapture log;
        QSignalSpy first(&client(), &NetworkManager::marketplaceReady);
        QSignalSpy second(&client(), &NetworkManager::marketplaceQcmsReady);
        client().fetchMarketplaceQcms();
        // Waits for marketplaceQcmsReady, then checks that marketplaceReady fired once with the
        // same size.
        QVERIFY(QTest::qWaitFor([&] { return !second.isEmpty(); }, 10000));
        QCOMPARE(first.size(), 1);
        QCOMPARE(first.at(0).at(0).toJsonArray().size(), size);
        QCOMPARE(second.at(0).at(0).toJsonArray().size(), size);
        QCOMPARE(log.count(QStringLiteral("marketplaceUnparsable")), warned ? 1 : 0);
    }
};

PELLIX_TEST_MAIN(TestNetworkManagerQcm)
#include "TestNetworkManagerQcm.moc"
