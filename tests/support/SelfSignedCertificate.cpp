/*
 * Runs the openssl command line to write cert.pem and key.pem into the given directory, then loads
 * both back as a PEM certificate and an EC key. Any failure leaves them null and puts a reason in
 * the error text. trustingConfiguration() starts from the default configuration and replaces its
 * CA list with this single certificate.
 */
#include "SelfSignedCertificate.h"

#include <QDir>
#include <QFile>
#include <QProcess>

SelfSignedCertificate SelfSignedCertificate::make(const QString& directory, const QString& commonName)
{
    SelfSignedCertificate out;
    const QDir dir(directory);
    const QString certPath = dir.filePath(QStringLiteral("cert.pem"));
    const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    // Merging stderr into stdout lets the failure message below include whatever openssl printed.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // An EC key keeps generation to a few milliseconds.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath, QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=%1").arg(commonName),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
    // A timeout, a crash and a nonzero exit all count as failure, and the openssl output becomes
    // the error text.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        out.m_error = QStringLiteral("openssl failed: %1").arg(QString::fromLocal8Bit(openssl.readAll()));
        return out;
    }
    QFile certFile(certPath);
    QFile keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        out.m_error = QStringLiteral("cannot read the generated files");
        return out;
    }
    out.m_certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
    out.m_key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
    out.m_certificatePath = certPath;
    // Files that exist but do not parse still leave a null certificate or key, which is caught
    // here.
    if (!out.isValid())
        out.m_error = QStringLiteral("generated certificate or key unreadable");
    return out;
}

QSslConfiguration SelfSignedCertificate::trustingConfiguration() const
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates({m_certificate});
    return config;
}
