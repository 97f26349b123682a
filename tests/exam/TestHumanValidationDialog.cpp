/*
 * Exercises the webcam anti-bot dialog and its blink rule. Most tests build the dialog through a
 * factory that hands it a ScriptedCapture sharing one Script with the test, so the test can queue
 * frames and read back open, read and release counts. Every modal box the dialog raises is
 * answered by a ModalDialogAnswerer made fresh for each test and checked for failures in cleanup,
 * so each box must be announced with expect() before the code that raises it. Frames are pushed by
 * calling processFrame() directly instead of waiting on the dialog's timer, which keeps frame
 * counts exact.
 */
#include "BrightnessBlinkCounter.h"
#include "ExamController.h"
#include "HumanValidationDialog.h"
#include "LogCapture.h"
#include "ModalDialogAnswerer.h"
#include "ScriptedCapture.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <opencv2/core.hpp>

namespace {

// Serves as the intro box's window title, the dialog's title and its first label, and prefixes the
// answerer's record of the intro box.
const QString introTitle = QStringLiteral("Vérification anti-bot");

// A 640x480 frame whose centre ninth has exactly the given grey-value spread.
cv::Mat frameWithDeviation(int deviation)
{
    // Every pixel starts at grey 128; only the centre rectangle (213x160 at 213,160) gets the
    // alternating columns.
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar::all(128));
    const cv::Rect centre(640 / 3, 480 / 3, 640 / 3, 480 / 3);
    for (int x = 0; x < centre.width; ++x) {
        // Even columns get 128 - deviation and odd ones 128 + deviation; for 30 that is 98 and
        // 158, for 10 it is 118 and 138.
        const int value = x % 2 ? 128 + deviation : 128 - deviation;
        frame(centre).col(x).setTo(cv::Scalar::all(value));
    }
    return frame;
}

QLabel* videoLabel(const QDialog& dialog)
{
    // The dialog's title label uses a 22px style, so this returns the first 16px label, the one
    // that shows prompts or frames; it returns nullptr when none exists, and callers dereference
    // the result unchecked.
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->styleSheet().startsWith(QLatin1String("font-size: 16px")))
            return label;
    }
    return nullptr;
}

} // namespace

class TestHumanValidationDialog : public QObject
{
    Q_OBJECT

private:
    // Shared with the capture the dialog owns, so the counts stay readable from the test after the
    // dialog has taken the capture.
    std::shared_ptr<ScriptedCapture::Script> m_script;
    std::unique_ptr<ModalDialogAnswerer> m_answerer;

    std::unique_ptr<HumanValidationDialog> makeDialog(int opensOnAttempt = 1)
    {
        // Each call starts a fresh Script; a dialog made earlier keeps its own through the copy
        // its factory captured.
        m_script = std::make_shared<ScriptedCapture::Script>();
        m_script->opensOnAttempt = opensOnAttempt;
        // The factory captures this local copy rather than this, so it holds the Script itself and
        // does not read the member.
        auto script = m_script;
        // Construction already opens the camera and raises the intro box, so the caller must have
        // announced that box first.
        return std::make_unique<HumanValidationDialog>(
            [script] { return std::make_unique<ScriptedCapture>(script); }, nullptr);
    }

    // Feeds frames one tick at a time until the dialog ends or the frames run out; collects the
    // prompts shown in between.
    QStringList run(HumanValidationDialog& dialog, const QList<cv::Mat>& frames)
    {
        QStringList prompts;
        // Appends rather than replaces, so frames already read stay counted and a second run
        // continues where the first one stopped.
        m_script->frames.append(frames);
        QSignalSpy finished(&dialog, &QDialog::finished);
        // Stops at the first finished signal, so no frame is fed after the dialog accepted or
        // rejected.
        while (m_script->reads < m_script->frames.size() && finished.isEmpty()) {
            dialog.processFrame();
            const QString text = videoLabel(dialog)->text();
            // An empty label text means the label shows the camera image instead of a prompt.
            if (!text.isEmpty())
                prompts << text;
        }
        return prompts;
    }

private slots:
    void initTestCase() { initQuietTestLogger(); }

