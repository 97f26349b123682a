// The review page, the finish and warning dialogs, the timer in the header and the finished screen.
#include "ExamView.h"

#include "HumanValidationPage.h"
#include "JsonLogger.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>

namespace {
const QString kUi = QStringLiteral("ui");
} // namespace

void ExamView::showReview()
{
    reviewReturnIndex = qMax(0, controller->currentQuestionIndex());
    updateReviewSummary();
    contentStack->setCurrentWidget(reviewScroll);
    footer->hide();
    // The footer's button that opened the review is hidden with the footer: the review's own
    // forward step takes the focus.
    finishButton->setFocus(Qt::OtherFocusReason);
    questionProgress->setValue(questionProgress->maximum());
    JsonLogger::info(kUi, QStringLiteral("review_shown"),
        { { QStringLiteral("answered"), answeredCount() }, { QStringLiteral("total"), questions.size() } });
}

void ExamView::updateReviewSummary()
{
    const int total = static_cast<int>(questions.size());
    const int answered = answeredCount();
    const int unanswered = total - answered;
    reviewTitleLabel->setText(ExamViewRules::reviewTitle(reviewReturnIndex, total));
    reviewSummaryLabel->setText(ExamViewRules::reviewSummary(answered, total));
    reviewCallout->setVisible(unanswered > 0);
    reviewCalloutLabel->setText(ExamViewRules::unansweredCallout(unanswered));

    while (QLayoutItem* item = reviewGrid->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Later: the tile that was clicked to get here may still be in its own handler.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < total; ++i) {
        auto* tile = new QPushButton(QString::number(i + 1), reviewGrid->parentWidget());
        tile->setObjectName(QStringLiteral("ReviewTile"));
        tile->setCursor(Qt::PointingHandCursor);
        tile->setAutoDefault(true);
        const bool answeredTile = isQuestionAnswered(i);
        tile->setProperty("answered", answeredTile ? QStringLiteral("true") : QStringLiteral("false"));
        tile->setToolTip((answeredTile ? tr("Question %1 : répondue") : tr("Question %1 : sans réponse")).arg(i + 1));
        connect(tile, &QPushButton::clicked, this, [this, i] {
            controller->goToQuestion(i);
            showQuestionPage();
        });
        reviewGrid->addWidget(tile, i / ExamViewRules::kReviewColumns, i % ExamViewRules::kReviewColumns);
    }
}

void ExamView::showQuestionPage()
{
    contentStack->setCurrentWidget(questionScroll);
    footer->show();
    focusCurrentOption();
}

void ExamView::onReturnToQuestions()
{
    controller->goToQuestion(reviewReturnIndex);
    showQuestionPage();
}

void ExamView::onFinishExamClicked()
{
    const int unanswered = static_cast<int>(questions.size()) - answeredCount();
    runDialog(ExamViewRules::finishDialog(unanswered), [this](bool confirmed) {
        if (!confirmed)
            return;
        controller->submitAnswers();
        controller->finishExam();
    });
}

void ExamView::updateTimerDisplay(int remainingSeconds)
{
    timerLabel->setText(ExamViewRules::timerText(remainingSeconds));
    const int elapsed = ExamViewRules::elapsedPercent(remainingSeconds, timeLimitSeconds);
    if (elapsed >= 0)
        timeBar->setValue(elapsed);
    const QString tone = ExamViewRules::timerTone(remainingSeconds);
    if (tone != timerLabel->property("tone").toString()) {
        timerLabel->setProperty("tone", tone);
        repolish(timerLabel);
    }
    JsonLogger::debug(kUi, QStringLiteral("timer_tick"), { { QStringLiteral("remainingSeconds"), remainingSeconds } });
}

void ExamView::onTimeLimitChanged(int seconds)
{
    timeLimitSeconds = seconds;
    JsonLogger::debug(kUi, QStringLiteral("time_limit_changed"), { { QStringLiteral("seconds"), seconds } });
}

void ExamView::onTimeExpired()
{
    runDialog(ExamViewRules::timeExpiredDialog());
    showFinishedScreen();
}

void ExamView::onInfractionWarning(int count, int remaining)
{
    runDialog(ExamViewRules::infractionWarningDialog(count, remaining));
}

void ExamView::onExamTerminatedForInfractions(int count, const QString&)
{
    runDialog(ExamViewRules::terminatedForInfractionsDialog(count));
    showFinishedScreen();
}

void ExamView::onSubmissionResult(bool success, const QJsonObject& result)
{
    submissionQueued = !success && result.value(QStringLiteral("offlineQueued")).toBool();
}

void ExamView::onAnswersSubmitted(bool success, const QString& message)
{
    const bool queued = submissionQueued;
    submissionQueued = false;
    // Results of queue replays come through the same signal: while an attempt runs, or once this
    // attempt was closed, they are not this screen's.
    if (controller->isRunning() || finishedEmitted) {
        JsonLogger::info(kUi, QStringLiteral("submission_result_ignored"),
            { { QStringLiteral("success"), success }, { QStringLiteral("running"), controller->isRunning() } });
        return;
    }
    const ExamViewRules::SubmissionStep step = ExamViewRules::submissionStep(success, queued, message);
    if (queued)
        JsonLogger::info(kUi, QStringLiteral("submission_queued_offline"));
    if (!step.dialog.title.isEmpty())
        runDialog(step.dialog);
    if (step.showFinished) {
        finishedMessageLabel->setText(step.finishedMessage);
        showFinishedScreen();
    }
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
    pages->setCurrentWidget(finishedPage);
    closeButton->setFocus(Qt::OtherFocusReason);
    countdownSeconds = 10;
    countdownLabel->setText(ExamViewRules::countdownText(countdownSeconds));
    if (!countdownTimer) {
        countdownTimer = new QTimer(this);
        connect(countdownTimer, &QTimer::timeout, this, &ExamView::countdownTick);
    }
    countdownTimer->start(1000);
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
