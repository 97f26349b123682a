#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The TLS decisions of the exam-server client, free of sockets so that both build settings and
// every chain shape can be checked with tables.
namespace TlsRules {

// Whether certificate errors may be tolerated for this host. Only builds with the development
// switch tolerate them, and then only for "localhost", the loopback address (127.0.0.1, ::1) and
// the private ranges 10.0.0.0/8 and 192.168.0.0/16, decided on the parsed address so that a
// name such as "10.evil.example" never qualifies.
bool isDevelopmentTlsHost(const QString& host, bool developmentSwitch);

// A pin that is empty or begins with "__" is a placeholder: it configures nothing.
bool isConfiguredPin(const QString& pin);

// RFC 7469 pin-sha256 of a DER SubjectPublicKeyInfo: base64 of its SHA-256 digest.
QString spkiPin(const QByteArray& subjectPublicKeyInfo);

struct PinVerdict
{
    enum Outcome {
        NotPinned, // host outside the pinned set: nothing checked
        NotConfigured, // pinned host, every pin a placeholder: passes with a warning
        NoCertificate, // empty peer chain: abort
        Match, // one certificate of the chain carries a configured pin
        Mismatch, // abort
    };
    Outcome outcome = NotPinned;
    // Pins computed up to the decision, in chain order.
    QStringList computedPins;
    int unparsed = 0;
    int chainLength = 0;
};

// The pin check for one handshake. `chainDer` holds the peer chain, leaf first, in DER form; an
// empty element stands for a null certificate. `host` is compared in lower case.
PinVerdict checkPins(
    const QString& host, const QList<QByteArray>& chainDer, const QSet<QString>& pinnedHosts, const QStringList& pins);

} // namespace TlsRules
