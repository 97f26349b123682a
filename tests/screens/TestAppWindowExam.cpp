// The main window's exam navigation against the fake exam and proctoring servers: conditions and
// confirmation, the exam page, Escape and deactivation during an attempt, the results page.
#include "AppWindow.h"
#include "DisguisedProcess.h"
#include "ExamController.h"
#include "ExamNavigationRules.h"
#include "ExamResultsView.h"
#include "ExamView.h"
#include "FakeExamServer.h"
#include "FakeProctoringService.h"
#include "FullscreenEnforcer.h"
#include "GreyCapture.h"
#include "HistoryView.h"
#include "HumanValidationPage.h"
#include "LogCapture.h"
#include "ModalDialogAnswerer.h"
#include "QcmCardWidget.h"
#include "ScreenTestKit.h"
#include "SystemMonitor.h"
#include "TestEnvironment.h"
#include "UiStyleManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QUuid>
#include <QtTest>

namespace {

QLineEdit* field(QWidget* dialog, bool password)
{
    // Returns the first line edit whose echo mode matches the request. With password false, that
    // is the first edit not in Password mode; with true, the first one in Password mode. Returns
    // nullptr when none matches. signIn uses false for the e-mail and true for the password.
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) {
        // The left side is true only for Password mode, so comparing it with the flag selects
        // password edits when asked for them. Otherwise it selects any other echo mode, such as
        // Normal or PasswordEchoOnEdit.
        if ((edit->echoMode() == QLineEdit::Password) == password)
            return edit;
    }
    return nullptr;
}

void acceptConditions(QWidget* dialog)
{
    // Ticks every check box of the dialog, so that its "Commencer" can be accepted. It is
    // registered as the callback for the conditions dialog, the first of the two start dialogs.
    for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
        box->setChecked(true);
}

QString messageOf(QWidget* dialog)
{
    // The message is looked up by object name, not by position, so other labels in the dialog do
    // not interfere.
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("DialogMessage"));
    // A dialog without a "DialogMessage" label yields an empty string, so a caller's comparison
    // fails instead of dereferencing null.
    return label ? label->text() : QString();
}

// A webcam of grey frames that tells the test whether it is still held open.
class WatchedGreyCapture : public GreyCapture
{
public:
    // The flag is shared with the test through a shared_ptr, so the test can still read it after
    // the presence page has destroyed this capture.
    explicit WatchedGreyCapture(std::shared_ptr<bool> open)
        : m_open(std::move(open))
    {
    }
    // A capture destroyed without release() still reads as closed afterwards.
    ~WatchedGreyCapture() override { *m_open = false; }
    // The flag takes the base open()'s result, so it is true only after an open that succeeded.
    bool open(int index, int api) override { return *m_open = GreyCapture::open(index, api); }
    void release() override
    {
        // The base releases the device first; only then does the flag turn false.
        GreyCapture::release();
        *m_open = false;
    }

private:
    // Shared open/closed flag that the test watches; nullptr is never passed here, because
    // runningAttempt builds this class only when it has a flag.
    std::shared_ptr<bool> m_open;
};

QPushButton* visibleButton(const QWidget& widget, const QString& text)
{
    // Returns the first button with exactly this text that is visible. isVisible() also requires
    // every ancestor to be shown, so buttons on hidden pages of a stack are skipped. Returns
    // nullptr when none matches.
    for (QPushButton* b : widget.findChildren<QPushButton*>()) {
        if (b->text() == text && b->isVisible())
            return b;
    }
    return nullptr;
}

QList<int> counts(const LogCapture& log, const QString& event)
{
    QList<int> out;
    // Collects the "count" field of each record with this event, in record order. Escape presses
    // 1, 2, 3 give {1, 2, 3}. A record without the field contributes 0.
    for (const LogCapture::Record& r : log.records()) {
        if (r.event == event)
            out.append(r.data.value(QStringLiteral("count")).toInt());
    }
    return out;
}

} // namespace

