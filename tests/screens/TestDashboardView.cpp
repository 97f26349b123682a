/*
 * Drives DashboardView through its labels, list, buttons and confirmation dialogs, against a
 * client signed in to the fake exam server. Each test builds a fresh view over the shared
 * SignedInClient, which init starts and cleanup resets. A test then either fetches from the server
 * and waits for the client's signal, or emits assignedQcmsReady directly with hand-written JSON.
 * Starting an exam and logging out both go through a ConfirmDialog. The tests click the view's
 * button, find the dialog with openDialog, and check that only the confirming button emits
 * startExamRequested or logoutRequested.
 */
#include "ConfirmDialog.h"
#include "DashboardView.h"
#include "NetTestKit.h"
#include "ScreenTestKit.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Marks disabled rows with " [off]" so that one string list states both each row's text and
// whether it can be picked.
QStringList entryTexts(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        out.append(item->text() + ((item->flags() & Qt::ItemIsEnabled) ? QString() : QStringLiteral(" [off]")));
    }
    return out;
}

} // namespace

// The list dashboard over a client signed in to the fake exam server.
class TestDashboardView : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests but started before and reset after each one, so every test begins with a
    // freshly signed-in client.
    SignedInClient m_net;

    NetworkManager& client() { return m_net.client(); }

