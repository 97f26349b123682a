// A program loads only the module files it was built with. This program stands for a release
// build: its digests name the video-capture module built without the development camera, and
// test modules in place of the other two. Every other file put beside it under a module's name (the
// development build's module, a copy cut short, garbage, a pipe) is refused before it is loaded,
// with the French message and a record naming the file, and none crashes the client.
#include "../exam/ExamTestKit.h"
#include "ExamView.h"
#include "HumanValidationPage.h"
#include "LogCapture.h"
#include "MappedLibraries.h"
#include "ModalDialogAnswerer.h"
#include "MultimediaLoading.h"
#include "PresenceCapture.h"
#include "PresenceDetection.h"
#include "PresenceDetector.h"
#include "ProgramModule.h"
#include "TestEnvironment.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFrame>
#include <QJsonArray>
#include <QLabel>
#include <QLibrary>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

enum class Shape { Copy, FirstPages, FirstHalf, DamagedCopy, GarbageOfTheSameSize, Empty, Pipe, None };

// Puts a file of that shape, made from `source`, under the module's name beside the program.
bool placeModule(const QString& path, Shape shape, const QString& source = QString())
{
    QFile::remove(path);
    if (shape == Shape::None)
        return true;
    if (shape == Shape::Pipe)
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    QByteArray bytes;
    if (shape != Shape::Empty) {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        bytes = in.readAll();
    }
    // Cut inside what the loader maps, or only in the debugging data that follows it.
    if (shape == Shape::FirstPages)
        bytes.truncate(8192);
    if (shape == Shape::FirstHalf)
        bytes.truncate(bytes.size() / 2);
    if (shape == Shape::DamagedCopy)
        bytes.replace(bytes.size() / 2, 64, QByteArray(64, '\xcc'));
    if (shape == Shape::GarbageOfTheSameSize) {
        for (char& byte : bytes)
            byte = char(QRandomGenerator::global()->bounded(256));
    }
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

// The presence check's camera reads the development camera's blinking face while this lives, in a
// module that has the development camera.
class DevelopmentCamera
{
public:
    DevelopmentCamera() { qputenv("PELLIX_DEV_CAMERA_SOURCE", PELLIX_DEV_CAMERA_FRAMES); }
    ~DevelopmentCamera() { qunsetenv("PELLIX_DEV_CAMERA_SOURCE"); }
    Q_DISABLE_COPY(DevelopmentCamera)
};

// The next dialog is the presence check's message box: its text goes to `message`, then "OK".
void expectMessageBox(ModalDialogAnswerer& answerer, QString& message)
{
    answerer.expect(QStringLiteral("OK"), [&message](QWidget* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog))
            message = box->text();
    });
}

QJsonObject questionWithClip()
{
    const QJsonArray answers { QJsonObject { { "id", 1 }, { "text", "Oui" } },
        QJsonObject { { "id", 2 }, { "text", "Non" } } };
    return { { "id", 1 }, { "question_text", "Que montre le média ?" }, { "answers", answers },
        { "media", QJsonObject { { "url", "http://127.0.0.1:9/clip" }, { "type", "video" } } } };
}

QByteArray sha256Of(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

// A check of `file` on a worker. A check that reads the file is cut short when the test stops
// waiting for it: the file is truncated, so that the worker ends with the test rather than reading
// for minutes.
class CheckOnWorker
{
public:
    CheckOnWorker(QFile& file, std::function<void()> check)
        : m_file(file)
        , m_thread(QThread::create(std::move(check)))
    {
        m_thread->start();
    }
    ~CheckOnWorker()
    {
        if (!m_thread->isFinished())
            m_file.resize(0);
        m_thread->wait();
    }
    Q_DISABLE_COPY(CheckOnWorker)

    bool finishedWithin(int ms) { return m_thread->wait(QDeadlineTimer(ms)); }

private:
    QFile& m_file;
    std::unique_ptr<QThread> m_thread;
};

} // namespace