    void init() { m_answerer = std::make_unique<ModalDialogAnswerer>(); }

    void cleanup()
    {
        // Fails the test if any expected box was not answered as announced.
        QCOMPARE(m_answerer->failures(), QStringList());
        m_answerer.reset();
    }

    void blinkRule_data()
    {
        QTest::addColumn<double>("steady");
        QTest::addColumn<double>("next");
        QTest::addColumn<bool>("blink");
        QTest::newRow("30 then 15") << 30.0 << 15.0 << true;
        QTest::newRow("25 then 20: not below 20") << 25.0 << 20.0 << false;
        QTest::newRow("22 then 15: a drop of 7") << 22.0 << 15.0 << false;
        QTest::newRow("30 then 21.9: not below 20") << 30.0 << 21.9 << false;
        QTest::newRow("steady 0: no history") << 0.0 << 0.0 << false;
    }

    void blinkRule()
    {
        QFETCH(double, steady);
        QFETCH(double, next);
        QFETCH(bool, blink);
        BrightnessBlinkCounter counter;
        // This first update makes the history exactly steady, so the loop keeps it there: 0.2 * 30
        // + 0.8 * 30 = 30.
        QVERIFY(!counter.update(steady)); // the first frame only sets the history
        for (int i = 0; i < 20; ++i)
            QVERIFY(!counter.update(steady));
        QCOMPARE(counter.update(next), blink);
        QCOMPARE(counter.blinkCount(), blink ? 1 : 0);
    }

    void historyIsSmoothed()
    {
        BrightnessBlinkCounter counter;
        counter.update(30);
        QCOMPARE(counter.previousDeviation(), 30.0);
        counter.update(40);
        // 0.2 * 40 + 0.8 * 30 = 8 + 24 = 32.
        QCOMPARE(counter.previousDeviation(), 0.2 * 40 + 0.8 * 30);
    }

    // Success needs a blink the dialog saw: without one it keeps asking, and it never reports an
    // invented count.
    void succeedsOnlyOnASeenBlink()
    {
        m_answerer->expect(QStringLiteral("OK"));
        auto dialog = makeDialog();
        QCOMPARE(m_answerer->seen().value(0), introTitle + QStringLiteral(": OK"));
        QSignalSpy accepted(dialog.get(), &QDialog::accepted);
        LogCapture capture;

        // 400 frames of spread 30 contain no drop, so no blink can be counted.
        const QStringList prompts = run(*dialog, QList<cv::Mat>(400, frameWithDeviation(30)));
        QCOMPARE(accepted.count(), 0);
        QCOMPARE(dialog->blinkCount(), 0);
        QVERIFY(!capture.contains(QStringLiteral("human_validation_metrics")));
        QVERIFY(prompts.size() >= 5);
        QCOMPARE(prompts.mid(0, 3),
            (QStringList { "Tournez la tête à gauche", "Tournez la tête à droite", "Clignez des yeux" }));
        // After the three opening prompts only the blink prompt repeats.
        QCOMPARE(prompts.mid(3), QStringList(prompts.size() - 3, QStringLiteral("Clignez des yeux")));

        m_answerer->expect(QStringLiteral("OK"), [](QWidget* box) {
            QCOMPARE(box->windowTitle(), QStringLiteral("Succès"));
            QCOMPARE(qobject_cast<QMessageBox*>(box)->text(),
                QStringLiteral("Validation humaine réussie. Vous pouvez commencer l'examen."));
        });
        // Spread 10 after a steady 30 is below 20 and a drop of 20, which counts as a blink; the
        // 60 frames that follow give the dialog room to reach its next prompt mark.
        QList<cv::Mat> blink { frameWithDeviation(10) };
        blink.append(QList<cv::Mat>(60, frameWithDeviation(30)));
        run(*dialog, blink);
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(capture.count(QStringLiteral("human_validation_metrics")), 1);
        const LogCapture::Record record = capture.last(QStringLiteral("human_validation_metrics"));
        QCOMPARE(record.component, QStringLiteral("human_validation"));
        QCOMPARE(record.level, JsonLogger::Info);
        QCOMPARE(record.data.value(QStringLiteral("blink_count")).toInt(), 1);
        const QString score = record.data.value(QStringLiteral("micro_motion_score")).toString();
        // The score is logged as text with five decimals and a leading zero.
        QVERIFY(QRegularExpression(QStringLiteral("^0\\.\\d{5}$")).match(score).hasMatch());
        QCOMPARE(score, QString::number(dialog->microMotionScore(), 'f', 5));
        QCOMPARE(m_script->releases, 1);
    }

