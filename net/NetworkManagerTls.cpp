// TLS checks: which hosts may have certificate errors tolerated, and certificate pinning.
#include "NetworkManager.h"

#include "DerReader.h"
#include "TlsGuard.h"
#include "TlsSettings.h"

namespace {

const QString kComponent = QStringLiteral("net");

} // namespace

// Hands the whole decision to TlsGuard::checkSslErrors, with this file's log component.
void NetworkManager::onSslErrors(QNetworkReply* reply, const QList<QSslError>& errors)
{
    TlsGuard::checkSslErrors(reply, errors, kComponent);
}

// Pin checks run once the connection is encrypted, through TlsGuard::checkPins.
void NetworkManager::onEncrypted(QNetworkReply* reply)
{
    TlsGuard::checkPins(reply, kComponent);
}

// Unpacks a DerReader::Header into four out-parameters. When the header cannot be read it returns
// false before assigning, so the caller's variables keep their old values.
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

// Both lists come straight from TlsSettings on each call.
QSet<QString> NetworkManager::pinnedHosts()
{
    return TlsSettings::pinnedHosts();
}

QStringList NetworkManager::certificatePins()
{
    return TlsSettings::certificatePins();
}
