/*
 * Table tests for `ExamTimeLimit`, which picks an exam's minutes from a JSON question list and
 * turns minutes into int seconds. `resolve` asks `explicitLimit` first and calls `defaultLimit`
 * only when no explicit limit was found. It then checks the minutes, the event name and the
 * "source" value in the decision's data, along with how many elements `questionsOf` keeps. The
 * rows cover a leading metadata element, limits carried by the first question, summed per-question
 * limits, numbers sent as text, and sums beyond 64 bits. The `secondsFromMinutes` rows check
 * clamping to plus or minus INT_MAX.
 */
#include "ExamTimeLimit.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QJsonObject>
#include <QtTest>

#include <climits>
#include <limits>

class TestExamTimeLimit : public QObject
{
    Q_OBJECT

private:
    // Builds a question with an id, text and an empty answers array; "time_limit" is inserted only
    // when a value is passed, so `question(3)` has no limit key at all.
    static QJsonObject question(int id, const QJsonValue& timeLimit = QJsonValue::Undefined)
    {
        QJsonObject q { { "id", id }, { "question_text", "Q" }, { "answers", QJsonArray() } };
        if (!timeLimit.isUndefined())
            q.insert("time_limit", timeLimit);
        return q;
    }

private slots:
    void resolve_data()
    {
        QTest::addColumn<QJsonArray>("list");
        QTest::addColumn<int>("questionCount");
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("source");

        // The leading element has only a metadata object and no question text, so `questionsOf`
        // drops it: one question remains.
        QTest::newRow("metadata object in the first element")
            << QJsonArray { QJsonObject { { "metadata", QJsonObject { { "time_limit", 45 } } } }, question(1) } << 1
            << qint64(45) << "timeLimitFromQcmMetadata"
            << "";
        QTest::newRow("metadata flag with a limit")
            << QJsonArray { QJsonObject { { "metadata", true }, { "time_limit", 10 } }, question(1), question(2) } << 2
            << qint64(10) << "timeLimitFromQcmMetadata"
            << "";
        QTest::newRow("first question carries qcm_time_limit")
            << QJsonArray { QJsonObject { { "question_text", "Q" }, { "qcm_time_limit", 25 } } } << 1 << qint64(25)
            << "timeLimitFromQcmGlobal"
            << "";
        QTest::newRow("first question carries exam_time_limit")
            << QJsonArray { QJsonObject { { "question_text", "Q" }, { "exam_time_limit", 35 } } } << 1 << qint64(35)
            << "timeLimitFromExamProperty"
            << "";
        // Unlike `question()`, this element has no "answers" key, and its "time_limit" is read as
        // a limit for the whole exam.
        QTest::newRow("first question without answers carries time_limit")
            << QJsonArray { QJsonObject { { "question_text", "Q" }, { "time_limit", 15 } } } << 1 << qint64(15)
            << "timeLimitFromGlobalProperty"
            << "";
        // The expected minutes are the sum's whole minutes plus one: 30 + 45 + 30 = 105 s gives 1
        // + 1 = 2.
        QTest::newRow("questions' own limits 30 + 45 + default 30 s")
            << QJsonArray { question(1, 30), question(2, 45), question(3) } << 3 << qint64(2)
            << "timeLimitComputedFromQuestions"
            << "";
        // `max` + 30 s stops at the largest qint64, which gives max / 60 + 1 minutes.
        QTest::newRow("questions' limits past 64 bits saturate")
            << QJsonArray { question(1, std::numeric_limits<qint64>::max()), question(2) } << 2
            << qint64(std::numeric_limits<qint64>::max() / 60 + 1) << "timeLimitComputedFromQuestions"
            << "";
        // A sum that falls below the 64-bit range gives no usable limit, so the default rule
        // applies 60 minutes with source "default".
        QTest::newRow("questions' limits below 64 bits fall to the default")
            << QJsonArray { question(1, std::numeric_limits<qint64>::min()), question(2, -30) } << 2 << qint64(60)
            << "timeLimitApplied"
            << "default";
        QTest::newRow("zero qcm_time_limit falls to the default")
            << QJsonArray { QJsonObject { { "question_text", "Q" }, { "qcm_time_limit", 0 } } } << 1 << qint64(60)
            << "timeLimitApplied"
            << "default";
        // The element with text and a metadata object still counts as a question (two in all). The
        // default rule takes its metadata "qcm_time_limit" as it stands, even when it is negative.
        QTest::newRow("metadata qcm_time_limit further down the list") << QJsonArray { question(1),
            QJsonObject { { "question_text", "Q" }, { "metadata", QJsonObject { { "qcm_time_limit", -3 } } } } }
                                                                       << 2 << qint64(-3) << "timeLimitApplied"
                                                                       << "metadata";
        QTest::newRow("empty list") << QJsonArray() << 0 << qint64(60) << "timeLimitApplied"
                                    << "default";
        // Summed in 64 bits these would wrap round; the sum stops at the largest value instead.
        QTest::newRow("two huge question limits saturate")
            << QJsonArray { question(1, qint64(9000000000000000000LL)), question(2, qint64(9000000000000000000LL)) }
            << 2 << qint64(std::numeric_limits<qint64>::max() / 60 + 1) << "timeLimitComputedFromQuestions"
            << "";
        QTest::newRow("two huge negative question limits give no limit")
            << QJsonArray { question(1, qint64(-9000000000000000000LL)), question(2, qint64(-9000000000000000000LL)) }
            << 2 << qint64(60) << "timeLimitApplied"
            << "default";
        // Many servers write numbers as JSON strings: a whole number in text is the limit meant.
        QTest::newRow("metadata limit as text")
            << QJsonArray { QJsonObject { { "metadata", true }, { "time_limit", "30" } }, question(1) } << 1
            << qint64(30) << "timeLimitFromQcmMetadata"
            << "";
        // Spaces around the digits are accepted: " 45 " reads as 45.
        QTest::newRow("metadata object limit as text with spaces")
            << QJsonArray { QJsonObject { { "metadata", QJsonObject { { "time_limit", " 45 " } } } }, question(1) } << 1
            << qint64(45) << "timeLimitFromQcmMetadata"
            << "";
        QTest::newRow("qcm_time_limit as text")
            << QJsonArray { QJsonObject { { "question_text", "Q" }, { "qcm_time_limit", "25" } } } << 1 << qint64(25)
            << "timeLimitFromQcmGlobal"
            << "";
        QTest::newRow("exam_time_limit as text")
            << QJsonArray { QJsonObject { { "question_text", "Q" }, { "exam_time_limit", "35" } } } << 1 << qint64(35)
            << "timeLimitFromExamProperty"
            << "";
        // 90 + 90 = 180 s gives 3 + 1 = 4 minutes.
        QTest::newRow("questions' own limits as text 90 + 90 s")
            << QJsonArray { question(1, "90"), question(2, "90") } << 2 << qint64(4) << "timeLimitComputedFromQuestions"
            << "";
        QTest::newRow("default rule's negative limit as text") << QJsonArray { question(1),
            QJsonObject { { "question_text", "Q" }, { "metadata", QJsonObject { { "qcm_time_limit", "-3" } } } } }
                                                               << 2 << qint64(-3) << "timeLimitApplied"
                                                               << "metadata";
        // Text that is not a whole number keeps the fallbacks: 0 minutes, then 30 s per question.
        QTest::newRow("limit in words reads as nothing")
            << QJsonArray { QJsonObject { { "metadata", true }, { "time_limit", "30 minutes" } }, question(1) } << 1
            << qint64(2) << "timeLimitComputedFromQuestions"
            << "";
        QTest::newRow("fraction as text reads as nothing")
            << QJsonArray { QJsonObject { { "metadata", true }, { "time_limit", "12.5" } }, question(1) } << 1
            << qint64(2) << "timeLimitComputedFromQuestions"
            << "";
        // Neither "1e3" nor the empty string is a whole number, so each question counts 30 s: 60 s
        // gives 1 + 1 = 2 minutes.
        QTest::newRow("question limit in words counts as 30 s")
            << QJsonArray { question(1, "1e3"), question(2, "") } << 2 << qint64(2) << "timeLimitComputedFromQuestions"
            << "";
    }

