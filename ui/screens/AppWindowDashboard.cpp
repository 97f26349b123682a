/*
 * Builds the student dashboard and keeps its exam cards in step with the server.
 * buildDashboardPage creates the header, count pill, status line and card area. startQcmLoad then
 * shows the loading text, arms a single-shot timeout and requests the assigned exams. The reply is
 * split into available cards and completed history, or it ends in an error card with a retry
 * button. A timer that fires before the reply stops it shows that error card instead. The avatar
 * is fetched separately, only from an allowed host and within size and time limits, and is drawn
 * only if its label still exists.
 */
#include "AppWindow.h"

#include "AvatarImage.h"
#include "DashboardLists.h"
#include "FlowLayout.h"
#include "HistoryView.h"
#include "HtmlEntities.h"
#include "JsonLogger.h"
#include "PellixBuildSettings.h"
#include "QcmCardWidget.h"
#include "TransferWatch.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString kUi = QStringLiteral("ui");
// Twelve seconds after a load starts with no reply, the error card replaces the cards.
constexpr int kQcmLoadTimeoutMs = 12000;
} // namespace

void AppWindow::buildDashboardPage()
{
    auto* pageLayout = new QVBoxLayout(dashboardPage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    scrollArea = new QScrollArea(dashboardPage);
    scrollArea->setWidgetResizable(true);
    scrollArea->setFrameShape(QFrame::NoFrame);
    // Not a Tab stop of its own: it holds the page's controls and scrolls to the one Tab reaches.
    scrollArea->setFocusPolicy(Qt::NoFocus);
    pageLayout->addWidget(scrollArea);

    scrollContent = new QWidget;
    auto* content = new QVBoxLayout(scrollContent);
    content->setContentsMargins(32, 28, 32, 28);
    content->setSpacing(0);

    auto* header = new QFrame(scrollContent);
    header->setObjectName(QStringLiteral("DashboardHeader"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(10);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* heading = new QLabel(tr("Examens"), header);
    heading->setProperty("role", QStringLiteral("h1"));
    auto* hint = new QLabel(tr("Choisissez un examen pour commencer."), header);
    hint->setProperty("role", QStringLiteral("muted"));
    titles->addWidget(heading);
    titles->addWidget(hint);
    headerLayout->addLayout(titles);
    headerLayout->addStretch();

    // Until a photo loads, the avatar shows an initial taken from the user name.
    avatarLabel = new QLabel(DashboardLists::avatarInitial(userName), header);
    avatarLabel->setTextFormat(Qt::PlainText);
    avatarLabel->setObjectName(QStringLiteral("Avatar"));
    avatarLabel->setFixedSize(36, 36);
    avatarLabel->setAlignment(Qt::AlignCenter);
    headerLayout->addWidget(avatarLabel, 0, Qt::AlignVCenter);

    auto* identity = new QVBoxLayout;
    identity->setSpacing(0);
    nameLabel = new QLabel(header);
    nameLabel->setTextFormat(Qt::PlainText);
    nameLabel->setText(userName);
    nameLabel->setProperty("role", QStringLiteral("h3"));
    emailLabel = new QLabel(header);
    emailLabel->setTextFormat(Qt::PlainText);
    emailLabel->setText(email);
    emailLabel->setProperty("role", QStringLiteral("caption"));
    identity->addWidget(nameLabel);
    identity->addWidget(emailLabel);
    headerLayout->addLayout(identity);
    headerLayout->addSpacing(8);
    // Fetched here only when the URL arrived before the page was built. A later URL is fetched
    // from onUserInfoReady.
    if (!avatarUrl.isEmpty())
        loadAvatar();

    auto* logout = new QPushButton(tr("Déconnexion"), header);
    logout->setProperty("qstyle", QStringLiteral("ghost"));
    logout->setProperty("qsize", QStringLiteral("sm"));
    logout->setAutoDefault(true);
    connect(logout, &QPushButton::clicked, this, &AppWindow::onLogout);
    headerLayout->addWidget(logout, 0, Qt::AlignVCenter);
    content->addWidget(header);
    content->addSpacing(28);

    auto* section = new QHBoxLayout;
    section->setSpacing(8);
    auto* available = new QLabel(tr("Disponibles"), scrollContent);
    available->setProperty("role", QStringLiteral("h2"));
    countPill = new QLabel(scrollContent);
    countPill->setTextFormat(Qt::PlainText);
    countPill->setProperty("pill", QStringLiteral("true"));
    // Stays hidden until a reply holds at least one available exam.
    countPill->hide();
    auto* refresh = new QPushButton(tr("Actualiser"), scrollContent);
    refresh->setProperty("qstyle", QStringLiteral("ghost"));
    refresh->setProperty("qsize", QStringLiteral("sm"));
    refresh->setAutoDefault(true);
    connect(refresh, &QPushButton::clicked, this, &AppWindow::refreshQcms);
    section->addWidget(available, 0, Qt::AlignVCenter);
    section->addWidget(countPill, 0, Qt::AlignVCenter);
    section->addStretch();
    section->addWidget(refresh, 0, Qt::AlignVCenter);
    content->addLayout(section);
    content->addSpacing(14);

    statusLabel = new QLabel(tr("Chargement des examens…"), scrollContent);
    statusLabel->setProperty("role", QStringLiteral("muted"));
    content->addWidget(statusLabel);

    // Created only once, so building the page again does not add a second timer and timeout
    // handler.
    if (!loadTimer) {
        loadTimer = new QTimer(this);
        loadTimer->setSingleShot(true);
        connect(loadTimer, &QTimer::timeout, this,
            [this] { showLoadError(tr("Impossible de charger les examens. Vérifiez votre connexion internet.")); });
    }

    auto* cards = new QWidget(scrollContent);
    cardsLayout = new FlowLayout(cards, 0, 16, 16);
    content->addWidget(cards);
    content->addStretch();

    scrollArea->setWidget(scrollContent);
}

void AppWindow::startQcmLoad(const QString& loadingText)
{
    // Each part is checked for null, so a load started before the page exists still sends its
    // request, just without status text or timeout.
    if (statusLabel) {
        statusLabel->setText(loadingText);
        statusLabel->show();
    }
    // Starting an active single-shot timer restarts it, so a second refresh gets a full twelve
    // seconds.
    if (loadTimer)
        loadTimer->start(kQcmLoadTimeoutMs);
    if (networkManager)
        networkManager->fetchAssignedQcms();
}

void AppWindow::refreshQcms()
{
    startQcmLoad(tr("Chargement des examens…"));
}

QFrame* AppWindow::makeStateCard(const QString& title, const QString& body, const QString& actionText)
{
    // No parent: the caller owns the card until it adds it to a layout or deletes it.
    auto* card = new QFrame;
    card->setProperty("card", QStringLiteral("true"));
    card->setMinimumWidth(420);
    card->setMaximumWidth(560);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 22, 24, 22);
    layout->setSpacing(6);
    auto* titleLabel = new QLabel(card);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setText(title);
    titleLabel->setProperty("role", QStringLiteral("h3"));
    // The body may be a server message: never interpreted as markup.
    auto* bodyLabel = new QLabel(card);
    bodyLabel->setTextFormat(Qt::PlainText);
    bodyLabel->setText(body);
    bodyLabel->setProperty("role", QStringLiteral("muted"));
    bodyLabel->setWordWrap(true);
    layout->addWidget(titleLabel);
    layout->addWidget(bodyLabel);
    // An empty action text gives a card with no button. Otherwise the button's object name lets
    // the caller find it and connect it.
    if (!actionText.isEmpty()) {
        layout->addSpacing(8);
        auto* action = new QPushButton(actionText, card);
        action->setObjectName(QStringLiteral("StateAction"));
        action->setAutoDefault(true);
        layout->addWidget(action, 0, Qt::AlignLeft);
    }
    return card;
}

void AppWindow::clearCards()
{
    if (!cardsLayout)
        return;
    while (QLayoutItem* item = cardsLayout->takeAt(0)) {
        // Widgets are deleted later from the event loop rather than at once; only the layout item
        // is deleted now.
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

void AppWindow::populateQcmCards(const QJsonArray& qcms)
{
    clearCards();
    if (!cardsLayout)
        return;
    // An empty list gets an informational card with no button.
    if (qcms.isEmpty()) {
        cardsLayout->addWidget(makeStateCard(tr("Aucun examen pour le moment"),
            tr("Aucun examen n'est assigné à votre compte. Lorsqu'un recruteur ou un formateur vous en attribue un, "
               "il apparaîtra ici."),
            QString()));
        return;
    }
    for (const QJsonValue& value : qcms)
        cardsLayout->addWidget(makeQcmCard(DashboardLists::withDefaultDifficulty(value.toObject())));
}

QcmCardWidget* AppWindow::makeQcmCard(const QJsonObject& qcm)
{
    auto* card = new QcmCardWidget(qcm, this);
    // Queued: the start dialogs run from the event loop, not from inside the card's click, and the
    // id and title travel as copies whatever happens to the card meanwhile.
    connect(card, &QcmCardWidget::startRequested, this, &AppWindow::onStartQcm, Qt::QueuedConnection);
    return card;
}

void AppWindow::showLoadError(const QString& message)
{
    clearCards();
    if (statusLabel)
        statusLabel->hide();
    if (countPill)
        countPill->hide();
    QFrame* card = makeStateCard(tr("Les examens n'ont pas pu être chargés"), message, tr("Réessayer"));
    // The retry button is found by the object name that makeStateCard gives it.
    if (auto* retry = card->findChild<QPushButton*>(QStringLiteral("StateAction")))
        connect(retry, &QPushButton::clicked, this, &AppWindow::refreshQcms);
    if (cardsLayout)
        cardsLayout->addWidget(card);
    else
        delete card;
}

void AppWindow::onAssignedQcmsReady(const QJsonArray& qcms)
{
    if (loadTimer)
        loadTimer->stop();
    if (statusLabel)
        statusLabel->hide();
    // Completed exams are kept for the history view. Only available ones become cards and are
    // counted: for example, 3 available shows a pill reading 3, while 0 hides the pill.
    const DashboardLists::Split split = DashboardLists::splitAssigned(qcms);
    completedHistory = split.completed;
    if (countPill) {
        countPill->setText(QString::number(split.available.size()));
        countPill->setVisible(!split.available.isEmpty());
    }
    populateQcmCards(split.available);
}

void AppWindow::onAssignedQcmsFailed(const QString& message)
{
    if (loadTimer)
        loadTimer->stop();
    // An empty server message is replaced with a generic network error.
    showLoadError(message.isEmpty() ? tr("Erreur réseau lors du chargement des examens") : message);
}

void AppWindow::onQcmDataReady(const QJsonObject& data)
{
    // Replaces the stored completed history with the result of the merge.
    completedHistory = DashboardLists::mergeCompletedAttempts(data);
}

void AppWindow::onUserInfoReady(const QJsonObject& user)
{
    const QString avatar = user.value(QStringLiteral("avatar_url")).toString().trimmed();
    // Only a new, non-empty URL starts a download. It is fetched now only if the header exists;
    // otherwise buildDashboardPage fetches it later.
    if (!avatar.isEmpty() && avatar != avatarUrl) {
        avatarUrl = avatar;
        if (avatarLabel)
            loadAvatar();
    }
    // Handled apart from the avatar, so a reply without a name still updates the avatar above.
    if (user.isEmpty() || !user.contains(QStringLiteral("name")))
        return;
    // Entities are decoded and whitespace trimmed. An empty result keeps the previous name.
    const QString name = decodeHtmlEntities(user.value(QStringLiteral("name")).toString()).trimmed();
    if (name.isEmpty())
        return;
    userName = name;
    if (dashboardPage && nameLabel)
        nameLabel->setText(userName);
    if (historyView)
        historyView->setUser(userName, email);
    JsonLogger::info(kUi, QStringLiteral("userNameUpdated"), { { QStringLiteral("userName"), name } });
}

void AppWindow::loadAvatar()
{
    const QUrl url(avatarUrl);
    const QString host = AvatarImage::hostOf(url);
    // A host not on the build's allowed list is refused, and only the host is logged.
    if (!AvatarImage::isAllowed(url, PellixBuildSettings::avatarHosts())) {
        JsonLogger::warn(kUi, QStringLiteral("avatarUrlRejected"), { { QStringLiteral("host"), host } });
        return;
    }
    if (!avatarNetwork)
        avatarNetwork = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    // No redirects are followed, so the request cannot be led to a host that the check above never
    // saw.
    request.setMaximumRedirectsAllowed(0);
    QNetworkReply* reply = avatarNetwork->get(request);
    // Watched before the handler below is connected, so its end-of-reply size check runs first.
    TransferWatch::watch(reply, AvatarImage::kTransferTimeoutMs, AvatarImage::kMaxBytes);
    // Guarded pointer: the label may be deleted before the reply ends, and the handler checks for
    // that.
    const QPointer<QLabel> label = avatarLabel;
    connect(reply, &QNetworkReply::finished, this, [reply, label] {
        // Scheduled at the start, so the reply is released on every exit path of the handler.
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError || TransferWatch::tooLarge(reply) || !label) {
            const QString error = TransferWatch::tooLarge(reply) ? QStringLiteral("tooLarge") : reply->errorString();
            JsonLogger::warn(kUi, QStringLiteral("avatarLoadFailed"), { { QStringLiteral("error"), error } });
            return;
        }
        const QImage image = QImage::fromData(reply->readAll());
        if (image.isNull()) {
            JsonLogger::warn(kUi, QStringLiteral("avatarDecodeFailed"));
            return;
        }
        const qreal ratio = label->devicePixelRatioF();
        const QPixmap round = AvatarImage::roundAvatar(image, label->width(), ratio);
        label->clear();
        label->setProperty("photo", QStringLiteral("true"));
        // Unpolish then polish re-applies the style sheet, so the new photo property takes effect.
        label->style()->unpolish(label);
        label->style()->polish(label);
        label->setPixmap(round);
        JsonLogger::info(kUi, QStringLiteral("avatarLoaded"));
    });
}
