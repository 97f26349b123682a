/*
 * Qt Test suite for the about and licences dialogs and the DialogParts helpers that build their
 * text. Data-driven cases check how legal links escape their label and how licence file names
 * become display names. The other cases build real dialogs and drive them with synthetic mouse and
 * key events. Where an action may open a modal dialog and block inside its event loop, a timer
 * started beforehand finds that dialog through QApplication::activeModalWidget() and closes it, so
 * the test can return and check what happened.
 */
#include "AboutDialog.h"
#include "DialogParts.h"
#include "LicensesDialog.h"
#include "PellixBuildSettings.h"
#include "TestEnvironment.h"
#include "UiStyleManager.h"
#include "UrlOpenerCatcher.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

class TestAboutDialog : public QObject
{
    Q_OBJECT

private:
    static void sendMouse(QWidget* w, QEvent::Type type, const QPoint& pos, Qt::MouseButtons buttons)
    {
        // Press and release carry LeftButton as the acting button, and a move carries none.
        // buttons is the held state after the event.
        QMouseEvent event(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
            buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    }

    // Clicks every link of a rich-text label once, found by where the label shows the hand cursor.
    static void clickEveryLink(QLabel* label)
    {
        // Aims at the middle of the first text line, so only links on that line are found.
        const int y = label->contentsRect().top() + label->fontMetrics().height() / 2;
        bool onLink = false;
        for (int x = 0; x < label->width(); ++x) {
            sendMouse(label, QEvent::MouseMove, QPoint(x, y), Qt::NoButton);
            const bool hand = label->cursor().shape() == Qt::PointingHandCursor;
            // Clicks only when the cursor first turns into a hand, so each link is clicked once
            // however wide it is; x + 2 keeps the click inside the link.
            if (hand && !onLink) {
                sendMouse(label, QEvent::MouseButtonPress, QPoint(x + 2, y), Qt::LeftButton);
                sendMouse(label, QEvent::MouseButtonRelease, QPoint(x + 2, y), Qt::NoButton);
            }
            onLink = hand;
        }
    }

private slots:
    void linkEscapesLabel_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("shown");
        // The label reaches the HTML escaped, so markup in it is shown as text and never rendered.
        QTest::newRow("ampersand") << "A & B"
                                   << "A &amp; B";
        QTest::newRow("angle bracket") << "<b>x"
                                       << "&lt;b&gt;x";
    }

    void linkEscapesLabel()
    {
        QFETCH(QString, label);
        QFETCH(QString, shown);
        // The href is the publisher site followed by the path, and the colour goes into the inline
        // style.
        QCOMPARE(DialogParts::legalLink(QStringLiteral("#7cc4f0"), QStringLiteral("/legal/cgu"), label),
            QStringLiteral("<a style=\"color:#7cc4f0; text-decoration:none\" href=\"%1/legal/cgu\">%2</a>")
                .arg(PellixBuildSettings::publisherSite(), shown));
    }