    void resolve()
    {
        QFETCH(QJsonArray, list);
        QFETCH(int, questionCount);
        QFETCH(qint64, minutes);
        QFETCH(QString, event);
        QFETCH(QString, source);
        QCOMPARE(ExamTimeLimit::questionsOf(list).size(), questionCount);
        // An explicit decision is kept as it is; only `found == false` passes the list on to the
        // default rule.
        ExamTimeLimit::Decision decision = ExamTimeLimit::explicitLimit(list);
        if (!decision.found)
            decision = ExamTimeLimit::defaultLimit(list);
        QCOMPARE(decision.minutes, minutes);
        QCOMPARE(decision.event, event);
        QCOMPARE(decision.data.value("source").toString(), source);
    }

    // An element with question text and a metadata object counts as a question, unlike a
    // metadata-only element.
    void questionWithMetadataObjectStays()
    {
        const QJsonArray list { QJsonObject { { "question_text", "Q" }, { "metadata", QJsonObject() } } };
        QCOMPARE(ExamTimeLimit::questionsOf(list).size(), 1);
    }

    void secondsFromMinutes_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<int>("seconds");
        QTest::newRow("five minutes") << qint64(5) << 300;
        QTest::newRow("none") << qint64(0) << 0;
        QTest::newRow("negative") << qint64(-2) << -120;
        // INT_MAX / 60 is 35791394, and times 60 that is 2147483640, which still fits in an int
        // exactly.
        QTest::newRow("just below the int limit") << qint64(INT_MAX / 60) << INT_MAX / 60 * 60;
        // 40000000 × 60 = 2400000000 is past INT_MAX, so the result clamps to INT_MAX.
        QTest::newRow("int overflow when multiplied") << qint64(40000000) << INT_MAX;
        QTest::newRow("64-bit limit") << std::numeric_limits<qint64>::max() << INT_MAX;
        // The negative clamp is -INT_MAX rather than INT_MIN.
        QTest::newRow("64-bit negative") << std::numeric_limits<qint64>::min() << -INT_MAX;
    }

    void secondsFromMinutes()
    {
        QFETCH(qint64, minutes);
        QFETCH(int, seconds);
        QCOMPARE(ExamTimeLimit::secondsFromMinutes(minutes), seconds);
    }
};

PELLIX_TEST_MAIN(TestExamTimeLimit)
#include "TestExamTimeLimit.moc"
