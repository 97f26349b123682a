/*
 * Tests JsonLogger's record format, redaction, timestamps, debug filter and file rotation. The
 * pure functions formatRecord, redact, mayNeedRedaction and TimestampText are compared with Qt's
 * own JSON and date writers or with fixed expected values. The logging calls are checked through
 * LogCapture and by reading the file at TestEnvironment::logFilePath() back with LogFile::records.
 * Tests that change the runtime config save it first and apply it again at the end so later tests
 * see the same limits.
 */
#include "JsonLogger.h"
#include "LogCapture.h"
#include "LogFile.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

class TestJsonLogger : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initQuietTestLogger(); }

    // Members come out in sorted key order, comp, corr, data, evt, lvl, ts; corr and data are left
    // out when empty, and formatRecord ends the line with a newline.
    void recordShape_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("corr");
        QTest::addColumn<QByteArray>("prefix");
        QTest::newRow("no corr, no data")
            << QJsonObject() << QString() << QByteArray(R"({"comp":"c","evt":"e","lvl":"INFO","ts":"T"})");
        QTest::newRow("corr only") << QJsonObject() << QStringLiteral("abc")
                                   << QByteArray(R"({"comp":"c","corr":"abc","evt":"e","lvl":"INFO","ts":"T"})");
        // Texts that need escaping take Qt's writer: the line stays what QJsonDocument makes of it.
        QTest::newRow("escaped texts")
            << QJsonObject { { "k", QStringLiteral("v\"w") } } << QStringLiteral("a\tb\u00e9\\")
            << QByteArray("{\"comp\":\"c\",\"corr\":\"a\\tb\xc3\xa9\\\\\",\"data\":{\"k\":\"v\\\"w\"},\"evt\":\"e\","
                          "\"lvl\":\"INFO\",\"ts\":\"T\"}");
        // Nested objects are sorted as well: "a" before "z", and inside "a", "b" before "y".
        QTest::newRow("data only, keys sorted")
            << QJsonObject { { "z", 1 }, { "a", QJsonObject { { "y", true }, { "b", "x" } } } } << QString()
            << QByteArray(R"({"comp":"c","data":{"a":{"b":"x","y":true},"z":1},"evt":"e","lvl":"INFO","ts":"T"})");
    }

    void recordShape()
    {
        QFETCH(QJsonObject, data);
        QFETCH(QString, corr);
        QFETCH(QByteArray, prefix);
        QCOMPARE(JsonLogger::formatRecord(
                     QStringLiteral("T"), JsonLogger::Info, QStringLiteral("c"), QStringLiteral("e"), data, corr),
            prefix + '\n');
    }

    // The record line against the one QJsonDocument gives for the same record object, with texts
    // that need escaping in every member.
    void recordLineMatchesQtWriter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringLiteral("requestSucceeded");
        QTest::newRow("quote alone") << QStringLiteral("say \"hi\"");
        QTest::newRow("backslash alone") << QStringLiteral("C:\\temp");
        QTest::newRow("control characters") << QStringLiteral("l1\nl2\r\u0001\u001f\t");
        QTest::newRow("delete and accents") << QStringLiteral("\u007f\u00e9t\u00e9 \u20ac");
        QTest::newRow("slash and angle brackets") << QStringLiteral("</script>&");
        // A code point outside the Basic Multilingual Plane, stored as a surrogate pair, followed
        // by an unpaired high surrogate.
        QTest::newRow("astral and lone surrogate")
            << (QStringView(QChar::fromUcs4(0x1F600)).toString() + QChar(0xD800) + QStringLiteral("x"));
    }

    void recordLineMatchesQtWriter()
    {
        QFETCH(QString, text);
        const QJsonObject data { { "t", text } };
        // QJsonDocument writes keys sorted, so the insertion order here does not matter.
        QJsonObject record { { "ts", text }, { "lvl", "WARN" }, { "comp", text }, { "evt", text }, { "corr", text },
            { "data", data } };
        QCOMPARE(JsonLogger::formatRecord(text, JsonLogger::Warn, text, text, data, text),
            QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
    }

    void levelNames()
    {
        QCOMPARE(JsonLogger::levelName(JsonLogger::Debug), QStringLiteral("DEBUG"));
        QCOMPARE(JsonLogger::levelName(JsonLogger::Warn), QStringLiteral("WARN"));
        QCOMPARE(JsonLogger::levelName(JsonLogger::Security), QStringLiteral("SECURITY"));
        // A value outside the enum is named INFO.
        QCOMPARE(JsonLogger::levelName(7), QStringLiteral("INFO"));
    }

    void writtenLineInFile()
    {
        // password is a sensitive member and must reach the file as "***" while user stays as
        // written.
        JsonLogger::info(QStringLiteral("test"), QStringLiteral("fileLine"),
            { { "password", "hunter2" }, { "user", "a" } }, QStringLiteral("corr-1"));
        const QList<QJsonObject> records = LogFile::records(TestEnvironment::logFilePath());
        QVERIFY(!records.isEmpty());
        const QJsonObject last = records.last();
        QCOMPARE(last.value("evt").toString(), QStringLiteral("fileLine"));
        QCOMPARE(last.value("corr").toString(), QStringLiteral("corr-1"));
        QCOMPARE(last.value("data").toObject(), (QJsonObject { { "password", "***" }, { "user", "a" } }));
        const QDateTime ts = QDateTime::fromString(last.value("ts").toString(), Qt::ISODateWithMs);
        QVERIFY(ts.isValid());
        // The timestamp is UTC, written with milliseconds and a trailing Z.
        QVERIFY(last.value("ts").toString().endsWith(QLatin1Char('Z')));
        QFile f(TestEnvironment::logFilePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The raw bytes are checked too, so the secret is in no line of the file.
        QVERIFY(!f.readAll().contains("hunter2"));
    }

    void redaction_data()
    {
        QTest::addColumn<QJsonObject>("input");
        QTest::addColumn<QJsonObject>("expected");
        // Three dot-separated parts beginning with eyJ; inside strings such a token keeps its
        // first three characters and the rest becomes ***, as the jwt row shows.
        const QString jwt = QStringLiteral("eyJhbGciOi.eyJzdWIiOiIx.c2lnbmF0dXJl");
        QTest::newRow("top-level password") << QJsonObject { { "password", "s3cret" }, { "user", "a" } }
                                            << QJsonObject { { "password", "***" }, { "user", "a" } };
        QTest::newRow("nested object and array")
            << QJsonObject { { "outer",
                   QJsonObject { { "list", QJsonArray { QJsonObject { { "access_token", "abc" } }, 3 } } } } }
            << QJsonObject { { "outer",
                   QJsonObject { { "list", QJsonArray { QJsonObject { { "access_token", "***" } }, 3 } } } } };
        QTest::newRow("null kept") << QJsonObject { { "token", QJsonValue::Null } }
                                   << QJsonObject { { "token", QJsonValue::Null } };
        // A sensitive member is masked whatever its type, objects and numbers becoming the string
        // "***", while the null row above stays null.
        QTest::newRow("object and number values") << QJsonObject { { "jwt", QJsonObject { { "a", 1 } } },
            { "authKey", 42 } } << QJsonObject { { "jwt", "***" }, { "authKey", "***" } };
        // Key matching is case-sensitive: Token is not masked.
        QTest::newRow("case differs") << QJsonObject { { "Token", "x" } } << QJsonObject { { "Token", "x" } };
        QTest::newRow("jwt inside string")
            << QJsonObject { { "msg", "Bearer " + jwt + " end" } } << QJsonObject { { "msg", "Bearer eyJ*** end" } };
        // Inside a string a quoted sensitive key and its value are rewritten compactly: the spaces
        // around the colon go and the value becomes "***", while the rest of the text is
        // untouched.
        QTest::newRow("quoted pair inside string")
            << QJsonObject { { "raw", R"({"refresh_token" :  "r-123", "x": 1})" } }
            << QJsonObject { { "raw", R"({"refresh_token":"***", "x": 1})" } };
        // tokenCandidate is not a sensitive key, and jwt is masked only as a member name, not when
        // it appears as a quoted key inside a string.
        QTest::newRow("member-only keys not in strings")
            << QJsonObject { { "raw", R"({"tokenCandidate":"abc","jwt":"def"})" } }
            << QJsonObject { { "raw", R"({"tokenCandidate":"abc","jwt":"def"})" } };
        QTest::newRow("session token keys") << QJsonObject { { "sessionToken", "s1" }, { "session_token", "s2" } }
                                            << QJsonObject { { "sessionToken", "***" }, { "session_token", "***" } };
        // Both spellings of the session token key are masked inside strings too, whatever the
        // spacing after the colon.
        QTest::newRow("session token inside string")
            << QJsonObject { { "raw", R"({"sessionToken":"abc","session_token": "def"})" } }
            << QJsonObject { { "raw", R"({"sessionToken":"***","session_token":"***"})" } };
    }

    void redaction()
    {
        QFETCH(QJsonObject, input);
        QFETCH(QJsonObject, expected);
        QCOMPARE(JsonLogger::redact(input), expected);
    }

    // The cheap look at the compact text decides whether redaction runs at all: it must say yes to
    // every data that redaction would change.
    void redactionNeededFromText_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<bool>("needed");
        // A URL with query text and nested numbers has nothing to mask, so the quick look may say
        // no.
        QTest::newRow("plain data") << QJsonObject { { "url", "https://exam.test/index.php?endpoint=qcm/assigned" },
            { "metrics", QJsonObject { { "n", 1 } } } }
                                    << false;
        QTest::newRow("sensitive member") << QJsonObject { { "password", "x" } } << true;
        QTest::newRow("sensitive member nested in array")
            << QJsonObject { { "a", QJsonArray { 1, QJsonObject { { "session_token", 2 } } } } } << true;
        // The check looks at the key, so a value already masked still gives yes.
        QTest::newRow("sensitive member already masked") << QJsonObject { { "token", "***" } } << true;
        QTest::newRow("null sensitive member") << QJsonObject { { "token", QJsonValue::Null } } << true;
        QTest::newRow("token inside a string")
            << QJsonObject { { "msg", "Bearer eyJhbGciOi.eyJzdWIiOiIx.c2lnbmF0dXJl" } } << true;
        // A token-shaped text counts even when it is a key.
        QTest::newRow("token inside a key") << QJsonObject { { "eyJa.b.c", 1 } } << true;
        QTest::newRow("quoted pair inside a string")
            << QJsonObject { { "raw", QStringLiteral("{\"refresh_token\": \"r\"}") } } << true;
        // Sensitive names count only as exact keys: as a value, longer, or in other letter case,
        // they give no.
        QTest::newRow("key name as a value") << QJsonObject { { "field", "token" } } << false;
        QTest::newRow("longer and other-case keys") << QJsonObject { { "tokens", 3 }, { "Password", "p" } } << false;
        QTest::newRow("empty") << QJsonObject() << false;
    }

    void redactionNeededFromText()
    {
        QFETCH(QJsonObject, data);
        QFETCH(bool, needed);
        // The check takes the compact JSON text, as QJsonDocument writes it, not the object.
        QCOMPARE(JsonLogger::mayNeedRedaction(QJsonDocument(data).toJson(QJsonDocument::Compact)), needed);
    }

    // What the file and the signal get is the redaction of the data, whether or not the quick look
    // let it skip the work.
    void writtenDataIsRedacted_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::newRow("no secret") << QJsonObject { { "examId", 42 }, { "url", "https://exam.test/a?b=c" } };
        QTest::newRow("secret member") << QJsonObject { { "user", "a" },
            { "nested", QJsonObject { { "password", "hunter2" } } } };
        QTest::newRow("token in a string")
            << QJsonObject { { "header", "Bearer eyJhbGciOi.eyJzdWIiOiIx.c2lnbmF0dXJl" } };
        QTest::newRow("quoted pair in a string")
            << QJsonObject { { "raw", QStringLiteral("{\"access_token\":\"hunter2\"}") } };
    }

    void writtenDataIsRedacted()
    {
        QFETCH(QJsonObject, data);
        LogCapture capture;
        JsonLogger::info(QStringLiteral("test"), QStringLiteral("redactedWrite"), data);
        // The expected value is redact(data) itself, so rows with and without secrets test that
        // the skipped and the full path give the same result.
        const QJsonObject expected = JsonLogger::redact(data);
        // LogCapture sees the record's data as emitted, which must already be redacted.
        QCOMPARE(capture.records().last().data, expected);
        const QList<QJsonObject> records = LogFile::records(TestEnvironment::logFilePath());
        QVERIFY(!records.isEmpty());
        QCOMPARE(records.last().value("evt").toString(), QStringLiteral("redactedWrite"));
        QCOMPARE(records.last().value("data").toObject(), expected);
        QFile f(TestEnvironment::logFilePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray content = f.readAll();
        // Searching the raw bytes for the password and the token's last part shows neither reached
        // the file.
        QVERIFY(!content.contains("hunter2"));
        QVERIFY(!content.contains("c2lnbmF0dXJl"));
    }

    // The record time, made once per second and completed with the milliseconds, reads exactly as
    // Qt writes the same instant.
    void timestampText()
    {
        // One TimestampText is reused across instants out of order, including second boundaries
        // and values before the epoch, so the text must follow each instant's own second even
        // going backwards. Negative values need floor division: -1001 ms is 2 seconds before the
        // epoch plus 999 ms, giving 1969-12-31T23:59:58.999Z.
        JsonLogger::TimestampText stamps;
        const QList<qint64> instants { 1765645200123LL, 1765645200999LL, 1765645200000LL, 1765645201005LL,
            1765645199999LL, 0LL, -1LL, -1000LL, -1001LL, 253402300799999LL, 951782400042LL };
        for (const qint64 ms : instants)
            QCOMPARE(stamps.format(ms), QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs));
    }

    void debugFilter()
    {
        LogCapture capture;
        // With debug off, debug() drops the record but an explicit log() at Debug level is still
        // written, as the expected event list shows.
        JsonLogger::setDebugEnabled(false);
        JsonLogger::debug(QStringLiteral("test"), QStringLiteral("dropped"));
        JsonLogger::log(JsonLogger::Debug, QStringLiteral("test"), QStringLiteral("kept"), {}, {});
        JsonLogger::setDebugEnabled(true);
        JsonLogger::debug(QStringLiteral("test"), QStringLiteral("keptToo"));
        QCOMPARE(capture.events(), (QStringList { "kept", "keptToo" }));
        QCOMPARE(capture.records().first().level, JsonLogger::Debug);
    }

    void runtimeConfigIgnoresNonPositiveLimits()
    {
        const JsonLogger::Config before = JsonLogger::currentConfig();
        JsonLogger::Config c;
        c.maxBytes = 0;
        c.maxFiles = 0;
        c.flushImmediate = false;
        c.enableDebug = false;
        c.consoleEcho = false;
        LogCapture capture;
        // Non-positive limits are ignored and the previous ones kept, while the boolean flags are
        // applied as given; the runtimeConfigApplied log reports the file count in effect.
        JsonLogger::applyRuntimeConfig(c);
        QCOMPARE(JsonLogger::currentConfig().maxBytes, before.maxBytes);
        QCOMPARE(JsonLogger::currentConfig().maxFiles, before.maxFiles);
        QCOMPARE(JsonLogger::currentConfig().flushImmediate, false);
        QCOMPARE(JsonLogger::currentConfig().enableDebug, false);
        QCOMPARE(capture.last("runtimeConfigApplied").data.value("maxFiles").toInt(), before.maxFiles);
        // Negative limits are ignored the same way as zero.
        c.maxBytes = -5;
        c.maxFiles = -1;
        JsonLogger::applyRuntimeConfig(c);
        QCOMPARE(JsonLogger::currentConfig().maxBytes, before.maxBytes);
        // Restoring the saved config turns debug back on for later tests.
        JsonLogger::applyRuntimeConfig(before);
        QCOMPARE(JsonLogger::currentConfig().enableDebug, true);
    }

    // config.ini sets the file count: a huge one must not make every rotation step through
    // numbers that no file has.
    void rotationWithHugeFileCount()
    {
        const JsonLogger::Config before = JsonLogger::currentConfig();
        JsonLogger::Config huge = before;
        // A 1-byte limit makes each record after the first rotate the file; with two billion files
        // allowed, rotation must not walk through every possible index, which the 5-second bound
        // checks.
        huge.maxBytes = 1;
        huge.maxFiles = 2000000000;
        QElapsedTimer timer;
        timer.start();
        JsonLogger::applyRuntimeConfig(huge);
        for (int i = 0; i < 3; ++i)
            JsonLogger::info(QStringLiteral("test"), QStringLiteral("hugeCount"), { { "i", i } });
        const qint64 elapsed = timer.elapsed();
        const QString path = TestEnvironment::logFilePath();
        // Each record rotated the one before it one step further.
        const auto lastIndexIn = [](const QString& file) {
            return LogFile::records(file).last().value("data").toObject().value("i").toInt(-1);
        };
        // Traced: record 0 is written, record 1 moves it to .1, record 2 moves it to .2 and record
        // 1 to .1, so the live file ends with 2.
        const int live = lastIndexIn(path);
        const int first = lastIndexIn(path + ".1");
        const int second = lastIndexIn(path + ".2");
        JsonLogger::applyRuntimeConfig(before);
        // The files this made would otherwise stand in the way of the rotation test.
        for (int i = 1; i <= 8; ++i)
            QFile::remove(path + QLatin1Char('.') + QString::number(i));
        QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
        QCOMPARE(live, 2);
        QCOMPARE(first, 1);
        QCOMPARE(second, 0);
    }

    void rotation()
    {
        const JsonLogger::Config before = JsonLogger::currentConfig();
        JsonLogger::Config small = before;
        // Sixty padded records overrun 400 bytes many times, so rotation reaches the limit of 3
        // numbered files and never creates .4.
        small.maxBytes = 400;
        small.maxFiles = 3;
        JsonLogger::applyRuntimeConfig(small);
        const QString path = TestEnvironment::logFilePath();
        // Each rotated file starts with the marker record that made it rotate.
        for (int i = 0; i < 60; ++i)
            JsonLogger::info(QStringLiteral("test"), QStringLiteral("fill"),
                { { "i", i }, { "pad", QString(40, QLatin1Char('x')) } });
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(QFileInfo::exists(path + ".1"));
        QVERIFY(QFileInfo::exists(path + ".2"));
        QVERIFY(QFileInfo::exists(path + ".3"));
        QVERIFY(!QFileInfo::exists(path + ".4"));
        // Newer records are in lower numbers.
        const int newest1 = LogFile::records(path + ".1").last().value("data").toObject().value("i").toInt();
        const int newest3 = LogFile::records(path + ".3").last().value("data").toObject().value("i").toInt();
        // Rotation shifts files upward, so .1 holds later records than .3.
        QVERIFY(newest1 > newest3);
        // The test expects .1 to hold at least the 400-byte limit, so a file rotates only after it
        // reaches it.
        QVERIFY(QFileInfo(path + ".1").size() >= 400);
        JsonLogger::applyRuntimeConfig(before);
    }
};

PELLIX_TEST_MAIN(TestJsonLogger)
#include "TestJsonLogger.moc"