Q_DECLARE_METATYPE(Shape)

class TestProgramModules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initQuietTestLogger();
        qunsetenv("PELLIX_DEV_CAMERA_SOURCE");
    }

    void digestMismatch_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QByteArray>("sha256");
        QTest::addColumn<QString>("refusal");
        const QByteArray own = QByteArray(32, '\x11');
        QTest::newRow("the module") << qint64(1000) << own << QString();
        QTest::newRow("right size, not hashed yet") << qint64(1000) << QByteArray() << QString();
        QTest::newRow("cut short") << qint64(500) << QByteArray()
                                   << "does not belong to this program: 500 bytes where its module has 1000";
        QTest::newRow("empty") << qint64(0) << QByteArray()
                               << "does not belong to this program: 0 bytes where its module has 1000";
        QTest::newRow("same size, other bytes") << qint64(1000) << QByteArray(32, '\x22')
                                                << "does not belong to this program: SHA-256 " + QString(64, '2')
                + " where its module has " + QString(64, '1');
    }
    void digestMismatch()
    {
        QFETCH(qint64, size);
        QFETCH(QByteArray, sha256);
        QFETCH(QString, refusal);
        const ProgramModuleDigest expected { QStringLiteral("pellix-test.so"), 1000, QByteArray(32, '\x11') };
        QCOMPARE(moduleDigestMismatch(expected, size, sha256), refusal);
    }

    // The table the build wrote into this program is the one of its own modules.
    void digestsAreThoseOfThisBuild()
    {
        const ProgramModuleDigest video = builtInModuleDigest(videoCaptureModuleFileName());
        QCOMPARE(video.size, QFileInfo(QStringLiteral(PELLIX_RELEASE_VIDEO_MODULE)).size());
        QCOMPARE(video.sha256, sha256Of(QStringLiteral(PELLIX_RELEASE_VIDEO_MODULE)));
        QVERIFY(builtInModuleDigest(QStringLiteral("pellix-other.so")).isNull());
        QCOMPARE(checkModuleFile(QStringLiteral(PELLIX_RELEASE_VIDEO_MODULE), video), QString());
    }

    // A file of a terabyte under a module's name takes no room on a sparse file system, and reading
    // it would hold the check for many minutes: its size alone refuses it, at once.
    void hugeFileIsRefusedUnread_data()
    {
        QTest::addColumn<bool>("throughTheLoader");
        QTest::newRow("checked against a digest of another size") << false;
        QTest::newRow("loaded as the video-capture module") << true;
    }
    void hugeFileIsRefusedUnread()
    {
        QFETCH(bool, throughTheLoader);
        const qint64 size = 1ll << 40;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString name = videoCaptureModuleFileName();
        QFile huge(dir.filePath(name));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        if (!huge.resize(size))
            QSKIP(qPrintable("This file system refuses a sparse file of 1 TiB: " + huge.errorString()));
        const ProgramModuleDigest expected = builtInModuleDigest(name);
        QString refusal;
        QLibrary module;
        {
            CheckOnWorker check(huge, [&] {
                refusal = throughTheLoader ? loadProgramModuleFile(module, huge.fileName(), name, "pellixNoEntry").error
                                           : checkModuleFile(huge.fileName(), expected);
            });
            // Ten seconds leave a loaded machine room to refuse it; reading it takes minutes.
            QVERIFY2(check.finishedWithin(10000), "the file is read before its size is checked");
        }
        QCOMPARE(refusal,
            QStringLiteral("does not belong to this program: %1 bytes where its module has %2")
                .arg(size)
                .arg(expected.size));
        QVERIFY(!module.isLoaded());
    }

    void videoModuleNotOfThisBuildIsRefused_data()
    {
        QTest::addColumn<Shape>("shape");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("refusal");
        const QString release = QStringLiteral(PELLIX_RELEASE_VIDEO_MODULE);
        const QString foreign = QStringLiteral("does not belong to this program");
#ifdef PELLIX_DEVELOPMENT_VIDEO_MODULE
        // With it, the development camera would feed the presence check a recorded face.
        QTest::newRow("development build's module")
            << Shape::Copy << QStringLiteral(PELLIX_DEVELOPMENT_VIDEO_MODULE) << foreign;
#endif
        QTest::newRow("copy cut in what is loaded") << Shape::FirstPages << release << foreign;
        QTest::newRow("copy cut in its debugging data") << Shape::FirstHalf << release << foreign;
        QTest::newRow("damaged copy") << Shape::DamagedCopy << release << foreign;
        QTest::newRow("garbage of the same size") << Shape::GarbageOfTheSameSize << release << foreign;
        QTest::newRow("empty file") << Shape::Empty << QString() << foreign;
        QTest::newRow("pipe") << Shape::Pipe << QString() << QStringLiteral("not a regular file");
        QTest::newRow("no file") << Shape::None << QString() << QStringLiteral("file not found");
    }
    void videoModuleNotOfThisBuildIsRefused()
    {
        QFETCH(Shape, shape);
        QFETCH(QString, source);
        QFETCH(QString, refusal);
        QVERIFY(placeModule(videoCaptureModulePath(), shape, source));
        const DevelopmentCamera camera;
        LogCapture log;
        ModalDialogAnswerer answerer;
        QString message;
        expectMessageBox(answerer, message);
        HumanValidationPage page;
        QSignalSpy failed(&page, &HumanValidationPage::validationFailed);
        page.start();
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
        QCOMPARE(message, videoCaptureModuleMessage());
        const QJsonObject record = log.last(QStringLiteral("video_capture_module_unavailable")).data;
        QCOMPARE(record.value(QStringLiteral("path")).toString(), videoCaptureModulePath());
        const QString error = record.value(QStringLiteral("error")).toString();
        QVERIFY2(error.startsWith(refusal), qPrintable(error));
        QVERIFY(!log.contains(QStringLiteral("video_capture_module_loaded")));
        QCOMPARE(mappedMatching({ QStringLiteral("pellix-videocapture"), QStringLiteral("libopencv_videoio") }),
            QStringList());
        QCOMPARE(answerer.failures(), QStringList());
        QFile::remove(videoCaptureModulePath());
    }

    void multimediaModuleNotOfThisBuildIsRefused_data()
    {
        QTest::addColumn<Shape>("shape");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("symbol");
        const QString own = QStringLiteral(PELLIX_UNRESOLVED_MODULE);
        const QString foreign = QStringLiteral("does not belong to this program");
        // Its own module, whose libraries lack a function it needs: refused when loaded, not ended
        // by the loader at the function's first call.
        QTest::newRow("function missing from its libraries")
            << Shape::Copy << own << QStringLiteral("Cannot load library")
            << QStringLiteral("pellixTestFunctionOfANewerLibrary");
        QTest::newRow("built from an earlier interface")
            << Shape::Copy << QStringLiteral(PELLIX_EARLIER_INTERFACE_MODULE) << foreign << QString();
        QTest::newRow("copy cut in what is loaded") << Shape::FirstPages << own << foreign << QString();
        QTest::newRow("garbage of the same size") << Shape::GarbageOfTheSameSize << own << foreign << QString();
        QTest::newRow("empty file") << Shape::Empty << QString() << foreign << QString();
    }
    // Met once the attempt began on the server: the client must stay, and tell the proctoring
    // service that its module, not the webcam, is what is missing.
    void multimediaModuleNotOfThisBuildIsRefused()
    {
        QFETCH(Shape, shape);
        QFETCH(QString, source);
        QFETCH(QString, refusal);
        QFETCH(QString, symbol);
        QVERIFY(placeModule(multimediaModulePath(), shape, source));
        ExamServers servers;
        QVERIFY(servers.start());
        LogCapture log;
        ExamController controller;
        controller.setNetworkManager(servers.client.get());
        QVERIFY(startExamOn(controller));
        QVERIFY(QTest::qWaitFor([&] { return !servers.eventsOfType("webcam_unavailable").isEmpty(); }, 10000));
        QCOMPARE(servers.eventsOfType("webcam_unavailable").first().event.value("payload").toObject().value("reason"),
            QJsonValue("module_unavailable"));
        const QJsonObject record = log.last(QStringLiteral("multimedia_module_unavailable")).data;
        QCOMPARE(record.value(QStringLiteral("path")).toString(), multimediaModulePath());
        const QString error = record.value(QStringLiteral("error")).toString();
        QVERIFY2(error.startsWith(refusal), qPrintable(error));
        QCOMPARE(record.value(QStringLiteral("symbol")).toString(), symbol);
        QVERIFY(!log.contains(QStringLiteral("multimedia_module_loaded")));

        // A question's clip says so in French.
        ExamView view;
        view.displayQuestionMedia(questionWithClip());
        QCOMPARE(
            view.findChild<QLabel*>(QStringLiteral("ExamMediaImage"))->text(), QStringLiteral("⚠  Média indisponible"));
        QCOMPARE(
            mappedMatching({ QStringLiteral("pellix-multimedia"), QStringLiteral("libQt6Multimedia") }), QStringList());
        controller.finishExam();
        QFile::remove(multimediaModulePath());
    }

    // A module of this build whose entry point is not the one the program calls is named in the
    // record with the symbol, not as an unknown error.
    void moduleWithoutTheEntryPointIsRefused()
    {
        QVERIFY(
            placeModule(presenceDetectionModulePath(), Shape::Copy, QStringLiteral(PELLIX_OTHER_ENTRY_POINT_MODULE)));
        LogCapture log;
        const PresenceDetectorLoading loading = loadPresenceDetectorInBackground({}).result();
        recordPresenceDetectorLoading(loading);
        QVERIFY(!loading.detector);
        QVERIFY(!loading.moduleLoading.entry);
        const QJsonObject record = log.last(QStringLiteral("presence_detection_module_unavailable")).data;
        QCOMPARE(record.value(QStringLiteral("path")).toString(), presenceDetectionModulePath());
        QCOMPARE(record.value(QStringLiteral("error")).toString(),
            QStringLiteral("entry point pellixMakePresenceDetector not found"));
        QCOMPARE(record.value(QStringLiteral("symbol")).toString(), QStringLiteral("pellixMakePresenceDetector"));
        QFile::remove(presenceDetectionModulePath());
    }

    // Last, as a module once loaded stays: the program's own module loads, and being a release
    // build's, it has no development camera to read a recorded face from.
    void releaseVideoModuleLoads()
    {
        QVERIFY(placeModule(videoCaptureModulePath(), Shape::Copy, QStringLiteral(PELLIX_RELEASE_VIDEO_MODULE)));
        const DevelopmentCamera camera;
        LogCapture log;
        ModalDialogAnswerer answerer;
        QString message;
        expectMessageBox(answerer, message);
        HumanValidationPage page;
        page.start();
        // The webcam is tried on a worker, six times: the message comes once the tries are over.
        QTRY_VERIFY_WITH_TIMEOUT(!message.isEmpty(), 20000);
        QCOMPARE(message,
            QStringLiteral("Impossible d'accéder à la webcam. L'examen ne peut pas démarrer sans vérification "
                           "anti-bot."));
        QCOMPARE(log.last(QStringLiteral("video_capture_module_loaded")).data.value(QStringLiteral("path")).toString(),
            videoCaptureModulePath());
        QVERIFY(!log.contains(QStringLiteral("video_capture_module_unavailable")));
        QCOMPARE(answerer.failures(), QStringList());
        QFile::remove(videoCaptureModulePath());
    }
};

PELLIX_TEST_MAIN(TestProgramModules)
#include "TestProgramModules.moc"
