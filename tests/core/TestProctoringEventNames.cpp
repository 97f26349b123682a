/*
 * Pins each proctoring event name constant to its expected spelling and position. table() pairs
 * each constant's C++ name with the constant's address and the expected text. spelling_data turns
 * every row into a data row tagged with that name. spelling then checks the value, the entry at
 * the same index in all(), and the lower-camel form of the value against the tag. tableIsWhole
 * checks that all() has as many entries as the table, 27 distinct ones, each in lower snake case.
 */
#include "ProctoringEventNames.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

// The event names are a wire format shared with the proctoring service: each constant is pinned to
// the spelling the service expects, in the table's order.
class TestProctoringEventNames : public QObject
{
    Q_OBJECT

private:
    struct Row
    {
        const char* constant;
        // Address of the namespace constant; spelling_data dereferences it when it builds each
        // row.
        const QString* value;
        const char* spelling;
    };

    static QList<Row> table()
    {
        using namespace ProctoringEventNames;
        // Row order matters: spelling uses a row's index as its position in all(), so this list
        // must follow all()'s order.
        return {
            { "examStart", &examStart, "exam_start" },
            { "examFinish", &examFinish, "exam_finish" },
            { "examAttemptSummary", &examAttemptSummary, "exam_attempt_summary" },
            { "focusLost", &focusLost, "focus_lost" },
            { "keyPress", &keyPress, "key_press" },
            { "webcamUnavailable", &webcamUnavailable, "webcam_unavailable" },
            { "captureEscalated", &captureEscalated, "capture_escalated" },
            { "captureDeescalated", &captureDeescalated, "capture_deescalated" },
            { "burstStarted", &burstStarted, "burst_started" },
            { "forbiddenProcessDetected", &forbiddenProcessDetected, "forbidden_process_detected" },
            { "forbiddenProcessBatch", &forbiddenProcessBatch, "forbidden_process_batch" },
            { "securityCompromised", &securityCompromised, "security_compromised" },
            { "fullscreenUnexpectedExit", &fullscreenUnexpectedExit, "fullscreen_unexpected_exit" },
            { "focusSpikeDetected", &focusSpikeDetected, "focus_spike_detected" },
            { "insecureUrlRejected", &insecureUrlRejected, "insecure_url_rejected" },
            { "windowDeactivatedDuringExam", &windowDeactivatedDuringExam, "window_deactivated_during_exam" },
            { "webcamInitStatusFail", &webcamInitStatusFail, "webcam_init_status_fail" },
            { "webcamInactiveDuringBurst", &webcamInactiveDuringBurst, "webcam_inactive_during_burst" },
            { "keyComboBlocked", &keyComboBlocked, "key_combo_blocked" },
            { "infractionWarning", &infractionWarning, "infraction_warning" },
            { "examTerminatedInfractions", &examTerminatedInfractions, "exam_terminated_infractions" },
            { "screenCaptureGuardStatus", &screenCaptureGuardStatus, "screen_capture_guard_status" },
            { "fullscreenEnable", &fullscreenEnable, "fullscreen_enable" },
            { "webcamError", &webcamError, "webcam_error" },
            { "humanValidationMetrics", &humanValidationMetrics, "human_validation_metrics" },
            { "screenshotDetected", &screenshotDetected, "screenshot_detected" },
            { "clipboardCapture", &clipboardCapture, "clipboard_capture" },
        };
    }

    // "exam_attempt_summary" gives "examAttemptSummary".
    static QString lowerCamel(const QString& snake)
    {
        // Only the first letter of each word after the first is raised, so
        // "webcam_init_status_fail" gives "webcamInitStatusFail"; an empty name splits into one
        // empty word and returns empty.
        const QStringList words = snake.split(QLatin1Char('_'));
        QString out = words.value(0);
        for (int i = 1; i < words.size(); ++i)
            out += words.at(i).left(1).toUpper() + words.at(i).mid(1);
        return out;
    }

private slots:
    void spelling_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("spelling");
        QTest::addColumn<int>("position");
        const QList<Row> rows = table();
        for (int i = 0; i < rows.size(); ++i)
            QTest::newRow(rows.at(i).constant) << *rows.at(i).value << QString::fromLatin1(rows.at(i).spelling) << i;
    }

    void spelling()
    {
        QFETCH(QString, value);
        QFETCH(QString, spelling);
        QFETCH(int, position);
        QCOMPARE(value, spelling);
        // value() returns an empty string past the end, so a shorter all() fails this comparison
        // instead of indexing out of range.
        QCOMPARE(ProctoringEventNames::all().value(position), spelling);
        // Ties each identifier to its value: a constant renamed without its spelling, or the
        // reverse, no longer matches its tag.
        QCOMPARE(lowerCamel(value), QString::fromLatin1(QTest::currentDataTag()));
    }

    void tableIsWhole()
    {
        const QStringList all = ProctoringEventNames::all();
        // Equal sizes, together with the per-row position checks, mean every entry of all() is
        // matched by exactly one table row.
        QCOMPARE(all.size(), table().size());
        QCOMPARE(all.size(), 27);
        // A set drops duplicates, so any repeated name brings the count below 27.
        QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), 27);
        // Words of lowercase letters and digits joined by single underscores, with no leading,
        // trailing or doubled underscore.
        const QRegularExpression snake(QStringLiteral("^[a-z0-9]+(_[a-z0-9]+)*$"));
        for (const QString& name : all)
            QVERIFY2(snake.match(name).hasMatch(), qPrintable(name));
    }
};

PELLIX_TEST_MAIN(TestProctoringEventNames)
#include "TestProctoringEventNames.moc"
