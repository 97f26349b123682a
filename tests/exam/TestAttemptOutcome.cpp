#include "AttemptOutcome.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QtTest>

class TestAttemptOutcome : public QObject
{
    Q_OBJECT

private slots:
    void atFinish_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("submitting");
        QTest::addColumn<bool>("spike");
        QTest::addColumn<int>("forbidden");
        QTest::addColumn<QString>("expectedOutcome");
        QTest::addColumn<QString>("expectedReason");
        QTest::newRow("nothing happened") << ""
                                          << "" << false << false << 0 << "aborted"
                                          << "finish_without_submission";
        QTest::newRow("answers sent") << ""
                                      << "" << true << true << 2 << "submitted"
                                      << "auto_submitted_finish";
        QTest::newRow("focus spike") << ""
                                     << "" << false << true << 0 << "forced"
                                     << "security_compromised";
        QTest::newRow("forbidden process") << ""
                                           << "" << false << false << 1 << "forced"
                                           << "security_compromised";
        QTest::newRow("first writer wins") << "submitted"
                                           << "user_submitted" << false << true << 1 << "submitted"
                                           << "user_submitted";
    }

    void atFinish()
    {
        QFETCH(QString, outcome);
        QFETCH(QString, reason);
        QFETCH(bool, submitting);
        QFETCH(bool, spike);
        QFETCH(int, forbidden);
        QFETCH(QString, expectedOutcome);
        QFETCH(QString, expectedReason);
        const AttemptOutcome result = AttemptOutcome::atFinish({ outcome, reason }, submitting, spike, forbidden);
        QCOMPARE(result.outcome, expectedOutcome);
        QCOMPARE(result.reason, expectedReason);
    }

    void laterWriters()
    {
        const AttemptOutcome aborted = AttemptOutcome::atFinish({}, false, false, 0);
        QCOMPARE(AttemptOutcome::afterAutomaticSubmission(aborted),
            AttemptOutcome({ QStringLiteral("forced"), QStringLiteral("auto_submit_post_finish") }));
        const AttemptOutcome forced = AttemptOutcome::infractionsExceeded(QStringLiteral("focus"));
        QCOMPARE(AttemptOutcome::afterAutomaticSubmission(forced), forced);
        QCOMPARE(AttemptOutcome::afterSubmissionSuccess(forced), forced);
        QCOMPARE(AttemptOutcome::afterSubmissionSuccess({}),
            AttemptOutcome({ QStringLiteral("submitted"), QStringLiteral("user_submitted") }));
        QCOMPARE(AttemptOutcome::rechallengeFailed().reason, QStringLiteral("rechallenge_failed"));
    }
};

PELLIX_TEST_MAIN(TestAttemptOutcome)
#include "TestAttemptOutcome.moc"
