// The start of an attempt: presence check, preparation checks, automatic or confirmed start, and
// the presence rechallenges during the exam.
#include "ExamView.h"

#include "ConfirmDialog.h"
#include "HumanValidationPage.h"
#include "JsonLogger.h"
#include "UiStyleManager.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Category tag under which every JsonLogger event in this file is recorded, so the start-up events
// of an attempt can be filtered together.
const QString kUi = QStringLiteral("ui");

// Reduces the controller's checks to their numeric statuses, in the same order, so that
// ExamViewRules can judge them without knowing the check type; an empty list of checks gives an
// empty list of statuses.
QList<int> statusesOf(const QList<ExamController::SecurityCheck>& checks)
{
    QList<int> statuses;
    for (const ExamController::SecurityCheck& check : checks)
        statuses.append(static_cast<int>(check.status));
    return statuses;
}

// Creates a plain-text label owned by parent; a non-null role becomes the "role" property that the
// style sheets select on, and a null role leaves that property unset.
QLabel* plainLabel(const QString& text, const char* role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Check texts and application names may come from the server or the process list.
    label->setTextFormat(Qt::PlainText);
    if (role)
        label->setProperty("role", QString::fromLatin1(role));
    return label;
}

// Builds a warning-toned frame that lists each application name on its own bulleted line, followed
// by advice on how to close them; checkRow adds it only when the check names at least one
// application.
QFrame* appsCallout(const QStringList& apps, QWidget* parent)
{
    auto* callout = new QFrame(parent);
    callout->setProperty("callout", QStringLiteral("warning"));
    auto* layout = new QVBoxLayout(callout);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(4);
    layout->addWidget(plainLabel(ExamView::tr("Applications à fermer :"), "h3", callout));
    for (const QString& app : apps) {
        QLabel* line = plainLabel(QStringLiteral("•  ") + app, nullptr, callout);
        line->setObjectName(QStringLiteral("CheckApp"));
        layout->addWidget(line);
    }
    layout->addSpacing(2);
    QLabel* advice
        = plainLabel(ExamView::tr("Fermez ces applications (ou passez par le Moniteur système)."), nullptr, callout);
    advice->setWordWrap(true);
    layout->addWidget(advice);
    return callout;
}

