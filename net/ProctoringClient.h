#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>

#include "TransferWatch.h"

class QHttpMultiPart;
class QNetworkReply;

// Client of the proctoring service: signed event posts and signed media uploads for the running
// exam attempt, with a bounded on-disk spool for captures that could not be sent. Events that fail
// are reported and logged, never retried or queued.
class ProctoringClient : public QObject
{
    Q_OBJECT

public:
    explicit ProctoringClient(QObject* parent = nullptr);
    ~ProctoringClient() override;

    // The configuration store, read for the base URL when no explicit one is set.
    void setConfigSource(QObject* source);
    void setBaseUrl(const QString& url);
    void setSigningKey(const QString& key);
    void setAttemptId(const QString& id);
    // The proctoring service's own host (lower case): the build's proctoring host unless set.
    void setOwnHost(const QString& host);
    QString ownHost() const { return m_ownHost; }
    // Longest silence allowed on a request before it fails as timed out (30 s).
    void setTransferTimeout(int ms);
    int transferTimeout() const { return m_transferTimeoutMs; }
    // The whole-transfer deadline's floor, to which every byte of the request and of its reply adds
    // its time on a slow line (60 s).
    void setTransferDeadlineFloor(int ms);
    int transferDeadlineFloor() const { return m_transferDeadlineFloorMs; }
    // That slow line's rate (1 KiB/s).
    void setTransferDeadlineRate(int bytesPerSecond);
    int transferDeadlineRate() const { return m_transferDeadlineRate; }
    static constexpr qint64 kMaxReplyBytes = 16 * 1024 * 1024;

    void sendEvent(const QString& eventType, const QJsonObject& payload, const QString& correlationId);
    void uploadMedia(const QByteArray& data, const QString& fileName, const QString& mediaType,
        const QString& correlationId, const QJsonObject& meta, bool spoolOnFailure);

    static void purgePendingMedia();
    static QString spoolDirectory();
    void spoolMedia(const QByteArray& data, const QString& fileName);

    // The effective base URL, or empty when none is configured or the configured one is refused.
    QString resolvedBaseUrl() const;
    QNetworkRequest buildRequest(const QString& endpoint, const QString& correlationId, bool jsonBody) const;
    static QByteArray generateNonce(int length);
    static QByteArray hmacSha256Hex(const QByteArray& key, const QByteArray& message);
    QByteArray computeSignature(const QByteArray& message) const;
    QByteArray signMessage(const QByteArray& message) const;

signals:
    void eventIngested(QString eventType, QString correlationId, bool success);
    void mediaUploaded(QString fileName, QString mediaType, QString correlationId, bool success);

private:
    Q_DISABLE_COPY(ProctoringClient)

    void onEventReplyFinished(QNetworkReply* reply, const QString& eventType, const QString& correlationId);
    void onMediaReplyFinished(QNetworkReply* reply, const QByteArray& data, const QString& fileName,
        const QString& mediaType, const QString& correlationId, bool spoolOnFailure);
    void setSignatureHeader(QNetworkRequest& request, const QByteArray& message) const;
    // Posts with the transfer watchdog on.
    QNetworkReply* post(const QNetworkRequest& request, const QByteArray& body);
    QNetworkReply* post(const QNetworkRequest& request, QHttpMultiPart* form);
    // `bodyBytes`: the whole request body as sent, which earns the transfer its time.
    void watchTransfer(QNetworkReply* reply, qint64 bodyBytes);
    static QString errorTextOf(const QNetworkReply* reply);
    // The request on a base URL already resolved, so that one send resolves (and logs) it once.
    QNetworkRequest buildRequestOn(
        const QString& base, const QString& endpoint, const QString& correlationId, bool jsonBody) const;

    QString m_baseUrl;
    QString m_signingKey;
    QString m_attemptId;
    QNetworkAccessManager m_accessManager;
    QPointer<QObject> m_configSource;
    QString m_ownHost;
    int m_transferTimeoutMs = 30000;
    int m_transferDeadlineFloorMs = TransferWatch::kDeadlineFloorMs;
    int m_transferDeadlineRate = TransferWatch::kSlowLineBytesPerSecond;
};
