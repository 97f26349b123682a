// The end of an attempt: the time-out and infraction notices, the submission's result, the
// closing screen, sending the same answers again and the way out to the results or the dashboard.
#include "ExamView.h"

#include "HumanValidationPage.h"
#include "JsonLogger.h"
#include "UiStyleManager.h"

#include <QLabel>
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

ExamViewRules::FinishedKind ExamView::finishedKind() const
{
    using Kind = ExamViewRules::FinishedKind;
    switch (controller->submissionState()) {
    case ExamAttempt::Submission::InFlight:
        return Kind::Sending;
    case ExamAttempt::Submission::Queued:
        return Kind::Queued;
    case ExamAttempt::Submission::Refused:
        return Kind::Refused;
    case ExamAttempt::Submission::SaveFailed:
        return Kind::NotSaved;
    case ExamAttempt::Submission::None:
    case ExamAttempt::Submission::Local:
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
    showFinishedScreen();
}

void ExamView::showFinishedScreen()
{
    // The attempt ended under a rechallenge (time out, infractions): nobody can answer the hidden
    // check any more, and the webcam must not stay on behind the closing screen. The flag stays: an
    // outcome still on its way (a camera refusal being shown) must reach the finished controller,
    // which ignores it, and not read as a cancelled start.
    if (rechallengeActive)
        presencePage->stop();
    // A clip of the last question would otherwise play on behind the closing screen and the results.
    resetMedia();
    if (finishedEmitted)
        return;
    const ExamViewRules::FinishedScreen screen = ExamViewRules::finishedScreen(finishedKind());
    pages->setCurrentWidget(finishedPage);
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
