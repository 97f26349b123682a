// The end of an attempt: the time-out and infraction notices, the submission's result, the
// closing screen, sending the same answers again and the way out to the results or the dashboard.
#include "ExamView.h"

#include "HumanValidationPage.h"
#include "JsonLogger.h"
#include "UiStyleManager.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

namespace {
const QString kUi = QStringLiteral("ui");
} // namespace

void ExamView::onTimeExpired()
{
    // The controller ended the attempt before this notice: a result that comes while it is open
    // is drawn on the closing screen underneath, which this call then shows as it stands.
    runDialog(ExamViewRules::timeExpiredDialog());
    showFinishedScreen();
}

void ExamView::onExamTerminatedForInfractions(int count, const QString&)
{
    runDialog(ExamViewRules::terminatedForInfractionsDialog(count));
    showFinishedScreen();
}

void ExamView::onAttemptEnded(const AttemptEnding& ending)
{
    JsonLogger::info(kUi, QStringLiteral("attempt_ended_shown"),
        { { QStringLiteral("reason"), ending.reasonName() },
            { QStringLiteral("kind"), static_cast<int>(finishedKind()) } });
    // Nothing on the questions page may look as if it still took an answer.
    optionsContainer->setEnabled(false);
    // A rechallenge still open when something else ended the attempt: its webcam goes now, and its
    // page can no longer be confirmed or cancelled.
    rechallengeActive = false;
    presencePage->stop();
    // A clip of the last question would otherwise play on behind the closing screen and the results.
    resetMedia();
    if (ending.reason == AttemptEnding::Reason::AnotherExamPrepared)
        return; // the exam being opened takes the screen
    showFinishedScreen();
}

bool ExamView::attemptBegun() const
{
    return controller->isRunning() || controller->isFinished();
}

void ExamView::resetTimerDisplay()
{
    timeLimitSeconds = 0;
    timerLabel->setText(ExamViewRules::timerText(0));
    timeBar->setValue(0);
    if (!timerLabel->property("tone").toString().isEmpty()) {
        timerLabel->setProperty("tone", QString());
        repolish(timerLabel);
    }
}

ExamViewRules::FinishedKind ExamView::finishedKind() const
{
    using Kind = ExamViewRules::FinishedKind;
    switch (controller->submissionState()) {
    case ExamAttempt::Submission::InFlight:
        return controller->attempt().answersStored ? Kind::SendingStored : Kind::Sending;
    case ExamAttempt::Submission::Queued:
        return Kind::Queued;
    case ExamAttempt::Submission::AwaitingSignIn:
        return Kind::AwaitingSignIn;
    case ExamAttempt::Submission::Refused:
        return Kind::Refused;
    case ExamAttempt::Submission::SaveFailed:
        return Kind::NotSaved;
    case ExamAttempt::Submission::Local:
        return Kind::Local;
    case ExamAttempt::Submission::None:
    case ExamAttempt::Submission::Accepted:
        break;
    }
    return Kind::Sent;
}

void ExamView::onAnswersSubmitted(bool success, const QString& message)
{
    // The controller passes on only this attempt's own result, whenever it comes: before the
    // time-out notice closes, after it, or long after the end.
    if (finishedEmitted || controller->isRunning()) {
        JsonLogger::info(kUi, QStringLiteral("submission_result_ignored"),
            { { QStringLiteral("success"), success }, { QStringLiteral("running"), controller->isRunning() } });
        return;
    }
    JsonLogger::info(kUi, QStringLiteral("submission_result_shown"),
        { { QStringLiteral("success"), success }, { QStringLiteral("kind"), static_cast<int>(finishedKind()) },
            { QStringLiteral("message"), message } });
    // The closing screen has been up since the attempt ended: the result only says where the
    // answers now stand.
    drawFinishedScreen();
}

void ExamView::showFinishedScreen()
{
    // Normally done when the attempt ended; a notice shown without that must not leave the
    // webcam of an open rechallenge on behind the closing screen either.
    if (rechallengeActive)
        presencePage->stop();
    resetMedia();
    if (finishedEmitted)
        return;
    pages->setCurrentWidget(finishedPage);
    drawFinishedScreen();
}

void ExamView::drawFinishedScreen()
{
    // Left for the results or the dashboard, or not up at all: a late result moves nothing.
    if (finishedEmitted || pages->currentWidget() != finishedPage)
        return;
    const ExamViewRules::FinishedScreen screen = ExamViewRules::finishedScreen(finishedKind());
    const QString reason
        = controller->isFinished() ? ExamViewRules::endingText(controller->attempt().ending) : QString();
    finishedReasonLabel->setText(reason);
    finishedReasonLabel->setVisible(!reason.isEmpty());
    finishedIcon->setPixmap(UiStyleManager::instance()->statusIcon(screen.icon, screen.tone, 28));
    finishedTitleLabel->setText(screen.title);
    finishedMessageLabel->setText(screen.message);
    closeButton->setVisible(screen.close);
    resendButton->setVisible(screen.resend);
    dashboardButton->setVisible(screen.dashboard);
    countdownLabel->setVisible(screen.countdown);
    // The keyboard lands on the screen's main action, so Return does what the candidate expects.
    for (QPushButton* button : { resendButton, closeButton, dashboardButton }) {
        if (!button->isHidden()) {
            button->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
    if (!countdownTimer) {
        countdownTimer = new QTimer(this);
        connect(countdownTimer, &QTimer::timeout, this, &ExamView::countdownTick);
    }
    if (!screen.countdown) {
        countdownTimer->stop();
        return;
    }
    // The countdown runs once per closing screen: a redraw does not start it over.
    if (countdownTimer->isActive())
        return;
    countdownSeconds = 10;
    countdownLabel->setText(ExamViewRules::countdownText(countdownSeconds));
    countdownTimer->start(1000);
}

void ExamView::onResendClicked()
{
    if (!controller->resendAnswers())
        return;
    showFinishedScreen();
}

void ExamView::onDashboardClicked()
{
    if (finishedEmitted)
        return;
    finishedEmitted = true;
    if (countdownTimer)
        countdownTimer->stop();
    JsonLogger::info(
        kUi, QStringLiteral("finished_to_dashboard"), { { QStringLiteral("kind"), static_cast<int>(finishedKind()) } });
    emit backToDashboardRequested();
}

void ExamView::countdownTick()
{
    --countdownSeconds;
    if (countdownSeconds <= 0) {
        countdownTimer->stop();
        emitExamFinished();
        return;
    }
    countdownLabel->setText(ExamViewRules::countdownText(countdownSeconds));
}

void ExamView::emitExamFinished()
{
    if (finishedEmitted)
        return;
    finishedEmitted = true;
    emit examFinished();
}
