#include "OfflineQueueFile.h"
#include "OfflineReplay.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QJsonDocument>
#include <QtTest>

namespace {

QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

OfflineQueueEntry entry(const QString& id)
{
    return { QStringLiteral("qcm_submission"), { { QStringLiteral("examId"), id } }, 1 };
}

} // namespace

// What a stored submission becomes when replayed, and the queue once a replay has settled.
class TestOfflineReplay : public QObject
{
    Q_OBJECT

private slots:
    void callFromPayload_data()
    {
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<qint64>("examStartTs");
        QTest::addColumn<int>("focusLossCount");

        QTest::newRow("keys in numeric order, not text order")
            << json("{\"answers\":{\"0\":5,\"1\":6,\"10\":9,\"11\":10,\"2\":7},\"examStartTs\":\"1700000000000\","
                    "\"focusLossCount\":3}")
            << QList<int> { 5, 6, 7, 9, 10 } << qint64(1700000000000) << 3;
        QTest::newRow("huge and fractional values read as 0")
            << json("{\"answers\":{\"0\":1e20,\"1\":1.5,\"2\":\"3\",\"3\":-1},\"examStartTs\":\"99999999999999999999\","
                    "\"focusLossCount\":1e12}")
            << QList<int> { 0, 0, 0, -1 } << qint64(0) << 0;
        QTest::newRow("keys that are not whole numbers count as 0")
            << json("{\"answers\":{\"x\":4,\"1\":2,\"99999999999\":8}}") << QList<int> { 4, 8, 2 } << qint64(0) << 0;
        QTest::newRow("missing everything") << QJsonObject() << QList<int>() << qint64(0) << 0;
        QTest::newRow("examStartTs as a number is not text")
            << json("{\"examStartTs\":1700000000000}") << QList<int>() << qint64(0) << 0;
    }

    void callFromPayload()
    {
        QFETCH(QJsonObject, payload);
        const OfflineReplayCall call = OfflineReplayCall::fromPayload(payload);
        QFETCH(QList<int>, answers);
        if (QTest::currentDataTag() == QLatin1String("keys that are not whole numbers count as 0")) {
            // Two keys read as 0 and come in no fixed order between themselves.
            QCOMPARE(call.answers.size(), 3);
            QCOMPARE(call.answers.last(), 2);
            QVERIFY(call.answers.contains(4) && call.answers.contains(8));
        } else {
            QCOMPARE(call.answers, answers);
        }
        QTEST(call.examStartTs, "examStartTs");
        QTEST(call.focusLossCount, "focusLossCount");
    }

    void callCarriesTextsAndAnomalies()
    {
        const OfflineReplayCall call = OfflineReplayCall::fromPayload(
            json("{\"examId\":\"12\",\"integrityHash\":\"h\",\"correlationId\":\"c\",\"sessionToken\":\"t\","
                 "\"metrics\":{\"anomalies\":{\"focus_lost\":2}}}"));
        QCOMPARE(call.examId, QStringLiteral("12"));
        QCOMPARE(call.integrityHash, QStringLiteral("h"));
        QCOMPARE(call.correlationId, QStringLiteral("c"));
        QCOMPARE(call.anomalies, json("{\"focus_lost\":2}"));
        QVERIFY(OfflineReplayCall::fromPayload(json("{\"metrics\":{\"anomalies\":{}}}")).anomalies.isEmpty());
    }

    void settle_data()
    {
        using L = QList<OfflineQueueEntry>;
        QTest::addColumn<L>("current");
        QTest::addColumn<L>("snapshot");
        QTest::addColumn<L>("failed");
        QTest::addColumn<L>("expected");

        const auto a = entry("a"), b = entry("b"), c = entry("c"), x = entry("x");
        QTest::newRow("all replayed") << L { a, b, c } << L { a, b, c } << L() << L();
        QTest::newRow("middle failed") << L { a, b, c } << L { a, b, c } << L { b } << L { b };
        QTest::newRow("entry queued meanwhile stays, failures after it")
            << L { a, b, x } << L { a, b } << L { a } << L { x, a };
        QTest::newRow("an identical submission queued meanwhile stays")
            << L { a, b, a } << L { a, b } << L() << L { a };
        QTest::newRow("snapshot entries already gone") << L { x } << L { a } << L { a } << L { x, a };
    }

    void settle()
    {
        using L = QList<OfflineQueueEntry>;
        QFETCH(L, current);
        QFETCH(L, snapshot);
        QFETCH(L, failed);
        QTEST(OfflineQueueFile::settleReplay(current, snapshot, failed), "expected");
    }
};

PELLIX_TEST_MAIN(TestOfflineReplay)
#include "TestOfflineReplay.moc"
