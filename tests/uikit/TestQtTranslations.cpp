/*
 * Checks that installing Qt's translations into the running application turns texts drawn by Qt
 * itself into French. The same probes run before and after installQtTranslations(*qApp): a sign-in
 * to a loopback port that refuses connections, whose failure message carries Qt's network error
 * text, and a dialog button box. After installing, a line edit's standard context menu is read as
 * well. The English checks have to come first, since the installation changes the whole
 * application and cannot be taken back within the test.
 */
#include "NetTestKit.h"
#include "QtTranslations.h"
#include "TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {

// A loopback port nobody listens on: bound for a moment to be sure it was free, then released.
quint16 closedPort()
{
    QTcpServer probe;
    // Zero tells the caller that no port could be probed, and the test rejects it.
    if (!probe.listen(QHostAddress::LocalHost))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

QString signInFailure(const QString& serverUrl)
{
    ClientUnderTest client(serverUrl);
    // The spy is attached before authenticating, so an emission during the call itself is not
    // missed.
    QSignalSpy failed(client.client.get(), &NetworkManager::authFailed);
    client->authenticate(FakeExamServer::demoEmail(), FakeExamServer::demoPassword());
    // Waits up to ten seconds; the fallback text makes the comparison fail with a readable value
    // instead of indexing an empty spy.
    if (!QTest::qWaitFor([&] { return !failed.isEmpty(); }, 10000))
        return QStringLiteral("(no answer)");
    // The first argument of the first emission is the failure message.
    return failed.at(0).at(0).toString();
}

QStringList contextMenuTexts()
{
    QLineEdit edit;
    edit.setText(QStringLiteral("candidat@pellix.example"));
    // The returned menu belongs to the caller; the unique_ptr deletes it.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (QAction* action : menu->actions()) {
        // Texts are cleaned to what a person reads: mnemonic ampersands go and any shortcut after
        // a tab is cut, so "&Copy\tCtrl+C" becomes "Copy".
        if (!action->isSeparator())
            texts.append(action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0));
    }
    return texts;
}

} // namespace

// Qt's own texts inside the French interface.
class TestQtTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initQuietTestLogger(); }

    void qtTextsTurnFrench()
    {
        const quint16 port = closedPort();
        QVERIFY(port != 0);
        const QString url = QStringLiteral("http://127.0.0.1:%1/index.php").arg(port);

        // Before: Qt speaks English, which is what the candidate used to read.
        QCOMPARE(signInFailure(url), QStringLiteral("Erreur réseau : Connection refused"));
        QDialogButtonBox englishBox(QDialogButtonBox::Cancel);
        QCOMPARE(englishBox.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));

        QVERIFY(installQtTranslations(*qApp));

        // Only the part that comes from Qt changes; the French prefix was already there before.
        QCOMPARE(signInFailure(url), QStringLiteral("Erreur réseau : Connexion refusée"));
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Close);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Annuler"));
        QCOMPARE(box.button(QDialogButtonBox::Close)->text(), QStringLiteral("Fermer"));
        const QStringList menu = contextMenuTexts();
        QVERIFY2(menu.contains(QStringLiteral("Copier")), qPrintable(menu.join('|')));
        QVERIFY2(menu.contains(QStringLiteral("Tout sélectionner")), qPrintable(menu.join('|')));
        // Also rules out an English entry left beside the French ones.
        QVERIFY2(!menu.contains(QStringLiteral("Copy")), qPrintable(menu.join('|')));
    }
};

PELLIX_TEST_MAIN(TestQtTranslations)
#include "TestQtTranslations.moc"
