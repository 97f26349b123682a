/*
 * Drives the main window end to end against a local fake exam server. Its modal dialogs are
 * answered through a dialog answerer, and its log records are read through a log capture.
 * initTestCase starts the server once and writes a client configuration naming it, and init resets
 * every per-test override and the request log. Tests that follow the whole start-up flow run the
 * application event loop until the window quits it. The rest sign in through the real login
 * dialog, then inspect widgets found by object name, dynamic property or timer interval, stepping
 * timers by hand instead of waiting them out.
 */
#include "AppWindow.h"
#include "FakeExamServer.h"
#include "LogCapture.h"
#include "LoginDialog.h"
#include "ModalDialogAnswerer.h"
#include "QcmCardWidget.h"
#include "ScreenTestKit.h"
#include "SelfSignedCertificate.h"
#include "TestEnvironment.h"
#include "UiStyleManager.h"
#include "UrlOpenerCatcher.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDesktopServices>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <type_traits>

namespace {

using Reply = LoopbackHttpServer::Reply;

// Returns the first line edit whose echo mode matches the request: password true picks a Password
// field, false the first field that is not one. Returns nullptr when none matches. Callers use the
// result at once, so they rely on the login dialog holding both kinds.
QLineEdit* field(QWidget* dialog, bool password)
{
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) {
        if ((edit->echoMode() == QLineEdit::Password) == password)
            return edit;
    }
    return nullptr;
}

// Builds a dialog answer that fills the email field, then the password field. Both strings are
// captured by value, so the lambda can run after the caller's copies are gone.
std::function<void(QWidget*)> typeCredentials(const QString& email, const QString& password)
{
    return [email, password](QWidget* dialog) {
        field(dialog, false)->setText(email);
        field(dialog, true)->setText(password);
    };
}

// Reads the label named DialogMessage, or gives an empty string when the dialog has none, so a
// missing label shows up as a text mismatch in a comparison.
QString messageOf(QWidget* dialog)
{
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("DialogMessage"));
    return label ? label->text() : QString();
}

// Cards waiting for their deferred deletion are gone for the person looking at the page.
QList<QcmCardWidget*> cardsOf(const AppWindow& window)
{
    flushDeletes();
    return window.findChildren<QcmCardWidget*>();
}

// State cards of the dashboard page; the other pages have cards of their own.
QList<QFrame*> stateCards(const AppWindow& window)
{
    flushDeletes();
    QList<QFrame*> out;
    // The central widget is taken to be a stack whose page 0 is the dashboard. If it is not a
    // stack, or has no page 0, the list stays empty.
    auto* pages = qobject_cast<QStackedWidget*>(window.centralWidget());
    QWidget* dashboard = pages ? pages->widget(0) : nullptr;
    if (!dashboard)
        return out;
    for (QFrame* frame : dashboard->findChildren<QFrame*>()) {
        // Only frames whose dynamic property card is the string true count, so the plain layout
        // frames of the page are skipped.
        if (frame->property("card").toString() == QLatin1String("true"))
            out.append(frame);
    }
    return out;
}

QString stateTitle(QFrame* card)
{
    // Takes the first label found under the card as its title, so this depends on the title coming
    // first among the card's labels.
    return card->findChildren<QLabel*>().value(0)->text();
}

QLabel* countPill(const AppWindow& window)
{
    for (QLabel* label : window.findChildren<QLabel*>()) {
        // The count pill is a label marked pill whose grandparent is not an exam card, since a
        // card may carry a pill of its own at that depth.
        if (label->property("pill").toString() == QLatin1String("true")
            && !qobject_cast<QcmCardWidget*>(label->parentWidget()->parentWidget()))
            return label;
    }
    return nullptr;
}

// Finds a running timer owned directly by the object with exactly this interval in milliseconds.
// Tests tell the window's timers apart this way: 8000 for the version gate and 12000 for the list
// load. Inactive timers are skipped.
QTimer* timerWithInterval(const QObject& owner, int interval)
{
    for (QTimer* timer : owner.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (timer->interval() == interval && timer->isActive())
            return timer;
    }
    return nullptr;
}

// Steps a running timer to its end instead of waiting for it.
void fire(QTimer* timer)
{
    // Stopping first keeps the timer from firing again later on its own. Invoking timeout directly
    // then runs the slots connected in this thread before fire returns.
    timer->stop();
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

QByteArray listReply(const QByteArray& items)
{
    // Wraps a JSON array literal into the success shape of the assigned-list reply, with an empty
    // completed list; listReply("[]") is a successful reply with no exam. items is pasted in as
    // raw text, unchecked.
    return "{\"success\": true, \"assignedQcms\": " + items + ", \"completedQcms\": []}";
}

} // namespace

// Each private slot is a test run in declaration order, with init before each and every _data slot
// feeding rows to the test of the same name.
class TestAppWindow : public QObject
{
    Q_OBJECT

private:
    // One server for the whole run: started in initTestCase, with its overrides and recorded
    // requests reset in init before every test.
    std::unique_ptr<FakeExamServer> server;