    // The prompts follow a frame counter shared by every dialog of the process, so the first one
    // may come early; from there on they come every 60th frame, one tick each.
    void promptsEverySixtiethFrame()
    {
        m_answerer->expect(QStringLiteral("OK"), [](QWidget* box) {
            QCOMPARE(box->windowTitle(), introTitle);
            QCOMPARE(qobject_cast<QMessageBox*>(box)->text(),
                QStringLiteral("Vérification anti-bot : veuillez vous présenter devant la webcam."));
        });
        auto dialog = makeDialog();
        // Before any frame is processed the label still shows the waiting text.
        QCOMPARE(videoLabel(*dialog)->text(), QStringLiteral("Regardez la caméra et attendez les instructions..."));
        QTimer* tick = dialog->findChild<QTimer*>();
        QVERIFY(tick && tick->isActive());
        QCOMPARE(tick->interval(), 50);

        m_script->frames = QList<cv::Mat>(250, frameWithDeviation(30));
        QList<int> promptFrames;
        QStringList prompts;
        while (m_script->reads < m_script->frames.size()) {
            dialog->processFrame();
            const QString text = videoLabel(*dialog)->text();
            if (!text.isEmpty()) {
                // The read count at the moment a prompt appears is the frame number of that
                // prompt.
                promptFrames << m_script->reads;
                prompts << text;
            } else {
                QVERIFY(!videoLabel(*dialog)->pixmap().isNull());
            }
        }
        QCOMPARE(prompts.mid(0, 3),
            (QStringList { "Tournez la tête à gauche", "Tournez la tête à droite", "Clignez des yeux" }));
        QVERIFY(promptFrames.first() <= 60);
        for (int i = 1; i < promptFrames.size(); ++i)
            QCOMPARE(promptFrames.at(i) - promptFrames.at(i - 1), 60);
    }

    void blinkBeforeThePromptsEnd()
    {
        m_answerer->expect(QStringLiteral("OK"));
        auto dialog = makeDialog();
        QSignalSpy accepted(dialog.get(), &QDialog::accepted);
        QList<cv::Mat> frames(30, frameWithDeviation(30));
        // The blink is the 31st frame, well before the opening prompts finish.
        frames << frameWithDeviation(10);
        frames.append(QList<cv::Mat>(300, frameWithDeviation(30)));
        // The second expect covers the success box.
        m_answerer->expect(QStringLiteral("OK"));
        run(*dialog, frames);
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(dialog->blinkCount(), 1);
        // Success comes at the fourth prompt mark: at most 4 x 60 frames after construction.
        QVERIFY(m_script->reads <= 240);
    }

    void cancelStopsTimerAndCamera()
    {
        m_answerer->expect(QStringLiteral("OK"));
        auto dialog = makeDialog();
        auto* timer = dialog->findChild<QTimer*>();
        QVERIFY(timer && timer->isActive());
        QVERIFY(m_script->opened);
        QSignalSpy rejected(dialog.get(), &QDialog::rejected);
        dialog->show();
        QPushButton* cancel = dialog->findChild<QPushButton*>();
        QCOMPARE(cancel->text(), QStringLiteral("Annuler"));
        cancel->click();
        QCOMPARE(rejected.count(), 1);
        QVERIFY(!timer->isActive());
        QVERIFY(!m_script->opened);
        QCOMPARE(m_script->releases, 1);
        // The cancel button is looked up as the dialog's push button.
        dialog->processFrame(); // a tick already queued finds nothing to read
        // The constructor reads no frame, so zero reads shows the late tick did not touch the
        // camera either.
        QCOMPARE(m_script->reads.load(), 0);
    }