// Each test builds its own window, log capture and dialog answerer. The exam server and the
// proctoring service are built once for the whole run, so a delay or an override a test sets stays
// until that test clears it.
class TestAppWindowExam : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase. Its delays, overrides and request counts carry over from one test
    // to the next, so tests compare counts with a baseline they take first.
    std::unique_ptr<FakeExamServer> server;
    // Signs with the exam server's proctoring key and is served from that server's HTTP endpoint.
    FakeProctoringService proctor;

    // Page 0 of this stack is the dashboard; the tests compare against it after every return.
    QStackedWidget* pagesOf(AppWindow& window) { return qobject_cast<QStackedWidget*>(window.centralWidget()); }

    bool signIn(AppWindow& window, ModalDialogAnswerer& answerer)
    {
        // The first field without password echo gets the demo e-mail, and the password field gets
        // the demo password.
        answerer.expect(QStringLiteral("Se connecter"), [](QWidget* dialog) {
            field(dialog, false)->setText(FakeExamServer::demoEmail());
            field(dialog, true)->setText(FakeExamServer::demoPassword());
        });
        // The forbidden-process list too: a presence check passed before it is in leaves the start
        // on the preparation page, waiting for "Revérifier".
        return QTest::qWaitFor(
            [&] {
                // flushDeletes runs before each look, so the card search and the visibility check
                // see the window as it stands after it.
                flushDeletes();
                // Gives up after 10 s. Callers wrap the result in QVERIFY, so a timeout fails the
                // test instead of hanging it.
                return window.isVisible() && !window.findChildren<QcmCardWidget*>().isEmpty()
                    && SystemMonitor::isForbiddenProcessListLoaded();
            },
            10000);
    }

    // From the first card through the conditions and the confirmation.
    void startFromCard(AppWindow& window, ModalDialogAnswerer& answerer, QString* confirmation = nullptr)
    {
        // Registered in the order the two dialogs appear. The first "Commencer" is the conditions
        // dialog, whose boxes get ticked. The second is the confirmation, whose message is copied
        // only when the caller passes a string.
        answerer.expect(QStringLiteral("Commencer"), acceptConditions);
        answerer.expect(QStringLiteral("Commencer"), [confirmation](QWidget* d) {
            if (confirmation)
                *confirmation = messageOf(d);
        });
        // The card search runs after flushDeletes, like the search in signIn.
        flushDeletes();
        QcmCardWidget* card = window.findChildren<QcmCardWidget*>().value(0);
        // Clicks every "Commencer" button on the first card. The answers registered just above
        // then handle the dialogs this click opens.
        for (QPushButton* b : card->findChildren<QPushButton*>()) {
            if (b->text() == QLatin1String("Commencer"))
                b->click();
        }
    }

    // The first ExamController under the window; each test reaches the controller of its own
    // window this way.
    ExamController* controllerOf(AppWindow& window) { return window.findChild<ExamController*>(); }

    // The presence check passes as "Continuer" passes it: the page stops its camera first.
    static void passPresence(HumanValidationPage* presence)
    {
        // The camera is stopped before the signal is emitted, in the same order as the page's
        // "Continuer".
        presence->stop();
        emit presence->validationPassed();
    }

    // Signs in and starts an attempt whose presence check passes; `webcamOpen`, when given, tells
    // whether the presence check holds its webcam.
    bool runningAttempt(AppWindow& window, ModalDialogAnswerer& answerer, std::shared_ptr<bool> webcamOpen = {})
    {
        // Steps: sign in, install the capture factory, start from the first card, wait up to 5 s
        // for the exam page, pass the presence check, then wait up to 10 s for the controller to
        // run. Any wait that times out returns false.
        if (!signIn(window, answerer))
            return false;
        auto* presence = window.findChild<HumanValidationPage*>();
        // webcamOpen is captured by value, so the factory keeps the flag alive. With a flag, each
        // capture is a watched one; without it, a plain GreyCapture.
        presence->setCaptureFactory([webcamOpen]() -> std::unique_ptr<cv::VideoCapture> {
            if (webcamOpen)
                return std::make_unique<WatchedGreyCapture>(webcamOpen);
            return std::make_unique<GreyCapture>();
        });
        startFromCard(window, answerer);
        // Presence can only be passed once the exam page is current, because the presence page is
        // reached through it.
        if (!QTest::qWaitFor([&] { return pagesOf(window)->currentWidget() == window.findChild<ExamView*>(); }, 5000))
            return false;
        passPresence(presence);
        return QTest::qWaitFor([&] { return controllerOf(window)->isRunning(); }, 10000);
    }

    // Ends the attempt and waits for the server's verdict on its answers, so that no submission
    // is left in the outbox for the next test's sign-in to replay.
    static bool finishAndSettle(ExamController* controller, const LogCapture& log)
    {
        // The snapshot keeps earlier successes in the same test from satisfying the wait. With 1
        // success already logged, the wait ends only at 2.
        const int settled = log.count(QStringLiteral("submitSuccess"));
        controller->finishExam();
        return QTest::qWaitFor([&] { return log.count(QStringLiteral("submitSuccess")) > settled; }, 10000);
    }