    // The program's main loop, as main() runs it; a guard ends a flow that never quits.
    static int runMainLoop(int guardMs = 20000)
    {
        QTimer guard;
        guard.setSingleShot(true);
        // Exit code 99 marks a flow that hit the guard, so a test comparing the code to 0 fails
        // instead of hanging.
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(guardMs);
        // Returns the code the window passes when it quits the loop. The guard lives in this frame
        // and is destroyed on return, so it cannot end a later loop.
        return QApplication::exec();
    }

    // Signs in through the real login dialog and waits for the dashboard's first answer.
    bool signIn(AppWindow& window, ModalDialogAnswerer& answerer)
    {
        // Queues the answer for the next dialog that appears: the demo credentials are typed, then
        // Se connecter is pressed.
        answerer.expect(QStringLiteral("Se connecter"),
            typeCredentials(FakeExamServer::demoEmail(), FakeExamServer::demoPassword()));
        // Two waits of up to 10 s each. The first needs the window visible and at least one
        // assigned-list request seen by the server. The second needs either exam cards or a state
        // card on the dashboard, meaning the reply was handled. False if either times out.
        return QTest::qWaitFor(
                   [&] { return window.isVisible() && server->server().requestCount("qcm/assigned") > 0; }, 10000)
            && QTest::qWaitFor([&] { return !cardsOf(window).isEmpty() || !stateCards(window).isEmpty(); }, 10000);
    }

private slots:
    void initTestCase()
    {
        // One theme is applied before any window exists, so every test sees the same styling.
        UiStyleManager::instance()->applyTheme(QStringLiteral("light"));
        server = std::make_unique<FakeExamServer>();
        // The base URL is read only after listen succeeds. The configuration written from it is
        // removed again in cleanupTestCase.
        QVERIFY(server->listen());
        QVERIFY(writeClientConfig(server->baseUrl()));
    }

    void cleanupTestCase() { removeClientConfig(); }

    void init()
    {
        // Drops whatever replies an earlier test forced on the three endpoints tests change, and
        // resets the version status to supported. Clearing the request log makes requestCount
        // count only this test's requests.
        server->clearOverride(QStringLiteral("app/version"));
        server->clearOverride(QStringLiteral("qcm/assigned"));
        server->clearOverride(QStringLiteral("auth/me"));
        server->setVersionStatus(QStringLiteral("supported"));
        server->server().clearRequests();
    }

