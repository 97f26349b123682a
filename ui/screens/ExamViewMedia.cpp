// Question media: video and audio through the player, images fetched over the network.
#include "ExamView.h"

#include "JsonLogger.h"
#include "MultimediaLoading.h"
#include "MultimediaModule.h"
#include "TransferWatch.h"

#include <QBuffer>
#include <QFrame>
#include <QImageReader>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kUi = QStringLiteral("ui");

QImage decodeImage(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A few kilobytes can announce a picture of gigabytes: the reader refuses it first.
    reader.setAllocationLimit(ExamViewRules::kImageAllocationLimitMb);
    return reader.read();
}
} // namespace

void ExamView::resetMedia()
{
    if (pendingMediaReply) {
        // Cleared first: abort() emits finished at once, and that handler must see a stale reply.
        QNetworkReply* reply = pendingMediaReply;
        pendingMediaReply = nullptr;
        reply->abort();
    }
    if (mediaPlayer) {
        mediaPlayer->stop();
        mediaPlayer->setSource(QUrl());
    }
    mediaPlayButton->hide();
    mediaPlayButton->setText(tr("Lire"));
    if (videoWidget)
        videoWidget->hide();
    mediaImageLabel->clear();
    mediaImageLabel->hide();
    mediaFrame->hide();
    attachedMediaQuestion = QJsonObject();
}

void ExamView::displayQuestionMedia(const QJsonObject& question)
{
    // The first question is drawn twice as the exam starts (on the start, then on the controller's
    // move to it): its media goes on loading or playing instead of being fetched a second time.
    if (!attachedMediaQuestion.isEmpty() && question == attachedMediaQuestion)
        return;
    resetMedia();
    const QJsonObject media = question.value(QStringLiteral("media")).toObject();
    const QString urlText = media.value(QStringLiteral("url")).toString().trimmed();
    const QString type = media.value(QStringLiteral("type")).toString().toLower();
    const ExamViewRules::MediaKind kind = ExamViewRules::mediaKind(urlText, type);
    if (kind == ExamViewRules::MediaKind::None)
        return;
    attachedMediaQuestion = question;

    const QUrl url = QUrl::fromUserInput(urlText);
    mediaFrame->show();
    const auto showUnavailable = [this] {
        mediaImageLabel->setText(tr("⚠  Média indisponible"));
        mediaImageLabel->show();
    };
    if (!ExamViewRules::isFetchableMediaUrl(url)) {
        JsonLogger::warn(kUi, QStringLiteral("media_url_rejected"),
            { { QStringLiteral("type"), type }, { QStringLiteral("scheme"), url.scheme() } });
        showUnavailable();
        return;
    }

    if (kind == ExamViewRules::MediaKind::Video || kind == ExamViewRules::MediaKind::Audio) {
        if (!makeMediaPlayer()) {
            showUnavailable();
            return;
        }
        videoWidget->setVisible(kind == ExamViewRules::MediaKind::Video);
        mediaPlayer->setSource(url);
        mediaPlayButton->setText(tr("Lire"));
        mediaPlayButton->show();
        JsonLogger::debug(kUi, QStringLiteral("media_attached"), { { QStringLiteral("type"), type } });
        return;
    }

    mediaImageLabel->setText(tr("Chargement du média…"));
    mediaImageLabel->show();
    QNetworkRequest request(url);
    // Nothing of the candidate's travels to a media host: no cookies, no remembered credentials,
    // and a redirect may not leave the origin.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply* reply = mediaNetwork->get(request);
    pendingMediaReply = reply;
    // Watched before the handler below is connected, so its end-of-reply size check runs first.
    TransferWatch::watch(reply, ExamViewRules::kMediaTransferTimeoutMs, ExamViewRules::kMaxImageBytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onImageReplyFinished(reply); });
}

void ExamView::onImageReplyFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != pendingMediaReply)
        return;
    pendingMediaReply = nullptr;
    if (reply->error() != QNetworkReply::NoError || TransferWatch::tooLarge(reply)) {
        mediaImageLabel->setText(tr("⚠  Média indisponible"));
        const QString error = TransferWatch::tooLarge(reply) ? QStringLiteral("tooLarge") : reply->errorString();
        JsonLogger::warn(kUi, QStringLiteral("media_load_failed"), { { QStringLiteral("err"), error } });
        return;
    }
    const QImage image = decodeImage(reply->readAll());
    if (image.isNull()) {
        mediaImageLabel->setText(tr("⚠  Image illisible"));
        return;
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    if (pixmap.width() > ExamViewRules::kMaxImageWidth)
        pixmap = pixmap.scaledToWidth(ExamViewRules::kMaxImageWidth, Qt::SmoothTransformation);
    mediaImageLabel->clear();
    mediaImageLabel->setPixmap(pixmap);
}

bool ExamView::makeMediaPlayer()
{
    if (mediaPlayer)
        return true;
    // Qt Multimedia is loaded only once a question has a clip to play: most exams have none.
    MultimediaModule* module = multimediaModule();
    if (!module)
        return false;
    mediaPlayer = module->makeMediaPlayer(this, mediaFrame);
    if (!mediaPlayer)
        return false;
    videoWidget = mediaPlayer->videoWidget();
    videoWidget->setMinimumHeight(260);
    // Between the picture's label and the play button.
    mediaLayout->insertWidget(mediaLayout->indexOf(mediaPlayButton), videoWidget);
    return true;
}

void ExamView::onMediaPlayClicked()
{
    if (!mediaPlayer)
        return;
    if (mediaPlayer->isPlaying()) {
        mediaPlayer->pause();
        mediaPlayButton->setText(tr("Lire"));
    } else {
        mediaPlayer->play();
        mediaPlayButton->setText(tr("Pause"));
    }
}
