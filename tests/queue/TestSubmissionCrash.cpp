#include "FakeExamServer.h"
#include "OfflineQueue.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// A client process killed with SIGKILL while its submission waits on a server that never
// answers: the next start signs in and sends the answers, once.
class TestSubmissionCrash : public QObject
{
    Q_OBJECT

private:
    // Runs the probe with its own HOME; returns once it printed `line` (or ended).
    static bool startProbe(
        QProcess& probe, const QString& home, const QStringList& args, const QByteArray& line, QByteArray* output)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.insert(QStringLiteral("PELLIX_TEST_NO_TIMERS"), QStringLiteral("1"));
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(PELLIX_SUBMISSION_PROBE), args);
        if (!probe.waitForStarted(10000))
            return false;
        return QTest::qWaitFor(
                   [&] {
                       *output += probe.readAllStandardOutput();
                       return output->contains(line) || probe.state() == QProcess::NotRunning;
                   },
                   30000)
            && output->contains(line);
    }

private slots:
    void killedWhileTheServerHangs()
    {
        FakeExamServer server;
        QVERIFY(server.listen());
        server.server().enqueue(QStringLiteral("qcm/12/submit"), LoopbackHttpServer::Reply::stalling());

        QTemporaryDir home;
        QTemporaryDir configDir;
        const QString ini = configDir.filePath(QStringLiteral("config.ini"));
        {
            QFile file(ini);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[Server]\nurl=" + server.baseUrl().toUtf8() + "\n");
        }
        const QStringList signIn { ini, FakeExamServer::demoEmail(), FakeExamServer::demoPassword() };

        QProcess first;
        QByteArray output;
        QVERIFY2(startProbe(first, home.path(), signIn + QStringList { "submit", "12" }, "submitting", &output),
            output.constData());
        // The request has reached the server, which will never answer: the crash comes now.
        QVERIFY(
            QTest::qWaitFor([&] { return server.server().requestCount(QStringLiteral("qcm/12/submit")) == 1; }, 30000));
        ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
        // waitForFinished() is false for a process that has already ended.
        QVERIFY(first.state() == QProcess::NotRunning || first.waitForFinished(10000));
        QCOMPARE(first.exitStatus(), QProcess::CrashExit);
        QCOMPARE(server.submissions().size(), 0);

        // The next start comes an hour later: the stored start moves an hour back, as the clock
        // would have moved on. The 41 s the attempt took must go, not a count from its start.
        const QString dataDir = home.path() + QStringLiteral("/.local/share/Pellix/Pellix Exam Client");
        const QString queueFile = QDir(dataDir).filePath(QStringLiteral("offline_queue.json"));
        qint64 shiftedStart = 0;
        {
            QFile file(queueFile);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QList<OfflineQueue::Entry> entries = OfflineQueueFile::parse(file.readAll()).entries;
            QCOMPARE(entries.size(), 1);
            QCOMPARE(entries.first().timeSpentSeconds, 41);
            shiftedStart = entries.first().payload.value("examStartTs").toString().toLongLong() - 3600 * 1000;
            entries.first().payload.insert(QStringLiteral("examStartTs"), QString::number(shiftedStart));
            QVERIFY(file.resize(0));
            QVERIFY(file.write(OfflineQueueFile::serialize(entries)) > 0);
        }

        // The same account starts the client again: the answers go, once.
        QProcess second;
        output.clear();
        QVERIFY2(startProbe(second, home.path(), signIn + QStringList { "replay" },
                     "replayed attempted=1 success=1 failed=0", &output),
            output.constData());
        QVERIFY(second.state() == QProcess::NotRunning || second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(server.submissions().size(), 1);
        QCOMPARE(server.submissionAccounts(), QStringList { FakeExamServer::demoEmail() });
        const QJsonObject sent = server.submissions().first().toObject();
        QCOMPARE(sent.value("answers").toObject(), QJsonObject({ { "0", 2 }, { "1", 0 }, { "2", 1 } }));
        QCOMPARE(sent.value("examStartTs").toString(), QString::number(shiftedStart));
        QCOMPARE(sent.value("timeSpent").toInt(), 41);
        QCOMPARE(server.server().requestCount(QStringLiteral("qcm/12/submit")), 2);

        // Nothing is left for a third start.
        QVERIFY(QFile::exists(QDir(dataDir).filePath(QStringLiteral("pellix.json.log")))); // the right folder
        QVERIFY(!QFile::exists(queueFile));
        QCOMPARE(OfflineQueue(dataDir).size(), 0);
    }
};

PELLIX_TEST_MAIN(TestSubmissionCrash)
#include "TestSubmissionCrash.moc"
