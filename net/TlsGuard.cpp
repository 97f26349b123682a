/*
 * Hooks the TLS checks onto an access manager's signals and acts on what TlsRules decides.
 * sslErrors goes to checkSslErrors and encrypted goes to checkPins. Each check reads the host from
 * the reply's URL, fully decoded and lower-cased, logs through JsonLogger under the caller's
 * component name, and then either ignores the errors, lets the reply go on, or aborts it.
 */
#include "TlsGuard.h"

#include "JsonLogger.h"
#include "PellixBuildSettings.h"
#include "TlsRules.h"
#include "TlsSettings.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace TlsGuard {

void install(QNetworkAccessManager* manager, const QString& component)
{
    // The manager is the context object of both connections, so they go away with it; each lambda
    // holds its own copy of the component name.
    QObject::connect(manager, &QNetworkAccessManager::sslErrors, manager,
        [component](
            QNetworkReply* reply, const QList<QSslError>& errors) { checkSslErrors(reply, errors, component); });
    QObject::connect(manager, &QNetworkAccessManager::encrypted, manager,
        [component](QNetworkReply* reply) { checkPins(reply, component); });
}

void checkSslErrors(QNetworkReply* reply, const QList<QSslError>& errors, const QString& component)
{
    const QString host = reply->url().host(QUrl::FullyDecoded).toLower();
    QStringList texts;
    for (const QSslError& error : errors)
        texts.append(error.errorString());
    const QJsonObject data { { QStringLiteral("host"), host },
        { QStringLiteral("errors"), QJsonArray::fromStringList(texts) } };

    // Errors are ignored only for development hosts in a build whose development switch is on, and
    // even then the record keeps every error's text.
    if (TlsRules::isDevelopmentTlsHost(host, PellixBuildSettings::developmentTlsHosts)) {
        JsonLogger::warn(component, QStringLiteral("sslErrorsDev"), data, QString());
        reply->ignoreSslErrors(errors);
        return;
    }
    // Here the errors are only logged. Without ignoreSslErrors, Qt fails the reply with its SSL
    // error.
    JsonLogger::security(QStringLiteral("ssl_errors_production"), data, QString());
}

void checkPins(QNetworkReply* reply, const QString& component)
{
    const QString host = reply->url().host(QUrl::FullyDecoded).toLower();
    const QSet<QString> hosts = TlsSettings::pinnedHosts();
    // Unpinned hosts return before any certificate of the chain is serialized.
    if (!hosts.contains(host))
        return;

    QList<QByteArray> chainDer;
    const QList<QSslCertificate> chain = reply->sslConfiguration().peerCertificateChain();
    for (const QSslCertificate& certificate : chain)
        chainDer.append(certificate.isNull() ? QByteArray() : certificate.toDer());
    const TlsRules::PinVerdict verdict = TlsRules::checkPins(host, chainDer, hosts, TlsSettings::certificatePins());

    switch (verdict.outcome) {
    case TlsRules::PinVerdict::NotPinned:
        return;
    // Every pin of this build is a placeholder, so the reply goes on; only the warning record
    // marks it.
    case TlsRules::PinVerdict::NotConfigured:
        JsonLogger::warn(component, QStringLiteral("certPinNotConfigured"),
            { { QStringLiteral("host"), host }, { QStringLiteral("action"), QStringLiteral("pass_with_warning") } },
            QString());
        return;
    case TlsRules::PinVerdict::NoCertificate:
        JsonLogger::security(QStringLiteral("cert_pin_no_cert"), { { QStringLiteral("host"), host } }, QString());
        // The encrypted signal comes right after the handshake, before the request's data is sent,
        // so aborting here stops the request from leaving.
        reply->abort();
        return;
    case TlsRules::PinVerdict::Match:
        JsonLogger::debug(component, QStringLiteral("certPinOk"), { { QStringLiteral("host"), host } }, QString());
        return;
    case TlsRules::PinVerdict::Mismatch:
        // The record holds the chain length, the unparsed count and the pins computed before the
        // decision, so the log shows what the server presented.
        JsonLogger::security(QStringLiteral("cert_pin_mismatch"),
            { { QStringLiteral("host"), host }, { QStringLiteral("chainLength"), verdict.chainLength },
                { QStringLiteral("unparsed"), verdict.unparsed },
                { QStringLiteral("got"), QJsonArray::fromStringList(verdict.computedPins) } },
            QString());
        reply->abort();
        return;
    }
}

} // namespace TlsGuard
