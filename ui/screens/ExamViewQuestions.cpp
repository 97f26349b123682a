// The exam screen's question side: the question list, one question with its options, the answers,
// navigation, key forwarding and the surveillance-photo notice.
#include "ExamView.h"

#include "ConfirmDialog.h"
#include "HumanValidationPage.h"
#include "JsonLogger.h"
#include "OptionRow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString kUi = QStringLiteral("ui");
} // namespace

void ExamView::displayQuestions(const QJsonArray& received)
{
    JsonLogger::debug(kUi, QStringLiteral("questions_received"), { { QStringLiteral("count"), received.size() } });
    // The controller's own list, as it is: its answers are indexed on it, and a question dropped
    // here alone would shift every later answer onto the wrong question.
    questions = received;
    answers = QList<int>(questions.size(), -1);
    multipleChoice.clear();
    for (const QJsonValue& question : std::as_const(questions))
        multipleChoice.append(
            question.toObject().value(QStringLiteral("type")).toString() == QLatin1String("multiple"));

    if (questions.isEmpty()) {
        JsonLogger::warn(kUi, QStringLiteral("no_questions_received"));
        // The exam cannot start: the presence check that opens it ends here, before the candidate
        // is asked to blink for nothing, and the page left behind holds "Retour".
        if (pages->currentWidget() == presencePage && !rechallengeActive) {
            presencePage->stop();
            pages->setCurrentWidget(preparationPage);
        }
        runDialog({ tr("Erreur"), tr("Aucune question n'a été reçue pour cet examen."), ConfirmDialog::Danger, tr("OK"),
            {} });
        return;
    }
    questionProgress->setRange(0, static_cast<int>(questions.size()));
    questionProgress->setValue(0);
    questionCounterLabel->setText(ExamViewRules::questionCounter(0, static_cast<int>(questions.size())));
    if (pages->currentWidget() == examPage)
        displayQuestion(0);
    JsonLogger::debug(kUi, QStringLiteral("questions_ready_to_start"));
}

void ExamView::displayQuestion(int index)
{
    const int total = static_cast<int>(questions.size());
    if (index < 0 || index >= total) {
        JsonLogger::warn(kUi, QStringLiteral("invalid_question_index"),
            { { QStringLiteral("index"), index }, { QStringLiteral("total"), total } });
        return;
    }
    JsonLogger::debug(kUi, QStringLiteral("display_question"),
        { { QStringLiteral("index"), index + 1 }, { QStringLiteral("total"), total } });
    const QJsonObject question = questions.at(index).toObject();
    QString text = question.value(QStringLiteral("question_text")).toString();
    if (text.isEmpty()) {
        JsonLogger::warn(kUi, QStringLiteral("empty_question_text"), { { QStringLiteral("index"), index } });
        text = tr("Question %1 (texte non disponible)").arg(index + 1);
    }
    questionTextLabel->setText(text);
    questionCounterLabel->setText(ExamViewRules::questionCounter(index, total));
    questionProgress->setValue(index + 1);

    displayQuestionMedia(question);
    clearOptions();

    const int value = controller->answerAt(index);
    if (index < answers.size())
        answers[index] = value;

    const QJsonArray options = question.value(QStringLiteral("answers")).toArray();
    JsonLogger::debug(kUi, QStringLiteral("answer_count"),
        { { QStringLiteral("index"), index }, { QStringLiteral("answers"), options.size() } });
    if (options.isEmpty()) {
        JsonLogger::warn(kUi, QStringLiteral("no_answers_for_question"), { { QStringLiteral("index"), index } });
        answerModeLabel->clear();
        auto* none = new QLabel(tr("Aucune réponse disponible pour cette question."), optionsContainer);
        none->setProperty("role", QStringLiteral("error"));
        optionsLayout->addWidget(none);
    } else {
        const bool multiple = index < multipleChoice.size() && multipleChoice.at(index);
        if (multiple) {
            answerModeLabel->setText(tr("Plusieurs réponses possibles"));
        } else {
            answerModeLabel->setText(tr("Une seule réponse"));
            optionGroup = new QButtonGroup(this);
            optionGroup->setExclusive(true);
        }
        for (int j = 0; j < options.size(); ++j) {
            QString optionText = options.at(j).toObject().value(QStringLiteral("text")).toString();
            if (optionText.isEmpty())
                optionText = tr("Option %1 (texte non disponible)").arg(j + 1);
            addOptionRow(index, j, optionText, multiple, value);
        }
        if (multiple && options.size() > ExamViewRules::kMaskOptions) {
            // Such an option would tick another one, or blank the whole answer: it stays visible
            // but cannot be chosen.
            JsonLogger::warn(kUi, QStringLiteral("options_beyond_answer_mask"),
                { { QStringLiteral("index"), index }, { QStringLiteral("options"), options.size() },
                    { QStringLiteral("usable"), ExamViewRules::kMaskOptions } });
        }
    }

    previousButton->setEnabled(index > 0);
    const bool last = index == total - 1;
    nextButton->setEnabled(true);
    nextButton->setText(last ? tr("Récapitulatif") : tr("Suivante"));
    reviewButton->setVisible(!last);
    placeOptionsInTabOrder();
    focusCurrentOption();
    JsonLogger::debug(kUi, QStringLiteral("question_displayed"), { { QStringLiteral("index"), index + 1 } });
}

