// The candidate's whole road on a real X server: the real main window against the fake exam and
// proctoring servers, the presence check watching the development camera's blinking face, from
// sign-in through the questions, the review and the finished screen to the results and back.
#include "AppWindow.h"
#include "ExamController.h"
#include "ExamResultsView.h"
#include "ExamDisclaimerDialog.h"
#include "ExamView.h"
#include "FakeExamServer.h"
#include "FakeProctoringService.h"
#include "HumanValidationPage.h"
#include "LogCapture.h"
#include "LoginDialog.h"
#include "ModalDialogAnswerer.h"
#include "OptionRow.h"
#include "QcmCardWidget.h"
#include "ScreenTestKit.h"
#include "TestEnvironment.h"
#include "UiStyleManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTextBrowser>
#include <QToolButton>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>

#include <algorithm>

namespace {

QPushButton* visibleButton(QWidget* root, const QString& text)
{
    for (QPushButton* b : root->findChildren<QPushButton*>()) {
        if (b->text() == text && b->isVisible())
            return b;
    }
    return nullptr;
}

QLabel* labelWithRole(QWidget* root, const char* role)
{
    for (QLabel* l : root->findChildren<QLabel*>()) {
        if (l->property("role").toString() == QLatin1String(role) && l->isVisible())
            return l;
    }
    return nullptr;
}

QStringList visibleTexts(QWidget* root)
{
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>()) {
        if (l->isVisible() && !l->text().isEmpty())
            out.append(l->text());
    }
    return out;
}

// Where a key pressed now goes: the focus of the given window, made active first as the
// candidate's click on it or the window manager would.
QWidget* keyTarget(QWidget* window)
{
    if (!window->isActiveWindow()) {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        if (!QTest::qWaitForWindowActive(window, 2000))
            qWarning("%s did not become active", window->metaObject()->className());
    }
    return window->focusWidget() ? window->focusWidget() : window;
}

void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(keyTarget(window), key, modifiers);
}

void type(QWidget* window, const QString& text)
{
    QTest::keyClicks(keyTarget(window), text);
}

QString describe(const QWidget* widget)
{
    if (!widget)
        return QStringLiteral("nothing");
    QString text;
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QString::fromLatin1(widget->metaObject()->className()), text, widget->objectName());
}

// A Tab stop a candidate can act on and see: a button, a field, a check or radio option, or the
// scrolling text of the conditions. A scroll area, a page or a bare frame is not one.
bool isControl(const QWidget* widget)
{
    if (!widget || !widget->isVisible() || !widget->isEnabled())
        return false;
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget)
        || qobject_cast<const QTextBrowser*>(widget);
}

// The dashboard card showing this title, once the list has settled (it may be drawn again, by a
// second load or a late layout, before the card shows its title).
QcmCardWidget* cardTitled(QWidget* window, const QString& title)
{
    flushDeletes();
    QcmCardWidget* card = nullptr;
    for (QcmCardWidget* c : window->findChildren<QcmCardWidget*>()) {
        if (visibleTexts(c).contains(title))
            card = c;
    }
    return card;
}

} // namespace

