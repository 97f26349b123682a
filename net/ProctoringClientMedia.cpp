/*
 * Implements media uploads and the on-disk spool for captures that could not be sent.
 * `uploadMedia` builds a multipart form, signs its metadata into headers and posts it under the
 * transfer watchdog. When no base URL resolves or the reply fails, the bytes go to `spoolMedia` if
 * the caller asked for spooling. `mediaUploaded` is emitted once per call: at once for empty data
 * or a missing base, otherwise when the reply finishes. `purgePendingMedia` empties the spool
 * directory.
 */
#include "ProctoringClient.h"

#include "JsonLogger.h"
#include "MediaSpool.h"
#include "ProctoringSignature.h"
#include "ProctoringUploadForm.h"
#include "TransferWatch.h"

#include <QDateTime>
#include <QDir>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QStandardPaths>

namespace {

const QString kComponent = QStringLiteral("proctor");
constexpr int kReplyExcerptBytes = 200;

QString spoolPath()
{
    // The spool lives in a "pending_media" folder under the application's local data location.
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/pending_media");
}

} // namespace

QString ProctoringClient::spoolDirectory()
{
    const QString path = spoolPath();
    // Each call prepares the directory before returning its path, so spool writes always go
    // through a prepared directory.
    MediaSpool::preparePrivateDirectory(path);
    return path;
}

void ProctoringClient::spoolMedia(const QByteArray& data, const QString& fileName)
{
    const MediaSpool spool(spoolDirectory());
    // All three outcomes are logged as warnings. On Full the capture is dropped, and the log
    // reports the capacity with the dropped name.
    switch (spool.write(data, fileName)) {
    case MediaSpool::WriteResult::Written:
        JsonLogger::warn(kComponent, QStringLiteral("mediaSpooled"),
            { { QStringLiteral("file"), fileName }, { QStringLiteral("bytes"), data.size() } });
        break;
    case MediaSpool::WriteResult::Full:
        JsonLogger::warn(kComponent, QStringLiteral("spoolFull"),
            { { QStringLiteral("max"), spool.capacity() }, { QStringLiteral("dropped"), fileName } });
        break;
    case MediaSpool::WriteResult::WriteFailed:
        JsonLogger::warn(kComponent, QStringLiteral("spoolWriteFailed"), { { QStringLiteral("file"), fileName } });
        break;
    }
}

void ProctoringClient::purgePendingMedia()
{
    const QString path = spoolPath();
    // An absent spool is left absent instead of being created only to be purged.
    if (!QDir(path).exists())
        return;
    const int removed = MediaSpool(path).purge();
    if (removed > 0)
        JsonLogger::info(kComponent, QStringLiteral("spoolPurged"), { { QStringLiteral("files"), removed } });
}

void ProctoringClient::uploadMedia(const QByteArray& data, const QString& fileName, const QString& mediaType,
    const QString& correlationId, const QJsonObject& meta, bool spoolOnFailure)
{
    // Empty data is neither posted nor spooled.
    if (data.isEmpty()) {
        emit mediaUploaded(fileName, mediaType, correlationId, false);
        return;
    }
    const QString base = resolvedBaseUrl();
    if (base.isEmpty()) {
        if (spoolOnFailure)
            spoolMedia(data, fileName);
        emit mediaUploaded(fileName, mediaType, correlationId, false);
        return;
    }

    // Empty metadata gives an empty `metaJson`, which leaves an empty hash field in the signed
    // message.
    const QByteArray metaJson = meta.isEmpty() ? QByteArray() : QJsonDocument(meta).toJson(QJsonDocument::Compact);
    const ProctoringUploadForm form = ProctoringUploadForm::build(data, fileName, mediaType, correlationId, metaJson);

    QNetworkRequest request = buildRequestOn(base, QStringLiteral("proctoring/upload"), correlationId, false);
    const qint64 timestamp = QDateTime::currentMSecsSinceEpoch();
    const QByteArray nonce = generateNonce(ProctoringSignature::nonceLength);
    request.setRawHeader("X-Timestamp", QByteArray::number(timestamp));
    request.setRawHeader("X-Nonce", nonce);
    // The signature covers the file name, the byte count, the metadata hash, the timestamp and the
    // nonce.
    setSignatureHeader(request, ProctoringSignature::uploadMessage(fileName, data.size(), metaJson, timestamp, nonce));

    QHttpMultiPart* multiPart = form.toMultiPart();
    QNetworkReply* reply = post(request, multiPart);
    // Parenting the form to the reply frees it when the handler deletes the reply.
    multiPart->setParent(reply);
    connect(reply, &QNetworkReply::finished, this,
        [this, reply, data, fileName, mediaType, correlationId, spoolOnFailure]() {
            onMediaReplyFinished(reply, data, fileName, mediaType, correlationId, spoolOnFailure);
        });
}

void ProctoringClient::onMediaReplyFinished(QNetworkReply* reply, const QByteArray& data, const QString& fileName,
    const QString& mediaType, const QString& correlationId, bool spoolOnFailure)
{
    const bool success = reply->error() == QNetworkReply::NoError && !TransferWatch::tooLarge(reply);
    if (!success) {
        JsonLogger::warn(kComponent, QStringLiteral("mediaRejected"),
            { { QStringLiteral("file"), fileName },
                { QStringLiteral("http"), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() },
                { QStringLiteral("reply"), QString::fromUtf8(reply->read(kReplyExcerptBytes)) },
                { QStringLiteral("error"), errorTextOf(reply) } },
            correlationId);
        // Spooled only when the upload failed and the caller asked for it.
        if (spoolOnFailure)
            spoolMedia(data, fileName);
    }
    emit mediaUploaded(fileName, mediaType, correlationId, success);
    reply->deleteLater();
}