void ExamView::clearOptions()
{
    // Rows go later, not now: the click that led here may still be running inside one of them.
    while (QLayoutItem* item = optionsLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    optionButtons.clear();
    delete optionGroup;
    optionGroup = nullptr;
}

void ExamView::placeOptionsInTabOrder()
{
    // New rows join the end of the window's Tab chain, behind the footer: Tab must meet them after
    // the question's own controls and before "Précédente" and "Suivante".
    QWidget* previous = mediaPlayButton;
    for (QAbstractButton* button : std::as_const(optionButtons)) {
        QWidget::setTabOrder(previous, button);
        previous = button;
    }
}

void ExamView::focusCurrentOption()
{
    // The old rows are gone with the focus they held: a new question starts on its chosen option,
    // or on its first, so that the next key answers it rather than pressing a footer button again.
    if (pages->currentWidget() != examPage || contentStack->currentWidget() != questionScroll
        || optionButtons.isEmpty())
        return;
    QAbstractButton* target = optionButtons.first();
    for (QAbstractButton* button : std::as_const(optionButtons)) {
        if (button->isChecked()) {
            target = button;
            break;
        }
    }
    // New rows show on the next turn of the event loop, and a focus given before then does not hold.
    if (target->isVisible())
        target->setFocus(Qt::OtherFocusReason);
    else
        QTimer::singleShot(0, target, [target] { target->setFocus(Qt::OtherFocusReason); });
}

void ExamView::addOptionRow(int question, int option, const QString& text, bool multiple, int value)
{
    QAbstractButton* button = nullptr;
    if (multiple) {
        auto* box = new QCheckBox;
        box->setChecked(ExamViewRules::isOptionTicked(value, option));
        connect(box, &QCheckBox::toggled, box,
            [this, question, option](bool ticked) { onMultipleToggled(question, option, ticked); });
        button = box;
    } else {
        auto* radio = new QRadioButton;
        optionGroup->addButton(radio, option);
        radio->setChecked(value == option);
        connect(radio, &QRadioButton::clicked, radio, [this, option] { onOptionSelected(option); });
        button = radio;
    }

    if (multiple && !ExamViewRules::optionFitsMask(option)) {
        button->setEnabled(false);
        button->setToolTip(tr("Cette option ne peut pas être enregistrée."));
    }
    auto* row = new OptionRow(button, optionsContainer);
    row->setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 11, 14, 11);
    layout->setSpacing(12);
    button->setText(QString());
    button->setCursor(Qt::PointingHandCursor);
    layout->addWidget(button, 0, Qt::AlignTop);
    auto* textLabel = new QLabel(text, row);
    textLabel->setTextFormat(Qt::PlainText);
    textLabel->setWordWrap(true);
    layout->addWidget(textLabel, 1);

    connect(button, &QAbstractButton::toggled, row, [row](bool checked) {
        row->setProperty("checked", checked ? QStringLiteral("true") : QStringLiteral("false"));
        repolish(row);
    });
    row->setProperty("checked", button->isChecked() ? QStringLiteral("true") : QStringLiteral("false"));
    optionsLayout->addWidget(row);
    optionButtons.append(button);
}