class TestExamRoad : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeExamServer> server;
    FakeProctoringService proctor;

    static QStackedWidget* pagesOf(AppWindow& window) { return qobject_cast<QStackedWidget*>(window.centralWidget()); }

    // Clicks the text of the options given, on the question shown.
    static void choose(ExamView* view, const QList<int>& options)
    {
        QVERIFY(QTest::qWaitFor(
            [view] {
                flushDeletes();
                const QList<OptionRow*> rows = view->findChildren<OptionRow*>();
                return !rows.isEmpty() && rows.first()->isVisible();
            },
            5000));
        const QList<OptionRow*> rows = view->findChildren<OptionRow*>();
        for (int option : options)
            QTest::mouseClick(rows.at(option)->findChild<QLabel*>(), Qt::LeftButton);
    }

    // Presses Tab until the focus reaches the target, checking that every stop on the way is a
    // control; fails when a whole round of the page never meets it.
    static void tabTo(QWidget* window, QWidget* target)
    {
        QStringList stops;
        for (int presses = 0; keyTarget(window) != target; ++presses) {
            QVERIFY2(presses < 40, qPrintable(QStringLiteral("never reached %1 through %2")
                                                  .arg(describe(target), stops.join(QStringLiteral(", ")))));
            press(window, Qt::Key_Tab);
            QWidget* stop = keyTarget(window);
            stops.append(describe(stop));
            QVERIFY2(isControl(stop), qPrintable(QStringLiteral("Tab stopped on %1").arg(describe(stop))));
        }
    }

    // One whole round of Tab on what the window shows: every stop a control, and the round closes.
    static QList<QWidget*> tabRound(QWidget* window)
    {
        QList<QWidget*> stops;
        if (!isControl(keyTarget(window)))
            press(window, Qt::Key_Tab);
        QWidget* first = keyTarget(window);
        for (int presses = 0; presses < 40; ++presses) {
            press(window, Qt::Key_Tab);
            QWidget* stop = keyTarget(window);
            if (!isControl(stop)) {
                qWarning("Tab stopped on %s", qPrintable(describe(stop)));
                return {};
            }
            stops.append(stop);
            if (stop == first)
                return stops;
        }
        qWarning("the Tab round never closed");
        return {};
    }

    // The option holding the focus, once shown (new rows show on the next turn of the event loop).
    static QAbstractButton* focusedOption(QWidget* window)
    {
        QWidget* focus = keyTarget(window);
        return focus && focus->isVisible() && qobject_cast<OptionRow*>(focus->parentWidget())
            ? qobject_cast<QAbstractButton*>(focus)
            : nullptr;
    }

    static QAbstractButton* firstOption(ExamView* view)
    {
        flushDeletes();
        for (OptionRow* row : view->findChildren<OptionRow*>()) {
            if (row->isVisible())
                return row->button();
        }
        return nullptr;
    }

    static QString currentQuestion(ExamView* view)
    {
        QLabel* question = labelWithRole(view, "questionText");
        return question ? question->text() : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("PELLIX_DEV_CAMERA_SOURCE"), "the road needs the development camera");
        UiStyleManager::instance()->applyTheme(QStringLiteral("light"));
        server = std::make_unique<FakeExamServer>();
        proctor.setSigningKey(server->proctoringKey().toUtf8());
        proctor.mount(server->server());
        QVERIFY(server->listen());
        QVERIFY(writeClientConfig(server->baseUrl(), server->server().origin() + QStringLiteral("/")));
    }

    void cleanupTestCase() { removeClientConfig(); }

    void wholeRoad()
    {
        LogCapture log;
        ModalDialogAnswerer answerer;
        AppWindow window;

        // Sign-in through the real dialog, then the dashboard.
        answerer.expect(QStringLiteral("Se connecter"), [](QWidget* dialog) {
            for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) {
                edit->setText(edit->echoMode() == QLineEdit::Password ? FakeExamServer::demoPassword()
                                                                      : FakeExamServer::demoEmail());
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                flushDeletes();
                return !window.findChildren<QcmCardWidget*>().isEmpty();
            }(),
            10000);
        QCOMPARE(pagesOf(window)->currentIndex(), 0);

        // A card, the conditions and the confirmation.
        // The list may be drawn again (a second load, a late layout) before the card shows its title.
        QcmCardWidget* card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = cardTitled(&window, QStringLiteral("Culture générale"))) != nullptr, 10000);
        answerer.expect(QStringLiteral("Commencer"), [](QWidget* d) {
            for (QCheckBox* box : d->findChildren<QCheckBox*>())
                box->setChecked(true);
        });
        QString confirmation;
        answerer.expect(QStringLiteral("Commencer"),
            [&](QWidget* d) { confirmation = d->findChild<QLabel*>(QStringLiteral("DialogMessage"))->text(); });
        visibleButton(card, QStringLiteral("Commencer"))->click();
        QTRY_VERIFY2(confirmation.contains(QStringLiteral("Culture générale")), qPrintable(confirmation));

        // The presence check sees the development camera's face blink.
        auto* view = window.findChild<ExamView*>();
        auto* presence = window.findChild<HumanValidationPage*>();
        QTRY_COMPARE(pagesOf(window)->currentWidget(), static_cast<QWidget*>(view));
        QTRY_VERIFY(presence->isVisible());
        QPushButton* proceed = visibleButton(presence, QStringLiteral("Continuer"));
        QVERIFY(proceed);
        QTRY_VERIFY_WITH_TIMEOUT(proceed->isEnabled(), 20000);
        QVERIFY(presence->blinkCount() >= 1);
        proceed->click();

        // Every check passed and the conditions were accepted: the exam starts by itself.
        auto* controller = window.findChild<ExamController*>();
        QTRY_VERIFY_WITH_TIMEOUT(controller->isRunning(), 10000);
        QVERIFY(log.contains(QStringLiteral("auto_start_exam")));
        QTRY_VERIFY(window.windowState().testFlag(Qt::WindowFullScreen));
        QTRY_VERIFY(labelWithRole(view, "questionText"));
        QCOMPARE(
            labelWithRole(view, "questionText")->text(), QStringLiteral("Quelle est la capitale de l'Australie ?"));
        QCOMPARE(labelWithRole(view, "overline")->text(), QStringLiteral("QUESTION 1 / 4"));
        QVERIFY(view->findChild<QLabel*>(QStringLiteral("Timer"))->text().startsWith(QStringLiteral("00:")));

        // The heartbeat and a screen capture, stepped rather than waited for.
        QMetaObject::invokeMethod(controller->findChild<QTimer*>(QStringLiteral("heartbeatTimer")), "timeout");
        QMetaObject::invokeMethod(controller->findChild<QTimer*>(QStringLiteral("screenTimer")), "timeout");

        // The questions: Canberra, Victor Hugo, la Loire and la Garonne, 1789.
        choose(view, { 1 });
        visibleButton(view, QStringLiteral("Suivante"))->click();
        choose(view, { 1 });
        visibleButton(view, QStringLiteral("Suivante"))->click();
        QCOMPARE(labelWithRole(view, "caption")->text(), QStringLiteral("Plusieurs réponses possibles"));
        choose(view, { 0, 2 });
        visibleButton(view, QStringLiteral("Suivante"))->click();
        choose(view, { 0 });

        // The review, then the finish.
        visibleButton(view, QStringLiteral("Récapitulatif"))->click();
        QTRY_VERIFY(labelWithRole(view, "h2"));
        QCOMPARE(labelWithRole(view, "h2")->text(), QStringLiteral("Vous avez parcouru toutes les questions"));
        QVERIFY(
            labelWithRole(view, "muted")->text().startsWith(QStringLiteral("Vous avez répondu à 4 questions sur 4.")));
        answerer.expect(QStringLiteral("Terminer l'examen"),
            [](QWidget* d) { QCOMPARE(d->windowTitle(), QStringLiteral("Soumettre vos réponses ?")); });
        visibleButton(view, QStringLiteral("Terminer l'examen"))->click();

        // The finished screen, closed by the candidate, and the results.
        QTRY_VERIFY_WITH_TIMEOUT(visibleButton(view, QStringLiteral("Fermer")), 10000);
        QVERIFY(visibleTexts(view).contains(QStringLiteral("Examen terminé")));
        QTRY_VERIFY(!window.windowState().testFlag(Qt::WindowFullScreen));
        visibleButton(view, QStringLiteral("Fermer"))->click();
        auto* results = window.findChild<ExamResultsView*>();
        QCOMPARE(pagesOf(window)->currentWidget(), static_cast<QWidget*>(results));
        QTRY_COMPARE(results->findChild<QLabel*>(QStringLiteral("ScoreValue"))->text(), QStringLiteral("4 / 4"));
        QVERIFY(visibleTexts(results).contains(QStringLiteral("100 % de bonnes réponses")));
        visibleButton(results, QStringLiteral("Retour aux examens"))->click();
        QCOMPARE(pagesOf(window)->currentIndex(), 0);

        // What the servers recorded.
        QCOMPARE(server->server().requestCount(QStringLiteral("exam/start")), 1);
        QTRY_VERIFY(server->server().requestCount(QStringLiteral("exam/heartbeat")) >= 1);
        const QJsonArray submissions = server->submissions();
        QCOMPARE(submissions.size(), 1);
        const QJsonObject answers = submissions.at(0).toObject().value(QStringLiteral("answers")).toObject();
        QCOMPARE(answers,
            (QJsonObject { { QStringLiteral("0"), 1 }, { QStringLiteral("1"), 1 }, { QStringLiteral("2"), 5 },
                { QStringLiteral("3"), 0 } }));
        QTRY_VERIFY(!proctor.uploads().isEmpty());
        QStringList types;
        for (const FakeProctoringService::Received& r : proctor.received()) {
            QVERIFY2(r.signatureValid && r.refusal.isEmpty(), qPrintable(r.path + QLatin1Char(' ') + r.refusal));
            if (r.kind == FakeProctoringService::Received::Event)
                types.append(r.event.value(QStringLiteral("event_type")).toString());
        }
        QTRY_VERIFY(types.contains(QStringLiteral("exam_finish")) || [&] {
            types.clear();
            for (const FakeProctoringService::Received& r : proctor.events())
                types.append(r.event.value(QStringLiteral("event_type")).toString());
            return types.contains(QStringLiteral("exam_finish"));
        }());
        QVERIFY2(types.contains(QStringLiteral("exam_start")), qPrintable(types.join(QLatin1Char(','))));
        QVERIFY2(types.contains(QStringLiteral("exam_attempt_summary")), qPrintable(types.join(QLatin1Char(','))));
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    // The same road by keys alone, each key sent where the keyboard focus is, as a candidate's would.
    void wholeRoadByKeyboard()
    {
        LogCapture log;
        ModalDialogAnswerer answerer;
        const int startsBefore = server->server().requestCount(QStringLiteral("exam/start"));
        const int submissionsBefore = server->submissions().size();

        // Sign-in: the dialog opens holding the focus itself; Tab reaches the fields, the eye and
        // the button, and Return on the button signs in.
        answerer.expectAndKeep([](QWidget* dialog) {
            QVERIFY(qobject_cast<LoginDialog*>(dialog));
            QCOMPARE(keyTarget(dialog), dialog);
            press(dialog, Qt::Key_Tab);
            auto* email = qobject_cast<QLineEdit*>(keyTarget(dialog));
            QVERIFY2(email && email->echoMode() == QLineEdit::Normal, qPrintable(describe(keyTarget(dialog))));
            type(dialog, FakeExamServer::demoEmail());
            press(dialog, Qt::Key_Tab);
            auto* password = qobject_cast<QLineEdit*>(keyTarget(dialog));
            QVERIFY2(password && password->echoMode() == QLineEdit::Password, qPrintable(describe(keyTarget(dialog))));
            type(dialog, FakeExamServer::demoPassword());
            press(dialog, Qt::Key_Tab);
            auto* eye = qobject_cast<QToolButton*>(keyTarget(dialog));
            QVERIFY2(eye && eye->parentWidget() == password, qPrintable(describe(keyTarget(dialog))));
            press(dialog, Qt::Key_Tab);
            QCOMPARE(describe(keyTarget(dialog)), describe(visibleButton(dialog, QStringLiteral("Se connecter"))));
            press(dialog, Qt::Key_Return);
        });
        AppWindow window;
        QTRY_VERIFY_WITH_TIMEOUT(answerer.pending() == 0 && !QApplication::activeModalWidget(), 10000);

        // The dashboard: Tab goes round its controls only, and reaches the card's "Commencer".
        QcmCardWidget* card = nullptr;
        QPushButton* start = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                card = cardTitled(&window, QStringLiteral("Culture générale"));
                start = card ? visibleButton(card, QStringLiteral("Commencer")) : nullptr;
                return start != nullptr;
            }(),
            10000);
        QCOMPARE(pagesOf(window)->currentIndex(), 0);
        const QList<QWidget*> dashboardStops = tabRound(&window);
        QVERIFY(dashboardStops.contains(start));
        QVERIFY(dashboardStops.contains(visibleButton(&window, QStringLiteral("Actualiser"))));
        tabTo(&window, start);

        // The conditions: no key cancels as they open; Tab walks the text and the boxes, Space
        // ticks them, Return starts. Then the confirmation, whose focus is on "Commencer".
        answerer.expectAndKeep([](QWidget* dialog) {
            QVERIFY(qobject_cast<ExamDisclaimerDialog*>(dialog));
            QVERIFY(qobject_cast<QTextBrowser*>(keyTarget(dialog)));
            press(dialog, Qt::Key_Space);
            press(dialog, Qt::Key_Return);
            QVERIFY(dialog->isVisible());
            for (QCheckBox* box : dialog->findChildren<QCheckBox*>()) {
                tabTo(dialog, box);
                press(dialog, Qt::Key_Space);
                QVERIFY(box->isChecked());
            }
            press(dialog, Qt::Key_Return);
        });
        answerer.expectAndKeep([](QWidget* dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Démarrer l'examen"));
            QCOMPARE(describe(keyTarget(dialog)), describe(visibleButton(dialog, QStringLiteral("Commencer"))));
            press(dialog, Qt::Key_Return);
        });
        press(&window, Qt::Key_Return);

        // The presence check: no button holds the focus until the blink, then "Continuer" has it.
        auto* view = window.findChild<ExamView*>();
        auto* presence = window.findChild<HumanValidationPage*>();
        QTRY_COMPARE(pagesOf(window)->currentWidget(), static_cast<QWidget*>(view));
        QTRY_VERIFY(presence->isVisible());
        QTRY_VERIFY(answerer.pending() == 0 && !QApplication::activeModalWidget());
        QPushButton* proceed = visibleButton(presence, QStringLiteral("Continuer"));
        QVERIFY(proceed);
        if (!proceed->isEnabled()) {
            QVERIFY2(!qobject_cast<QAbstractButton*>(keyTarget(&window)), qPrintable(describe(keyTarget(&window))));
            press(&window, Qt::Key_Space);
            QVERIFY(presence->isVisible());
        }
        QTRY_VERIFY_WITH_TIMEOUT(proceed->isEnabled(), 20000);
        QCOMPARE(keyTarget(&window), proceed);
        press(&window, Qt::Key_Return);

        // The questions: each starts with the focus on its options; arrows move among radio
        // options, Space chooses, Tab goes on to the footer and Return presses its button.
        auto* controller = window.findChild<ExamController*>();
        QTRY_VERIFY_WITH_TIMEOUT(controller->isRunning(), 10000);
        QTRY_COMPARE(currentQuestion(view), QStringLiteral("Quelle est la capitale de l'Australie ?"));
        QTRY_VERIFY(focusedOption(&window));
        const QList<QWidget*> questionStops = tabRound(&window);
        QVERIFY(questionStops.contains(visibleButton(view, QStringLiteral("Suivante"))));
        QVERIFY(questionStops.contains(visibleButton(view, QStringLiteral("Récapitulatif"))));
        // One choice among several: the options are one Tab stop, the arrows move among them.
        QCOMPARE(std::count_if(questionStops.begin(), questionStops.end(),
                     [](QWidget* w) { return qobject_cast<QRadioButton*>(w) != nullptr; }),
            qsizetype(1));

        const QStringList texts = { QStringLiteral("Quelle est la capitale de l'Australie ?"),
            QStringLiteral("Qui a écrit « Les Misérables » ?") };
        for (const QString& text : texts) {
            QTRY_COMPARE(currentQuestion(view), text);
            QTRY_VERIFY(focusedOption(&window));
            QTRY_COMPARE(focusedOption(&window), firstOption(view));
            press(&window, Qt::Key_Down);
            press(&window, Qt::Key_Space);
            QVERIFY(focusedOption(&window)->isChecked());
            tabTo(&window, visibleButton(view, QStringLiteral("Suivante")));
            press(&window, Qt::Key_Return);
        }
        // Several answers: Tab goes through every check option.
        QTRY_COMPARE(labelWithRole(view, "caption")->text(), QStringLiteral("Plusieurs réponses possibles"));
        QTRY_VERIFY(focusedOption(&window));
        const QList<QWidget*> checkStops = tabRound(&window);
        QCOMPARE(std::count_if(checkStops.begin(), checkStops.end(),
                     [](QWidget* w) { return qobject_cast<QCheckBox*>(w) != nullptr; }),
            qsizetype(4));
        QTRY_COMPARE(focusedOption(&window), firstOption(view));
        press(&window, Qt::Key_Space);
        press(&window, Qt::Key_Tab);
        press(&window, Qt::Key_Tab);
        press(&window, Qt::Key_Space);
        tabTo(&window, visibleButton(view, QStringLiteral("Suivante")));
        press(&window, Qt::Key_Return);
        QTRY_VERIFY(focusedOption(&window));
        press(&window, Qt::Key_Space);

        // The review: its forward step holds the focus, Tab goes round the tiles and its buttons.
        tabTo(&window, visibleButton(view, QStringLiteral("Récapitulatif")));
        press(&window, Qt::Key_Return);
        QTRY_VERIFY(labelWithRole(view, "h2"));
        QCOMPARE(labelWithRole(view, "h2")->text(), QStringLiteral("Vous avez parcouru toutes les questions"));
        QPushButton* finish = visibleButton(view, QStringLiteral("Terminer l'examen"));
        QCOMPARE(keyTarget(&window), finish);
        const QList<QWidget*> reviewStops = tabRound(&window);
        QCOMPARE(std::count_if(reviewStops.begin(), reviewStops.end(),
                     [](QWidget* w) { return w->objectName() == QLatin1String("ReviewTile"); }),
            qsizetype(4));
        QVERIFY(reviewStops.contains(visibleButton(view, QStringLiteral("Revenir aux questions"))));
        answerer.expectAndKeep([](QWidget* dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Soumettre vos réponses ?"));
            QCOMPARE(describe(keyTarget(dialog)), describe(visibleButton(dialog, QStringLiteral("Terminer l'examen"))));
            press(dialog, Qt::Key_Return);
        });
        QCOMPARE(keyTarget(&window), finish);
        press(&window, Qt::Key_Return);

        // The finished screen, the results and back, each by Return on the button holding the focus.
        QTRY_VERIFY_WITH_TIMEOUT(visibleButton(view, QStringLiteral("Fermer")), 10000);
        QTRY_COMPARE(keyTarget(&window), visibleButton(view, QStringLiteral("Fermer")));
        press(&window, Qt::Key_Return);
        auto* results = window.findChild<ExamResultsView*>();
        QCOMPARE(pagesOf(window)->currentWidget(), static_cast<QWidget*>(results));
        QTRY_COMPARE(results->findChild<QLabel*>(QStringLiteral("ScoreValue"))->text(), QStringLiteral("4 / 4"));
        QCOMPARE(keyTarget(&window), visibleButton(results, QStringLiteral("Retour aux examens")));
        press(&window, Qt::Key_Return);
        QCOMPARE(pagesOf(window)->currentIndex(), 0);
        QVERIFY2(isControl(keyTarget(&window)), qPrintable(describe(keyTarget(&window))));

        QCOMPARE(server->server().requestCount(QStringLiteral("exam/start")), startsBefore + 1);
        const QJsonArray submissions = server->submissions();
        QCOMPARE(submissions.size(), submissionsBefore + 1);
        const QJsonObject answers = submissions.last().toObject().value(QStringLiteral("answers")).toObject();
        QCOMPARE(answers,
            (QJsonObject { { QStringLiteral("0"), 1 }, { QStringLiteral("1"), 1 }, { QStringLiteral("2"), 5 },
                { QStringLiteral("3"), 0 } }));
        QVERIFY(log.contains(QStringLiteral("auto_start_exam")));
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }
};

PELLIX_TEST_MAIN(TestExamRoad)
#include "TestExamRoad.moc"
