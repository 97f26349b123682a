/*
 * Implements the proctoring client's event path and the request plumbing it shares with media
 * uploads. A send resolves the base URL once, builds a request with correlation and client-time
 * headers, signs it when a key is set, and posts it under the transfer watchdog. A lambda tied to
 * each reply logs any failure, emits `eventIngested` and schedules the reply's deletion. The
 * setters only store values that are read at send time, so they take effect from the next request.
 */
#include "ProctoringClient.h"

#include "ConfigManager.h"
#include "JsonLogger.h"
#include "ProctoringBaseUrl.h"
#include "ProctoringEventNames.h"
#include "ProctoringSignature.h"
#include "TlsGuard.h"
#include "TransferWatch.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QVariant>

namespace {

const QString kComponent = QStringLiteral("proctor");
// At most this many bytes of a failed reply's body are copied into the log.
constexpr int kReplyExcerptBytes = 200;

} // namespace

ProctoringClient::ProctoringClient(QObject* parent)
    : QObject(parent)
    , m_ownHost(ConfigManager::allowedProctoringHost())
{
    // Signed captures and events go to the configured service only: a redirect elsewhere is not
    // followed, and so can never turn a request into clear text.
    m_accessManager.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    TlsGuard::install(&m_accessManager, kComponent);
}

ProctoringClient::~ProctoringClient()
{
    // Replies still in flight die with the access manager; their handlers must not run on a
    // client that is half torn down.
    const auto replies = m_accessManager.findChildren<QNetworkReply*>();
    // Only connections to this client are cut; the replies themselves stay owned by the access
    // manager and are destroyed with it.
    for (QNetworkReply* reply : replies)
        disconnect(reply, nullptr, this, nullptr);
}

void ProctoringClient::setConfigSource(QObject* source)
{
    // Held as a QPointer, so a destroyed source reads as null in `resolvedBaseUrl` and no URL is
    // resolved. The "proctoringBaseUrl" property is read once here: a non-empty value replaces
    // `m_baseUrl`, and a later `setBaseUrl` replaces it again.
    m_configSource = source;
    if (!source)
        return;
    const QString override = source->property("proctoringBaseUrl").toString();
    if (!override.isEmpty())
        m_baseUrl = override;
}

void ProctoringClient::setBaseUrl(const QString& url)
{
    m_baseUrl = url;
}

void ProctoringClient::setSigningKey(const QString& key)
{
    m_signingKey = key;
}

void ProctoringClient::setAttemptId(const QString& id)
{
    m_attemptId = id;
}

void ProctoringClient::setOwnHost(const QString& host)
{
    // Lowercased because `resolve` compares it with the lowercased host of the candidate.
    m_ownHost = host.toLower();
}

void ProctoringClient::setTransferTimeout(int ms)
{
    m_transferTimeoutMs = ms;
}

void ProctoringClient::setTransferDeadlineFloor(int ms)
{
    m_transferDeadlineFloorMs = ms;
}

void ProctoringClient::setTransferDeadlineRate(int bytesPerSecond)
{
    m_transferDeadlineRate = bytesPerSecond;
}

QNetworkReply* ProctoringClient::post(const QNetworkRequest& request, const QByteArray& body)
{
    QNetworkReply* reply = m_accessManager.post(request, body);
    watchTransfer(reply, body.size());
    return reply;
}

QNetworkReply* ProctoringClient::post(const QNetworkRequest& request, QHttpMultiPart* form)
{
    QNetworkReply* reply = m_accessManager.post(request, form);
    // Qt has measured the form, boundaries and part headers included, to announce its length.
    watchTransfer(reply, reply->request().header(QNetworkRequest::ContentLengthHeader).toLongLong());
    return reply;
}

void ProctoringClient::watchTransfer(QNetworkReply* reply, qint64 bodyBytes)
{
    // The watchdog gets the silence timeout, the reply size cap, and the deadline terms that scale
    // with `bodyBytes`.
    TransferWatch::watch(reply, m_transferTimeoutMs, kMaxReplyBytes,
        { { bodyBytes, m_transferDeadlineFloorMs, m_transferDeadlineRate } });
}

QString ProctoringClient::errorTextOf(const QNetworkReply* reply)
{
    const QString watched = TransferWatch::failureText(reply);
    // The watchdog's own reason takes precedence when it recorded one; otherwise Qt's error text
    // is used.
    return watched.isEmpty() ? reply->errorString() : watched;
}

QString ProctoringClient::resolvedBaseUrl() const
{
    // An explicit base always wins; the configuration is consulted only when it is empty. A source
    // that is not a ConfigManager leaves the candidate empty, which resolves to an empty URL.
    QString candidate = m_baseUrl;
    if (candidate.isEmpty()) {
        if (!m_configSource)
            return {};
        if (const auto* config = qobject_cast<const ConfigManager*>(m_configSource.data()))
            candidate = ProctoringBaseUrl::pickCandidate({}, config->proctoringBaseUrl(), config->serverUrl());
    }
    const ProctoringBaseUrl::Resolution resolution = ProctoringBaseUrl::resolve(candidate, m_ownHost);
    // Each call logs a refusal again, which is why a send calls this once and passes the result to
    // `buildRequestOn`.
    if (resolution.rejected) {
        JsonLogger::warn(
            kComponent, ProctoringEventNames::insecureUrlRejected, { { QStringLiteral("url"), resolution.candidate } });
    }
    return resolution.url;
}

