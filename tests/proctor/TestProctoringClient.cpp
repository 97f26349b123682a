#include "ConfigManager.h"
#include "JsonLogger.h"
#include "LogCapture.h"
#include "ProctoringClient.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestProctoringClient : public QObject
{
    Q_OBJECT

private:
    static void fillSpool(int files)
    {
        const QDir dir(ProctoringClient::spoolDirectory());
        for (int i = 0; i < files; ++i) {
            QFile f(dir.filePath(QStringLiteral("old_%1.jpg").arg(i)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
    }

    static int spoolCount()
    {
        return QDir(ProctoringClient::spoolDirectory()).entryList(QDir::Files).size();
    }

private slots:
    void initTestCase()
    {
        JsonLogger::Config quiet;
        quiet.consoleEcho = false;
        JsonLogger::init(quiet);
    }

    void init()
    {
        QDir(ProctoringClient::spoolDirectory()).removeRecursively();
    }

    void spoolDirectoryIsUnderAppData()
    {
        QDir(TestEnvironment::appDataDir()).removeRecursively();
        const QString dir = ProctoringClient::spoolDirectory();
        QCOMPARE(dir, TestEnvironment::appDataDir() + QStringLiteral("/pending_media"));
        QVERIFY(QDir(dir).exists());
    }

    void fallsBackToTheConfigurationStore()
    {
        QTemporaryDir dir;
        ConfigManager config(nullptr, dir.filePath(QStringLiteral("config.ini")));
        ProctoringClient client;
        QCOMPARE(client.resolvedBaseUrl(), QString());

        client.setConfigSource(&config);
        const QString expected = QUrl(ConfigManager::builtInProctoringUrl()).host() == QLatin1String("127.0.0.1")
            ? QStringLiteral("http://127.0.0.1:8765/index.php")
            : ConfigManager::builtInProctoringUrl();
        QCOMPARE(client.resolvedBaseUrl(), expected);

        client.setBaseUrl(QStringLiteral("https://explicit.test/"));
        QCOMPARE(client.resolvedBaseUrl(), QStringLiteral("https://explicit.test/index.php"));
    }

    void dynamicPropertyOverridesTheBase()
    {
        QObject source;
        source.setProperty("proctoringBaseUrl", QStringLiteral("https://from-property.test"));
        ProctoringClient client;
        client.setConfigSource(&source);
        QCOMPARE(client.resolvedBaseUrl(), QStringLiteral("https://from-property.test/index.php"));
    }

    void configSourceMayDieFirst()
    {
        ProctoringClient client;
        {
            QTemporaryDir dir;
            ConfigManager config(nullptr, dir.filePath(QStringLiteral("config.ini")));
            client.setConfigSource(&config);
        }
        QCOMPARE(client.resolvedBaseUrl(), QString());
    }

    void insecureBaseSendsNothing_data()
    {
        QTest::addColumn<QString>("base");
        QTest::newRow("plain http remote") << "http://proctor.remote.test/";
        QTest::newRow("no scheme") << "proctor.remote.test";
    }

    void insecureBaseSendsNothing()
    {
        QFETCH(QString, base);
        LogCapture log;
        ProctoringClient client;
        client.setBaseUrl(base);
        QSignalSpy events(&client, &ProctoringClient::eventIngested);
        QSignalSpy media(&client, &ProctoringClient::mediaUploaded);

        client.sendEvent(QStringLiteral("exam_start"), {}, QStringLiteral("c1"));
        client.sendEvent(QStringLiteral("focus_lost"), {}, QStringLiteral("c1"));
        client.uploadMedia("jpeg", QStringLiteral("w.jpg"), QStringLiteral("image/jpeg"), QStringLiteral("c1"), {},
                           false);
        QCoreApplication::processEvents();

        QCOMPARE(log.count(QStringLiteral("insecure_url_rejected")), 3);
        const auto record = log.last(QStringLiteral("insecure_url_rejected"));
        QCOMPARE(record.component, QStringLiteral("proctor"));
        QCOMPARE(record.level, JsonLogger::Warn);
        QCOMPARE(record.data.value(QStringLiteral("url")).toString(), base.trimmed());
        QVERIFY(record.correlationId.isEmpty());
        QCOMPARE(events.size(), 0);
        QCOMPARE(media.size(), 1);
        QCOMPARE(media.first().at(3).toBool(), false);
        QCOMPARE(spoolCount(), 0);
    }

    void emptyCaptureIsReportedOnly()
    {
        LogCapture log;
        ProctoringClient client;
        QSignalSpy media(&client, &ProctoringClient::mediaUploaded);
        client.uploadMedia(QByteArray(), QStringLiteral("w.jpg"), QStringLiteral("image/jpeg"), QStringLiteral("c"), {},
                           true);
        QCOMPARE(media.size(), 1);
        QCOMPARE(media.first(), (QVariantList{QStringLiteral("w.jpg"), QStringLiteral("image/jpeg"),
                                              QStringLiteral("c"), false}));
        QVERIFY(log.records().isEmpty());
        QCOMPARE(spoolCount(), 0);
    }

    void unconfiguredUploadIsSpooled()
    {
        LogCapture log;
        ProctoringClient client;
        QSignalSpy media(&client, &ProctoringClient::mediaUploaded);
        client.uploadMedia("jpeg-bytes", QStringLiteral("webcam_1.jpg"), QStringLiteral("image/jpeg"),
                           QStringLiteral("c"), {}, true);
        QCOMPARE(media.size(), 1);
        QCOMPARE(media.first().at(3).toBool(), false);
        QFile spooled(ProctoringClient::spoolDirectory() + QStringLiteral("/webcam_1.jpg"));
        QVERIFY(spooled.open(QIODevice::ReadOnly));
        QCOMPARE(spooled.readAll(), QByteArray("jpeg-bytes"));
        const auto record = log.last(QStringLiteral("mediaSpooled"));
        QCOMPARE(record.level, JsonLogger::Warn);
        QCOMPARE(record.data, (QJsonObject{{QStringLiteral("file"), QStringLiteral("webcam_1.jpg")},
                                           {QStringLiteral("bytes"), 10}}));
    }

    void fullSpoolDropsTheCapture()
    {
        fillSpool(100);
        LogCapture log;
        ProctoringClient client;
        client.uploadMedia("new", QStringLiteral("webcam_new.jpg"), QStringLiteral("image/jpeg"), QStringLiteral("c"),
                           {}, true);
        QCOMPARE(spoolCount(), 100);
        QVERIFY(!QFile::exists(ProctoringClient::spoolDirectory() + QStringLiteral("/webcam_new.jpg")));
        const auto record = log.last(QStringLiteral("spoolFull"));
        QCOMPARE(record.level, JsonLogger::Warn);
        QCOMPARE(record.data, (QJsonObject{{QStringLiteral("max"), 100},
                                           {QStringLiteral("dropped"), QStringLiteral("webcam_new.jpg")}}));
        QVERIFY(!log.contains(QStringLiteral("mediaSpooled")));
    }

    void spoolRefusesNamesOutsideIt()
    {
        LogCapture log;
        ProctoringClient client;
        client.spoolMedia("x", QStringLiteral("../escaped.jpg"));
        QVERIFY(!QFile::exists(TestEnvironment::appDataDir() + QStringLiteral("/escaped.jpg")));
        QCOMPARE(log.last(QStringLiteral("spoolWriteFailed")).data,
                 (QJsonObject{{QStringLiteral("file"), QStringLiteral("../escaped.jpg")}}));
    }

    void purge_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<bool>("missingDirectory");
        QTest::newRow("missing spool") << 0 << true;
        QTest::newRow("empty spool") << 0 << false;
        QTest::newRow("three captures") << 3 << false;
    }

    void purge()
    {
        QFETCH(int, files);
        QFETCH(bool, missingDirectory);
        if (missingDirectory)
            QDir(ProctoringClient::spoolDirectory()).removeRecursively();
        else
            fillSpool(files);
        LogCapture log;
        ProctoringClient::purgePendingMedia();
        QCOMPARE(QDir(TestEnvironment::appDataDir() + QStringLiteral("/pending_media")).exists(), !missingDirectory);
        if (files == 0) {
            QVERIFY(log.records().isEmpty());
            return;
        }
        QCOMPARE(spoolCount(), 0);
        const auto record = log.last(QStringLiteral("spoolPurged"));
        QCOMPARE(record.level, JsonLogger::Info);
        QCOMPARE(record.data, (QJsonObject{{QStringLiteral("files"), files}}));
    }
};

PELLIX_TEST_MAIN(TestProctoringClient)
#include "TestProctoringClient.moc"
