/*
 * Checks that ConfirmDialog reports its choice exactly once through the callback given to
 * setCallback, only after it is hidden, and then deletes itself on close. Each outcome row closes
 * a shown dialog in a different way, and exec() is checked to return only after the callback has
 * run. Further cases cover the variant table of icon glyph, tone and confirm style, the plain-text
 * frame, and when the cancel button shows. Buttons are found by their visible label, and deferred
 * deletes are flushed by hand so a QPointer can prove the dialog is gone.
 */
#include "ConfirmDialog.h"
#include "TestEnvironment.h"
#include "UiStyleManager.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Returns the first push button under the dialog whose label matches text exactly, or nullptr when
// none does, so lookups follow any later setConfirmText or setCancelText.
QPushButton* button(QDialog* dialog, const QString& text)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

void flushDeletes()
{
    // Delivers pending deleteLater events at once, so a dialog closed with WA_DeleteOnClose is
    // destroyed before the next check without running an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestConfirmDialog : public QObject
{
    Q_OBJECT

private:
    // Filled in by the callback: how many times it ran, the last bool it got, and whether the
    // dialog was already hidden at that moment.
    struct Outcome
    {
        int calls = 0;
        bool value = false;
        bool hiddenWhenCalled = false;
    };

    static ConfirmDialog* makeDialog(QWidget* parent, Outcome& outcome)
    {
        auto* dialog = new ConfirmDialog(
            QStringLiteral("Quitter ?"), QStringLiteral("<b>Sûr</b> ?"), ConfirmDialog::Default, parent);
        // The lambda reads visibility through the raw dialog pointer, so the callback must run
        // before the dialog is deleted; outcome is captured by reference and must outlive the
        // dialog.
        dialog->setCallback([&outcome, dialog](bool confirmed) {
            ++outcome.calls;
            outcome.value = confirmed;
            outcome.hiddenWhenCalled = !dialog->isVisible();
        });
        return dialog;
    }

private slots:
    void initTestCase() { UiStyleManager::instance()->applyTheme(QStringLiteral("light")); }

    // Only the confirm button yields true; every other way of closing, including Escape with the
    // cancel button hidden, must report false.
    void outcome_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("expected");
        QTest::newRow("confirm button") << "confirm" << true;
        QTest::newRow("cancel button") << "cancel" << false;
        QTest::newRow("escape") << "escape" << false;
        QTest::newRow("escape with cancel hidden") << "escapeHidden" << false;
        QTest::newRow("window close") << "close" << false;
        QTest::newRow("reject") << "reject" << false;
    }

    void outcome()
    {
        QFETCH(QString, way);
        QFETCH(bool, expected);
        QWidget parent;
        parent.show();
        Outcome result;
        // Held in a QPointer because the dialog may delete itself after closing, which would leave
        // a raw pointer dangling.
        QPointer<ConfirmDialog> dialog = makeDialog(&parent, result);
        if (way == QLatin1String("escapeHidden"))
            dialog->setCancelHidden(true);
        // open() returns at once, so the closing steps below run while the dialog stays shown.
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        if (way == QLatin1String("confirm"))
            QTest::mouseClick(button(dialog, QStringLiteral("Confirmer")), Qt::LeftButton);
        else if (way == QLatin1String("cancel"))
            QTest::mouseClick(button(dialog, QStringLiteral("Annuler")), Qt::LeftButton);
        else if (way.startsWith(QLatin1String("escape")))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else if (way == QLatin1String("close"))
            dialog->close();
        else
            dialog->reject();
        QCOMPARE(result.calls, 1);
        QCOMPARE(result.value, expected);
        // Whatever closed the dialog, the callback must already see it hidden.
        QVERIFY(result.hiddenWhenCalled);
        // Closing again, in any way, delivers nothing more.
        if (dialog)
            dialog->reject();
        QCOMPARE(result.calls, 1);
        // Once deferred deletes are flushed, the self-deleting dialog must be gone.
        flushDeletes();
        QVERIFY(dialog.isNull());
    }

    void execReturnsAfterCallback_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirm") << true;
        QTest::newRow("escape") << false;
    }

    void execReturnsAfterCallback()
    {
        QFETCH(bool, confirm);
        QWidget parent;
        Outcome result;
        QPointer<ConfirmDialog> dialog = makeDialog(&parent, result);
        // Queued with the dialog as context, so it fires inside the event loop of exec() and is
        // dropped if the dialog is already destroyed.
        QTimer::singleShot(0, dialog, [&] {
            if (confirm)
                button(dialog, QStringLiteral("Confirmer"))->click();
            else
                QTest::keyClick(dialog, Qt::Key_Escape);
        });
        const int code = dialog->exec();
        // exec() must map confirm to Accepted and Escape to Rejected, and by the time it returns
        // the callback has run exactly once.
        QCOMPARE(code, confirm ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(result.calls, 1);
        QCOMPARE(result.value, confirm);
        flushDeletes();
        QVERIFY(dialog.isNull());
    }

    void noCallbackJustCloses()
    {
        // No parent and no callback: confirming still has to hide the dialog and schedule its
        // deletion.
        QPointer<ConfirmDialog> dialog = new ConfirmDialog(QStringLiteral("T"), QStringLiteral("M"), 0);
        dialog->show();
        button(dialog, QStringLiteral("Confirmer"))->click();
        QVERIFY(!dialog->isVisible());
        flushDeletes();
        QVERIFY(dialog.isNull());
    }

    // Variants 0 to 3 each map to a name, an icon glyph, an icon tone and a confirm-button style,
    // and an unlisted number such as 7 falls back to the default row.
    void variants_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("glyph");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("confirmStyle");
        QTest::newRow("default") << 0 << "default"
                                 << "?"
                                 << ""
                                 << "primary";
        QTest::newRow("danger") << 1 << "danger"
                                << "!"
                                << "danger"
                                << "danger";
        QTest::newRow("warning") << 2 << "warning"
                                 << "!"
                                 << "warning"
                                 << "primary";
        QTest::newRow("info") << 3 << "info"
                              << "i"
                              << ""
                              << "primary";
        QTest::newRow("unknown 7 is default") << 7 << "default"
                                              << "?"
                                              << ""
                                              << "primary";
    }

    void variants()
    {
        QFETCH(int, variant);
        QFETCH(QString, name);
        QFETCH(QString, glyph);
        QFETCH(QString, tone);
        QFETCH(QString, confirmStyle);
        auto* dialog = new ConfirmDialog(QStringLiteral("Titre"), QStringLiteral("Message"), variant);
        QCOMPARE(dialog->property("variant").toString(), name);
        auto* icon = dialog->findChild<QLabel*>(QStringLiteral("DialogIcon"));
        QCOMPARE(icon->text(), glyph);
        QVERIFY(!icon->isHidden());
        QCOMPARE(icon->property("tone").toString(), tone);
        QCOMPARE(button(dialog, QStringLiteral("Confirmer"))->property("qstyle").toString(), confirmStyle);
        // The cancel button gets no qstyle property at all, and confirm is the default button, so
        // Return triggers it.
        QVERIFY(!button(dialog, QStringLiteral("Annuler"))->property("qstyle").isValid());
        QVERIFY(button(dialog, QStringLiteral("Confirmer"))->isDefault());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Titre"));
        // Never shown or closed, so it is deleted directly rather than through a deferred delete.
        delete dialog;
    }

    void frameAndMessage()
    {
        // Title and message are given markup on purpose: both labels must use plain text so the
        // tags show literally.
        auto* dialog = new ConfirmDialog(QStringLiteral("<i>Titre</i>"), QStringLiteral("<b>serveur</b>"), 0);
        QCOMPARE(dialog->objectName(), QStringLiteral("PellixDialog"));
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(dialog->isModal());
        QCOMPARE(dialog->minimumWidth(), 440);
        QCOMPARE(dialog->maximumWidth(), 560);
        auto* message = dialog->findChild<QLabel*>(QStringLiteral("DialogMessage"));
        QCOMPARE(message->textFormat(), Qt::PlainText);
        QCOMPARE(message->minimumWidth(), 320);
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("DialogTitle"))->textFormat(), Qt::PlainText);
        QVERIFY(dialog->findChild<QFrame*>(QStringLiteral("DialogActions")));
        delete dialog;
    }

    void cancelVisibility()
    {
        auto* dialog = new ConfirmDialog(QStringLiteral("T"), QStringLiteral("M"), 0);
        QPushButton* cancel = button(dialog, QStringLiteral("Annuler"));
        // An empty cancel text hides the button, and setCancelHidden(false) cannot bring it back
        // until a non-empty text is set; the button is visible only when it has text and is not
        // hidden.
        dialog->setCancelText(QString());
        QVERIFY(cancel->isHidden());
        dialog->setCancelHidden(false);
        QVERIFY(cancel->isHidden());
        dialog->setCancelText(QStringLiteral("Non"));
        QVERIFY(!cancel->isHidden());
        dialog->setCancelHidden(true);
        QVERIFY(cancel->isHidden());
        dialog->setCancelHidden(false);
        QVERIFY(!cancel->isHidden());
        dialog->setConfirmText(QStringLiteral("Oui"));
        // After the rename, the confirm button can only be found under its new label.
        QVERIFY(button(dialog, QStringLiteral("Oui")));
        delete dialog;
    }
};

PELLIX_TEST_MAIN(TestConfirmDialog)
#include "TestConfirmDialog.moc"