QNetworkRequest ProctoringClient::buildRequest(
    const QString& endpoint, const QString& correlationId, bool jsonBody) const
{
    return buildRequestOn(resolvedBaseUrl(), endpoint, correlationId, jsonBody);
}

QNetworkRequest ProctoringClient::buildRequestOn(
    const QString& base, const QString& endpoint, const QString& correlationId, bool jsonBody) const
{
    QNetworkRequest request(ProctoringBaseUrl::endpointUrl(base, endpoint));
    request.setRawHeader("X-Correlation-Id", correlationId.toUtf8());
    // The client clock at build time; unlike "X-Timestamp" it is not covered by the signature.
    request.setRawHeader("X-Client-Time", QByteArray::number(QDateTime::currentMSecsSinceEpoch()));
    if (jsonBody)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return request;
}

QByteArray ProctoringClient::generateNonce(int length)
{
    return ProctoringSignature::generateNonce(length);
}

QByteArray ProctoringClient::hmacSha256Hex(const QByteArray& key, const QByteArray& message)
{
    return ProctoringSignature::hmacSha256Hex(key, message);
}

QByteArray ProctoringClient::computeSignature(const QByteArray& message) const
{
    // No key means no signature, and `setSignatureHeader` then leaves the header off.
    if (m_signingKey.isEmpty())
        return {};
    return hmacSha256Hex(m_signingKey.toUtf8(), message);
}

QByteArray ProctoringClient::signMessage(const QByteArray& message) const
{
    return computeSignature(message);
}

void ProctoringClient::setSignatureHeader(QNetworkRequest& request, const QByteArray& message) const
{
    const QByteArray signature = computeSignature(message);
    if (!signature.isEmpty())
        request.setRawHeader("X-Signature", signature);
}

void ProctoringClient::sendEvent(const QString& eventType, const QJsonObject& payload, const QString& correlationId)
{
    const QString base = resolvedBaseUrl();
    // With no usable base the event is dropped: nothing is posted and no `eventIngested` is
    // emitted.
    if (base.isEmpty())
        return;

    QJsonObject effectivePayload = payload;
    // An "attemptId" already in the payload is kept over the configured one.
    if (!effectivePayload.contains(QStringLiteral("attemptId")) && !m_attemptId.isEmpty())
        effectivePayload.insert(QStringLiteral("attemptId"), m_attemptId);

    const QJsonObject envelope { { QStringLiteral("event_type"), eventType },
        { QStringLiteral("payload"), effectivePayload }, { QStringLiteral("correlation_id"), correlationId } };
    const QByteArray body = QJsonDocument(envelope).toJson(QJsonDocument::Compact);

    QNetworkRequest request = buildRequestOn(base, QStringLiteral("proctoring/events"), correlationId, true);
    const qint64 timestamp = QDateTime::currentMSecsSinceEpoch();
    const QByteArray nonce = generateNonce(ProctoringSignature::nonceLength);

    // A non-text "attemptId" cannot be bound into the message; the body alone is signed then.
    const QString attemptId = effectivePayload.value(QStringLiteral("attemptId")).toString();
    // With an attempt id, the signature covers the attempt id, timestamp, nonce and a hash of the
    // body, and the timestamp and nonce are sent as headers. Without one, no timestamp or nonce
    // header is sent and only the raw body is signed.
    if (!attemptId.isEmpty()) {
        request.setRawHeader("X-Timestamp", QByteArray::number(timestamp));
        request.setRawHeader("X-Nonce", nonce);
        setSignatureHeader(request, ProctoringSignature::eventMessage(attemptId, timestamp, nonce, body));
    } else {
        setSignatureHeader(request, body);
    }

    QNetworkReply* reply = post(request, body);
    // `this` as the context object means the handler is disconnected with the client. The reply
    // pointer stays valid until the handler calls `deleteLater`.
    connect(reply, &QNetworkReply::finished, this,
        [this, reply, eventType, correlationId]() { onEventReplyFinished(reply, eventType, correlationId); });
}

void ProctoringClient::onEventReplyFinished(
    QNetworkReply* reply, const QString& eventType, const QString& correlationId)
{
    // An HTTP error status shows up as a reply error. A reply that the watchdog marks too large
    // also fails, even when Qt reports no error.
    const bool success = reply->error() == QNetworkReply::NoError && !TransferWatch::tooLarge(reply);
    if (!success) {
        JsonLogger::warn(kComponent, QStringLiteral("eventRejected"),
            { { QStringLiteral("event"), eventType },
                { QStringLiteral("http"), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() },
                { QStringLiteral("reply"), QString::fromUtf8(reply->read(kReplyExcerptBytes)) },
                { QStringLiteral("error"), errorTextOf(reply) } },
            correlationId);
    }
    // Emitted on failure as well, with `success` false.
    emit eventIngested(eventType, correlationId, success);
    reply->deleteLater();
}
