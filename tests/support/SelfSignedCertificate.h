#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

// A certificate for 127.0.0.1 and localhost made at run time with the openssl command, so that no
// key material lives in the repository. The files are written into a directory the caller owns.
class SelfSignedCertificate
{
public:
    // Empty certificate and key when openssl is missing or fails; errorText() says why.
    static SelfSignedCertificate make(const QString& directory, const QString& commonName = QStringLiteral("localhost"));

    bool isValid() const { return !m_certificate.isNull() && !m_key.isNull(); }
    QSslCertificate certificate() const { return m_certificate; }
    QSslKey key() const { return m_key; }
    QString certificatePath() const { return m_certificatePath; }
    QString errorText() const { return m_error; }

    // A client configuration that trusts this certificate (and only it).
    QSslConfiguration trustingConfiguration() const;

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
    QString m_certificatePath;
    QString m_error;
};
