// The candidate's whole road on a real X server: the real main window against the fake exam and
// proctoring servers, the presence check watching the development camera's blinking face, from
// sign-in through the questions, the review and the finished screen to the results and back.
#include "AppWindow.h"
#include "ExamController.h"
#include "ExamResultsView.h"
#include "ExamView.h"
#include "FakeExamServer.h"
#include "FakeProctoringService.h"
#include "HumanValidationPage.h"
#include "LogCapture.h"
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
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>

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
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                flushDeletes();
                card = nullptr;
                for (QcmCardWidget* c : window.findChildren<QcmCardWidget*>()) {
                    if (visibleTexts(c).contains(QStringLiteral("Culture générale")))
                        card = c;
                }
                return card != nullptr;
            }(),
            10000);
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
};

PELLIX_TEST_MAIN(TestExamRoad)
#include "TestExamRoad.moc"
