#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>
#include <QStringList>

// A root, an intermediate and a server certificate made at run time with the openssl command.
// The intermediate and leaf keys can be given (to match a configured pin) or made fresh; the
// leaf is valid for the given IP addresses.
class TestCertificateChain
{
public:
    struct Options
    {
        QStringList ipAddresses { QStringLiteral("127.0.0.1") };
        QString leafKeyPath; // empty: a fresh key
        QString intermediateKeyPath; // empty: a fresh key
    };

    static TestCertificateChain make(const QString& directory, const Options& options);

    bool isValid() const { return m_chain.size() == 2 && !m_leafKey.isNull() && !m_root.isNull(); }
    QString errorText() const { return m_error; }
    // Leaf first, then the intermediate: what the server presents.
    QList<QSslCertificate> chain() const { return m_chain; }
    QSslKey leafKey() const { return m_leafKey; }
    QSslCertificate root() const { return m_root; }
    // A client configuration that trusts the root only.
    QSslConfiguration trustingConfiguration() const;

    // Runs openssl with these arguments; false (and the output in `error`) when it fails.
    static bool runOpenssl(
        const QStringList& arguments, QString* error, const QByteArray& input = {}, QByteArray* output = nullptr);

private:
    QList<QSslCertificate> m_chain;
    QSslKey m_leafKey;
    QSslCertificate m_root;
    QString m_error;
};