private slots:
    void initTestCase() { initQuietTestLogger(); }

    void init() { QVERIFY(m_net.start()); }

    void cleanup() { m_net.reset(); }

    void construction()
    {
        DashboardView view(&client());
        for (const char* text : { "Pellix Exam", "Bienvenue, utilisateur", "QCM assignés" })
            QVERIFY2(labelWithText(view, QString::fromUtf8(text)), text);
        QVERIFY(labelWithText(view,
            QStringLiteral("Voici les QCM qui vous ont été assignés. Sélectionnez un QCM et cliquez sur "
                           "\"Commencer\" pour démarrer l'examen.")));
        QVERIFY(buttonWithText(view, QStringLiteral("Déconnexion")));
        QPushButton* start = buttonWithText(view, QStringLiteral("Commencer l'examen"));
        QVERIFY(start);
        // The start button stays disabled until a QCM is selected.
        QVERIFY(!start->isEnabled());
        QCOMPARE(view.findChild<QListWidget*>()->minimumHeight(), 200);
    }

    void listFromTheServer()
    {
        DashboardView view(&client());
        QSignalSpy ready(&client(), &NetworkManager::assignedQcmsReady);
        client().fetchAssignedQcms();
        // The fetch is asynchronous; once the client's signal has fired, the view has filled its
        // list from the same data.
        QVERIFY(QTest::qWaitFor([&] { return !ready.isEmpty(); }, 10000));
        auto* list = view.findChild<QListWidget*>();
        QCOMPARE(entryTexts(list),
            (QStringList { "Culture générale (Statut: available)", "Mathématiques — niveau 1 (Statut: available)",
                "Sécurité informatique (Statut: completed) [off]" }));
        // Completed entries are disabled and drawn in this grey.
        QCOMPARE(list->item(2)->foreground().color(), QColor(0x95, 0xa5, 0xa6));

        // Starting the first one asks for the QCM the server listed first.
        QSignalSpy start(&view, &DashboardView::startExamRequested);
        list->setCurrentRow(0);
        buttonWithText(view, QStringLiteral("Commencer l'examen"))->click();
        buttonWithText(*openDialog(view), QStringLiteral("Commencer"))->click();
        QCOMPARE(start.size(), 1);
        // The QCM id is sent as text, here "12" for the entry the server listed first.
        QCOMPARE(start.at(0).at(0).toString(), QStringLiteral("12"));
    }

    void entries_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("completed is greyed")
            << QByteArray("[{\"title\": \"Algèbre\", \"status\": \"completed\", \"qcm_id\": \"7\"}]")
            << QStringList { "Algèbre (Statut: completed) [off]" };
        // The French status "terminé" also counts as completed, but the match is case-sensitive,
        // as the next row shows.
        QTest::newRow("terminé is greyed") << QByteArray("[{\"title\": \"Algèbre\", \"status\": \"terminé\"}]")
                                           << QStringList { "Algèbre (Statut: terminé) [off]" };
        QTest::newRow("capital Completed stays enabled")
            << QByteArray("[{\"title\": \"Algèbre\", \"status\": \"Completed\"}]")
            << QStringList { "Algèbre (Statut: Completed)" };
        // Without a status only the title is shown, as raw text with any markup left in it.
        QTest::newRow("no status shows the title alone")
            << QByteArray("[{\"title\": \"<b>Géo</b>\"}]") << QStringList { "<b>Géo</b>" };
        // An empty list shows a disabled placeholder row so that nothing can be selected.
        QTest::newRow("empty list") << QByteArray("[]") << QStringList { "Aucun QCM assigné pour le moment [off]" };
    }

    void entries()
    {
        QFETCH(QByteArray, list);
        QFETCH(QStringList, shown);
        DashboardView view(&client());
        // A first list with a selected entry enables the start button. The final check then shows
        // that loading a new list clears the selection and disables the button again.
        emit client().assignedQcmsReady(jsonArray("[{\"title\": \"Avant\", \"qcm_id\": \"1\"}]"));
        auto* qcms = view.findChild<QListWidget*>();
        qcms->setCurrentRow(0);
        QVERIFY(buttonWithText(view, QStringLiteral("Commencer l'examen"))->isEnabled());
        emit client().assignedQcmsReady(jsonArray(list));
        QCOMPARE(entryTexts(qcms), shown);
        QVERIFY(!buttonWithText(view, QStringLiteral("Commencer l'examen"))->isEnabled());
    }

    void startAfterConfirmation_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("qcmId");
        QTest::newRow("with an id") << QByteArray("[{\"title\": \"Algèbre\", \"qcm_id\": \"q-42\"}]") << "q-42";
        // With no usable id the signal still fires, carrying an empty string.
        QTest::newRow("without any id") << QByteArray("[{\"title\": \"Algèbre\"}]") << "";
        // The server client's list names the QCM "id", a text or a number.
        QTest::newRow("text id of the server's list")
            << QByteArray("[{\"title\": \"Algèbre\", \"id\": \"q-7\"}]") << "q-7";
        QTest::newRow("numeric id of the server's list")
            << QByteArray("[{\"title\": \"Algèbre\", \"id\": 12}]") << "12";
        // qcm_id is preferred when it holds text or a whole number, and a null qcm_id falls back
        // to id.
        QTest::newRow("qcm_id wins over id")
            << QByteArray("[{\"title\": \"Algèbre\", \"qcm_id\": \"q-42\", \"id\": 12}]") << "q-42";
        QTest::newRow("fractional id is no id") << QByteArray("[{\"title\": \"Algèbre\", \"id\": 1.5}]") << "";
        QTest::newRow("numeric qcm_id") << QByteArray("[{\"title\": \"Algèbre\", \"qcm_id\": 42}]") << "42";
        QTest::newRow("numeric qcm_id wins over id")
            << QByteArray("[{\"title\": \"Algèbre\", \"qcm_id\": 42, \"id\": \"q-7\"}]") << "42";
        QTest::newRow("null qcm_id falls back to id")
            << QByteArray("[{\"title\": \"Algèbre\", \"qcm_id\": null, \"id\": 12}]") << "12";
        // A fractional qcm_id gives an empty id without falling back to id, unlike a null one.
        QTest::newRow("fractional qcm_id is no id")
            << QByteArray("[{\"title\": \"Algèbre\", \"qcm_id\": 4.5, \"id\": 12}]") << "";
    }

    void startAfterConfirmation()
    {
        QFETCH(QByteArray, list);
        QFETCH(QString, qcmId);
        DashboardView view(&client());
        QSignalSpy start(&view, &DashboardView::startExamRequested);
        emit client().assignedQcmsReady(jsonArray(list));
        view.findChild<QListWidget*>()->setCurrentRow(0);
        QPushButton* startButton = buttonWithText(view, QStringLiteral("Commencer l'examen"));
        QVERIFY(startButton->isEnabled());

        startButton->click();
        ConfirmDialog* dialog = openDialog(view);
        QCOMPARE(describe(dialog),
            QStringLiteral("Commencer l'examen: Êtes-vous prêt à commencer l'examen ? Assurez-vous d'avoir "
                           "suffisamment de temps."));
        // Cancelling emits nothing, and the same button can open the dialog again afterwards.
        buttonWithText(*dialog, QStringLiteral("Annuler"))->click();
        QCOMPARE(start.size(), 0);

        startButton->click();
        buttonWithText(*openDialog(view), QStringLiteral("Commencer"))->click();
        QCOMPARE(start.size(), 1);
        QCOMPARE(start.at(0).at(0).toString(), qcmId);
    }

    void startWithoutSelection()
    {
        DashboardView view(&client());
        QSignalSpy start(&view, &DashboardView::startExamRequested);
        // The slot is called directly because the button is disabled with no selection; it shows a
        // warning instead of the confirmation.
        view.onStartExamClicked();
        ConfirmDialog* dialog = openDialog(view);
        QCOMPARE(describe(dialog),
            QStringLiteral("Sélection requise: Veuillez sélectionner un QCM pour commencer l'examen."));
        QCOMPARE(dialog->property("variant").toString(), ConfirmDialog::lookFor(ConfirmDialog::Warning).name);
        QVERIFY(buttonWithText(*dialog, QStringLiteral("Fermer")));
        // OK only closes the warning and emits no start request.
        buttonWithText(*dialog, QStringLiteral("OK"))->click();
        QCOMPARE(start.size(), 0);
    }

    void logoutAfterConfirmation()
    {
        DashboardView view(&client());
        QSignalSpy logout(&view, &DashboardView::logoutRequested);
        QPushButton* button = buttonWithText(view, QStringLiteral("Déconnexion"));
        button->click();
        ConfirmDialog* dialog = openDialog(view);
        QCOMPARE(describe(dialog), QStringLiteral("Déconnexion: Êtes-vous sûr de vouloir vous déconnecter ?"));
        // Logout uses the danger look, and its confirming button repeats the action name.
        QCOMPARE(dialog->property("variant").toString(), ConfirmDialog::lookFor(ConfirmDialog::Danger).name);
        buttonWithText(*dialog, QStringLiteral("Annuler"))->click();
        QCOMPARE(logout.size(), 0);
        button->click();
        buttonWithText(*openDialog(view), QStringLiteral("Déconnexion"))->click();
        QCOMPARE(logout.size(), 1);
    }

    void greetingOnUserData()
    {
        DashboardView view(&client());
        QSignalSpy data(&client(), &NetworkManager::userDataReady);
        client().fetchUserData();
        QVERIFY(QTest::qWaitFor([&] { return !data.isEmpty(); }, 10000));
        // No operation gives the view a name: the greeting is rebuilt from an empty one.
        QLabel* greeting = labelWithText(view, QStringLiteral("Bienvenue, "));
        QVERIFY(greeting);
        // Plain text format keeps a name from being read as markup.
        QCOMPARE(greeting->textFormat(), Qt::PlainText);
    }

    void clientGoneFirst()
    {
        DashboardView view(&client());
        // The client is reset while the view still exists, and a direct update must still fill the
        // list.
        m_net.reset();
        view.updateAssignedQcms(jsonArray("[{\"title\": \"Algèbre\", \"qcm_id\": \"1\"}]"));
        QCOMPARE(view.findChild<QListWidget*>()->count(), 1);
    }
};

PELLIX_TEST_MAIN(TestDashboardView)
#include "TestDashboardView.moc"
