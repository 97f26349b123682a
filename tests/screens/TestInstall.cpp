// `cmake --install` of this build into a temporary prefix, as it is and stripped: the program and
// its modules in one folder, a link in bin/, the desktop entry and its icons where desktops look,
// modules that are still the ones the program was built with, and an installed program that starts
// to its sign-in window.
#include "ClientProgramKit.h"
#include "LogFile.h"
#include "TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The build writes the SHA-256 of each module into the program as text: an installed program
// carries those of the modules installed beside it. Asked of the installed program, not of this
// one, which may have been linked with modules built before or after it.
bool programCarriesModule(const QString& program, const QString& module)
{
    QFile programFile(program);
    QFile moduleFile(module);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return programFile.open(QIODevice::ReadOnly) && moduleFile.open(QIODevice::ReadOnly) && hash.addData(&moduleFile)
        && programFile.readAll().contains(hash.result().toHex());
}

} // namespace

class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void installedProgramRuns_data()
    {
        QTest::addColumn<bool>("strip");
        QTest::newRow("as built") << false;
        QTest::newRow("stripped") << true;
    }
    void installedProgramRuns()
    {
        QFETCH(bool, strip);
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (run under xvfb-run)");
        QTemporaryDir prefix;
        QStringList arguments { "--install", PELLIX_BUILD_DIR, "--prefix", prefix.path() };
        if (strip)
            arguments << "--strip";
        QProcess install;
        install.start(QStringLiteral(PELLIX_CMAKE_COMMAND), arguments);
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
            install.readAllStandardError().constData());

        const QDir programDir(prefix.filePath(QStringLiteral("lib/pellix-exam")));
        const QString program = programDir.filePath(QStringLiteral("pellix-exam"));
        const QFileInfo link(prefix.filePath(QStringLiteral("bin/pellix-exam")));
        QVERIFY(link.isSymLink());
        QCOMPARE(link.canonicalFilePath(), QFileInfo(program).canonicalFilePath());
        QVERIFY(QFileInfo(program).isExecutable());
        for (const char* module :
            { "pellix-videocapture.so", "pellix-presence-detection.so", "pellix-multimedia.so" }) {
            const QString path = programDir.filePath(QString::fromLatin1(module));
            QVERIFY2(QFileInfo(path).isFile(), module);
            QVERIFY2(programCarriesModule(program, path), module);
        }

        QFile desktop(prefix.filePath(QStringLiteral("share/applications/pellix-exam.desktop")));
        QVERIFY(desktop.open(QIODevice::ReadOnly));
        const QStringList entry = QString::fromUtf8(desktop.readAll()).split('\n');
        QVERIFY(entry.contains(QStringLiteral("Exec=pellix-exam")));
        QVERIFY(entry.contains(QStringLiteral("Icon=pellix-exam")));
        for (int size : { 16, 32, 48, 64, 128 }) {
            const QImage icon(
                prefix.filePath(QStringLiteral("share/icons/hicolor/%1x%1/apps/pellix-exam.png").arg(size)));
            QCOMPARE(icon.size(), QSize(size, size));
        }

        // Started through the link, with the demo server's address in config.ini beside the program.
        QProcess server;
        const QString url = startDemoServer(server, QStringLiteral(PELLIX_DEMO_SERVER_BINARY));
        QVERIFY(!url.isEmpty());
        QVERIFY(writeServerConfig(programDir, url));

        QTemporaryDir home;
        QProcess client;
        client.setProcessEnvironment(clientProgramEnvironment(home.path()));
        client.start(link.filePath(), {});
        QVERIFY(client.waitForStarted(5000));
        const QString log = clientProgramLog(home.path());
        QTRY_VERIFY_WITH_TIMEOUT(LogFile::events(log).contains(QStringLiteral("showLoginDialog")), 20000);

        // The sign-in window is on the screen.
        const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (!xdotool.isEmpty()) {
            QProcess find;
            find.start(xdotool, { "search", "--sync", "--onlyvisible", "--name", "^Pellix - Connexion$" });
            QVERIFY(find.waitForFinished(20000));
            QVERIFY(!QString::fromLatin1(find.readAllStandardOutput()).trimmed().isEmpty());
        }
        QCOMPARE(client.state(), QProcess::Running);
        client.kill();
        client.waitForFinished(5000);
        server.kill();
        server.waitForFinished(5000);
    }
};

PELLIX_TEST_MAIN(TestInstall)
#include "TestInstall.moc"
