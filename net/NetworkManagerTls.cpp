// TLS checks: which hosts may have certificate errors tolerated, and certificate pinning.
#include "NetworkManager.h"

#include "DerReader.h"
#include "JsonLogger.h"
#include "PellixBuildSettings.h"
#include "TlsRules.h"

#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace {

const QString kComponent = QStringLiteral("net");

} // namespace

void NetworkManager::onSslErrors(QNetworkReply* reply, const QList<QSslError>& errors)
{
    const QString host = reply->url().host(QUrl::FullyDecoded).toLower();
    QStringList texts;
    for (const QSslError& error : errors)
        texts.append(error.errorString());
    const QJsonObject data { { QStringLiteral("host"), host },
        { QStringLiteral("errors"), QJsonArray::fromStringList(texts) } };

    if (TlsRules::isDevelopmentTlsHost(host, PellixBuildSettings::developmentTlsHosts)) {
        JsonLogger::warn(kComponent, QStringLiteral("sslErrorsDev"), data, QString());
        reply->ignoreSslErrors(errors);
        return;
    }
    JsonLogger::security(QStringLiteral("ssl_errors_production"), data, QString());
}

void NetworkManager::onEncrypted(QNetworkReply* reply)
{
    const QString host = reply->url().host(QUrl::FullyDecoded).toLower();
    const QSet<QString> hosts = pinnedHosts();
    if (!hosts.contains(host))
        return;

    QList<QByteArray> chainDer;
    const QList<QSslCertificate> chain = reply->sslConfiguration().peerCertificateChain();
    for (const QSslCertificate& certificate : chain)
        chainDer.append(certificate.isNull() ? QByteArray() : certificate.toDer());
    const TlsRules::PinVerdict verdict = TlsRules::checkPins(host, chainDer, hosts, certificatePins());

    switch (verdict.outcome) {
    case TlsRules::PinVerdict::NotPinned:
        return;
    case TlsRules::PinVerdict::NotConfigured:
        JsonLogger::warn(kComponent, QStringLiteral("certPinNotConfigured"),
            { { QStringLiteral("host"), host }, { QStringLiteral("action"), QStringLiteral("pass_with_warning") } },
            QString());
        return;
    case TlsRules::PinVerdict::NoCertificate:
        JsonLogger::security(QStringLiteral("cert_pin_no_cert"), { { QStringLiteral("host"), host } }, QString());
        reply->abort();
        return;
    case TlsRules::PinVerdict::Match:
        JsonLogger::debug(kComponent, QStringLiteral("certPinOk"), { { QStringLiteral("host"), host } }, QString());
        return;
    case TlsRules::PinVerdict::Mismatch:
        JsonLogger::security(QStringLiteral("cert_pin_mismatch"),
            { { QStringLiteral("host"), host }, { QStringLiteral("chainLength"), verdict.chainLength },
                { QStringLiteral("unparsed"), verdict.unparsed },
                { QStringLiteral("got"), QJsonArray::fromStringList(verdict.computedPins) } },
            QString());
        reply->abort();
        return;
    }
}

bool NetworkManager::readDerHeader(
    const QByteArray& der, int offset, int& tag, int& contentStart, int& contentLength, int& end)
{
    DerReader::Header header;
    if (!DerReader::readHeader(der, offset, header))
        return false;
    tag = header.tag;
    contentStart = header.contentStart;
    contentLength = header.contentLength;
    end = header.end;
    return true;
}

QByteArray NetworkManager::extractSubjectPublicKeyInfo(const QByteArray& certificateDer)
{
    return DerReader::extractSubjectPublicKeyInfo(certificateDer);
}

QSet<QString> NetworkManager::pinnedHosts()
{
    static const QSet<QString> hosts = [] {
        QSet<QString> out;
        for (const QString& host : PellixBuildSettings::pinnedHosts())
            out.insert(host.toLower());
        return out;
    }();
    return hosts;
}

QStringList NetworkManager::certificatePins()
{
    static const QStringList pins = PellixBuildSettings::certificatePins();
    return pins;
}
