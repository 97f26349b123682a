/*
 * Checks ExamDisclaimerDialog, a notice with a text browser, two checkboxes and Annuler and
 * Commencer buttons. Commencer is enabled only while both boxes are ticked, and the dialog's
 * accepted state follows the way it was closed. Further cases drive the dialog by keyboard alone
 * and check that the notice carries a timestamp from when the dialog was built. They also check
 * that clicking the privacy link hands the URL outward while the dialog stays open and its text
 * stays the same.
 */
#include "ExamDisclaimerDialog.h"
#include "PellixBuildSettings.h"
#include "TestEnvironment.h"
#include "UrlOpenerCatcher.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

namespace {
// Looks up a button by its exact label, taking the dialog by reference, and returns nullptr when
// no button has that label.
QPushButton* button(QDialog& dialog, const QString& text)
{
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}
} // namespace

class TestExamDisclaimerDialog : public QObject
{
    Q_OBJECT

private slots:
    // Covers every combination of the two boxes; only the "both" row may enable the start button.
    void startNeedsBothBoxes_data()
    {
        QTest::addColumn<bool>("consent");
        QTest::addColumn<bool>("rules");
        QTest::newRow("none") << false << false;
        QTest::newRow("consent only") << true << false;
        QTest::newRow("rules only") << false << true;
        QTest::newRow("both") << true << true;
    }

    void startNeedsBothBoxes()
    {
        QFETCH(bool, consent);
        QFETCH(bool, rules);
        ExamDisclaimerDialog dialog;
        // There must be exactly two boxes, taken in findChildren order; the first stands for
        // consent and the second for the rules.
        const QList<QCheckBox*> boxes = dialog.findChildren<QCheckBox*>();
        QCOMPARE(boxes.size(), 2);
        QPushButton* start = button(dialog, QStringLiteral("Commencer"));
        QVERIFY(!start->isEnabled());
        boxes.at(0)->setChecked(consent);
        boxes.at(1)->setChecked(rules);
        QCOMPARE(start->isEnabled(), consent && rules);
        // Unticking either box disables it again.
        boxes.at(0)->setChecked(false);
        QVERIFY(!start->isEnabled());
    }

