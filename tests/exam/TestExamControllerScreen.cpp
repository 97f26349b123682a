// Screen captures of an attempt on a real X server (Xvfb): what the screen shows decides whether the
// grab is kept or replaced by the exam window.
#include "ExamTestKit.h"
#include "ProctoringClient.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

class TestExamControllerScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initQuietTestLogger(); }

    void screenGrab_data()
    {
        // Each row paints the whole primary screen in one colour; `source` is the upload's
        // expected "source" field, empty when the desktop grab is kept and "exam_window" when it
        // is replaced.
        QTest::addColumn<QColor>("screen");
        QTest::addColumn<QString>("source");
        QTest::newRow("bright desktop kept") << QColor(Qt::white) << QString();
        QTest::newRow("black desktop replaced by the exam window") << QColor(Qt::black) << "exam_window";
    }

    void screenGrab()
    {
        QFETCH(QColor, screen);
        QFETCH(QString, source);
        // The capture reads a real X display, so the test fails at once on any platform plugin
        // other than xcb.
        QVERIFY(QGuiApplication::platformName() == QLatin1String("xcb"));
        ProctoringClient::purgePendingMedia();
        ExamServers servers;
        QVERIFY(servers.start());

        QWidget cover;
        cover.setAutoFillBackground(true);
        QPalette palette = cover.palette();
        palette.setColor(QPalette::Window, screen);
        cover.setPalette(palette);
        // The cover spans the primary screen's full geometry, so a grab of that screen shows only
        // the row's colour.
        cover.setGeometry(QGuiApplication::primaryScreen()->geometry());
        cover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cover));
        // After the window is exposed, a further 200 ms lets the painted colour reach the screen
        // before any grab is taken.
        QTest::qWait(200);

        QWidget examWindow;
        examWindow.resize(200, 120);
        ExamController controller;
        controller.setCamera(std::make_unique<FakeCamera>());
        controller.setExamWindow(&examWindow);
        controller.setNetworkManager(servers.client.get());
        // Each spy is made before the call that emits its signal, so an emission that happens
        // during the call is still counted by `wait`.
        QSignalSpy prepared(&controller, &ExamController::examPrepared);
        controller.prepareExam(QStringLiteral("27"));
        QVERIFY(prepared.wait(10000));
        QSignalSpy started(&controller, &ExamController::examStarted);
        controller.startExam();
        QVERIFY(started.wait(10000));

        controller.captureScreen();
        // Waits up to 10 s for the fake proctor to hold exactly one upload; the checks below read
        // that one.
        QVERIFY(QTest::qWaitFor([&] { return servers.proctor.uploads().size() == 1; }, 10000));
        const FakeProctoringService::Received upload = servers.proctor.uploads().first();
        QVERIFY(upload.signatureValid);
        const QJsonObject meta = uploadMeta(upload);
        QCOMPARE(meta.value("kind").toString(), QStringLiteral("screen"));
        QCOMPARE(meta.value("source").toString(), source);
        // The first screen capture of this attempt is expected to carry capture id 1.
        QCOMPARE(meta.value("monotonicCaptureId").toInteger(), qint64(1));
        controller.finishExam();
    }
};

PELLIX_TEST_MAIN(TestExamControllerScreen)
#include "TestExamControllerScreen.moc"