    void licenceNames_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        // Expected rule: a leading number with its dash and the extension are removed, then dashes
        // become spaces, so "00-Licence-Pellix-Exam.txt" gives "Licence Pellix Exam". Dots inside
        // the name stay, and digits not followed by a dash stay.
        QTest::newRow("numbered") << "00-Licence-Pellix-Exam.txt"
                                  << "Licence Pellix Exam";
        QTest::newRow("version dot kept") << "LGPL-2.1.txt"
                                          << "LGPL 2.1";
        QTest::newRow("no extension") << "12-A-B"
                                      << "A B";
        QTest::newRow("digits without dash kept") << "3D.txt"
                                                  << "3D";
    }

    void licenceNames()
    {
        QFETCH(QString, file);
        QFETCH(QString, name);
        QCOMPARE(DialogParts::licenceDisplayName(file), name);
    }

    void licencesListInOrderAndShowFirst()
    {
        LicensesDialog dialog;
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("LicenseList"));
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names.append(list->item(i)->text());
        QCOMPARE(names,
            QStringList({ "Licence Pellix Exam", "Composants tiers", "LGPL 2.1", "Nunito OFL 1.1", "OpenCV",
                "Qt GPL 3.0", "Qt LGPL 3.0" }));
        auto* browser = dialog.findChild<QTextBrowser*>();
        QCOMPARE(list->currentRow(), 0);
        QVERIFY(browser->toPlainText().startsWith(QStringLiteral("CONTRAT DE LICENCE")));
        // Read one long text down to its end, then switch: the next text shows from its start.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Row 5 is "Qt GPL 3.0" and row 6 is "Qt LGPL 3.0" in the order checked above.
        list->setCurrentRow(5);
        QScrollBar* bar = browser->verticalScrollBar();
        // The text must be long enough to scroll, or the reset checked below would prove nothing.
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        // Both the scroll position and the text cursor are moved to the end, because the switch
        // must reset each of them.
        browser->moveCursor(QTextCursor::End);
        list->setCurrentRow(6);
        QVERIFY(browser->toPlainText().contains(QStringLiteral("GNU LESSER GENERAL PUBLIC LICENSE")));
        QCOMPARE(bar->value(), 0);
        QCOMPARE(browser->textCursor().position(), 0);
    }

    void enterCloses()
    {
        AboutDialog dialog;
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        QVERIFY(focused);
        QCOMPARE(focused->text(), QStringLiteral("Fermer"));
        // Any licences dialog opened by Enter would be closed here and counted.
        int licencesOpened = 0;
        QTimer watch;
        // Every 20 ms, any licences dialog that is modal is rejected. If Enter opened one,
        // keyClick would otherwise stay blocked inside it, and the count records that it happened.
        connect(&watch, &QTimer::timeout, [&] {
            if (auto* licences = qobject_cast<LicensesDialog*>(QApplication::activeModalWidget())) {
                ++licencesOpened;
                licences->reject();
            }
        });
        watch.start(20);
        QTest::keyClick(focused, Qt::Key_Return);
        QCOMPARE(licencesOpened, 0);
        QVERIFY(!dialog.isVisible());
        // Enter must close the dialog through the focused Fermer button as an accept.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void aboutFollowsTheme_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("linkColor");
        QTest::addColumn<QString>("logo");
        QTest::newRow("dark") << "dark"
                              << "#7cc4f0"
                              << ":/images/logo_dark.png";
        QTest::newRow("light") << "light"
                               << "#0a6ac9"
                               << ":/images/logo_light.png";
    }

    void aboutFollowsTheme()
    {
        QFETCH(QString, variant);
        QFETCH(QString, linkColor);
        QFETCH(QString, logo);
        // The theme is applied before the dialog is built, and the link colour and logo are
        // expected to follow it.
        UiStyleManager::instance()->applyTheme(variant);
        AboutDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("À propos de Pellix Exam"));
        auto* links = dialog.findChild<QLabel*>(QStringLiteral("AboutLinks"));
        QVERIFY(links->text().contains(QStringLiteral("color:%1;").arg(linkColor)));
        const QPixmap shown = dialog.findChild<QLabel*>(QStringLiteral("AboutLogo"))->pixmap();
        // The logical width is 140 whatever the pixel ratio. The expected image is scaled to 140
        // times the ratio, for example 280 pixels at ratio 2.
        QCOMPARE(shown.width() / shown.devicePixelRatio(), 140.0);
        const QImage expected
            = QImage(logo).scaledToWidth(int(dialog.devicePixelRatioF() * 140), Qt::SmoothTransformation);
        // Compared premultiplied, as the pixmap holds it: taking that back rounds differently from
        // one CPU to the next.
        QCOMPARE(shown.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
            expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        bool versionShown = false;
        // The version text may be on any label, so every label is scanned for an exact match.
        for (QLabel* label : dialog.findChildren<QLabel*>())
            versionShown = versionShown || label->text() == QStringLiteral("Version 10.4.4 pour Linux");
        QVERIFY(versionShown);
    }

    void linksOpenThroughDesktop()
    {
        // The catcher is limited to the publisher site's scheme, and its opened list is compared
        // below.
        UrlOpenerCatcher catcher({ QUrl(PellixBuildSettings::publisherSite()).scheme() });
        AboutDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        clickEveryLink(dialog.findChild<QLabel*>(QStringLiteral("AboutLinks")));
        const QString site = PellixBuildSettings::publisherSite();
        // The order is left to right along the label: terms, privacy, legal notices.
        QCOMPARE(catcher.opened,
            QList<QUrl>({ QUrl(site + "/legal/cgu"), QUrl(site + "/legal/privacy"), QUrl(site + "/legal/mentions") }));
    }

    void licencesButtonOpensLicences()
    {
        AboutDialog dialog;
        QPushButton* licences = nullptr;
        for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
            if (b->text() == QStringLiteral("Licence et composants tiers"))
                licences = b;
        }
        QVERIFY(licences);
        bool sawLicences = false;
        // The single-shot timer fires inside the event loop the button's click may enter. It takes
        // the active modal widget, or else a LicensesDialog child, and accepts it so that click()
        // can return.
        QTimer::singleShot(0, &dialog, [&] {
            auto* opened = qobject_cast<LicensesDialog*>(QApplication::activeModalWidget());
            if (!opened) {
                const auto candidates = dialog.findChildren<LicensesDialog*>();
                opened = candidates.isEmpty() ? nullptr : candidates.first();
            }
            sawLicences = opened != nullptr;
            if (opened)
                opened->accept();
        });
        licences->click();
        QVERIFY(sawLicences);
    }
};

PELLIX_TEST_MAIN(TestAboutDialog)
#include "TestAboutDialog.moc"
