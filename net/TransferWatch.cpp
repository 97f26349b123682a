#include "TransferWatch.h"

#include <QElapsedTimer>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <limits>

namespace {

const char* const kTimedOutProperty = "pellixTransferTimedOut";
const char* const kDeadlineProperty = "pellixTransferDeadlineExceeded";
const char* const kTooLargeProperty = "pellixReplyTooLarge";
const char* const kWaitingRoomName = "pellixTransferWaitingRoom";

// Far past any deadline an int can hold, and small enough not to overflow once in milliseconds.
constexpr qint64 kMaxCountedBytes = qint64(1) << 40;

qint64 countedBytes(qint64 bytes)
{
    return std::clamp<qint64>(bytes, 0, kMaxCountedBytes);
}

// The requests of one access manager that wait for a connection. Qt sends at most six requests at
// a time to one host over HTTP/1.1 and keeps the others in its own queue, where nothing of theirs
// moves: while the requests ahead of them move, the wait is not silence. When nothing of the
// manager moves for a whole time-out, the waiting requests time out too, so that a connection
// that never opens still ends them.
class WaitingRoom : public QObject
{
public:
    static WaitingRoom* of(QNetworkAccessManager* manager)
    {
        auto* room = dynamic_cast<WaitingRoom*>(
            manager->findChild<QObject*>(QLatin1String(kWaitingRoomName), Qt::FindDirectChildrenOnly));
        if (!room) {
            room = new WaitingRoom(manager);
            room->setObjectName(QLatin1String(kWaitingRoomName));
        }
        return room;
    }

    void enter(QTimer* silence) { m_waiting.append(silence); }

    void leave(QTimer* silence)
    {
        m_waiting.removeIf([silence](const QPointer<QTimer>& waiting) { return !waiting || waiting == silence; });
    }

    void moved()
    {
        for (const QPointer<QTimer>& silence : std::as_const(m_waiting)) {
            if (silence)
                silence->start();
        }
    }

private:
    explicit WaitingRoom(QObject* parent)
        : QObject(parent)
    {
    }

    QList<QPointer<QTimer>> m_waiting;
};

// The watchdog of one reply, owned by it.
class ReplyWatch : public QObject
{
public:
    ReplyWatch(QNetworkReply* reply, int timeoutMs, qint64 maxBytes, std::optional<TransferWatch::Deadline> deadline)
        : QObject(reply)
        , m_reply(reply)
        , m_silence(new QTimer(this))
        , m_maxBytes(maxBytes)
        , m_deadline(deadline)
    {
        // A watchdog of our own rather than the access manager's transfer time-out: its expiry
        // must read as a network time-out (retried, and queueable for a submission), not as a
        // request cancelled by the program.
        m_silence->setSingleShot(true);
        m_silence->setInterval(timeoutMs);
        connect(m_silence, &QTimer::timeout, this, [this] { end(false); });
        if (m_deadline) {
            // Progress restarts the silence watchdog: a reply that drips one byte at a time would
            // never end without a limit on the whole.
            m_deadlineTimer = new QTimer(this);
            m_deadlineTimer->setSingleShot(true);
            connect(m_deadlineTimer, &QTimer::timeout, this, &ReplyWatch::onDeadline);
        }

        // Which request a new connection is for cannot be told (socketStartedConnecting may reach
        // another reply than the one the connection will carry); these reach the request that left.
        connect(reply, &QNetworkReply::requestSent, this, [this] { progressed(); });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] { progressed(); });
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
            if (sent > 0 || m_departed)
                progressed();
        });
        connect(reply, &QNetworkReply::downloadProgress, this, &ReplyWatch::onDownloadProgress);
        // A body that arrived in one read can finish before any progress report crossed the cap.
        connect(reply, &QNetworkReply::finished, this, &ReplyWatch::onFinished);

        m_silence->start();
        if (QNetworkAccessManager* manager = reply->manager()) {
            m_room = WaitingRoom::of(manager);
            m_room->enter(m_silence);
        } else {
            depart();
        }
    }

    ~ReplyWatch() override
    {
        if (m_room)
            m_room->leave(m_silence);
    }

private:
    // The request is on its way: from now on only its own progress keeps it alive, and its
    // deadline runs.
    void depart()
    {
        if (m_departed)
            return;
        m_departed = true;
        if (m_room)
            m_room->leave(m_silence);
        m_sinceDeparture.start();
        m_silence->start();
        if (m_deadlineTimer)
            m_deadlineTimer->start(
                TransferWatch::deadlineMsFor(m_deadline->bodyBytes, m_deadline->floorMs, m_deadline->bytesPerSecond));
    }

    void progressed()
    {
        depart();
        m_silence->start();
        if (m_room)
            m_room->moved();
    }

    void onDownloadProgress(qint64 done, qint64 total)
    {
        m_received = std::max(m_received, done);
        progressed();
        if (done > m_maxBytes || total > m_maxBytes) {
            if (m_reply->property(kTooLargeProperty).toBool())
                return;
            m_reply->setProperty(kTooLargeProperty, true);
            m_reply->abort();
        }
    }

    // Re-armed for the time the bytes received since have earned, rather than polled.
    void onDeadline()
    {
        if (m_reply->isFinished())
            return;
        const qint64 remaining
            = TransferWatch::deadlineRemainingMs(*m_deadline, m_sinceDeparture.elapsed(), m_received);
        if (remaining > 0) {
            m_deadlineTimer->start(int(std::min<qint64>(remaining, std::numeric_limits<int>::max())));
            return;
        }
        end(true);
    }

    void onFinished()
    {
        m_silence->stop();
        if (m_deadlineTimer)
            m_deadlineTimer->stop();
        if (m_reply->bytesAvailable() > m_maxBytes)
            m_reply->setProperty(kTooLargeProperty, true);
        if (m_room)
            m_room->leave(m_silence);
    }

    void end(bool deadline)
    {
        if (m_reply->isFinished())
            return;
        m_reply->setProperty(kTimedOutProperty, true);
        if (deadline)
            m_reply->setProperty(kDeadlineProperty, true);
        m_reply->abort();
    }

    QNetworkReply* m_reply;
    QTimer* m_silence;
    QTimer* m_deadlineTimer = nullptr;
    qint64 m_maxBytes;
    std::optional<TransferWatch::Deadline> m_deadline;
    QPointer<WaitingRoom> m_room;
    QElapsedTimer m_sinceDeparture;
    qint64 m_received = 0;
    bool m_departed = false;
};

} // namespace

namespace TransferWatch {

int deadlineMsFor(qint64 bytes, int floorMs, int bytesPerSecond)
{
    constexpr qint64 kMax = std::numeric_limits<int>::max();
    const qint64 rate = std::max(bytesPerSecond, 1);
    const qint64 bytesMs = (countedBytes(bytes) * 1000 + rate - 1) / rate;
    return int(std::min(kMax, std::max<qint64>(floorMs, 0) + bytesMs));
}

qint64 deadlineRemainingMs(const Deadline& deadline, qint64 elapsedMs, qint64 receivedBytes)
{
    // Each count is bounded on its own, so that their sum cannot overflow.
    const qint64 moved = countedBytes(deadline.bodyBytes) + countedBytes(receivedBytes);
    return deadlineMsFor(moved, deadline.floorMs, deadline.bytesPerSecond) - elapsedMs;
}

void watch(QNetworkReply* reply, int timeoutMs, qint64 maxBytes, std::optional<Deadline> deadline)
{
    new ReplyWatch(reply, timeoutMs, maxBytes, deadline);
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
