/*
 * Builds a three-level chain with the openssl command: a self-signed root, an intermediate signed
 * by it, and a leaf signed by the intermediate. All use EC keys on the same curve and are valid
 * for two days. Each step runs through runOpenssl(), which feeds optional input, waits, and
 * reports the failing subcommand with its stderr. make() chains the steps with && so that the
 * first failure stops the rest and leaves its message in the error text. The results are read back
 * from the directory's PEM files.
 */
#include "TestCertificateChain.h"
#include "TestFiles.h"

#include <QDir>
#include <QProcess>

using TestFiles::readFile;
using TestFiles::writeFile;

bool TestCertificateChain::runOpenssl(
    const QStringList& arguments, QString* error, const QByteArray& input, QByteArray* output)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), arguments);
    // A missing openssl binary fails here, before any input is written.
    if (!openssl.waitForStarted(10000)) {
        *error = QStringLiteral("openssl did not start");
        return false;
    }
    if (!input.isEmpty())
        openssl.write(input);
    // The write channel is closed even when there is no input, so a subcommand that reads stdin
    // sees end of file instead of waiting until the timeout.
    openssl.closeWriteChannel();
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        *error = QStringLiteral("openssl %1 failed: %2")
                     .arg(arguments.value(0), QString::fromLocal8Bit(openssl.readAllStandardError()));
        return false;
    }
    if (output)
        *output = openssl.readAllStandardOutput();
    return true;
}

TestCertificateChain TestCertificateChain::make(const QString& directory, const Options& options)
{
    TestCertificateChain out;
    const QDir dir(directory);
    const auto path = [&dir](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    // The common prefix of every key generation; each use appends the output path.
    const QStringList ecKey { QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("EC"),
        QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-out") };

    const QString rootKey = path("root.key");
    const QString rootPem = path("root.pem");
    // A given key path is used as is and no key is generated for it, so its public key, and any
    // pin derived from it, stays the same across runs.
    const QString intermediateKey
        = options.intermediateKeyPath.isEmpty() ? path("intermediate.key") : options.intermediateKeyPath;
    const QString leafKey = options.leafKeyPath.isEmpty() ? path("leaf.key") : options.leafKeyPath;
    QStringList sans;
    for (const QString& ip : options.ipAddresses)
        sans.append(QStringLiteral("IP:") + ip);

    // The extension files mark the intermediate as a CA that may only sign certificates, and the
    // leaf as a non-CA server certificate. Serials 2 and 3 tell the intermediate and the leaf
    // apart.
    const bool ok = runOpenssl(ecKey + QStringList { rootKey }, &out.m_error)
        && runOpenssl({ QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-key"), rootKey,
                          QStringLiteral("-out"), rootPem, QStringLiteral("-days"), QStringLiteral("2"),
                          QStringLiteral("-subj"), QStringLiteral("/CN=Pellix Test Root"), QStringLiteral("-addext"),
                          QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                          QStringLiteral("keyUsage=critical,keyCertSign,cRLSign") },
            &out.m_error)
        && (!options.intermediateKeyPath.isEmpty() || runOpenssl(ecKey + QStringList { intermediateKey }, &out.m_error))
        && (!options.leafKeyPath.isEmpty() || runOpenssl(ecKey + QStringList { leafKey }, &out.m_error))
        && writeFile(path("intermediate.ext"), "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign\n")
        && writeFile(path("leaf.ext"),
            "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=" + sans.join(u',').toLatin1()
                + "\n")
        && runOpenssl({ QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-key"), intermediateKey,
                          QStringLiteral("-subj"), QStringLiteral("/CN=Pellix Test Intermediate"),
                          QStringLiteral("-out"), path("intermediate.csr") },
            &out.m_error)
        && runOpenssl(
            { QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), path("intermediate.csr"),
                QStringLiteral("-CA"), rootPem, QStringLiteral("-CAkey"), rootKey, QStringLiteral("-set_serial"),
                QStringLiteral("2"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                path("intermediate.ext"), QStringLiteral("-out"), path("intermediate.pem") },
            &out.m_error)
        && runOpenssl(
            { QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-key"), leafKey, QStringLiteral("-subj"),
                QStringLiteral("/CN=%1").arg(options.ipAddresses.value(0)), QStringLiteral("-out"), path("leaf.csr") },
            &out.m_error)
        && runOpenssl(
            { QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), path("leaf.csr"),
                QStringLiteral("-CA"), path("intermediate.pem"), QStringLiteral("-CAkey"), intermediateKey,
                QStringLiteral("-set_serial"), QStringLiteral("3"), QStringLiteral("-days"), QStringLiteral("2"),
                QStringLiteral("-extfile"), path("leaf.ext"), QStringLiteral("-out"), path("leaf.pem") },
            &out.m_error);
    if (!ok)
        return out;

    out.m_root = QSslCertificate(readFile(rootPem), QSsl::Pem);
    // Stored leaf first, since isValid() requires exactly two entries and chain() promises this
    // order.
    out.m_chain = { QSslCertificate(readFile(path("leaf.pem")), QSsl::Pem),
        QSslCertificate(readFile(path("intermediate.pem")), QSsl::Pem) };
    out.m_leafKey = QSslKey(readFile(leafKey), QSsl::Ec, QSsl::Pem);
    if (!out.isValid())
        out.m_error = QStringLiteral("generated certificates or key unreadable");
    return out;
}

QSslConfiguration TestCertificateChain::trustingConfiguration() const
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates({ m_root });
    return config;
}
