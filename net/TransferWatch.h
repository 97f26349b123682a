#pragma once

#include <QtGlobal>

class QNetworkReply;

// A watchdog on one reply: an inactivity time-out and a cap on the reply's size, for requests to
// servers that may stall or answer without end.
namespace TransferWatch {

// Aborts the reply after `timeoutMs` without any progress, or once it announces or receives more
// than `maxBytes`. The watchdog lives and dies with the reply.
void watch(QNetworkReply* reply, int timeoutMs, qint64 maxBytes);

// Whether the watchdog aborted the reply for silence, or found it over its size. A reply that
// finished before the abort could land reports no network error: read these before its error.
bool timedOut(const QNetworkReply* reply);
bool tooLarge(const QNetworkReply* reply);

} // namespace TransferWatch