    void outcome_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("commencer") << "start" << int(QDialog::Accepted) << true;
        QTest::newRow("annuler") << "cancel" << int(QDialog::Rejected) << false;
        QTest::newRow("escape") << "escape" << int(QDialog::Rejected) << false;
        QTest::newRow("window close") << "close" << int(QDialog::Rejected) << false;
    }

    void outcome()
    {
        QFETCH(QString, way);
        QFETCH(int, code);
        QFETCH(bool, accepted);
        QWidget parent;
        ExamDisclaimerDialog dialog(&parent);
        // Both boxes are ticked first so that Commencer is enabled and can be clicked.
        for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
            box->setChecked(true);
        // Queued so it runs inside the event loop of exec(), which blocks until one of these ways
        // closes the dialog.
        QTimer::singleShot(0, &dialog, [&] {
            if (way == QLatin1String("start"))
                QTest::mouseClick(button(dialog, QStringLiteral("Commencer")), Qt::LeftButton);
            else if (way == QLatin1String("cancel"))
                QTest::mouseClick(button(dialog, QStringLiteral("Annuler")), Qt::LeftButton);
            else if (way == QLatin1String("escape"))
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                dialog.close();
        });
        QCOMPARE(dialog.exec(), code);
        // isAccepted must agree with the code from exec(): only Commencer gives true.
        QCOMPARE(dialog.isAccepted(), accepted);
    }

    // By keyboard alone: no single key cancels the start as the dialog opens, Tab goes through the
    // text and the two boxes, Space ticks them and Return then starts.
    void keyboard()
    {
        QWidget parent;
        ExamDisclaimerDialog dialog(&parent);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* browser = dialog.findChild<QTextBrowser*>();
        // Focus starts on the text browser, so Space, Return and Enter pressed next land there and
        // must not close the dialog.
        QCOMPARE(QApplication::focusWidget(), browser);
        for (Qt::Key key : { Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter })
            QTest::keyClick(QApplication::focusWidget(), key);
        QVERIFY(dialog.isVisible());

        const QList<QCheckBox*> boxes = dialog.findChildren<QCheckBox*>();
        for (QCheckBox* box : boxes) {
            // The text keeps the focus while Tab walks its link.
            for (int presses = 0; QApplication::focusWidget() != box && presses < 4; ++presses) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QVERIFY(QApplication::focusWidget() == browser || QApplication::focusWidget() == box);
            }
            QCOMPARE(QApplication::focusWidget(), box);
            QTest::keyClick(box, Qt::Key_Space);
            QVERIFY(box->isChecked());
        }
        // After the last box, the Tab order continues to Annuler and then to Commencer.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button(dialog, QStringLiteral("Annuler")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button(dialog, QStringLiteral("Commencer")));
        // Two Shift+Tab presses go back past Annuler to the last box.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), boxes.last());
        // Return pressed on a checkbox goes to the dialog, which must accept as if Commencer had
        // been pressed.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.isAccepted());
    }

    void noticeCarriesTheMomentItWasBuilt()
    {
        // One second of slack below, so a stamp written without fractions of a second still falls
        // inside the window.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        ExamDisclaimerDialog dialog;
        const QString text = dialog.findChild<QTextBrowser*>()->toPlainText();
        // The stamp is whatever follows the label up to the next whitespace, and it must parse as
        // an ISO date.
        const QRegularExpression stamp(QStringLiteral("Horodatage : (\\S+)"));
        const QRegularExpressionMatch m = stamp.match(text);
        QVERIFY(m.hasMatch());
        const QDateTime shown = QDateTime::fromString(m.captured(1), Qt::ISODate);
        QVERIFY(shown.isValid());
        QVERIFY(shown >= before && shown <= QDateTime::currentDateTime());
        QVERIFY(text.contains(QStringLiteral("Vos données")));
        QVERIFY(text.contains(QStringLiteral("90 jours")));
        QCOMPARE(dialog.objectName(), QStringLiteral("PellixDialog"));
        QVERIFY(dialog.findChild<QTextBrowser*>()->openExternalLinks());
        // noticeHtml builds the link from the site it is given, so the href ends in /legal/privacy
        // right before its closing quote.
        QVERIFY(ExamDisclaimerDialog::noticeHtml(QStringLiteral("x")).contains(QStringLiteral("/legal/privacy\"")));
    }

    void privacyLinkOpensOutside()
    {
        const QString site = PellixBuildSettings::publisherSite();
        // The catcher is set up for the scheme of the publisher site; after the click, its opened
        // list must hold exactly the privacy URL.
        UrlOpenerCatcher catcher({ QUrl(site).scheme() });
        ExamDisclaimerDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* browser = dialog.findChild<QTextBrowser*>();
        const QString before = browser->toPlainText();

        // Where the privacy anchor is drawn, in the browser's viewport.
        QTextCursor anchor;
        // Walks each block's fragments until one whose anchor ends in /legal/privacy is found,
        // then puts a cursor in its middle so the click lands inside the link.
        for (QTextBlock block = browser->document()->begin(); block.isValid() && anchor.isNull();
             block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (fragment.charFormat().anchorHref().endsWith(QLatin1String("/legal/privacy"))) {
                    anchor = QTextCursor(browser->document());
                    anchor.setPosition(fragment.position() + fragment.length() / 2);
                    break;
                }
            }
        }
        QVERIFY(!anchor.isNull());
        browser->setTextCursor(anchor);
        // The link is scrolled into view first, since cursorRect gives viewport coordinates and a
        // click outside the visible area would miss it.
        browser->ensureCursorVisible();
        const QPoint at = browser->cursorRect(anchor).center();
        QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, at);

        QCOMPARE(catcher.opened, QList<QUrl>({ QUrl(site + QStringLiteral("/legal/privacy")) }));
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.isAccepted());
        // The browser must not follow the link itself, so its text stays exactly as it was before
        // the click.
        QCOMPARE(browser->toPlainText(), before);
    }
};

PELLIX_TEST_MAIN(TestExamDisclaimerDialog)
#include "TestExamDisclaimerDialog.moc"
