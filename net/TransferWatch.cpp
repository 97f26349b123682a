#include "TransferWatch.h"

#include <QNetworkReply>
#include <QTimer>
#include <QVariant>

namespace {

const char* const kTimedOutProperty = "pellixTransferTimedOut";
const char* const kTooLargeProperty = "pellixReplyTooLarge";

} // namespace

namespace TransferWatch {

void watch(QNetworkReply* reply, int timeoutMs, qint64 maxBytes)
{
    // A watchdog of our own rather than the access manager's transfer time-out: its expiry must
    // read as a network time-out (retried, and queueable for a submission), not as a request
    // cancelled by the program.
    auto* watchdog = new QTimer(reply);
    watchdog->setSingleShot(true);
    watchdog->setInterval(timeoutMs);
    QObject::connect(watchdog, &QTimer::timeout, reply, [reply] {
        reply->setProperty(kTimedOutProperty, true);
        reply->abort();
    });
    const auto progress = [watchdog, reply, maxBytes](qint64 done, qint64 total) {
        watchdog->start();
        if (done > maxBytes || total > maxBytes) {
            if (reply->property(kTooLargeProperty).toBool())
                return;
            reply->setProperty(kTooLargeProperty, true);
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::downloadProgress, watchdog, progress);
    QObject::connect(
        reply, &QNetworkReply::uploadProgress, watchdog, [watchdog](qint64, qint64) { watchdog->start(); });
    // A body that arrived in one read can finish before any progress report crossed the cap.
    QObject::connect(reply, &QNetworkReply::finished, watchdog, [watchdog, reply, maxBytes] {
        watchdog->stop();
        if (reply->bytesAvailable() > maxBytes)
            reply->setProperty(kTooLargeProperty, true);
    });
    watchdog->start();
}

bool timedOut(const QNetworkReply* reply)
{
    return reply && reply->property(kTimedOutProperty).toBool();
}

bool tooLarge(const QNetworkReply* reply)
{
    return reply && reply->property(kTooLargeProperty).toBool();
}

} // namespace TransferWatch
