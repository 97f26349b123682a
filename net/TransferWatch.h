#pragma once

#include <QString>
#include <QtGlobal>

class QNetworkReply;

// A watchdog on one reply: an inactivity time-out, a deadline for the whole transfer and a cap on
// the reply's size, for requests to servers that may stall, drip or answer without end.
namespace TransferWatch {

// The shortest whole-transfer deadline, whatever the size of the request (60 s).
constexpr int kDeadlineFloorMs = 60000;
// The slowest line that still counts as moving: 1 KiB/s (about 8 kbit/s).
constexpr int kSlowLineBytesPerSecond = 1024;

// The time a request with a body of `bodyBytes` may take from the first byte sent to the last one
// received: `floorMs` for the exchange itself, plus the body at the slow line's rate. Saturates
// rather than overflow for absurd sizes; a negative size counts as none.
int deadlineMsFor(qint64 bodyBytes, int floorMs = kDeadlineFloorMs);

// Aborts the reply after `timeoutMs` without any progress, once it announces or receives more
// than `maxBytes`, or, when `deadlineMs` is above 0, once that long has passed since the request
// left however it progresses. The watchdog lives and dies with the reply.
void watch(QNetworkReply* reply, int timeoutMs, qint64 maxBytes, int deadlineMs = 0);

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
