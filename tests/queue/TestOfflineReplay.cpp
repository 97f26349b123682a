/*
 * Tests the pure functions used when replaying stored submissions, with JSON built in memory and
 * no file or folder. OfflineReplayCall::fromPayload turns a stored payload into the fields of a
 * call, with answers ordered by numeric key and out-of-range numbers read as 0.
 * OfflineQueueFile::isReplayable decides, per entry, whether the signed-in account may send it.
 * OfflineQueueFile::parse and serialize are checked to round-trip the newer entry fields while
 * still reading older files.
 */
#include "OfflineQueueFile.h"
#include "OfflineReplay.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QJsonDocument>
#include <QtTest>

namespace {

QJsonObject json(const char* text)
{
    // Text that does not hold a JSON object gives an empty object, so a typo in a test string
    // becomes empty input.
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

OfflineQueueEntry entry(const QString& id)
{
    return { QStringLiteral("qcm_submission"), { { QStringLiteral("examId"), id } }, 1 };
}

} // namespace

// What a stored submission becomes when replayed, and which entries a replay may send.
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

        // Numeric order puts "10" and "11" after "2", giving 5, 6, 7, 9, 10 where text order would
        // give 5, 6, 9, 10, 7.
        QTest::newRow("keys in numeric order, not text order")
            << json("{\"answers\":{\"0\":5,\"1\":6,\"10\":9,\"11\":10,\"2\":7},\"examStartTs\":\"1700000000000\","
                    "\"focusLossCount\":3}")
            << QList<int> { 5, 6, 7, 9, 10 } << qint64(1700000000000) << 3;
        // 1e20 does not fit an int, 1.5 is not whole and "3" is text, so all three read as 0,
        // while -1 is kept; an examStartTs beyond qint64 and a focusLossCount of 1e12 also read as
        // 0.
        QTest::newRow("huge and fractional values read as 0")
            << json("{\"answers\":{\"0\":1e20,\"1\":1.5,\"2\":\"3\",\"3\":-1},\"examStartTs\":\"99999999999999999999\","
                    "\"focusLossCount\":1e12}")
            << QList<int> { 0, 0, 0, -1 } << qint64(0) << 0;
        // "x" is not a number and "99999999999" exceeds int, so both read as key 0 and their
        // values 4 and 8 come before key 1's value 2.
        QTest::newRow("keys that are not whole numbers count as 0")
            << json("{\"answers\":{\"x\":4,\"1\":2,\"99999999999\":8}}") << QList<int> { 4, 8, 2 } << qint64(0) << 0;
        QTest::newRow("missing everything") << QJsonObject() << QList<int>() << qint64(0) << 0;
        // examStartTs is read only from text, so a JSON number gives 0.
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
        // An empty anomalies object stays empty.
        QVERIFY(OfflineReplayCall::fromPayload(json("{\"metrics\":{\"anomalies\":{}}}")).anomalies.isEmpty());
    }

    void replayable_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("expected");
        // An entry is replayable only if the server has not refused it and its account is either
        // empty or matches the signed-in one.
        QTest::newRow("own entry") << QStringLiteral("a@x") << false << true;
        QTest::newRow("entry older than the account field") << QString() << false << true;
        QTest::newRow("another account's entry") << QStringLiteral("b@x") << false << false;
        QTest::newRow("own entry the server refused") << QStringLiteral("a@x") << true << false;
        QTest::newRow("old entry the server refused") << QString() << true << false;
    }

    void replayable()
    {
        QFETCH(QString, owner);
        QFETCH(bool, refused);
        OfflineQueueEntry e = entry("12");
        e.account = owner;
        e.refused = refused;
        QTEST(OfflineQueueFile::isReplayable(e, QStringLiteral("a@x")), "expected");
    }

    // The fields added to entries read back as written, and files without them read as before.
    void addedFieldsRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<qint64>("timeSpent");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("mended");
        // Missing fields read as unknown time, -1, and not refused, with nothing counted as
        // mended.
        QTest::newRow("file written before the fields")
            << QByteArray("[{\"type\":\"qcm_submission\",\"payload\":{},\"queuedAtMs\":\"5\"}]") << qint64(-1)
            << false << 0;
        QTest::newRow("both fields")
            << QByteArray("[{\"type\":\"qcm_submission\",\"payload\":{},\"queuedAtMs\":\"5\",\"timeSpent\":\"41\","
                          "\"refused\":true}]")
            << qint64(41) << true << 0;
        // A negative time is not kept: it reads as -1 and counts as one mended entry.
        QTest::newRow("negative time read as unknown")
            << QByteArray("[{\"type\":\"qcm_submission\",\"payload\":{},\"queuedAtMs\":\"5\",\"timeSpent\":\"-3\"}]")
            << qint64(-1) << false << 1;
        QTest::newRow("refused as text is mended")
            << QByteArray("[{\"type\":\"qcm_submission\",\"payload\":{},\"queuedAtMs\":\"5\",\"refused\":\"yes\"}]")
            << qint64(-1) << false << 1;
    }

    void addedFieldsRoundTrip()
    {
        QFETCH(QByteArray, file);
        const OfflineQueueFile::Parsed parsed = OfflineQueueFile::parse(file);
        QVERIFY(parsed.readable);
        QCOMPARE(parsed.entries.size(), 1);
        QTEST(parsed.entries.first().timeSpentSeconds, "timeSpent");
        QTEST(parsed.entries.first().refused, "refused");
        QTEST(parsed.mendedEntries, "mended");
        // Serializing the parsed entries and parsing them again must give the same entries.
        QCOMPARE(OfflineQueueFile::parse(OfflineQueueFile::serialize(parsed.entries)).entries, parsed.entries);
    }
};

PELLIX_TEST_MAIN(TestOfflineReplay)
#include "TestOfflineReplay.moc"
