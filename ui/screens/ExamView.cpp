// Construction of the exam screen's pages and its wiring to the controller.
#include "ExamView.h"

#include "ConfirmDialog.h"
#include "HumanValidationPage.h"
#include "JsonLogger.h"
#include "MultimediaModule.h"
#include "NetworkManager.h"
#include "UiStyleManager.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kUi = QStringLiteral("ui");

// Builds a centred column inside the page. The page gets a row with a stretch of 1 on each side of
// a column whose stretch is 100, so the column takes nearly all the width up to maximumWidth. Only
// the width beyond that goes to the two side stretches, which keeps the column centred. For
// example, a 1000-wide page with 32 margins leaves 936; a 720 column leaves 216, about 108 on each
// side. The returned layout belongs to the column widget, and callers reach that widget through
// parentWidget().
QVBoxLayout* makeCenteredColumn(QWidget* page, int maximumWidth, const QMargins& margins)
{
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(margins);
    row->setSpacing(0);
    row->addStretch(1);
    auto* column = new QWidget(page);
    column->setMaximumWidth(maximumWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(column, 100);
    row->addStretch(1);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// A null role sets no "role" property at all, so the style sheet's rules for that property do not
// apply to the label.
QLabel* label(const QString& text, const char* role, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    if (role)
        l->setProperty("role", QString::fromLatin1(role));
    return l;
}

// Every button made here carries qsize "lg". A null qstyle leaves out the qstyle property, so the
// button keeps the plain look.
QPushButton* largeButton(const QString& text, const char* qstyle, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    if (qstyle)
        button->setProperty("qstyle", QString::fromLatin1(qstyle));
    button->setProperty("qsize", QStringLiteral("lg"));
    // Return presses the focused button on these pages as it does in a dialog.
    button->setAutoDefault(true);
    return button;
}

// The content is resized with the viewport, and with no horizontal bar the card's labels wrap to
// the visible width instead of scrolling sideways.
QScrollArea* makeScroll(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    // Not a Tab stop of its own: it holds the options or the review's tiles and scrolls to the one
    // Tab reaches.
    scroll->setFocusPolicy(Qt::NoFocus);
    return scroll;
}

// A scroll area's centred column of width 780 holding one exam card and a stretch.
QFrame* addCard(QScrollArea* scroll)
{
    // The content starts with no parent; setWidget below hands it to the scroll area, which then
    // owns it.
    auto* content = new QWidget;
    QVBoxLayout* column = makeCenteredColumn(content, 780, QMargins(24, 24, 24, 24));
    auto* card = new QFrame(content);
    // The object name lets the style sheet select this frame by name.
    card->setObjectName(QStringLiteral("ExamCard"));
    column->addWidget(card);
    // The stretch under the card keeps a short card at the top rather than spreading it over the
    // viewport's height.
    column->addStretch();
    scroll->setWidget(content);
    return card;
}

} // namespace

// Style sheet rules that test dynamic properties are matched when a widget is polished.
// Unpolishing and then polishing again makes the style read the new values; without it the widget
// keeps its old look.
void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

ExamView::ExamView(QWidget* parent)
    : QWidget(parent)
{
    // Zero margins let the stacked pages fill the whole view; each page sets its own padding.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The controller is a child of the view, so it goes when the view goes, together with every
    // connection made to it below.
    controller = new ExamController(this);

    pages = new QStackedWidget(this);
    outer->addWidget(pages);

    // Each builder creates its page without a parent; adding the pages to the stack below puts
    // them under the stack.
    buildPreparationPage();
    buildExamPage();
    buildFinishedPage();

    // The presence page sits first in the stack, but the preparation page is chosen as current
    // just after, so the screen opens on the checks.
    presencePage = new HumanValidationPage(this);
    pages->addWidget(presencePage);
    pages->addWidget(preparationPage);
    pages->addWidget(examPage);
    pages->addWidget(finishedPage);
    pages->setCurrentWidget(preparationPage);
    // Start is disabled once more after the pages are in place, so the preparation page never
    // opens with it usable.
    startButton->setEnabled(false);

    // Must come last: the connections use buttons, timers and the presence page that the steps
    // above create.
    connectController();
}

ExamView::~ExamView() = default;

void ExamView::buildPreparationPage()
{
    preparationPage = new QWidget;
    // The page's controls are parented to the column's widget (host), not to the page, so they
    // stay inside the width limit of 720.
    QVBoxLayout* column = makeCenteredColumn(preparationPage, 720, QMargins(32, 32, 32, 28));
    column->setSpacing(10);
    QWidget* host = column->parentWidget();

    preparationTitle = label(tr("Préparation de l'examen"), "h1", host);
    column->addWidget(preparationTitle);
    preparationSubtitle = label(tr("Vérifiez que votre poste est prêt : toutes les vérifications doivent être "
                                   "validées avant de commencer."),
        "muted", host);
    preparationSubtitle->setWordWrap(true);
    column->addWidget(preparationSubtitle);
    column->addSpacing(14);

    auto* checks = new QWidget(host);
    // The checks go in their own zero-margin container, so one list can be filled in place between
    // the subtitle and the buttons; here it is left empty.
    checksLayout = new QVBoxLayout(checks);
    checksLayout->setContentsMargins(0, 0, 0, 0);
    checksLayout->setSpacing(8);
    column->addWidget(checks);
    // The stretch before the buttons pushes them to the bottom of the page when the check list is
    // short.
    column->addStretch();
    column->addSpacing(16);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    backButton = largeButton(tr("Retour"), "ghost", host);
    recheckButton = largeButton(tr("Revérifier"), nullptr, host);
    startButton = largeButton(tr("Démarrer l'examen"), "primary", host);
    startButton->setEnabled(false);
    buttons->addWidget(backButton);
    buttons->addStretch();
    buttons->addWidget(recheckButton);
    buttons->addWidget(startButton);
    column->addLayout(buttons);
}

void ExamView::buildExamPage()
{
    examPage = new QWidget;
    auto* layout = new QVBoxLayout(examPage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QFrame(examPage);
    header->setObjectName(QStringLiteral("ExamHeader"));
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(0);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(28, 12, 28, 12);
    examTitleLabel = label(tr("Examen en cours"), "h3", header);
    // Plain text, so a title passed to setExamTitle is never read as rich text.
    examTitleLabel->setTextFormat(Qt::PlainText);
    headerRow->addWidget(examTitleLabel);
    headerRow->addStretch();
    timerLabel = new QLabel(QStringLiteral("00:00:00"), header);
    timerLabel->setObjectName(QStringLiteral("Timer"));
    timerLabel->setToolTip(tr("Temps restant"));
    headerRow->addWidget(timerLabel, 0, Qt::AlignVCenter);
    headerLayout->addLayout(headerRow);
    questionProgress = new QProgressBar(header);
    // The header bar shows a share from 0 to 100 with no text, as a thin strip under the title
    // row.
    questionProgress->setRange(0, 100);
    questionProgress->setValue(0);
    questionProgress->setTextVisible(false);
    headerLayout->addWidget(questionProgress);
    layout->addWidget(header);

    // The question scroll is added first (index 0) and the review scroll second (index 1). The
    // stretch of 1 makes this stack take all height between header and footer.
    contentStack = new QStackedWidget(examPage);
    questionScroll = makeScroll(contentStack);
    buildQuestionCard(addCard(questionScroll));
    reviewScroll = makeScroll(contentStack);
    buildReviewCard(addCard(reviewScroll));
    contentStack->addWidget(questionScroll);
    contentStack->addWidget(reviewScroll);
    layout->addWidget(contentStack, 1);

    footer = new QFrame(examPage);
    footer->setObjectName(QStringLiteral("ExamFooter"));
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(28, 12, 28, 12);
    footerLayout->setSpacing(8);
    previousButton = largeButton(tr("Précédente"), nullptr, footer);
    reviewButton = largeButton(tr("Récapitulatif"), "ghost", footer);
    reviewButton->setToolTip(tr("Voir toutes les questions et terminer l'examen"));
    nextButton = largeButton(tr("Suivante"), "primary", footer);
    // A minimum width keeps the primary button the same size when its text changes.
    nextButton->setMinimumWidth(140);
    footerLayout->addWidget(previousButton);
    footerLayout->addStretch();
    footerLayout->addWidget(reviewButton);
    footerLayout->addWidget(nextButton);
    layout->addWidget(footer);

    // This bar is a child of the view, sits in no layout and stays hidden; resetTimerDisplay still
    // resets its value to 0.
    timeBar = new QProgressBar(this);
    timeBar->setRange(0, 100);
    timeBar->hide();
}

QWidget* ExamView::buildQuestionCard(QWidget* card)
{
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(28, 24, 28, 28);
    layout->setSpacing(12);

    photoNotice = new QLabel(tr("Photo de surveillance prise"), card);
    photoNotice->setObjectName(QStringLiteral("PhotoNotif"));
    photoNotice->setAlignment(Qt::AlignCenter);
    // The notice and its single-shot timer start hidden and idle; the timer's timeout is connected
    // to fadeOutPhotoNotice in connectController.
    photoNotice->hide();
    layout->addWidget(photoNotice);
    photoNoticeTimer = new QTimer(this);
    photoNoticeTimer->setSingleShot(true);

    questionCounterLabel = label(ExamViewRules::questionCounter(0, 10), "overline", card);
    layout->addWidget(questionCounterLabel);
    questionTextLabel = label(QString(), "questionText", card);
    questionTextLabel->setWordWrap(true);
    // Question text is plain and selectable with the mouse but cannot be edited, so text from a
    // question is never read as markup.
    questionTextLabel->setTextFormat(Qt::PlainText);
    questionTextLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(questionTextLabel);

    mediaFrame = new QFrame(card);
    mediaFrame->setObjectName(QStringLiteral("ExamMediaFrame"));
    // The media frame stays hidden until a question brings media. Its play button is also hidden
    // here, and the layout can take the player's video widget.
    mediaFrame->hide();
    mediaLayout = new QVBoxLayout(mediaFrame);
    mediaLayout->setContentsMargins(10, 10, 10, 10);
    mediaLayout->setSpacing(8);
    mediaImageLabel = new QLabel(mediaFrame);
    mediaImageLabel->setObjectName(QStringLiteral("ExamMediaImage"));
    mediaImageLabel->setAlignment(Qt::AlignCenter);
    mediaImageLabel->setWordWrap(true);
    mediaImageLabel->setTextFormat(Qt::PlainText);
    mediaLayout->addWidget(mediaImageLabel);
    mediaPlayButton = new QPushButton(tr("Lire"), mediaFrame);
    mediaPlayButton->setObjectName(QStringLiteral("MediaPlayBtn"));
    mediaPlayButton->setProperty("qstyle", QStringLiteral("primary"));
    mediaPlayButton->setCursor(Qt::PointingHandCursor);
    mediaPlayButton->setAutoDefault(true);
    mediaPlayButton->hide();
    mediaLayout->addWidget(mediaPlayButton, 0, Qt::AlignHCenter);
    layout->addWidget(mediaFrame);
    layout->addSpacing(6);

    answerModeLabel = label(QString(), "caption", card);
    layout->addWidget(answerModeLabel);
    optionsContainer = new QWidget(card);
    optionsLayout = new QVBoxLayout(optionsContainer);
    optionsLayout->setContentsMargins(0, 0, 0, 0);
    optionsLayout->setSpacing(8);
    // The options container is the widget that onAttemptEnded disables, so every option row in it
    // stops taking clicks at once.
    layout->addWidget(optionsContainer);

    // Kept as a child of the view, so an image request in progress has a manager for as long as
    // the view exists.
    mediaNetwork = new QNetworkAccessManager(this);
    return card;
}

QWidget* ExamView::buildReviewCard(QWidget* card)
{
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(10);

    layout->addWidget(label(tr("RÉCAPITULATIF"), "overline", card));
    reviewTitleLabel = label(QString(), "h2", card);
    reviewTitleLabel->setWordWrap(true);
    layout->addWidget(reviewTitleLabel);
    reviewSummaryLabel = label(QString(), "muted", card);
    reviewSummaryLabel->setWordWrap(true);
    layout->addWidget(reviewSummaryLabel);
    reviewCallout = new QFrame(card);
    reviewCallout->setProperty("callout", QStringLiteral("warning"));
    auto* calloutLayout = new QVBoxLayout(reviewCallout);
    calloutLayout->setContentsMargins(12, 10, 12, 10);
    reviewCalloutLabel = new QLabel(reviewCallout);
    reviewCalloutLabel->setWordWrap(true);
    calloutLayout->addWidget(reviewCalloutLabel);
    layout->addWidget(reviewCallout);
    layout->addSpacing(6);
    layout->addWidget(label(tr("Cliquez sur un numéro pour revenir à la question."), "caption", card));

    auto* grid = new QWidget(card);
    reviewGrid = new QGridLayout(grid);
    reviewGrid->setContentsMargins(0, 0, 0, 0);
    reviewGrid->setHorizontalSpacing(8);
    reviewGrid->setVerticalSpacing(8);
    // Top-left alignment keeps the number tiles packed in a corner instead of spread across the
    // card.
    reviewGrid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(grid);
    layout->addSpacing(4);

    auto* legend = new QHBoxLayout;
    legend->setSpacing(6);
    // Two sample tiles, answered and not answered, use the same object name and "answered"
    // property as the real tiles, so they look the same. With no focus and mouse events passing
    // through, they cannot be clicked or reached with Tab.
    for (const bool answered : { true, false }) {
        auto* tile = new QPushButton(card);
        tile->setObjectName(QStringLiteral("ReviewTile"));
        tile->setProperty("answered", answered ? QStringLiteral("true") : QStringLiteral("false"));
        tile->setProperty("legend", QStringLiteral("true"));
        tile->setFocusPolicy(Qt::NoFocus);
        tile->setAttribute(Qt::WA_TransparentForMouseEvents);
        legend->addWidget(tile);
        legend->addWidget(label(answered ? tr("Répondue") : tr("Sans réponse"), "caption", card));
        legend->addSpacing(14);
    }
    legend->addStretch();
    layout->addLayout(legend);
    layout->addSpacing(10);
    auto* divider = new QFrame(card);
    divider->setProperty("divider", QStringLiteral("true"));
    layout->addWidget(divider);
    layout->addSpacing(6);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* backToQuestions = largeButton(tr("Revenir aux questions"), nullptr, card);
    // This button is kept in no member, so it is wired here rather than in connectController.
    connect(backToQuestions, &QPushButton::clicked, this, &ExamView::onReturnToQuestions);
    buttons->addWidget(backToQuestions);
    buttons->addStretch();
    finishButton = largeButton(tr("Terminer l'examen"), "primary", card);
    buttons->addWidget(finishButton);
    layout->addLayout(buttons);
    return card;
}

void ExamView::buildFinishedPage()
{
    finishedPage = new QWidget;
    QVBoxLayout* column = makeCenteredColumn(finishedPage, 520, QMargins(32, 32, 32, 32));
    column->setSpacing(12);
    QWidget* host = column->parentWidget();
    // Stretches of 2 above and 3 below set the content a little above the page's middle.
    column->addStretch(2);
    finishedIcon = new QLabel(host);
    finishedIcon->setObjectName(QStringLiteral("StatusIcon"));
    // The success check is only the starting icon; drawFinishedScreen sets the icon, title,
    // message and which buttons show for each kind of ending.
    finishedIcon->setPixmap(
        UiStyleManager::instance()->statusIcon(QStringLiteral("check"), QStringLiteral("success"), 28));
    finishedIcon->setAlignment(Qt::AlignCenter);
    column->addWidget(finishedIcon, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    finishedTitleLabel = label(tr("Examen terminé"), "h1", host);
    finishedTitleLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(finishedTitleLabel);
    finishedReasonLabel = label(QString(), "body", host);
    finishedReasonLabel->setObjectName(QStringLiteral("FinishedReason"));
    // Program labels come from the server's list.
    finishedReasonLabel->setTextFormat(Qt::PlainText);
    finishedReasonLabel->setWordWrap(true);
    finishedReasonLabel->setAlignment(Qt::AlignCenter);
    finishedReasonLabel->hide();
    column->addWidget(finishedReasonLabel);
    finishedMessageLabel
        = label(tr("Vos réponses ont été envoyées. Les résultats seront disponibles sous peu."), "muted", host);
    finishedMessageLabel->setWordWrap(true);
    finishedMessageLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(finishedMessageLabel);
    // The text says 10 seconds, the same as the initial countdownSeconds that drawFinishedScreen
    // starts from.
    countdownLabel = label(tr("Retour automatique dans 10 secondes…"), "caption", host);
    countdownLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(countdownLabel);
    column->addSpacing(12);
    closeButton = largeButton(tr("Fermer"), "primary", host);
    closeButton->setMinimumWidth(160);
    column->addWidget(closeButton, 0, Qt::AlignHCenter);
    auto* endButtons = new QHBoxLayout;
    endButtons->setSpacing(8);
    endButtons->addStretch();
    dashboardButton = largeButton(tr("Retour au tableau de bord"), "ghost", host);
    // Dashboard and resend start hidden and Close shown; drawFinishedScreen sets all three again
    // each time it draws.
    dashboardButton->hide();
    endButtons->addWidget(dashboardButton);
    resendButton = largeButton(tr("Envoyer à nouveau"), "primary", host);
    resendButton->hide();
    endButtons->addWidget(resendButton);
    endButtons->addStretch();
    column->addLayout(endButtons);
    column->addStretch(3);
}

void ExamView::connectController()
{
    // Lambdas whose context is a child of the view (the timer, the presence page or the
    // controller) are disconnected when that child is destroyed, which happens with the view.
    connect(photoNoticeTimer, &QTimer::timeout, photoNoticeTimer, [this] { fadeOutPhotoNotice(); });
    connect(mediaPlayButton, &QPushButton::clicked, this, &ExamView::onMediaPlayClicked);
    connect(reviewButton, &QPushButton::clicked, this, &ExamView::showReview);
    connect(presencePage, &HumanValidationPage::validationPassed, presencePage, [this] { onPresencePassed(); });
    connect(presencePage, &HumanValidationPage::validationFailed, presencePage, [this] { onPresenceFailed(); });
    connect(controller, &ExamController::rechallengeRequired, this, &ExamView::onRechallengeRequired);
    connect(startButton, &QPushButton::clicked, this, &ExamView::onStartExamClicked);
    connect(recheckButton, &QPushButton::clicked, this, &ExamView::onRefreshChecksClicked);
    connect(nextButton, &QPushButton::clicked, this, &ExamView::onNextQuestionClicked);
    connect(previousButton, &QPushButton::clicked, this, &ExamView::onPreviousQuestionClicked);
    connect(finishButton, &QPushButton::clicked, this, &ExamView::onFinishExamClicked);
    connect(closeButton, &QPushButton::clicked, this, [this] {
        // The countdown is stopped first so that no later tick reaches emitExamFinished. A second
        // call would return anyway, since finishedEmitted is already set.
        if (countdownTimer)
            countdownTimer->stop();
        emitExamFinished();
    });
    connect(resendButton, &QPushButton::clicked, this, &ExamView::onResendClicked);
    connect(dashboardButton, &QPushButton::clicked, this, &ExamView::onDashboardClicked);
    connect(backButton, &QPushButton::clicked, this, &ExamView::onBackClicked);
    connect(controller, &ExamController::examPrepared, this, &ExamView::displayQuestions);
    connect(controller, &ExamController::examStartPending, controller, [this] { onExamStartPending(); });
    connect(controller, &ExamController::examStartFailed, controller,
        [this](const QString& error) { onExamStartFailed(error); });
    connect(controller, &ExamController::examStarted, controller, [this] { onExamStarted(); });
    // The view waits for the submission result instead.
    connect(controller, &ExamController::examFinished, controller, [] {});
    connect(controller, &ExamController::securityCheckCompleted, this, &ExamView::displaySecurityChecks);
    connect(controller, &ExamController::questionChanged, this, &ExamView::displayQuestion);
    connect(controller, &ExamController::attemptEnded, controller,
        [this](const AttemptEnding& ending) { onAttemptEnded(ending); });
    connect(controller, &ExamController::answersSubmitted, controller,
        [this](bool success, const QString& message) { onAnswersSubmitted(success, message); });
    connect(controller, &ExamController::timerTick, this, &ExamView::updateTimerDisplay);
    connect(controller, &ExamController::timeExpired, this, &ExamView::onTimeExpired);
    connect(controller, &ExamController::infractionWarning, this, &ExamView::onInfractionWarning);
    connect(controller, &ExamController::examTerminatedForInfractions, this, &ExamView::onExamTerminatedForInfractions);
    connect(controller, &ExamController::photoTaken, this, &ExamView::onPhotoTaken);
    connect(controller, &ExamController::timeLimitChanged, this, &ExamView::onTimeLimitChanged);
    // A signal-to-signal connection: the controller's request goes out unchanged as the view's own
    // signal.
    connect(controller, &ExamController::fullscreenModeRequested, this, &ExamView::fullscreenModeRequested);
    connect(controller, &ExamController::focusLossCountUpdated, this, &ExamView::onFocusLossCountUpdated);
}

void ExamView::setNetworkManager(NetworkManager* client)
{
    // The view keeps no client of its own; all network use goes through the controller.
    controller->setNetworkManager(client);
}

void ExamView::setExamTitle(const QString& title)
{
    // An empty title falls back to the default header text.
    examTitleLabel->setText(title.isEmpty() ? tr("Examen en cours") : title);
}

void ExamView::onBackClicked()
{
    // The session may still be on its way: the controller must not begin the attempt behind the
    // dashboard when it arrives.
    controller->withdrawExam();
    emit examCancelled();
}

void ExamView::onFocusLossCountUpdated(int) { }

void ExamView::runDialog(const ExamViewRules::DialogText& text, const std::function<void(bool)>& callback)
{
    // The dialog is parented to the view, so it is modal over it and centred on it.
    auto* dialog = new ConfirmDialog(text.title, text.message, text.variant, this);
    dialog->setConfirmText(text.confirm);
    // An empty cancel text gives a single-button notice, as for the time-out and infraction
    // dialogs, which pass no callback.
    if (text.cancel.isEmpty())
        dialog->setCancelHidden(true);
    else
        dialog->setCancelText(text.cancel);
    // The callback may be empty, so it is tested first. Deletion goes through deleteLater and
    // waits for the event loop, so the dialog is not destroyed inside a call it may still be
    // running.
    dialog->setCallback([dialog, callback](bool confirmed) {
        if (callback)
            callback(confirmed);
        dialog->deleteLater();
    });
    // exec blocks until the dialog closes, so the caller's next step, such as showFinishedScreen
    // after a notice, runs only once the candidate has answered.
    dialog->exec();
}
