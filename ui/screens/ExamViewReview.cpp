// The review page, the finish and warning dialogs and the timer in the header.
#include "ExamView.h"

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
    // qMax turns a negative current index into 0, so "Retour" always has a question to go back to;
    // the index also picks the title in reviewTitle, where any question before the last gives the
    // overview title.
    reviewReturnIndex = qMax(0, controller->currentQuestionIndex());
    updateReviewSummary();
    contentStack->setCurrentWidget(reviewScroll);
    footer->hide();
    // The footer's button that opened the review is hidden with the footer: the review's own
    // forward step takes the focus.
    finishButton->setFocus(Qt::OtherFocusReason);
    // The bar shows full on the review page whatever question was last shown; displayQuestion sets
    // it back to index + 1 on return.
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

    // Tiles are rebuilt from scratch on each call, so the answered marks follow the controller's
    // current answers rather than those of an earlier visit.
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
        // With autoDefault, Enter presses whichever tile has the focus, so the grid can be walked
        // and opened from the keyboard.
        tile->setAutoDefault(true);
        const bool answeredTile = isQuestionAnswered(i);
        tile->setProperty("answered", answeredTile ? QStringLiteral("true") : QStringLiteral("false"));
        tile->setToolTip((answeredTile ? tr("Question %1 : répondue") : tr("Question %1 : sans réponse")).arg(i + 1));
        // i is captured by value, so each tile keeps its own question number after the loop moves
        // on.
        connect(tile, &QPushButton::clicked, this, [this, i] {
            controller->goToQuestion(i);
            showQuestionPage();
        });
        // Tile i sits at row i / kReviewColumns and column i % kReviewColumns; with 5 columns, for
        // example, the seventh question (i = 6) lands at row 1, column 1.
        reviewGrid->addWidget(tile, i / ExamViewRules::kReviewColumns, i % ExamViewRules::kReviewColumns);
    }
}

void ExamView::showQuestionPage()
{
    contentStack->setCurrentWidget(questionScroll);
    footer->show();
    // Must follow the stack switch: focusCurrentOption does nothing unless questionScroll is the
    // current page.
    focusCurrentOption();
}

void ExamView::onReturnToQuestions()
{
    // The controller's move redraws the question, and then the page is switched back with its
    // footer.
    controller->goToQuestion(reviewReturnIndex);
    showQuestionPage();
}

void ExamView::onFinishExamClicked()
{
    const int unanswered = static_cast<int>(questions.size()) - answeredCount();
    runDialog(ExamViewRules::finishDialog(unanswered), [this](bool confirmed) {
        if (!confirmed)
            return;
        // Answers are submitted before the attempt is finished, and both happen only after the
        // candidate confirms.
        controller->submitAnswers();
        controller->finishExam();
        // The ended attempt leaves the questions at once: its answers can no longer change.
        showFinishedScreen();
    });
}

void ExamView::updateTimerDisplay(int remainingSeconds)
{
    timerLabel->setText(ExamViewRules::timerText(remainingSeconds));
    // A result of -1 means no time limit is known, and the bar then keeps its last value.
    const int elapsed = ExamViewRules::elapsedPercent(remainingSeconds, timeLimitSeconds);
    if (elapsed >= 0)
        timeBar->setValue(elapsed);
    const QString tone = ExamViewRules::timerTone(remainingSeconds);
    // The widget is repolished only when the tone actually changes, not on every tick.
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

void ExamView::onInfractionWarning(int count, int remaining)
{
    runDialog(ExamViewRules::infractionWarningDialog(count, remaining));
}
