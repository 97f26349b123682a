/*
 * Provides the signing primitives used by the proctoring client: hex HMAC-SHA-256 and SHA-256
 * digests, random nonces drawn from a fixed alphabet, and the pipe-joined messages that event and
 * upload signatures cover.
 */
#include "ProctoringSignature.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace ProctoringSignature {

QByteArray hmacSha256Hex(const QByteArray& key, const QByteArray& message)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256).toHex();
}

QByteArray sha256Hex(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

QByteArray generateNonce(int length)
{
    // `bounded(alphabetSize)` yields 0 to `alphabetSize - 1`, so the array's last element is never
    // drawn.
    constexpr quint32 alphabetSize = sizeof(nonceAlphabet) - 1;
    QByteArray nonce;
    // A zero or negative length yields an empty nonce.
    nonce.reserve(qMax(0, length));
    QRandomGenerator* generator = QRandomGenerator::global();
    for (int i = 0; i < length; ++i)
        nonce.append(nonceAlphabet[generator->bounded(alphabetSize)]);
    return nonce;
}

QByteArray eventMessage(const QString& attemptId, qint64 timestampMs, const QByteArray& nonce, const QByteArray& body)
{
    // Four fields joined by "|": attempt id, decimal milliseconds, nonce, and the hex SHA-256 of
    // the body.
    return attemptId.toUtf8() + '|' + QByteArray::number(timestampMs) + '|' + nonce + '|' + sha256Hex(body);
}

QByteArray uploadMessage(
    const QString& fileName, qint64 size, const QByteArray& metaJson, qint64 timestampMs, const QByteArray& nonce)
{
    // Without metadata the third field is empty, giving "name|size||timestamp|nonce".
    const QByteArray metaHash = metaJson.isEmpty() ? QByteArray() : sha256Hex(metaJson);
    return fileName.toUtf8() + '|' + QByteArray::number(size) + '|' + metaHash + '|' + QByteArray::number(timestampMs)
        + '|' + nonce;
}

} // namespace ProctoringSignature