void ExamView::onMultipleToggled(int question, int option, bool ticked)
{
    const int mask = ExamViewRules::maskAfterToggle(controller->answerAt(question), option, ticked);
    controller->setAnswer(question, mask);
    if (controller->answerAt(question) != mask) {
        showDroppedAnswer(question);
        return;
    }
    if (question >= 0 && question < answers.size())
        answers[question] = mask;
}

void ExamView::showDroppedAnswer(int question)
{
    // The controller no longer takes answers (the attempt ended): the question shows again what
    // it holds, not the choice that was just dropped.
    JsonLogger::warn(kUi, QStringLiteral("answer_not_taken"), { { QStringLiteral("question"), question } });
    if (question == controller->currentQuestionIndex())
        displayQuestion(question);
}

void ExamView::onOptionSelected(int optionIndex)
{
    const int q = controller->currentQuestionIndex();
    JsonLogger::debug(kUi, QStringLiteral("save_answer"),
        { { QStringLiteral("question"), q }, { QStringLiteral("option"), optionIndex } });
    controller->setAnswer(q, optionIndex);
    if (controller->answerAt(q) != optionIndex) {
        showDroppedAnswer(q);
        return;
    }
    if (q >= 0 && q < answers.size()) {
        answers[q] = optionIndex;
        JsonLogger::debug(kUi, QStringLiteral("answer_saved"),
            { { QStringLiteral("question"), q }, { QStringLiteral("option"), optionIndex } });
    } else {
        JsonLogger::error(kUi, QStringLiteral("invalid_question_index_on_save"), { { QStringLiteral("question"), q } });
    }
    for (int i = 0; i < optionButtons.size(); ++i) {
        if (auto* radio = qobject_cast<QRadioButton*>(optionButtons.at(i)))
            radio->setChecked(i == optionIndex);
    }
}

bool ExamView::isQuestionAnswered(int index) const
{
    const bool multiple = index >= 0 && index < multipleChoice.size() && multipleChoice.at(index);
    return ExamViewRules::isAnswered(controller->answerAt(index), multiple);
}

int ExamView::answeredCount() const
{
    int count = 0;
    for (int i = 0; i < questions.size(); ++i) {
        if (isQuestionAnswered(i))
            ++count;
    }
    return count;
}

void ExamView::onNextQuestionClicked()
{
    if (!controller->nextQuestion())
        showReview();
}

void ExamView::onPreviousQuestionClicked()
{
    controller->previousQuestion();
}

void ExamView::keyPressEvent(QKeyEvent* event)
{
    QWidget::keyPressEvent(event);
    if (event && controller)
        controller->onKeyPressed(event->key(), event->text());
}

void ExamView::onPhotoTaken(const QImage&)
{
    photoNotice->show();
    auto* effect = new QGraphicsOpacityEffect(photoNotice);
    effect->setOpacity(1.0);
    photoNotice->setGraphicsEffect(effect);
    photoNoticeTimer->start(3000);
}

void ExamView::fadeOutPhotoNotice()
{
    auto* effect = new QGraphicsOpacityEffect(photoNotice);
    photoNotice->setGraphicsEffect(effect);
    // Owned by the notice, not the effect: the finished handler below deletes the effect.
    auto* fade = new QPropertyAnimation(effect, "opacity", photoNotice);
    fade->setDuration(500);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, fade, [this] {
        photoNotice->hide();
        photoNotice->setGraphicsEffect(nullptr);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}
