/*
 * Makes the TLS decisions without sockets. They cover whether a host may skip certificate errors,
 * which pins count as configured, and whether a peer chain carries a configured pin. checkPins
 * reads each certificate's SubjectPublicKeyInfo through DerReader, hashes it into a pin and stops
 * at the first match.
 */
#include "TlsRules.h"

#include "DerReader.h"

#include <QCryptographicHash>
#include <QHostAddress>

#include <algorithm>

namespace TlsRules {

bool isDevelopmentTlsHost(const QString& host, bool developmentSwitch)
{
    if (!developmentSwitch)
        return false;
    const QString lower = host.toLower();
    // Only this exact name passes: any other name gives a null QHostAddress below and is refused.
    if (lower == QLatin1String("localhost"))
        return true;
    const QHostAddress address(lower);
    if (address.isNull())
        return false;
    if (address.isEqual(QHostAddress(QHostAddress::LocalHost))
        || address.isEqual(QHostAddress(QHostAddress::LocalHostIPv6)))
        return true;
    return address.isInSubnet(QHostAddress(QStringLiteral("10.0.0.0")), 8)
        || address.isInSubnet(QHostAddress(QStringLiteral("192.168.0.0")), 16);
}

bool isConfiguredPin(const QString& pin)
{
    return !pin.isEmpty() && !pin.startsWith(QLatin1String("__"));
}

QString spkiPin(const QByteArray& subjectPublicKeyInfo)
{
    return QString::fromLatin1(QCryptographicHash::hash(subjectPublicKeyInfo, QCryptographicHash::Sha256).toBase64());
}

PinVerdict checkPins(
    const QString& host, const QList<QByteArray>& chainDer, const QSet<QString>& pinnedHosts, const QStringList& pins)
{
    PinVerdict verdict;
    // Filled before any early return, so every outcome reports the chain's length.
    verdict.chainLength = static_cast<int>(chainDer.size());
    if (!pinnedHosts.contains(host.toLower()))
        return verdict;
    // This is checked before the chain, so a build with only placeholder pins passes even an empty
    // chain.
    if (std::none_of(pins.cbegin(), pins.cend(), isConfiguredPin)) {
        verdict.outcome = PinVerdict::NotConfigured;
        return verdict;
    }
    if (chainDer.isEmpty()) {
        verdict.outcome = PinVerdict::NoCertificate;
        return verdict;
    }
    for (const QByteArray& der : chainDer) {
        // Empty elements and certificates whose key info cannot be read add to unparsed and
        // compute no pin; a chain made only of such elements ends as Mismatch.
        const QByteArray spki = der.isEmpty() ? QByteArray() : DerReader::extractSubjectPublicKeyInfo(der);
        if (spki.isEmpty()) {
            ++verdict.unparsed;
            continue;
        }
        const QString pin = spkiPin(spki);
        verdict.computedPins.append(pin);
        if (isConfiguredPin(pin) && pins.contains(pin)) {
            verdict.outcome = PinVerdict::Match;
            return verdict;
        }
    }
    verdict.outcome = PinVerdict::Mismatch;
    return verdict;
}

} // namespace TlsRules
