#pragma once

#include <QByteArray>
#include <QString>

// The proctoring service authenticates every request by an HMAC-SHA256 over a short message that
// binds the request's content to a time stamp and a one-time nonce. These are the pieces of that
// scheme that need no network object.
namespace ProctoringSignature {

// Characters a nonce is drawn from, in this order.
inline constexpr char nonceAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
inline constexpr int nonceLength = 16;

// Lower-case hexadecimal HMAC-SHA256 (keys over 64 bytes are hashed first, as RFC 2104 says).
QByteArray hmacSha256Hex(const QByteArray& key, const QByteArray& message);
// Lower-case hexadecimal SHA-256.
QByteArray sha256Hex(const QByteArray& data);
// `length` characters drawn independently from the alphabet with the process-wide generator.
QByteArray generateNonce(int length);

// attemptId|timestamp|nonce|sha256(body): binds an event to its attempt and to this very body.
QByteArray eventMessage(const QString& attemptId, qint64 timestampMs, const QByteArray& nonce, const QByteArray& body);
// fileName|size|sha256(meta)|timestamp|nonce; the meta hash is empty when no meta part is sent.
QByteArray uploadMessage(
    const QString& fileName, qint64 size, const QByteArray& metaJson, qint64 timestampMs, const QByteArray& nonce);

} // namespace ProctoringSignature