private slots:
    void initTestCase()
    {
        // The theme is applied before any window is built.
        UiStyleManager::instance()->applyTheme(QStringLiteral("light"));
        server = std::make_unique<FakeExamServer>();
        // The proctoring service gets the server's key as UTF-8 bytes and is mounted before
        // listen(), so its routes are in place when the first client connects.
        proctor.setSigningKey(server->proctoringKey().toUtf8());
        proctor.mount(server->server());
        QVERIFY(server->listen());
        // The client configuration points the application at the fake server's base URL and at its
        // origin followed by "/". cleanupTestCase removes it.
        QVERIFY(writeClientConfig(server->baseUrl(), server->server().origin() + QStringLiteral("/")));
    }

    void cleanupTestCase() { removeClientConfig(); }

    // Every test starts from a machine without stored answers, whatever the one before left.
    void init()
    {
        // Removes every offline_queue*.json file from the application data directory. If a removal
        // fails, the test fails here, before any window reads a stale queue.
        QDir data(TestEnvironment::appDataDir());
        for (const QString& name : data.entryList({ QStringLiteral("offline_queue*.json") }, QDir::Files))
            QVERIFY(data.remove(name));
    }

    void escapeToasts_data()
    {
        // Each row maps an Escape count to the toast it shows (text, duration in ms, style
        // variant) and to whether that press is reported as a full-screen exit. An empty text with
        // duration 0 means that press shows no toast.
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("duration");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<bool>("exit");
        // Counts 1, 3 and 5 each show a toast of a rising variant: info for 3000 ms, then warning
        // and danger for 4000 ms. Counts 2 and 6 show none. Counts 7 and 12 are reported as exits.
        QTest::newRow("first") << 1 << "Appui ESC ignoré (mode sécurisé)" << 3000 << "info" << false;
        QTest::newRow("second") << 2 << "" << 0 << "" << false;
        QTest::newRow("third") << 3 << "Plusieurs tentatives ESC détectées" << 4000 << "warning" << false;
        QTest::newRow("fifth") << 5 << "Usage excessif ESC" << 4000 << "danger" << false;
        QTest::newRow("sixth") << 6 << "" << 0 << "" << false;
        QTest::newRow("seventh") << 7 << "" << 0 << "" << true;
        QTest::newRow("twelfth") << 12 << "" << 0 << "" << true;
    }
    void escapeToasts()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QFETCH(int, duration);
        QFETCH(QString, variant);
        QFETCH(bool, exit);
        // Pure functions of the count; no window is involved.
        const ExamNavigationRules::EscapeToast toast = ExamNavigationRules::escapeToastFor(count);
        QCOMPARE(toast.text, text);
        QCOMPARE(toast.durationMs, duration);
        QCOMPARE(toast.variant, variant);
        QCOMPARE(ExamNavigationRules::reportsFullscreenExit(count), exit);
    }

    // Without a webcam the presence check gives up once its tries are over: the window goes back to
    // the dashboard.
    void startWithoutWebcamReturnsToTheDashboard()
    {
        LogCapture log;
        ModalDialogAnswerer answerer;
        AppWindow window;
        QVERIFY(signIn(window, answerer));
        // A plain cv::VideoCapture replaces the grey capture, so the check has no grey frames to
        // pass on.
        window.findChild<HumanValidationPage*>()->setCaptureFactory(
            [] { return std::unique_ptr<cv::VideoCapture>(new cv::VideoCapture); });
        QString confirmation;
        startFromCard(window, answerer, &confirmation);
        // The camera's refusal comes after the conditions and the confirmation.
        answerer.expect(QStringLiteral("OK"));
        // The check uses up its tries before cancelling, which is why the wait is up to 30 s.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("examCancelledFromPrep")), 30000);
        QVERIFY2(confirmation.startsWith(QStringLiteral("Voulez-vous commencer l'examen ")), qPrintable(confirmation));
        // Back on the dashboard page.
        QCOMPARE(pagesOf(window)->currentIndex(), 0);
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    void escapeDeactivationAndClose()
    {
        LogCapture log;
        ModalDialogAnswerer answerer;
        AppWindow window;
        QVERIFY(runningAttempt(window, answerer));
        // The menu bar stays disabled while an attempt runs and is enabled again after it ends, as
        // the later tests check.
        QVERIFY(!window.menuBar()->isEnabled());

        // Seven presses log the counts 1 to 7. By the rule table, the seventh press reports an
        // exit, so exactly one fullscreen_unexpected_exit is expected.
        for (int i = 0; i < 7; ++i)
            QTest::keyClick(&window, Qt::Key_Escape);
        QCOMPARE(counts(log, QStringLiteral("fullscreenEscapeKey")), (QList<int> { 1, 2, 3, 4, 5, 6, 7 }));
        // The first press's toast is on the window; the others wait their turn behind it.
        const QList<QLabel*> labels = window.findChildren<QLabel*>();
        // Only the first press's toast is checked, because the later ones are still queued behind
        // it.
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
            return l->isVisible() && l->text() == QStringLiteral("Appui ESC ignoré (mode sécurisé)");
        }));
        QCOMPARE(log.count(QStringLiteral("fullscreen_unexpected_exit")), 1);

        // The enforcer's blocked keys reach the controller and share the Escape count, without toasts.
        auto* enforcer = window.findChild<FullscreenEnforcer*>();
        // The signal is emitted directly instead of pressing real keys. The key name comes back in
        // the record's "method" field.
        emit enforcer->exitAttempted(QStringLiteral("Alt+Tab"));
        QCOMPARE(
            log.last(QStringLiteral("key_combo_blocked")).data.value("method").toString(), QStringLiteral("Alt+Tab"));
        emit enforcer->screenshotAttempt(QStringLiteral("PrintScreen"));
        QVERIFY(log.contains(QStringLiteral("screenshot_detected")));
        // The seven presses, plus Alt+Tab, make 8, and this press makes 9. The screenshot attempt
        // in between adds nothing to the count.
        QTest::keyClick(&window, Qt::Key_Escape);
        QCOMPARE(counts(log, QStringLiteral("fullscreenEscapeKey")).last(), 9);

        // One focus loss is one record, however many children Qt tells.
        QApplication::setActiveWindow(&window);
        log.clear();
        QApplication::setActiveWindow(nullptr);
        QCOMPARE(log.count(QStringLiteral("windowDeactivatedDuringExam")), 1);
        // The window is activated again, so the close below runs with the window active.
        QApplication::setActiveWindow(&window);

        // Closing the window would end the program with nothing submitted.
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        QVERIFY(log.contains(QStringLiteral("closeRefusedDuringExam")));
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    // The results page of one attempt, then a second attempt that starts with its own count and
    // without the first score.
    void resultsAndASecondAttempt()
    {
        LogCapture log;
        ModalDialogAnswerer answerer;
        AppWindow window;
        QVERIFY(runningAttempt(window, answerer));
        // The first attempt reaches an Escape count of 4; the second attempt below must start
        // again at 1.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(&window, Qt::Key_Escape);
        ExamController* controller = controllerOf(window);
        // Question 0 gets option 1. The answers are submitted and then the exam is finished, both
        // synchronous calls.
        controller->setAnswer(0, 1);
        controller->submitAnswers();
        controller->finishExam();
        QVERIFY(window.menuBar()->isEnabled());
        auto* results = window.findChild<ExamResultsView*>();
        auto* score = results->findChild<QLabel*>(QStringLiteral("ScoreValue"));
        // The score label shows a "/" once the server's verdict has arrived.
        QTRY_VERIFY(score->text().contains(QLatin1Char('/')));
        auto* view = window.findChild<ExamView*>();
        // Clicks "Fermer" on the exam page, which leads to the results page.
        for (QPushButton* b : view->findChildren<QPushButton*>()) {
            if (b->text() == QLatin1String("Fermer"))
                b->click();
        }
        QCOMPARE(pagesOf(window)->currentWidget(), static_cast<QWidget*>(results));
        // The server has recorded one submission at this point, although both submitAnswers and
        // finishExam ran.
        QCOMPARE(server->submissions().size(), 1);

        // The results page's first button brings the window back to the dashboard.
        results->findChild<QPushButton*>()->click();
        QCOMPARE(pagesOf(window)->currentIndex(), 0);
        QTRY_VERIFY(!window.findChildren<QcmCardWidget*>().isEmpty());

        // With the log cleared, the second attempt's records stand alone.
        log.clear();
        startFromCard(window, answerer);
        // The same ExamView object shows the second attempt.
        QTRY_COMPARE(pagesOf(window)->currentWidget(), static_cast<QWidget*>(view));
        // The score reads an en dash again (U+2013), so the first attempt's score is not carried
        // over.
        QCOMPARE(score->text(), QString(QChar(0x2013)));
        passPresence(window.findChild<HumanValidationPage*>());
        QTRY_VERIFY(controller->isRunning());
        QTest::keyClick(&window, Qt::Key_Escape);
        // A single press logs count 1: the Escape count restarted with the attempt.
        QCOMPARE(counts(log, QStringLiteral("fullscreenEscapeKey")), (QList<int> { 1 }));
        // Settles the submission, so the next test's sign-in finds nothing left to replay.
        QVERIFY(finishAndSettle(controller, log));
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    // "Annuler" while the session is asked for: the late session begins nothing behind the
    // dashboard, which stays usable.
    void cancelDuringTheConnection()
    {
        LogCapture log;
        ModalDialogAnswerer answerer;
        AppWindow window;
        QVERIFY(signIn(window, answerer));
        // Delays exam/start by 1500 ms, so "Annuler" lands while the session request is still
        // pending.
        server->setDelay(QStringLiteral("exam/start"), 1500);
        auto* presence = window.findChild<HumanValidationPage*>();
        presence->setCaptureFactory([] { return std::unique_ptr<cv::VideoCapture>(new GreyCapture); });
        // Baseline, because the server's request counts carry over from earlier tests.
        const int starts = server->server().requestCount(QStringLiteral("exam/start"));
        startFromCard(window, answerer);
        QTRY_COMPARE(pagesOf(window)->currentWidget(), static_cast<QWidget*>(window.findChild<ExamView*>()));
        passPresence(presence);
        // Waits until the request has reached the server before cancelling.
        QTRY_VERIFY_WITH_TIMEOUT(server->server().requestCount(QStringLiteral("exam/start")) == starts + 1, 10000);
        QPushButton* cancel = buttonWithText(*presence, QStringLiteral("Annuler"));
        QVERIFY(cancel);
        cancel->click();
        // Cancelling switches to the dashboard at once, without waiting for the reply.
        QCOMPARE(pagesOf(window)->currentIndex(), 0);
        // The log records sessionReplyDropped when the delayed reply comes back to a cancelled
        // start.
        QVERIFY(QTest::qWaitFor([&] { return log.contains(QStringLiteral("sessionReplyDropped")); }, 10000));
        // The delay is reset so the following tests are not slowed.
        server->setDelay(QStringLiteral("exam/start"), 0);
        // Leaves 100 ms for anything the late reply queued. Then nothing may have started: no
        // exam_start, no full-screen request, and the menu stays usable.
        QTest::qWait(100);
        QCOMPARE(pagesOf(window)->currentIndex(), 0);
        QVERIFY(!controllerOf(window)->isRunning());
        QVERIFY(!log.contains(QStringLiteral("exam_start")));
        QVERIFY(!log.contains(QStringLiteral("fullscreenEnableRequested")));
        QVERIFY(!window.windowState().testFlag(Qt::WindowFullScreen));
        QVERIFY(window.menuBar()->isEnabled());
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    // The time runs out and the server refuses the answers while "Temps écoulé" is open: they
    // were sent once, the closing screen says so and offers to send the same answers again.
    void expiryWithARefusalUnderTheNotice()
    {
        LogCapture log;
        ModalDialogAnswerer answerer;
        AppWindow window;
        QVERIFY(runningAttempt(window, answerer));
        // Every answer submission is refused with a 400 JSON reply until clearOverride below.
        server->override(QStringLiteral("qcm/12/submit"),
            LoopbackHttpServer::Reply::json(400, "{\"success\":false,\"message\":\"refusé\"}"));
        const int before = server->server().requestCount(QStringLiteral("qcm/12/submit"));
        ExamController* controller = controllerOf(window);
        // The controller gets a time limit of 1. The loop below then emits the countdown's timeout
        // directly, up to 61 times, and stops as soon as the controller is no longer running. This
        // drives expiry without real waiting.
        controller->setExamTimeLimit(1);
        controller->setAnswer(0, 1);
        bool resultUnderNotice = false;
        // The callback runs while the "Temps écoulé" notice is open. Its wait turns the event loop
        // until submitFailed is logged, which proves the refusal arrives under the notice.
        answerer.expect(QStringLiteral("OK"), [&](QWidget*) {
            resultUnderNotice = QTest::qWaitFor([&] { return log.contains(QStringLiteral("submitFailed")); }, 10000);
        });
        QTimer* countdown = controller->findChild<QTimer*>(QStringLiteral("countdownTimer"));
        for (int i = 0; i <= 60 && controller->isRunning(); ++i)
            QMetaObject::invokeMethod(countdown, "timeout", Qt::DirectConnection);
        // No answer is pending once the notice has been answered.
        QTRY_COMPARE(answerer.pending(), 0);
        QVERIFY(resultUnderNotice);
        // The override is cleared and 200 ms pass. The submit count still being before + 1 shows
        // the answers were sent once, with no automatic retry in that time.
        server->clearOverride(QStringLiteral("qcm/12/submit"));
        QTest::qWait(200);
        QCOMPARE(server->server().requestCount(QStringLiteral("qcm/12/submit")), before + 1);
        QCOMPARE(log.count(QStringLiteral("exam_finish")), 1);
        // The finish is recorded once, with the auto-submit reason.
        QCOMPARE(log.last(QStringLiteral("exam_finish")).data.value("outcomeReason").toString(),
            QStringLiteral("auto_submitted_finish"));
        QVERIFY(!window.windowState().testFlag(Qt::WindowFullScreen));
        QVERIFY(window.menuBar()->isEnabled());

        auto* view = window.findChild<ExamView*>();
        QCOMPARE(pagesOf(window)->currentWidget(), static_cast<QWidget*>(view));
        // Looks only among the exam view's buttons.
        const auto visibleButton = [view](const QString& text) -> QPushButton* {
            for (QPushButton* b : view->findChildren<QPushButton*>()) {
                if (b->text() == text && b->isVisible())
                    return b;
            }
            return nullptr;
        };
        // After a refusal, the closing screen hides "Fermer" and offers the dashboard and a second
        // send.
        QVERIFY(!visibleButton(QStringLiteral("Fermer")));
        QVERIFY(visibleButton(QStringLiteral("Retour au tableau de bord")));
        QPushButton* again = visibleButton(QStringLiteral("Envoyer à nouveau"));
        QVERIFY(again);
        // The second send succeeds: the score appears, the submit count reaches before + 2, and
        // the resent body still maps question "0" to option 1.
        again->click();
        auto* results = window.findChild<ExamResultsView*>();
        auto* score = results->findChild<QLabel*>(QStringLiteral("ScoreValue"));
        QTRY_VERIFY_WITH_TIMEOUT(score->text().contains(QLatin1Char('/')), 10000);
        QCOMPARE(server->server().requestCount(QStringLiteral("qcm/12/submit")), before + 2);
        const QJsonObject resent = server->server().requests(QStringLiteral("qcm/12/submit")).last().json().object();
        QCOMPARE(resent.value("answers").toObject().value("0").toInt(), 1);
        // "Fermer" appears only after a successful send, and it leads to the results page.
        QPushButton* close = visibleButton(QStringLiteral("Fermer"));
        QVERIFY(close);
        close->click();
        QCOMPARE(pagesOf(window)->currentWidget(), static_cast<QWidget*>(results));
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    static QWidget* examPageShown(AppWindow& window)
    {
        auto* view = window.findChild<ExamView*>();
        // Only the exam view's direct child stack is taken, not a stack nested deeper inside a
        // page. Its current page is the question list, the presence check or the closing screen.
        auto* stack = view->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
        return stack->currentWidget();
    }

    // A forbidden program started during the attempt, seen by the 30 s scan while a presence
    // rechallenge is open: the closing screen comes at once and says why, the webcam goes, an
    // option pressed then is not shown as chosen and "Annuler" is no way out. The answers are on
    // disk while the submission crawls: the candidate leaves for the dashboard, where the late
    // result leaves the window alone.
    void forbiddenProgramEndsTheAttemptOnScreen()
    {
        LogCapture log;
        ModalDialogAnswerer answerer;
        AppWindow window;
        // The flag starts false. WatchedGreyCapture raises it when the rechallenge opens its
        // webcam.
        auto webcam = std::make_shared<bool>(false);
        QVERIFY(runningAttempt(window, answerer, webcam));
        ExamController* controller = controllerOf(window);
        auto* view = window.findChild<ExamView*>();
        auto* presence = window.findChild<HumanValidationPage*>();
        // The radio buttons exist once the questions are shown; the first option is kept for a
        // click after the end.
        QTRY_VERIFY(!window.findChildren<QRadioButton*>().isEmpty());
        QRadioButton* option = window.findChildren<QRadioButton*>().first();
        // Remembered, so the closing screen can later be told apart from the question list.
        const QWidget* questions = examPageShown(window);
        const qsizetype submissions = server->submissions().size();
        // A 3000 ms delay on the submission keeps it in flight while the closing screen and the
        // dashboard are checked.
        server->setDelay(QStringLiteral("qcm/12/submit"), 3000);

        // Calling the tick directly opens the presence rechallenge on the exam view's stack.
        controller->onRechallengeTick();
        QCOMPARE(examPageShown(window), static_cast<QWidget*>(presence));
        // The webcam opens on a worker; it is the page's once the frame tick runs.
        QTRY_VERIFY(presenceTicking(presence));
        QVERIFY(*webcam);
        // The process name combines the test's pid and eight characters of a fresh UUID, so no
        // other process on the machine bears it.
        const QString unique = QStringLiteral("pellix-probe-%1-%2")
                                   .arg(QCoreApplication::applicationPid())
                                   .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
        QProcess program;
        QVERIFY(startDisguisedProcess(program, QStringLiteral("/opt/tool/bin/") + unique));
        // The name must appear in the running process list before the forbidden list is set, so
        // that the scan can see it.
        QVERIFY(QTest::qWaitFor([&] { return SystemMonitor::runningProcessNames().contains(unique); }, 5000));
        // The forbidden list gets a single entry. Its label "Sonde " plus the name is what the
        // closing reason quotes.
        SystemMonitor::setForbiddenProcesses(
            { QJsonObject { { "name", unique }, { "label", "Sonde " + unique }, { "category", "capture" } } }, unique);
        // Fires the process scan timer's timeout directly instead of waiting for the 30 s scan.
        QMetaObject::invokeMethod(
            controller->findChild<QTimer*>(QStringLiteral("processScanTimer")), "timeout", Qt::DirectConnection);
        // The process is stopped right after the scan, which has already seen it.
        stopDisguisedProcess(program);

        // The scan ends the attempt synchronously, before any event loop turn.
        QVERIFY(!controller->isRunning());
        QWidget* closing = examPageShown(window);
        QVERIFY(closing != questions && closing != presence);
        auto* reason = view->findChild<QLabel*>(QStringLiteral("FinishedReason"));
        QVERIFY(reason->isVisible());
        QCOMPARE(reason->text(),
            QStringLiteral("Applications interdites détectées : Sonde %1. L'examen a été terminé automatiquement.")
                .arg(unique));
        // The webcam was released, and "Continuer" can no longer pass the stopped check.
        QVERIFY(!*webcam);
        QVERIFY(!buttonWithText(*presence, QStringLiteral("Continuer"))->isEnabled());
        QVERIFY(!window.windowState().testFlag(Qt::WindowFullScreen));

        option->click();
        // The click after the end changes nothing: the option is not checked, and question 0
        // reports -1, meaning no answer.
        QVERIFY(!option->isChecked());
        QCOMPARE(controller->answerAt(0), -1);
        // "Annuler" on the stopped check does not cancel anything and does not move the page.
        buttonWithText(*presence, QStringLiteral("Annuler"))->click();
        QVERIFY(!log.contains(QStringLiteral("examCancelledFromPrep")));
        QCOMPARE(examPageShown(window), closing);
        QCOMPARE(pagesOf(window)->currentWidget(), static_cast<QWidget*>(view));

        // The delayed submission has not returned yet, and the closing screen says the answers are
        // being sent.
        QVERIFY(!log.contains(QStringLiteral("submitSuccess")));
        const QList<QLabel*> labels = view->findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
            return l->isVisible() && l->text().startsWith(QStringLiteral("Envoi de vos réponses en cours…"))
                && l->text().contains(QStringLiteral("seront envoyées automatiquement"));
        }));
        QPushButton* back = visibleButton(*view, QStringLiteral("Retour au tableau de bord"));
        QVERIFY(back);
        // The candidate leaves for the dashboard while the submission is still in flight.
        back->click();
        QCOMPARE(pagesOf(window)->currentIndex(), 0);
        // The late success arrives within 15 s, and the window stays on the dashboard.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("submitSuccess")), 15000);
        server->setDelay(QStringLiteral("qcm/12/submit"), 0);
        QTest::qWait(200);
        QCOMPARE(pagesOf(window)->currentIndex(), 0);
        // No direct child timer of the view with a 1000 ms interval is still running after the
        // attempt.
        for (QTimer* t : view->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
            QVERIFY(!(t->interval() == 1000 && t->isActive()));
        // Exactly one more submission reached the server.
        QCOMPARE(server->submissions().size(), submissions + 1);
        // The forbidden list is cleared with an empty array, so later tests do not match the probe
        // name.
        SystemMonitor::setForbiddenProcesses(QJsonArray(), QStringLiteral("after-") + unique);
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    // A rechallenge the candidate cancels ends the attempt on its closing screen; "Annuler" on the
    // stopped check afterwards leads nowhere, and the result, when it comes, is shown there.
    void cancelledRechallengeKeepsItsResult()
    {
        LogCapture log;
        ModalDialogAnswerer answerer;
        AppWindow window;
        QVERIFY(runningAttempt(window, answerer));
        ExamController* controller = controllerOf(window);
        auto* view = window.findChild<ExamView*>();
        auto* presence = window.findChild<HumanValidationPage*>();
        controller->setAnswer(0, 1);
        // A 1500 ms delay keeps the result from arriving before the closing screen is checked.
        server->setDelay(QStringLiteral("qcm/12/submit"), 1500);
        controller->onRechallengeTick();
        QCOMPARE(examPageShown(window), static_cast<QWidget*>(presence));
        QPushButton* cancel = buttonWithText(*presence, QStringLiteral("Annuler"));
        // Cancelling the rechallenge ends the attempt at once and shows the presence reason.
        cancel->click();
        QVERIFY(!controller->isRunning());
        QCOMPARE(view->findChild<QLabel*>(QStringLiteral("FinishedReason"))->text(),
            QStringLiteral("Votre présence devant la caméra n'a pas pu être confirmée. L'examen a été terminé "
                           "automatiquement."));
        QWidget* closing = examPageShown(window);
        // The same "Annuler" clicked again leaves both the window page and the exam page as they
        // were.
        cancel->click();
        QVERIFY(!log.contains(QStringLiteral("examCancelledFromPrep")));
        QCOMPARE(pagesOf(window)->currentWidget(), static_cast<QWidget*>(view));
        QCOMPARE(examPageShown(window), closing);

        // "Fermer" becomes visible only once the delayed submission has succeeded.
        QTRY_VERIFY_WITH_TIMEOUT(visibleButton(*view, QStringLiteral("Fermer")), 15000);
        server->setDelay(QStringLiteral("qcm/12/submit"), 0);
        QVERIFY(labelWithText(
            *view, QStringLiteral("Vos réponses ont été envoyées. Les résultats seront disponibles sous peu.")));
        // From the closing screen, "Fermer" leads to the results page, which shows the score.
        visibleButton(*view, QStringLiteral("Fermer"))->click();
        auto* results = window.findChild<ExamResultsView*>();
        QCOMPARE(pagesOf(window)->currentWidget(), static_cast<QWidget*>(results));
        QVERIFY(results->findChild<QLabel*>(QStringLiteral("ScoreValue"))->text().contains(QLatin1Char('/')));
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    // The conditions and the confirmation: a card without a title is named by its id, and a refusal
    // at either step starts nothing.
    // Two starts queued before the event loop turns, from two cards or from one card clicked twice:
    // one set of dialogs, one exam opened, and the second start is only recorded.
    void oneStartAtATime_data()
    {
        // The index of the card clicked second: 0 clicks the first card twice, 1 clicks two
        // different cards.
        QTest::addColumn<int>("secondCard");
        QTest::newRow("one card twice") << 0;
        QTest::newRow("two cards") << 1;
    }
    void oneStartAtATime()
    {
        QFETCH(int, secondCard);
        LogCapture log;
        ModalDialogAnswerer answerer;
        AppWindow window;
        QVERIFY(signIn(window, answerer));
        window.findChild<HumanValidationPage*>()->setCaptureFactory(
            [] { return std::unique_ptr<cv::VideoCapture>(new GreyCapture); });
        const QList<QcmCardWidget*> cards = window.findChildren<QcmCardWidget*>();
        QVERIFY(cards.size() > secondCard);
        // Baseline of the dialogs seen so far, which includes the sign-in dialog.
        const int dialogsBefore = int(answerer.seen().size());
        const auto startButtonOf
            = [](QcmCardWidget* card) { return buttonWithText(*card, QStringLiteral("Commencer")); };
        QVERIFY(startButtonOf(cards.at(0)) && startButtonOf(cards.at(secondCard)));
        answerer.expect(QStringLiteral("Commencer"), acceptConditions);
        answerer.expect(QStringLiteral("Commencer"));
        // Both clicks are queued, so they run in the same event loop pass. The second one
        // therefore arrives while the first start's dialogs are still coming.
        QMetaObject::invokeMethod(startButtonOf(cards.at(0)), &QPushButton::click, Qt::QueuedConnection);
        QMetaObject::invokeMethod(startButtonOf(cards.at(secondCard)), &QPushButton::click, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("exam_view_start_exam")), 10000);
        // Time for a second set of dialogs to show, were there one.
        QTest::qWait(300);
        // Only the first start's two dialogs appeared, the conditions and the confirmation.
        QCOMPARE(answerer.seen().size(), dialogsBefore + 2);
        QCOMPARE(log.count(QStringLiteral("exam_view_start_exam")), 1);
        QCOMPARE(log.count(QStringLiteral("startQcmIgnored")), 1);
        // The ignored start is recorded once, under the "ui" component.
        QCOMPARE(log.last(QStringLiteral("startQcmIgnored")).component, QStringLiteral("ui"));
        QCOMPARE(pagesOf(window)->currentWidget(), static_cast<QWidget*>(window.findChild<ExamView*>()));
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));

        // Once the confirmation is answered, a card starts again as usual.
        answerer.expect(QStringLiteral("Commencer"), acceptConditions);
        answerer.expect(QStringLiteral("Annuler"));
        // Called directly with an empty title. The conditions are accepted and the confirmation is
        // cancelled. The ignored count stays 1, so this call was not blocked by the earlier start.
        window.onStartQcm(QStringLiteral("27"), QString());
        QTRY_COMPARE(answerer.pending(), 0);
        // The test waits until no modal dialog remains, so it ends with none open.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(log.count(QStringLiteral("startQcmIgnored")), 1);
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    void startRefused()
    {
        LogCapture log;
        ModalDialogAnswerer answerer;
        AppWindow window;
        QVERIFY(signIn(window, answerer));
        QString confirmation;
        answerer.expect(QStringLiteral("Commencer"), acceptConditions);
        answerer.expect(QStringLiteral("Annuler"), [&](QWidget* d) { confirmation = messageOf(d); });
        // With an empty title, the confirmation names the exam by its id, 77.
        window.onStartQcm(QStringLiteral("77"), QString());
        QTRY_COMPARE(answerer.pending(), 0);
        // The answer is a click queued by the answerer: the next start waits for it to land.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(confirmation,
            QStringLiteral("Voulez-vous commencer l'examen 77 ?\nUne fois commencé, vous ne pourrez plus revenir au "
                           "tableau de bord jusqu'à la fin."));
        // Rejects the first dialog of card 78, the conditions. Only this refusal is logged as
        // disclaimerDeclined, not the cancelled confirmation of 77.
        answerer.expect(ModalDialogAnswerer::reject());
        window.onStartQcm(QStringLiteral("78"), QStringLiteral("Réseaux"));
        QTRY_COMPARE(answerer.pending(), 0);
        QCOMPARE(log.last(QStringLiteral("disclaimerDeclined")).data.value("qcmId").toString(), QStringLiteral("78"));
        QCOMPARE(log.count(QStringLiteral("disclaimerDeclined")), 1);
        QVERIFY(!log.contains(QStringLiteral("exam_view_start_exam")));
        // Neither refusal opened the exam page.
        QCOMPARE(pagesOf(window)->currentIndex(), 0);
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    // A dialog of the exam is modal: Escape in it is swallowed and counted like any other, and the
    // window's deactivation it causes is no focus loss.
    void dialogsDuringAnAttempt()
    {
        LogCapture log;
        ModalDialogAnswerer answerer;
        AppWindow window;
        QVERIFY(runningAttempt(window, answerer));
        log.clear();
        bool openAfterEscape = false;
        // Inside the open warning dialog, Escape is pressed, and the dialog must still be visible.
        // A deactivation is then sent to the window while the dialog is open.
        answerer.expect(QStringLiteral("J'ai compris"), [&](QWidget* dialog) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            openAfterEscape = dialog->isVisible();
            QEvent deactivate(QEvent::WindowDeactivate);
            QCoreApplication::sendEvent(&window, &deactivate);
        });
        // The warning dialog is opened through the exam view's slot.
        window.findChild<ExamView*>()->onInfractionWarning(1, 4);
        QVERIFY(openAfterEscape);
        // The log was cleared after the attempt started, so the swallowed press counts 1.
        QCOMPARE(counts(log, QStringLiteral("fullscreenEscapeKey")), (QList<int> { 1 }));
        QVERIFY(!log.contains(QStringLiteral("windowDeactivatedDuringExam")));
        // Without a dialog the same deactivation is recorded.
        QEvent deactivate(QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(&window, &deactivate);
        // The same deactivation with no dialog open is recorded once.
        QCOMPARE(log.count(QStringLiteral("windowDeactivatedDuringExam")), 1);
        QVERIFY(finishAndSettle(controllerOf(window), log));
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    // Leaving the preparation outside full screen: back to the dashboard, a reload without the
    // loading line, and no full-screen handling.
    void cancelledWhileWindowed()
    {
        LogCapture log;
        ModalDialogAnswerer answerer;
        AppWindow window;
        QVERIFY(signIn(window, answerer));
        // Baseline for the assigned-exam fetches, since the count carries over from earlier tests.
        const int fetches = server->server().requestCount(QStringLiteral("qcm/assigned"));
        log.clear();
        // Cancelled directly while the window is not in full screen, so no full-screen disable is
        // requested.
        window.onExamCancelled();
        QVERIFY(log.contains(QStringLiteral("examCancelledFromPrep")));
        QVERIFY(!log.contains(QStringLiteral("fullscreenDisableRequested")));
        QCOMPARE(pagesOf(window)->currentIndex(), 0);
        const QList<QLabel*> labels = window.findChildren<QLabel*>();
        // The reload after cancelling does not show the loading line.
        QVERIFY(std::none_of(labels.begin(), labels.end(),
            [](QLabel* l) { return l->isVisible() && l->text() == QStringLiteral("Chargement des QCM..."); }));
        // A new fetch of the assigned exams reaches the server.
        QTRY_VERIFY(server->server().requestCount(QStringLiteral("qcm/assigned")) > fetches);
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    // Reached only through its slot; its own back button returns to the dashboard.
    void historyPage()
    {
        ModalDialogAnswerer answerer;
        AppWindow window;
        QVERIFY(signIn(window, answerer));
        auto* history = window.findChild<HistoryView*>();
        QVERIFY(history);
        // The history view is page 3 of the window's stack.
        QCOMPARE(pagesOf(window)->indexOf(history), 3);
        window.onShowHistory();
        QCOMPARE(pagesOf(window)->currentWidget(), static_cast<QWidget*>(history));
        // The view's back signal is emitted directly instead of clicking its button.
        emit history->backToDashboard();
        QCOMPARE(pagesOf(window)->currentIndex(), 0);
    }

    void escapeOnTheDashboardPasses()
    {
        LogCapture log;
        ModalDialogAnswerer answerer;
        AppWindow window;
        QVERIFY(signIn(window, answerer));
        // Outside an attempt, Escape is not counted.
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!log.contains(QStringLiteral("fullscreenEscapeKey")));
        // Both requests are logged, but only the first one activates full screen; the second finds
        // the window already in full screen.
        window.onFullscreenModeRequested(true);
        window.onFullscreenModeRequested(true);
        QCOMPARE(log.count(QStringLiteral("fullscreenEnableRequested")), 2);
        QCOMPARE(log.count(QStringLiteral("fullscreenActivated")), 1);
        // Leaving full screen restores the windowed state once.
        window.onFullscreenModeRequested(false);
        QCOMPARE(log.count(QStringLiteral("windowedRestored")), 1);
    }
};

PELLIX_TEST_MAIN(TestAppWindowExam)
#include "TestAppWindowExam.moc"
