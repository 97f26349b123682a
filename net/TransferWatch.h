#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

class QNetworkReply;

// A watchdog on one reply: an inactivity time-out, a deadline for the whole transfer and a cap on
// the reply's size, for requests to servers that may stall, drip or answer without end.
namespace TransferWatch {

// The shortest whole-transfer deadline, whatever the size of the request (60 s).
constexpr int kDeadlineFloorMs = 60000;
// The slowest line that still counts as moving: 1 KiB/s (about 8 kbit/s).
constexpr int kSlowLineBytesPerSecond = 1024;

// The time a transfer that has moved `bytes` may have taken: `floorMs` for the exchange itself,
// plus those bytes at `bytesPerSecond`. Saturates rather than overflow for absurd sizes; a
// negative size counts as none, a rate below 1 byte per second as 1.
int deadlineMsFor(qint64 bytes, int floorMs = kDeadlineFloorMs, int bytesPerSecond = kSlowLineBytesPerSecond);

// The deadline of one request. It follows the transfer both ways: the request's body and every
// byte of the reply received so far earn time at the slow line's rate, so a transfer that moves
// at least at that rate on average never reaches it, while one that drips slower reaches it
// after about floor / (1 - drip rate / slow rate).
struct Deadline
{
    qint64 bodyBytes = 0;
    int floorMs = kDeadlineFloorMs;
    int bytesPerSecond = kSlowLineBytesPerSecond;
};

// How long a transfer `elapsedMs` after it left, with `receivedBytes` of its reply in, has left
// before its deadline; 0 or less once it has reached it.
qint64 deadlineRemainingMs(const Deadline& deadline, qint64 elapsedMs, qint64 receivedBytes);

// Aborts the reply after `timeoutMs` without any progress, once it announces or receives more
// than `maxBytes`, or, with a deadline, once it has reached it. Both clocks run from the moment
// the request leaves: a request still waiting for one of the connections Qt opens to a host
// stays alive while the other requests of its access manager move. The watchdog lives and dies
// with the reply.
void watch(QNetworkReply* reply, int timeoutMs, qint64 maxBytes, std::optional<Deadline> deadline = std::nullopt);

// Whether the watchdog aborted the reply for silence or for its deadline (both read as a network
// time-out), or found it over its size. A reply that finished before the abort could land reports
// no network error: read these before its error.
bool timedOut(const QNetworkReply* reply);
bool deadlineExceeded(const QNetworkReply* reply);
bool tooLarge(const QNetworkReply* reply);
// What ended the reply, for the record ("durée maximale de transfert dépassée", "délai de transfert
// dépassé", "réponse trop volumineuse"); empty when the watchdog did not end it.
QString failureText(const QNetworkReply* reply);

} // namespace TransferWatch