// Builds one row per check: an icon chosen from the status (1 gives check/success, 2 gives
// cross/danger, 0 gives dots/warning), then the title, the message, an optional hint and the
// applications callout. For any other status, kind and tone both stay null, so the icon label is
// added empty and gets no tone property.
QFrame* checkRow(const ExamController::SecurityCheck& check, QWidget* parent)
{
    auto* row = new QFrame(parent);
    row->setObjectName(QStringLiteral("CheckRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(12);

    auto* icon = new QLabel(row);
    icon->setObjectName(QStringLiteral("CheckIcon"));
    icon->setAlignment(Qt::AlignCenter);
    const int status = static_cast<int>(check.status);
    const char* kind = status == 1 ? "check" : status == 2 ? "cross" : status == 0 ? "dots" : nullptr;
    const char* tone = status == 1 ? "success" : status == 2 ? "danger" : status == 0 ? "warning" : nullptr;
    if (kind) {
        icon->setPixmap(
            UiStyleManager::instance()->statusIcon(QString::fromLatin1(kind), QString::fromLatin1(tone), 14));
        icon->setProperty("tone", QString::fromLatin1(tone));
    }
    layout->addWidget(icon, 0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(plainLabel(check.title, "h3", row));
    QLabel* message = plainLabel(check.message, "muted", row);
    message->setWordWrap(true);
    text->addWidget(message);
    if (!check.hint.isEmpty()) {
        text->addSpacing(4);
        QLabel* hint = plainLabel(check.hint, "error", row);
        hint->setWordWrap(true);
        text->addWidget(hint);
    }
    if (!check.apps.isEmpty()) {
        text->addSpacing(6);
        text->addWidget(appsCallout(check.apps, row));
    }
    layout->addLayout(text, 1);
    return row;
}

} // namespace

// A "disclaimerAccepted" property set on this widget takes precedence over the member; when the
// property was never set, the member keeps its current value.
void ExamView::startExam(const QString& qcmId)
{
    const QVariant accepted = property("disclaimerAccepted");
    if (accepted.isValid())
        disclaimerAccepted = accepted.toBool();
    JsonLogger::debug(kUi, QStringLiteral("exam_view_start_exam"),
        { { QStringLiteral("qcmId"), qcmId }, { QStringLiteral("isEmpty"), qcmId.isEmpty() },
            { QStringLiteral("length"), qcmId.length() },
            { QStringLiteral("disclaimerAccepted"), disclaimerAccepted } });
    // A new attempt: it may close once, and its closing screen starts from the usual message.
    finishedEmitted = false;
    rechallengeActive = false;
    // The previous exam's list must not count as this one's while its own is loading.
    questions = QJsonArray();
    answers.clear();
    multipleChoice.clear();
    // Stops a countdown still running from an earlier attempt; the null check covers a view whose
    // timer was never created.
    if (countdownTimer)
        countdownTimer->stop();
    prepareExam(qcmId);
    // Current before the camera starts: a check that cannot begin (no video-capture module) fails
    // inside start(), and the cancellation it reports must be the last word.
    pages->setCurrentWidget(presencePage);
    presencePage->start();
}

void ExamView::prepareExam(const QString& qcmId)
{
    JsonLogger::debug(kUi, QStringLiteral("exam_view_prepare_exam"),
        { { QStringLiteral("qcmId"), qcmId }, { QStringLiteral("isEmpty"), qcmId.isEmpty() },
            { QStringLiteral("length"), qcmId.length() } });
    // An attempt without a countdown must not show the last one's time.
    resetTimerDisplay();
    controller->prepareExam(qcmId);
}

// Rebuilds the list from scratch. Every earlier row is taken out of the layout and scheduled for
// deletion, then one new row is added per check. Old widgets are hidden first because deleteLater
// frees them only on a later event-loop turn, and until then they would still be drawn. The button
// follows noCheckBlocksStart, so a pending or failed check disables it and changes its text, while
// an unknown status leaves it enabled.
void ExamView::displaySecurityChecks(const QList<ExamController::SecurityCheck>& checks)
{
    while (QLayoutItem* item = checksLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands the layout item to the caller; deleting it frees the item, while the widget
        // it held is freed by deleteLater above.
        delete item;
    }
    for (const ExamController::SecurityCheck& check : checks)
        checksLayout->addWidget(checkRow(check, checksLayout->parentWidget()));
    const bool allPassed = ExamViewRules::noCheckBlocksStart(statusesOf(checks));
    startButton->setEnabled(allPassed);
    startButton->setText(allPassed ? tr("Démarrer l'examen") : tr("Corrigez les points ci-dessus"));
}

// Runs the checks again, synchronously, and redraws them. The button then reads "Vérifié" and
// stays disabled for 1.5 s, so it cannot be pressed again during that time. The timer's context is
// this view, so the restoring lambda does not run once the view has been destroyed.
void ExamView::onRefreshChecksClicked()
{
    displaySecurityChecks(controller->runSecurityChecks());
    recheckButton->setText(tr("Vérifié"));
    recheckButton->setEnabled(false);
    QTimer::singleShot(1500, this, [this] {
        recheckButton->setText(tr("Revérifier"));
        recheckButton->setEnabled(true);
    });
}

// startStep decides from the disclaimer, the presence result and the number of loaded questions. A
// refusal shows its dialog with no callback, so closing it does nothing more. Otherwise the
// controller is asked to start only after the user confirms, and photo surveillance is switched on
// before startExam is called.
void ExamView::onStartExamClicked()
{
    const ExamViewRules::StartStep step
        = ExamViewRules::startStep(disclaimerAccepted, presenceValidated, static_cast<int>(questions.size()));
    if (step.refused) {
        runDialog(step.dialog);
        return;
    }
    runDialog(step.dialog, [this](bool confirmed) {
        if (!confirmed)
            return;
        JsonLogger::info(
            kUi, QStringLiteral("start_exam_confirmed"), { { QStringLiteral("questionCount"), questions.size() } });
        controller->enablePhotoSurveillance(true);
        controller->startExam();
        JsonLogger::info(kUi, QStringLiteral("exam_start_requested"));
    });
}

void ExamView::onPresencePassed()
{
    // During a rechallenge, the flag is cleared before anything else so that a repeated outcome is
    // not taken as a second pass. The camera is then stopped, the controller is told, and the exam
    // page is shown again.
    if (rechallengeActive) {
        rechallengeActive = false;
        presencePage->stop();
        controller->onRechallengePassed();
        pages->setCurrentWidget(examPage);
        return;
    }
    if (attemptBegun()) {
        // The page of a rechallenge that something else ended: there is nothing left to start.
        JsonLogger::info(kUi, QStringLiteral("presence_outcome_ignored"), { { QStringLiteral("passed"), true } });
        return;
    }
    // On the first pass, the presence result is recorded so that a later manual start can use it,
    // and then the checks run. Auto-start needs the stricter allChecksPassed (every status 1, or
    // no checks at all) as well as the accepted disclaimer. The human-validation metrics are
    // reported right after the start is requested.
    presenceValidated = true;
    const QList<ExamController::SecurityCheck> checks = controller->runSecurityChecks();
    displaySecurityChecks(checks);
    const bool allPassed = ExamViewRules::allChecksPassed(statusesOf(checks));
    if (allPassed && disclaimerAccepted) {
        JsonLogger::info(kUi, QStringLiteral("auto_start_exam"));
        controller->startExam();
        controller->reportHumanValidationMetrics(presencePage->blinkCount(), presencePage->microMotionScore());
        return;
    }
    JsonLogger::info(kUi, QStringLiteral("show_preparation_screen"));
    pages->setCurrentWidget(preparationPage);
    startButton->setEnabled(allPassed && disclaimerAccepted);
}

void ExamView::onPresenceFailed()
{
    // During a rechallenge, the failure goes to the controller, which decides what follows; this
    // view does not switch pages here.
    if (rechallengeActive) {
        rechallengeActive = false;
        presencePage->stop();
        controller->onRechallengeFailed();
        return;
    }
    if (attemptBegun()) {
        // An ended attempt is no cancelled start: its closing screen, and the result it waits
        // for, stay where they are.
        JsonLogger::info(kUi, QStringLiteral("presence_outcome_ignored"), { { QStringLiteral("passed"), false } });
        return;
    }
    // Before the attempt has begun, a failed presence check withdraws the prepared exam and
    // signals the cancellation to the view's owner.
    controller->withdrawExam();
    emit examCancelled();
}

void ExamView::onRechallengeRequired()
{
    // This flag routes the presence page's next outcome to the rechallenge branches of
    // onPresencePassed and onPresenceFailed.
    rechallengeActive = true;
    // Current first, as in startExam: a check that cannot begin fails inside start().
    pages->setCurrentWidget(presencePage);
    presencePage->start();
}

void ExamView::onExamStartPending()
{
    // Disables the button while the controller connects, so a second start cannot be requested;
    // onExamStartFailed restores it.
    startButton->setEnabled(false);
    startButton->setText(tr("Connexion…"));
}

void ExamView::onExamStartFailed(const QString& error)
{
    // The preparation page holds "Retour", the way back to the dashboard.
    pages->setCurrentWidget(preparationPage);
    // Re-enables the button from the disclaimer and presence flags alone, without running the
    // checks again.
    startButton->setEnabled(disclaimerAccepted && presenceValidated);
    startButton->setText(tr("Démarrer l'examen"));
    // An empty cancel text gives the dialog a single OK button.
    runDialog({ tr("Erreur de connexion"), tr("Impossible de démarrer l'examen : ") + error, ConfirmDialog::Danger,
        tr("OK"), {} });
}

void ExamView::onExamStarted()
{
    // Re-enables the options container before the first question is shown, and the exam always
    // opens at question index 0.
    optionsContainer->setEnabled(true);
    pages->setCurrentWidget(examPage);
    showQuestionPage();
    displayQuestion(0);
}