    void construction()
    {
        AppWindow window;
        QVERIFY(!window.isVisible());
        QCOMPARE(window.windowTitle(), QStringLiteral("Pellix - Examens"));
        QCOMPARE(window.minimumSize(), QSize(920, 620));
        // With quit-on-last-window-closed off, closing the last window does not end the event loop
        // by itself; the flows below rely on the window quitting explicitly.
        QVERIFY(!QGuiApplication::quitOnLastWindowClosed());
        const QList<QAction*> menus = window.menuBar()->actions();
        QCOMPARE(menus.size(), 1);
        QCOMPARE(menus.at(0)->text(), QStringLiteral("Aide"));
        QStringList entries;
        // Separators are written as a dash, so the comparison also checks their place between the
        // two entries.
        for (QAction* a : menus.at(0)->menu()->actions())
            entries.append(a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(entries,
            (QStringList { QStringLiteral("À propos de Pellix Exam"), QStringLiteral("-"),
                QStringLiteral("Recharger la configuration") }));
        // The reload action is taken from the window's own action list. Its F5 shortcut and one
        // manualConfigReloadRequested record per trigger are checked.
        QAction* reload = window.actions().value(0);
        QVERIFY(reload);
        QCOMPARE(reload->shortcut(), QKeySequence(Qt::Key_F5));
        LogCapture log;
        reload->trigger();
        QCOMPARE(log.count(QStringLiteral("manualConfigReloadRequested")), 1);
    }

    void versionGate_data()
    {
        // Each row gives the status the server reports, or a raw body that replaces the whole
        // reply, plus that status's message and download URL. It also gives the version dialog's
        // visible buttons in sorted order, the text the dialog must show, the log record expected,
        // whether login follows, and the URL that must be opened.
        QTest::addColumn<QString>("status");
        QTest::addColumn<QByteArray>("rawReply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("downloadUrl");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("expectedText");
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("loginShown");
        QTest::addColumn<QString>("opened");

        const QString deprecatedDefault = QStringLiteral("Cette version de l'application est obsolète et cessera "
                                                         "bientôt d'être acceptée. Pensez à la mettre à jour.");
        const QString obsoleteDefault = QStringLiteral("Cette version de l'application n'est plus acceptée. "
                                                       "Téléchargez la version à jour pour passer votre examen.");
        // Rows with no buttons expect no version dialog at all. Supported, an unknown status and a
        // reply that is a JSON array all lead straight to the login dialog.
        QTest::newRow("supported") << "supported" << QByteArray() << ""
                                   << "" << QStringList() << ""
                                   << "" << true << "";
        QTest::newRow("unknown status") << "beta" << QByteArray() << ""
                                        << "" << QStringList() << ""
                                        << "" << true << "";
        QTest::newRow("reply of the wrong shape") << "" << QByteArray("[\"obsolete\"]") << ""
                                                  << "" << QStringList() << ""
                                                  << "" << true << "";
        // A deprecated version only warns: Continuer is the only button, the default text fills an
        // empty message, and login follows.
        QTest::newRow("deprecated, Continuer")
            << "deprecated" << QByteArray() << ""
            << "" << QStringList { "Continuer" } << deprecatedDefault << "appVersionDeprecated" << true << "";
        // The server's message is compared as label text, markup included, not as it is drawn.
        QTest::newRow("deprecated with a message") << "deprecated" << QByteArray() << "<b>Mettez</b> à jour"
                                                   << "" << QStringList { "Continuer" } << "<b>Mettez</b> à jour"
                                                   << "appVersionDeprecated" << true << "";
        // An obsolete version blocks login. With an https URL both buttons show, and pressing
        // Télécharger must open exactly that URL.
        QTest::newRow("obsolete with a URL, Télécharger")
            << "obsolete" << QByteArray() << ""
            << "https://www.pellix.example/telecharger" << QStringList { "Quitter", "Télécharger" } << obsoleteDefault
            << "app_version_obsolete" << false << "https://www.pellix.example/telecharger";
        // opened is empty here, so versionGate presses Quitter, and nothing may be opened.
        QTest::newRow("obsolete with a URL, Quitter")
            << "obsolete" << QByteArray() << "Trop ancienne"
            << "https://www.pellix.example/telecharger" << QStringList { "Quitter", "Télécharger" } << "Trop ancienne"
            << "app_version_obsolete" << false << "";
        // With no URL, Quitter is not visible and Télécharger is the single button.
        QTest::newRow("obsolete without a URL")
            << "obsolete" << QByteArray() << ""
            << "" << QStringList { "Télécharger" } << obsoleteDefault << "app_version_obsolete" << false << "";
        // A file URL or a plain http URL is handled like no URL: only Télécharger shows and
        // nothing is opened, although the catcher records all three schemes.
        QTest::newRow("obsolete with a file URL") << "obsolete" << QByteArray() << ""
                                                  << "file:///etc/passwd" << QStringList { "Télécharger" }
                                                  << obsoleteDefault << "app_version_obsolete" << false << "";
        QTest::newRow("obsolete with an http URL")
            << "obsolete" << QByteArray() << ""
            << "http://www.pellix.example/telecharger" << QStringList { "Télécharger" } << obsoleteDefault
            << "app_version_obsolete" << false << "";
    }

    void versionGate()
    {
        QFETCH(QString, status);
        QFETCH(QByteArray, rawReply);
        QFETCH(QString, message);
        QFETCH(QString, downloadUrl);
        QFETCH(QStringList, buttons);
        QFETCH(QString, expectedText);
        QFETCH(QString, record);
        QFETCH(bool, loginShown);
        QFETCH(QString, opened);
        // An empty raw reply lets the server build a normal version answer from the row's fields.
        // Otherwise the raw body is served as it stands, as a 200 JSON reply.
        if (rawReply.isEmpty())
            server->setVersionStatus(status, message, downloadUrl);
        else
            server->override(QStringLiteral("app/version"), Reply::json(200, rawReply));
        // Records the https, http and file URLs the window asks to open, so each row can check
        // exactly what was opened.
        UrlOpenerCatcher urls({ QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("file") });

        LogCapture log;
        ModalDialogAnswerer answerer;
        QStringList shownButtons;
        QString shownText;
        if (!buttons.isEmpty()) {
            // Quitter can only be pressed in two-button rows, and is chosen when no URL must open,
            // as in the Trop ancienne row. Otherwise the last listed button is pressed: Continuer
            // or Télécharger.
            const QString press = buttons.size() == 2 && opened.isEmpty() ? QStringLiteral("Quitter") : buttons.last();
            // Before pressing, the answer records the message and only the visible buttons, since
            // the dialog may hold hidden ones.
            answerer.expect(press, [&](QWidget* dialog) {
                shownText = messageOf(dialog);
                for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
                    if (b->isVisible())
                        shownButtons.append(b->text());
                }
            });
        }
        // When login follows, it is refused, which must still end the loop with code 0.
        if (loginShown)
            answerer.expect(ModalDialogAnswerer::reject());

        // The window lives only inside the block below, so it is destroyed before the checks run.
        // The loop runs until the flow quits, or until the guard ends it with 99.
        int code = -1;
        {
            AppWindow window;
            code = runMainLoop();
        }

        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(code, 0);
        // Exactly one version request and one deferred-gate record, and no timeout record, in
        // every row.
        QCOMPARE(server->server().requestCount(QStringLiteral("app/version")), 1);
        QCOMPARE(log.count(QStringLiteral("versionGateDeferred")), 1);
        QCOMPARE(log.count(QStringLiteral("versionGateTimeout")), 0);
        QCOMPARE(log.count(QStringLiteral("showLoginDialog")), loginShown ? 1 : 0);
        QCOMPARE(log.count(QStringLiteral("loginDialogDismissedQuit")), loginShown ? 1 : 0);
        if (!buttons.isEmpty()) {
            // Sorted because the rows list the buttons in sorted order, not in the dialog's layout
            // order.
            std::sort(shownButtons.begin(), shownButtons.end());
            QCOMPARE(shownButtons, buttons);
            QCOMPARE(shownText, expectedText);
            QCOMPARE(log.last(record).data.value("version").toString(), QStringLiteral("10.4.4"));
        }
        // Every obsolete row must log its verdict at the Security level.
        if (record == QLatin1String("app_version_obsolete"))
            QCOMPARE(log.last(record).level, JsonLogger::Security);
        // Either nothing was opened, or exactly the row's one URL.
        QCOMPARE(urls.opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl> { QUrl(opened) });
    }

    void versionGateTimeoutThenLateVerdictIgnored()
    {
        // The obsolete verdict is served 600 ms late. The gate timer is fired by hand before then,
        // so login opens first.
        server->setVersionStatus(QStringLiteral("obsolete"));
        Reply late = Reply::json(200, QByteArray(R"({"status":"obsolete","message":"","downloadUrl":""})"));
        late.delayMs = 600;
        server->override(QStringLiteral("app/version"), late);
        LogCapture log;
        ModalDialogAnswerer answerer;
        AppWindow window;
        auto* client = window.findChild<NetworkManager*>();
        // Counts verdicts emitted by the client, to show the late reply is still parsed while
        // login is open.
        QSignalSpy verdicts(client, &NetworkManager::appVersionChecked);
        QTimer* gate = nullptr;
        // Waits until the 8000 ms gate timer is running; the test never waits out the 8 s.
        QTRY_VERIFY((gate = timerWithInterval(window, 8000)) != nullptr);
        QVERIFY(gate->isSingleShot());
        bool verdictSeenWhileLoginOpen = false;
        // Inside the login dialog, waits up to 5 s for the late verdict, then 50 ms more so any
        // reaction to it can happen, before refusing login.
        answerer.expect(ModalDialogAnswerer::reject(), [&](QWidget* dialog) {
            QVERIFY(qobject_cast<LoginDialog*>(dialog));
            verdictSeenWhileLoginOpen = QTest::qWaitFor([&] { return verdicts.size() == 1; }, 5000);
            QTest::qWait(50);
        });
        // Firing the gate runs its timeout path synchronously. The login dialog runs modally
        // inside that call, so the answer has already run when fire returns.
        fire(gate);
        QVERIFY(verdictSeenWhileLoginOpen);
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
        QCOMPARE(log.count(QStringLiteral("versionGateTimeout")), 1);
        QCOMPARE(log.last(QStringLiteral("versionGateTimeout")).level, JsonLogger::Warn);
        // Once the gate has timed out, the late obsolete verdict must not be acted on: no obsolete
        // record, and exactly one login dialog.
        QCOMPARE(log.count(QStringLiteral("app_version_obsolete")), 0);
        QCOMPARE(log.count(QStringLiteral("showLoginDialog")), 1);
    }

    void signInFailureReopensWithTheSameEmail()
    {
        LogCapture log;
        ModalDialogAnswerer answerer;
        // First pass: the right email with the wrong password mauvais, then Se connecter; the
        // server refuses it.
        answerer.expect(QStringLiteral("Se connecter"), typeCredentials(FakeExamServer::demoEmail(), "mauvais"));
        QString email;
        QString error;
        QWidget* focus = nullptr;
        QLineEdit* passwordField = nullptr;
        QString selected;
        int dialogs = 0;
        QStringList fieldsHoldingPassword;
        // Second pass: inspects the reopened dialog, then refuses it, which ends the loop.
        answerer.expect(ModalDialogAnswerer::reject(), [&](QWidget* dialog) {
            email = field(dialog, false)->text();
            error = dialog->findChild<QLabel*>(QStringLiteral("LoginError"))->text();
            passwordField = field(dialog, true);
            focus = dialog->focusWidget();
            selected = passwordField->selectedText();
            // Counts LoginDialog children of the dialog's parent; 1 shows the first dialog is no
            // longer there.
            dialogs = dialog->parentWidget()->findChildren<LoginDialog*>().size();
            // Scans every live widget, hidden or not, for the wrong password, and reports any
            // field holding it by object name.
            for (QWidget* w : QApplication::allWidgets()) {
                auto* edit = qobject_cast<QLineEdit*>(w);
                if (edit && edit->text() == QLatin1String("mauvais"))
                    fieldsHoldingPassword.append(edit->objectName());
            }
        });
        int code = -1;
        QString serverMessage;
        {
            AppWindow window;
            // Captures the client's own failure message, so the dialog's error label must show
            // exactly that text.
            connect(window.findChild<NetworkManager*>(), &NetworkManager::authFailed, this,
                [&](const QString& message) { serverMessage = message; });
            code = runMainLoop();
        }
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
        QCOMPARE(code, 0);
        QCOMPARE(email, FakeExamServer::demoEmail());
        QVERIFY(!serverMessage.isEmpty());
        QCOMPARE(error, serverMessage);
        // The reopened dialog keeps the email and gives focus to the password field, with nothing
        // selected in it.
        QCOMPARE(focus, passwordField);
        QVERIFY(selected.isEmpty());
        // The first dialog was destroyed when its pass ended: nothing hidden keeps the password.
        QCOMPARE(dialogs, 1);
        QCOMPARE(fieldsHoldingPassword, QStringList());
        // Two dialogs shown and closed, a single login request, and the last record is the quit
        // after the refusal.
        QCOMPARE(log.count(QStringLiteral("showLoginDialog")), 2);
        QCOMPARE(log.count(QStringLiteral("loginDialogClosed")), 2);
        QCOMPARE(log.records().last().event, QStringLiteral("loginDialogDismissedQuit"));
        QCOMPARE(server->server().requestCount(QStringLiteral("auth/login")), 1);
    }

    void dashboard_data()
    {
        // Each row gives the assigned-list reply, the number of exam cards, the count pill text
        // (empty means hidden), the title of the expected state card, if any, and the first card's
        // title.
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<int>("cards");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<QString>("state");
        // The first card's title, when the row checks it.
        QTest::addColumn<QString>("title");
        // Completed exams get no card: three items with one completed give 2 cards and a pill of
        // 2.
        QTest::newRow("three with one completed") << Reply::json(
            200, listReply(R"([{"id":1,"title":"A"},{"id":2,"title":"B","is_completed":true},{"id":3,"title":"C"}])"))
                                                  << 2 << "2"
                                                  << ""
                                                  << "A";
        QTest::newRow("all completed") << Reply::json(
            200, listReply(R"([{"id":1,"is_completed":true},{"id":2,"is_completed":true}])"))
                                       << 0 << ""
                                       << "Aucun examen pour le moment"
                                       << "";
        // Of four malformed items exactly one card is expected, the one with a title. Its &amp; is
        // decoded, while its tags stay as text.
        QTest::newRow("ids of the wrong type and markup") << Reply::json(
            200, listReply(R"([{"id":[1],"title":"<b>gras</b> &amp; <img src=x>"},{"id":{"a":1}},{"id":true},
                                 "not an object"])")) << 1 << "1"
                                                          << ""
                                                          << "<b>gras</b> & <img src=x>";
        // Named character references in titles are decoded, &eacute; to é and &ndash; to a dash.
        QTest::newRow("named references in a title") << Reply::json(
            200, listReply(R"([{"id":1,"title":"Culture g&eacute;n&eacute;rale &ndash; &Eacute;T&Eacute;"}])"))
                                                     << 1 << "1"
                                                     << ""
                                                     << "Culture générale – ÉTÉ";
        // A 403 shows the failure card and no pill. The server's message carries markup that must
        // not be drawn.
        QTest::newRow("failure") << Reply::json(403, QByteArray(R"({"success":false,"message":"Accès <b>refusé</b>"})"))
                                 << 0 << ""
                                 << "Les examens n'ont pas pu être chargés"
                                 << "";
        // A proxy's page or a reply of neither form is a failure, not "no exam": the candidate
        // would leave an exam they do have.
        QTest::newRow("proxy error page with 200")
            << Reply::json(200, QByteArray("<html><body>502 Bad Gateway</body></html>")) << 0 << ""
            << "Les examens n'ont pas pu être chargés"
            << "";
        // Every reply that is not a successful object with a list counts as a failure.
        QTest::newRow("array instead of an object") << Reply::json(200, QByteArray("[]")) << 0 << ""
                                                    << "Les examens n'ont pas pu être chargés"
                                                    << "";
        QTest::newRow("assigned list null") << Reply::json(200, QByteArray(R"({"assignedQcms":null})")) << 0 << ""
                                            << "Les examens n'ont pas pu être chargés"
                                            << "";
        QTest::newRow("reply that says it failed")
            << Reply::json(200, QByteArray(R"({"success":false,"assignedQcms":[]})")) << 0 << ""
            << "Les examens n'ont pas pu être chargés"
            << "";
        // Only a successful, truly empty list shows the no-exam state.
        QTest::newRow("empty list") << Reply::json(200, listReply("[]")) << 0 << ""
                                    << "Aucun examen pour le moment"
                                    << "";
    }

    void dashboard()
    {
        QFETCH(Reply, reply);
        QFETCH(int, cards);
        QFETCH(QString, pill);
        QFETCH(QString, state);
        QFETCH(QString, title);
        server->override(QStringLiteral("qcm/assigned"), reply);
        ModalDialogAnswerer answerer;
        AppWindow window;
        QVERIFY(signIn(window, answerer));
        // Waits for cards, or, when none are expected, for exactly one state card: 2 expected
        // cards need a total of 2, and 0 expected cards need the single state card.
        QTRY_COMPARE(cardsOf(window).size() + stateCards(window).size(), cards ? cards : 1);
        QCOMPARE(cardsOf(window).size(), cards);
        QLabel* countLabel = countPill(window);
        QVERIFY(countLabel);
        // The pill exists in every row, and is visible only when the row gives its text.
        QCOMPARE(countLabel->isVisibleTo(&window), !pill.isEmpty());
        if (!pill.isEmpty())
            QCOMPARE(countLabel->text(), pill);
        if (!state.isEmpty())
            QCOMPARE(stateTitle(stateCards(window).value(0)), state);
        if (!title.isEmpty())
            QCOMPARE(cardsOf(window).value(0)->findChild<QLabel*>(QStringLiteral("QcmCardTitle"))->text(), title);
        // The dashboard's labels: the other pages carry fixed markup of their own.
        for (QLabel* label : qobject_cast<QStackedWidget*>(window.centralWidget())->widget(0)->findChildren<QLabel*>())
            QVERIFY2(label->textFormat() == Qt::PlainText || label->text().isEmpty() || !label->text().contains('<'),
                qPrintable(label->text()));
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
        // Only failure rows go on to check the retry.
        if (state != QStringLiteral("Les examens n'ont pas pu être chargés"))
            return;
        // "Réessayer" loads again and the cards replace the error card.
        server->clearOverride(QStringLiteral("qcm/assigned"));
        // The retry button sits in the error card under the object name StateAction.
        auto* retry = stateCards(window).value(0)->findChild<QPushButton*>(QStringLiteral("StateAction"));
        QCOMPARE(retry->text(), QStringLiteral("Réessayer"));
        const int before = server->server().requestCount(QStringLiteral("qcm/assigned"));
        retry->click();
        // Right after the click the server has seen no new request yet; the new load reaches it
        // later, from the event loop.
        QCOMPARE(server->server().requestCount(QStringLiteral("qcm/assigned")), before);
        QTRY_VERIFY(!cardsOf(window).isEmpty());
        flushDeletes();
        QCOMPARE(stateCards(window).size(), 0);
        // Exactly one new request, so the retry loaded once.
        QCOMPARE(server->server().requestCount(QStringLiteral("qcm/assigned")), before + 1);
    }

    // A failure message travels from the server client to the state card's body: markup in it is
    // shown as typed, never drawn.
    void loadErrorBodyIsPlainText()
    {
        ModalDialogAnswerer answerer;
        AppWindow window;
        QVERIFY(signIn(window, answerer));
        auto* client = window.findChild<NetworkManager*>();
        QVERIFY(client);
        const QString message = QStringLiteral("<b>Accès</b> refusé <img src=\"x\"> &amp;");
        // Emits the client's failure signal directly, with no server round trip.
        emit client->assignedQcmsFailed(message);
        QFrame* card = stateCards(window).value(0);
        QVERIFY(card);
        QLabel* body = nullptr;
        // The body is found by exact text, so the message must be stored unchanged, tags and
        // entities included.
        for (QLabel* label : card->findChildren<QLabel*>()) {
            if (label->text() == message)
                body = label;
        }
        QVERIFY(body);
        QCOMPARE(body->textFormat(), Qt::PlainText);
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    // The card's start request reaches the window from the event loop: the conditions dialog must
    // not run inside the card's own click, which may delete the card under it.
    void startRequestRunsAfterTheClick()
    {
        ModalDialogAnswerer answerer;
        AppWindow window;
        QVERIFY(signIn(window, answerer));
        QcmCardWidget* card = cardsOf(window).value(0);
        QVERIFY(card);
        bool insideClick = false;
        bool openedInsideClick = false;
        // Records whether the conditions dialog opened while the click was still running; the
        // answer refuses the dialog.
        answerer.expect(ModalDialogAnswerer::reject(), [&](QWidget*) { openedInsideClick = insideClick; });
        const int before = answerer.answered();
        insideClick = true;
        // The flag is true only during click(). A dialog run modally inside the click would see
        // true.
        card->findChild<QPushButton*>()->click();
        insideClick = false;
        // Waits for the dialog to open and be answered from the event loop.
        QTRY_COMPARE(answerer.answered(), before + 1);
        QVERIFY(!openedInsideClick);
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    void loadTimeOutThenLateAnswerFillsThePage()
    {
        // The list reply is delayed 700 ms. The 12000 ms load timer is fired by hand first, so the
        // timeout card shows before the reply arrives.
        Reply slow = Reply::json(200, listReply(R"([{"id":1,"title":"Tardif"}])"));
        slow.delayMs = 700;
        server->override(QStringLiteral("qcm/assigned"), slow);
        ModalDialogAnswerer answerer;
        answerer.expect(QStringLiteral("Se connecter"),
            typeCredentials(FakeExamServer::demoEmail(), FakeExamServer::demoPassword()));
        AppWindow window;
        QTRY_VERIFY(window.isVisible());
        // Looked up at once, since the load timer is running by the time the window is visible.
        QTimer* load = timerWithInterval(window, 12000);
        QVERIFY(load);
        QVERIFY(load->isSingleShot());
        fire(load);
        QCOMPARE(stateCards(window).size(), 1);
        // The state card's second label is its body.
        QCOMPARE(stateCards(window).value(0)->findChildren<QLabel*>().value(1)->text(),
            QStringLiteral("Impossible de charger les examens. Vérifiez votre connexion internet."));
        // The late reply still arrives, and one exam card replaces the timeout card.
        QTRY_COMPARE(cardsOf(window).size(), 1);
        flushDeletes();
        QCOMPARE(stateCards(window).size(), 0);
    }

    // A list reload while the conditions dialog of a card is open deletes that card.
    void startFromACardThatIsDeletedMeanwhile()
    {
        // The slot keeps its own copies while its dialogs run; references would point into the card.
        static_assert(std::is_same_v<decltype(&AppWindow::onStartQcm), void (AppWindow::*)(QString, QString)>);
        LogCapture log;
        ModalDialogAnswerer answerer;
        AppWindow window;
        QVERIFY(signIn(window, answerer));
        // QPointer becomes null when the card is destroyed, so deletion can be observed without
        // touching a dangling pointer.
        QPointer<QcmCardWidget> card = cardsOf(window).value(0);
        QVERIFY(card);
        bool cardGone = false;
        // While the conditions dialog is open, Actualiser is clicked to reload the list, which
        // must delete the card behind the open dialog.
        answerer.expect(ModalDialogAnswerer::reject(), [&](QWidget*) {
            const int before = server->server().requestCount(QStringLiteral("qcm/assigned"));
            for (QPushButton* b : window.findChildren<QPushButton*>()) {
                if (b->text() == QLatin1String("Actualiser"))
                    b->click();
            }
            // Returns early if no reload request reaches the server within 5 s; cardGone then
            // stays false and the later check fails.
            if (!QTest::qWaitFor([&] { return server->server().requestCount("qcm/assigned") > before; }, 5000))
                return;
            // Deferred deletions are flushed on each poll, because the card is deleted later
            // rather than at once.
            cardGone = QTest::qWaitFor(
                [&] {
                    flushDeletes();
                    return card.isNull();
                },
                5000);
        });
        const QString id = log.last(QStringLiteral("qcmCardFinalId")).data.value("qcmId").toString();
        // The id in the first qcmCardFinalId record is the one the start and decline records must
        // carry after the card is gone.
        const QString expectedId = [&] {
            for (const LogCapture::Record& r : log.records()) {
                if (r.event == QLatin1String("qcmCardFinalId"))
                    return r.data.value("qcmId").toString();
            }
            return QString();
        }();
        Q_UNUSED(id)
        const int answeredBefore = answerer.answered();
        // Opens the conditions dialog, where the answer above reloads the list and then refuses.
        card->findChild<QPushButton*>()->click();
        QTRY_COMPARE(answerer.answered(), answeredBefore + 1);
        QVERIFY(cardGone);
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
        QCOMPARE(log.last(QStringLiteral("startQcmClicked")).data.value("qcmId").toString(), expectedId);
        QCOMPARE(log.last(QStringLiteral("disclaimerDeclined")).data.value("qcmId").toString(), expectedId);
    }

    void userInfo_data()
    {
        // Each row gives the auth/me reply, the name the header must show, and whether a
        // userNameUpdated record is expected.
        QTest::addColumn<Reply>("me");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("updated");
        // Numeric references and named ones are decoded, surrounding spaces are trimmed, and the
        // decoded tags stay as text.
        QTest::newRow("name with entities") << Reply::json(200,
            QByteArray("{\"success\":true,\"data\":{\"user\":{\"name\":\" &#201;lodie &lt;b&gt;Roy&lt;/b&gt; \"}}}"))
                                            << "Élodie <b>Roy</b>" << true;
        QTest::newRow("name with a named reference")
            << Reply::json(200, QByteArray(R"({"success":true,"data":{"user":{"name":"Camille D&eacute;mo"}}})"))
            << "Camille Démo" << true;
        // Without a usable name the header keeps candidat and nothing is logged; a name of only
        // spaces counts as none.
        QTest::newRow("no user") << Reply::json(200, QByteArray(R"({"success":true,"data":{}})")) << "candidat"
                                 << false;
        QTest::newRow("name of spaces") << Reply::json(
            200, QByteArray(R"({"success":true,"data":{"user":{"name":"   "}}})"))
                                        << "candidat" << false;
    }

    void userInfo()
    {
        QFETCH(Reply, me);
        QFETCH(QString, name);
        QFETCH(bool, updated);
        server->override(QStringLiteral("auth/me"), me);
        LogCapture log;
        ModalDialogAnswerer answerer;
        AppWindow window;
        QVERIFY(signIn(window, answerer));
        // Waits until the me request has been made; the reply itself may come later, which
        // QTRY_COMPARE below allows for.
        QTRY_VERIFY(server->server().requestCount(QStringLiteral("auth/me")) > 0);
        QLabel* nameLabel = nullptr;
        // The name label is the h3-role label whose direct parent is DashboardHeader; if several
        // match, the last one wins.
        for (QLabel* label : window.findChildren<QLabel*>()) {
            if (label->property("role").toString() == QLatin1String("h3") && label->parentWidget()
                && label->parentWidget()->objectName() == QLatin1String("DashboardHeader"))
                nameLabel = label;
        }
        QVERIFY(nameLabel);
        QCOMPARE(nameLabel->textFormat(), Qt::PlainText);
        if (updated) {
            QTRY_COMPARE(nameLabel->text(), name);
            QCOMPARE(log.last(QStringLiteral("userNameUpdated")).data.value("userName").toString(), name);
        } else {
            // No change is expected, so a short fixed wait gives any late update time to appear
            // before the text is checked.
            QTest::qWait(100);
            QCOMPARE(nameLabel->text(), name);
            QCOMPARE(log.count(QStringLiteral("userNameUpdated")), 0);
        }
        auto* avatar = window.findChild<QLabel*>(QStringLiteral("Avatar"));
        // The avatar initial stays C in every row, even when the shown name changes.
        QCOMPARE(avatar->text(), QStringLiteral("C"));
    }

    void avatar_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("record");
        QTest::addColumn<int>("requests");
        QTest::newRow("picture") << "/ok.png"
                                 << "https"
                                 << "127.0.0.1"
                                 << "avatarLoaded" << 1;
        QTest::newRow("over http") << "/ok.png"
                                   << "http"
                                   << "127.0.0.1"
                                   << "avatarUrlRejected" << 0;
        QTest::newRow("host not allowed") << "/ok.png"
                                          << "https"
                                          << "127.0.0.2"
                                          << "avatarUrlRejected" << 0;
        QTest::newRow("redirect") << "/redirect.png"
                                  << "https"
                                  << "127.0.0.1"
                                  << "avatarLoadFailed" << 1;
        QTest::newRow("six megabytes") << "/big.png"
                                       << "https"
                                       << "127.0.0.1"
                                       << "avatarLoadFailed" << 1;
        QTest::newRow("garbage") << "/garbage.png"
                                 << "https"
                                 << "127.0.0.1"
                                 << "avatarDecodeFailed" << 1;
    }

    void avatar()
    {
        QFETCH(QString, path);
        QFETCH(QString, scheme);
        QFETCH(QString, host);
        QFETCH(QString, record);
        QFETCH(int, requests);
        QTemporaryDir certificateDir;
        // Makes a self-signed certificate in a temporary directory and adds it to the CA
        // certificates of the process-wide default TLS configuration, so the window's requests
        // accept the local https picture server.
        const SelfSignedCertificate certificate = SelfSignedCertificate::make(certificateDir.path());
        QVERIFY2(certificate.isValid(), qPrintable(certificate.errorText()));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificate(certificate.certificate());
        QSslConfiguration::setDefaultConfiguration(tls);

        LoopbackHttpServer pictures;
        // Only https rows serve over TLS; the http row uses a plain listener.
        QVERIFY(scheme == QLatin1String("https") ? pictures.listenTls(certificate.certificate(), certificate.key())
                                                 : pictures.listen());
        // An 80 by 40 picture, shown in the avatar scaled to 36 by 36.
        QImage image(80, 40, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        Reply ok;
        ok.headers = { { "Content-Type", "image/png" } };
        ok.body = png;
        pictures.always(QStringLiteral("ok.png"), ok);
        // The redirect points back to the good picture; a single request shows it was not
        // followed.
        Reply redirect;
        redirect.status = 302;
        redirect.headers = { { "Location", "/ok.png" } };
        pictures.always(QStringLiteral("redirect.png"), redirect);
        Reply big;
        // 6 MiB of filler with no content type, so only the size check can reject it.
        big.body = QByteArray(6 * 1024 * 1024, 'x');
        pictures.always(QStringLiteral("big.png"), big);
        Reply garbage;
        // A body that is not a valid picture, so it is fetched and then fails to decode.
        garbage.body = QByteArray("\x89PNG not really a picture");
        pictures.always(QStringLiteral("garbage.png"), garbage);

        LogCapture log;
        ModalDialogAnswerer answerer;
        AppWindow window;
        QVERIFY(signIn(window, answerer));
        const QString url = QStringLiteral("%1://%2:%3%4").arg(scheme, host).arg(pictures.port()).arg(path);
        // Calls the slot directly, with spaces around the URL, so the URL must be trimmed before
        // it is checked.
        window.onUserInfoReady(QJsonObject { { "avatar_url", QStringLiteral("  %1 ").arg(url) } });
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(record), 10000);
        // A short wait lets any further request, such as a followed redirect, reach the server
        // before counting.
        QTest::qWait(50);
        QCOMPARE(pictures.requests().size(), requests);
        auto* avatar = window.findChild<QLabel*>(QStringLiteral("Avatar"));
        if (record == QLatin1String("avatarLoaded")) {
            QVERIFY(avatar->text().isEmpty());
            QCOMPARE(avatar->property("photo").toString(), QStringLiteral("true"));
            QCOMPARE(avatar->pixmap().size(), QSize(36, 36));
        } else {
            QCOMPARE(avatar->text(), QStringLiteral("C"));
            QVERIFY(avatar->pixmap().isNull());
        }
        if (record == QLatin1String("avatarUrlRejected"))
            QCOMPARE(log.last(record).data.value("host").toString(), host);
        // The same URL again starts nothing new.
        window.onUserInfoReady(QJsonObject { { "avatar_url", url } });
        // The repeat call, this time without padding, must make no new request in any row,
        // rejected ones included.
        QTest::qWait(50);
        QCOMPARE(pictures.requests().size(), requests);
    }
};

// The moc include below supplies the meta-object code for the Q_OBJECT class defined in this file,
// which the test runner needs to find its slots.
PELLIX_TEST_MAIN(TestAppWindow)
#include "TestAppWindow.moc"