    void cameraAbsent()
    {
        m_answerer->expect(QStringLiteral("OK"));
        m_answerer->expect(QStringLiteral("OK"), [](QWidget* box) {
            QCOMPARE(box->windowTitle(), QStringLiteral("Erreur"));
            QCOMPARE(qobject_cast<QMessageBox*>(box)->text(),
                QStringLiteral("Impossible d'accéder à la webcam. L'examen ne peut pas démarrer sans vérification "
                               "anti-bot."));
        });
        // An opensOnAttempt of 0 makes every open fail.
        auto dialog = makeDialog(0);
        QCOMPARE(m_script->openCalls.load(), 1); // no retry here
        QCOMPARE(m_answerer->answered(), 2);
        // The spy is made after construction because the rejection arrives later through the event
        // loop, which the QTRY at the end waits for.
        QSignalSpy rejected(dialog.get(), &QDialog::rejected);
        // No frame timer is created when the camera failed to open.
        QVERIFY(!dialog->findChild<QTimer*>());
        QCOMPARE(videoLabel(*dialog)->text(), QStringLiteral("Initialisation webcam..."));
        QCOMPARE(videoLabel(*dialog)->alignment(), Qt::AlignCenter);
        QCOMPARE(
            videoLabel(*dialog)->styleSheet(), QStringLiteral("font-size: 16px; color: #444; margin-bottom: 8px;"));
        const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
        QCOMPARE(labels.first()->text(), introTitle);
        QCOMPARE(labels.first()->styleSheet(),
            QStringLiteral("font-size: 22px; font-weight: bold; color: #2c3e50; margin-bottom: 12px;"));
        QCOMPARE(dialog->findChild<QPushButton*>()->styleSheet(),
            QStringLiteral("padding: 10px 24px; font-size: 15px; border-radius: 8px; background: #eee; color: #333;"));
        QTRY_COMPARE(rejected.count(), 1);
    }

    void failureBox()
    {
        m_answerer->expect(QStringLiteral("OK"));
        auto dialog = makeDialog();
        QSignalSpy rejected(dialog.get(), &QDialog::rejected);
        m_answerer->expect(QStringLiteral("OK"), [](QWidget* box) {
            QCOMPARE(box->windowTitle(), QStringLiteral("Échec"));
            QCOMPARE(qobject_cast<QMessageBox*>(box)->text(), QStringLiteral("Validation humaine échouée."));
        });
        // Raises the failure box, then rejects the dialog.
        dialog->onValidationFailed();
        QCOMPARE(rejected.count(), 1);
    }

    void madeThroughTheMetaObject()
    {
        // No webcam here: the introduction, the camera error, then the dialog rejects itself.
        m_answerer->expect(QStringLiteral("OK"));
        m_answerer->expect(QStringLiteral("OK"));
        // The dialog must be creatable from a QWidget* argument alone; without a factory it uses
        // the real capture, which fails here.
        std::unique_ptr<QObject> made(HumanValidationDialog::staticMetaObject.newInstance(Q_ARG(QWidget*, nullptr)));
        auto* dialog = qobject_cast<HumanValidationDialog*>(made.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), introTitle);
        QCOMPARE(dialog->size(), QSize(640, 480));
        QVERIFY(!(dialog->windowFlags() & Qt::WindowContextHelpButtonHint));
    }

    void metricsGoToTheNearestController()
    {
        ExamController outer;
        ExamController inner(&outer);
        QObject middle(&inner);
        QObject leaf(&middle);
        // The search starts at the object itself, so the inner controller wins over the outer one.
        QCOMPARE(nearestExamController(&leaf), &inner);
        QCOMPARE(nearestExamController(&inner), &inner);
        QObject alone;
        QCOMPARE(nearestExamController(&alone), nullptr);
        QCOMPARE(nearestExamController(nullptr), nullptr);
    }
};

PELLIX_TEST_MAIN(TestHumanValidationDialog)
#include "TestHumanValidationDialog.moc"
