/*
 * Table-driven checks of the supervisor screen's pure rules: the countdown text, the bar's share
 * of time used, the photo list entries and the policy JSON. Each _data slot gives rows that the
 * matching slot fetches and compares against one static AdminExamRules call, with no widget or
 * network involved.
 */
#include "AdminExamRules.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QJsonDocument>
#include <QtTest>

#include <limits>

class TestAdminExamRules : public QObject
{
    Q_OBJECT

private slots:
    void clockText_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("shown");
        // Minutes never roll into hours: 3725 s is 62 min 5 s, shown as 62:05, and 6000 s gives
        // three minute digits.
        QTest::newRow("over an hour stays in minutes") << 3725 << "62:05";
        QTest::newRow("zero") << 0 << "00:00";
        QTest::newRow("seconds only") << 7 << "00:07";
        QTest::newRow("minutes padded") << 540 << "09:00";
        QTest::newRow("three-digit minutes") << 6000 << "100:00";
        // A negative count from the server is shown as zero, not with a minus sign.
        QTest::newRow("negative from the server") << -30 << "00:00";
    }

    void clockText()
    {
        QFETCH(int, seconds);
        QFETCH(QString, shown);
        QCOMPARE(AdminExamRules::clockText(seconds), shown);
    }

    // Remaining is in seconds and the limit in minutes; the value is the percent of time used, 100
    // minus the whole percent still left.
    void progressValue_data()
    {
        QTest::addColumn<int>("remaining");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("value");
        QTest::newRow("no time left") << 0 << 30 << 100;
        QTest::newRow("half") << 900 << 30 << 50;
        QTest::newRow("all left") << 1800 << 30 << 0;
        // 1000 of 1800 s left is 55.5 %, truncated to 55, so 45 is shown as used.
        QTest::newRow("truncated") << 1000 << 30 << 45;
        QTest::newRow("more left than the limit") << 4000 << 30 << 0;
        QTest::newRow("negative remaining") << -60 << 30 << 100;
        // A limit of zero or below has no scale and gives -1.
        QTest::newRow("no limit") << 600 << 0 << -1;
        QTest::newRow("negative limit") << 600 << -5 << -1;
        // INT_MAX seconds times 100 would overflow an int; the result must still clamp to 0.
        QTest::newRow("large numbers do not overflow") << std::numeric_limits<int>::max() << 1 << 0;
    }

    void progressValue()
    {
        QFETCH(int, remaining);
        QFETCH(int, limit);
        QFETCH(int, value);
        QCOMPARE(AdminExamRules::progressValue(remaining, limit), value);
    }

    // Photo n is timed n - 1 minutes before now: #3 two minutes back, #10 nine.
    void photoEntryText()
    {
        const QDateTime now(QDate(2026, 3, 5), QTime(14, 7, 30));
        QCOMPARE(AdminExamRules::photoEntryText(1, now), QStringLiteral("Photo #1 (14:07:30)"));
        QCOMPARE(AdminExamRules::photoEntryText(3, now), QStringLiteral("Photo #3 (14:05:30)"));
        QCOMPARE(AdminExamRules::photoEntryText(10, now), QStringLiteral("Photo #10 (13:58:30)"));
    }

    void policyObject()
    {
        // A default-built PolicySettings yields these defaults; the compact text lists keys
        // alphabetically because QJsonObject keeps them sorted.
        QCOMPARE(QJsonDocument(AdminExamRules::policyObject({})).toJson(QJsonDocument::Compact),
            QByteArray("{\"security\":{\"check_processes\":true,\"force_fullscreen\":true,\"use_hooks\":true},"
                       "\"surveillance\":{\"enable_photos\":true,\"enable_recording\":false,\"photo_interval\":60},"
                       "\"time\":{\"default_time_limit\":60,\"enable_time_limit\":true}}"));
        // Each changed field must reach its own key in its own group.
        AdminExamRules::PolicySettings changed;
        changed.useHooks = false;
        changed.photoIntervalSeconds = 300;
        changed.enableRecording = true;
        changed.defaultTimeLimitMinutes = 240;
        const QJsonObject object = AdminExamRules::policyObject(changed);
        QCOMPARE(object.value("security").toObject().value("use_hooks"), QJsonValue(false));
        QCOMPARE(object.value("surveillance").toObject().value("photo_interval"), QJsonValue(300));
        QCOMPARE(object.value("surveillance").toObject().value("enable_recording"), QJsonValue(true));
        QCOMPARE(object.value("time").toObject().value("default_time_limit"), QJsonValue(240));
    }
};

PELLIX_TEST_MAIN(TestAdminExamRules)
#include "TestAdminExamRules.moc"
