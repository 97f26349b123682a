#include "TransferWatch.h"

#include <QNetworkReply>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <limits>

namespace {

const char* const kTimedOutProperty = "pellixTransferTimedOut";
const char* const kDeadlineProperty = "pellixTransferDeadlineExceeded";
const char* const kTooLargeProperty = "pellixReplyTooLarge";

} // namespace

namespace TransferWatch {

int deadlineMsFor(qint64 bodyBytes, int floorMs)
{
    constexpr qint64 kMax = std::numeric_limits<int>::max();
    // Far past any deadline an int can hold, and small enough not to overflow once in milliseconds.
    const qint64 bytes = std::clamp<qint64>(bodyBytes, 0, qint64(1) << 40);
    const qint64 bodyMs = (bytes * 1000 + kSlowLineBytesPerSecond - 1) / kSlowLineBytesPerSecond;
    return int(std::min(kMax, std::max<qint64>(floorMs, 0) + bodyMs));
}

void watch(QNetworkReply* reply, int timeoutMs, qint64 maxBytes, int deadlineMs)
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

    // Progress restarts the silence watchdog: a reply that drips one byte at a time would never
    // end without a limit on the whole.
    if (deadlineMs > 0) {
        QTimer::singleShot(deadlineMs, reply, [reply] {
            if (reply->isFinished())
                return;
            reply->setProperty(kTimedOutProperty, true);
            reply->setProperty(kDeadlineProperty, true);
            reply->abort();
        });
    }
}

bool timedOut(const QNetworkReply* reply)
{
    return reply && reply->property(kTimedOutProperty).toBool();
}

bool deadlineExceeded(const QNetworkReply* reply)
{
    return reply && reply->property(kDeadlineProperty).toBool();
}

bool tooLarge(const QNetworkReply* reply)
{
    return reply && reply->property(kTooLargeProperty).toBool();
}

QString failureText(const QNetworkReply* reply)
{
    // The deadline first: it also reads as a time-out.
    if (deadlineExceeded(reply))
        return QStringLiteral("durée maximale de transfert dépassée");
    if (timedOut(reply))
        return QStringLiteral("délai de transfert dépassé");
    if (tooLarge(reply))
        return QStringLiteral("réponse trop volumineuse");
    return {};
}

} // namespace TransferWatch
