/*
 * Checks the theme style sheet in two ways: by reading its text from the resource, and by drawing
 * real widgets under the light and dark themes applied through UiStyleManager. Text checks look
 * for colour literals, unknown tokens and expected selectors. Widget checks measure button
 * heights, compare rendered images pixel for pixel and probe the line edit's clear icon.
 * initTestCase applies the light theme first, and each test that switches themes applies light
 * again before it ends, so the next test starts from the same state.
 */
#include "TestEnvironment.h"
#include "UiStyleManager.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QtTest>

// Rules of the style sheet, checked on its text and on real widgets drawn under it.
class TestThemeStyleSheet : public QObject
{
    Q_OBJECT

private:
    // An empty string on a failed open lets noLiteralColour catch a missing sheet instead of
    // scanning nothing.
    static QString rawSheet()
    {
        QFile file(QStringLiteral(":/theme/resources/theme.qss"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private slots:
    void initTestCase() { QVERIFY(UiStyleManager::instance()->applyTheme(QStringLiteral("light"))); }

    void noLiteralColour()
    {
        QString sheet = rawSheet();
        QVERIFY(!sheet.isEmpty());
        // Comments are removed first, lazily and across lines, so a colour named inside a comment
        // is not counted and one comment never swallows the rules after it.
        sheet.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
        // Forbidden are hex colours of three to eight digits, rgb( or rgba( calls, and the listed
        // colour names as whole words; the failure message shows the first one found.
        const QRegularExpression literal(
            QStringLiteral("#[0-9a-fA-F]{3,8}\\b|rgba?\\(|\\b(white|black|red|green|blue|gray|grey|magenta)\\b"));
        QVERIFY2(!literal.match(sheet).hasMatch(), qPrintable(literal.match(sheet).captured(0)));
        // Every @name left in the stripped sheet must be a token UiStyleManager::tokens(false)
        // knows, so a misspelt token is caught here.
        const auto tokens = UiStyleManager::tokens(false);
        QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("@([A-Za-z]+)")).globalMatch(sheet);
        while (it.hasNext()) {
            const QString name = it.next().captured(1);
            QVERIFY2(tokens.contains(name), qPrintable(name));
        }
        // This runs on the unstripped text, so the string it looks for may sit inside a comment,
        // out of reach of the token scan above.
        QVERIFY(rawSheet().contains(QStringLiteral("@jeton")));
    }

    void styledVocabulary_data()
    {
        QTest::addColumn<QString>("selector");
        const char* const selectors[] = {
            "[role=\"h1\"]",
            "[role=\"h2\"]",
            "[role=\"h3\"]",
            "[role=\"body\"]",
            "[role=\"muted\"]",
            "[role=\"caption\"]",
            "[role=\"overline\"]",
            "[role=\"questionText\"]",
            "[role=\"error\"]",
            "[qstyle=\"primary\"]",
            "[qstyle=\"danger\"]",
            "[qstyle=\"ghost\"]",
            "[qstyle=\"link\"]",
            "[qstyle=\"info\"]",
            "[qstyle=\"warning\"]",
            "[qstyle=\"examStart\"]",
            "[qstyle=\"contactAdmin\"]",
            "[qsize=\"lg\"]",
            "[qsize=\"sm\"]",
            "[card=\"true\"]",
            "[divider=\"true\"]",
            "[callout=\"info\"]",
            "[callout=\"warning\"]",
            "[callout=\"danger\"]",
            "[pill=\"true\"]",
            "[tone=\"accent\"]",
            "[size=\"lg\"]",
            "[variant=\"success\"]",
            "[variant=\"danger\"]",
            "[photo=\"true\"]",
            "[checked=\"true\"]",
            "[answered=\"true\"]",
            "[legend=\"true\"]",
            "#PellixDialog",
            "#DialogTitle",
            "#DialogMessage",
            "#DialogIcon",
            "#DialogActions",
            "#QpxToast",
            "#LoginCard",
            "#LoginError",
            "#DashboardHeader",
            "#Avatar",
            "#QcmCard",
            "#QcmCardHeader",
            "#QcmCardTitle",
            "#QcmCardDesc",
            "#QcmCardMeta",
            "#QcmCardDone",
            "#CheckRow",
            "#CheckIcon",
            "#CheckApp",
            "#ExamHeader",
            "#ExamFooter",
            "#ExamCard",
            "#Timer",
            "#PhotoNotif",
            "#OptionRow",
            "#ExamMediaFrame",
            "#ExamMediaImage",
            "#ReviewTile",
            "#CameraView",
            "#ScoreValue",
            "#StatusIcon",
            "QToolTip",
            "QLineEdit",
            "QListWidget",
            "QTextBrowser",
            "QCheckBox::indicator",
            "QRadioButton::indicator",
            "QProgressBar",
            "QScrollBar",
            "QMenuBar",
            "QMenu",
            ":/theme/resources/icons/check.png",
        };
        // Each row is named after its selector; the last row checks that the sheet refers to the
        // check icon by its resource path.
        for (const char* selector : selectors)
            QTest::newRow(selector) << QString::fromUtf8(selector);
    }

    void styledVocabulary()
    {
        QFETCH(QString, selector);
        // A plain substring search of the raw text, comments included.
        QVERIFY(rawSheet().contains(selector));
    }

    void buttonHeights_data()
    {
        QTest::addColumn<QString>("qstyle");
        QTest::addColumn<QString>("qsize");
        QTest::addColumn<int>("height");
        QTest::newRow("plain") << ""
                               << "" << 34;
        QTest::newRow("primary") << "primary"
                                 << "" << 34;
        QTest::newRow("lg") << "primary"
                            << "lg" << 40;
        QTest::newRow("sm") << ""
                            << "sm" << 28;
    }

    void buttonHeights()
    {
        QFETCH(QString, qstyle);
        QFETCH(QString, qsize);
        QFETCH(int, height);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* button = new QPushButton(QStringLiteral("Valider"), &window);
        // Empty data leaves the property unset rather than setting it to an empty string, so the
        // plain row measures the rule for unmarked buttons.
        if (!qstyle.isEmpty())
            button->setProperty("qstyle", qstyle);
        if (!qsize.isEmpty())
            button->setProperty("qsize", qsize);
        // Top alignment and the stretch below keep the layout from stretching the button, so its
        // height is the one the sheet gives.
        layout->addWidget(button, 0, Qt::AlignTop);
        layout->addStretch();
        window.resize(300, 200);
        window.show();
        // Waiting for exposure lets polish and layout settle before the height is read.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(button->height(), height);
    }

    void aliasLooksLikePrimary_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::newRow("dark") << "dark";
        QTest::newRow("light") << "light";
    }

    void aliasLooksLikePrimary()
    {
        QFETCH(QString, variant);
        UiStyleManager::instance()->applyTheme(variant);
        // Each render builds an unshown button at a fixed 140×34 and grabs it, so two styles
        // compare pixel for pixel at the same size.
        auto render = [](const QString& qstyle) {
            QPushButton button(QStringLiteral("Démarrer"));
            button.setProperty("qstyle", qstyle);
            button.resize(140, 34);
            return button.grab().toImage();
        };
        const QImage primary = render(QStringLiteral("primary"));
        QCOMPARE(render(QStringLiteral("examStart")), primary);
        QCOMPARE(render(QStringLiteral("contactAdmin")), primary);
        // The plain button must differ, or the equalities above would prove nothing.
        QVERIFY(render(QString()) != primary);
        UiStyleManager::instance()->applyTheme(QStringLiteral("light"));
    }

    void focusIsVisibleOnEveryButtonKind_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("qstyle");
        QTest::addColumn<QString>("objectName");
        for (const char* variant : { "light", "dark" }) {
            for (const char* qstyle : { "", "primary", "examStart", "danger", "ghost", "link" })
                QTest::addRow("%s %s", variant, *qstyle ? qstyle : "secondary") << variant << qstyle << "";
            // The review tile is told apart by its object name, with no style property.
            QTest::addRow("%s review tile", variant) << variant << ""
                                                     << "ReviewTile";
        }
    }

    // Two twin buttons in an active window, one holding the keyboard focus: in every state the
    // person sees, the focused one must look different, and only on its border.
    void focusIsVisibleOnEveryButtonKind()
    {
        QFETCH(QString, variant);
        QFETCH(QString, qstyle);
        QFETCH(QString, objectName);
        QVERIFY(UiStyleManager::instance()->applyTheme(variant));
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        QPushButton* buttons[2];
        for (QPushButton*& button : buttons) {
            button = new QPushButton(QStringLiteral("Actualiser"), &window);
            if (!qstyle.isEmpty())
                button->setProperty("qstyle", qstyle);
            button->setObjectName(objectName);
            layout->addWidget(button, 0, Qt::AlignLeft);
        }
        // Room away from both buttons, where the pointer rests when nothing is hovered.
        layout->addSpacing(60);
        window.resize(240, 200);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QPushButton* focused = buttons[0];
        QPushButton* unfocused = buttons[1];
        focused->setFocus(Qt::TabFocusReason);
        QVERIFY(focused->hasFocus());
        // Equal sizes make the image comparisons below depend on the drawing alone.
        QCOMPARE(focused->size(), unfocused->size());

        enum State { Normal, Hovered, Pressed };
        auto render = [&window](QPushButton* button, State state) {
            // Hovering puts the pointer at the button's centre; any other state parks it 5 px
            // inside the window's bottom-right corner, in the spacing below the buttons.
            if (state == Hovered)
                QTest::mouseMove(button, button->rect().center());
            else
                QTest::mouseMove(&window, QPoint(window.width() - 5, window.height() - 5));
            // setDown draws the pressed look without a click, and it is reset after the grab so
            // the next render starts unpressed.
            button->setDown(state == Pressed);
            const QImage image = button->grab().toImage();
            button->setDown(false);
            return image;
        };
        // Inside the rounded border: what focus must leave alone.
        auto interior = [](const QImage& image) { return image.copy(image.rect().adjusted(6, 6, -6, -6)); };

        const QImage plain = render(unfocused, Normal);
        // The states below are really drawn: hovering and pressing change the look (review tiles
        // have no pressed look of their own).
        QVERIFY(render(unfocused, Hovered) != plain);
        QVERIFY(render(unfocused, Pressed) != plain || !objectName.isEmpty());
        for (State state : { Normal, Hovered, Pressed }) {
            const QImage withFocus = render(focused, state);
            const QImage withoutFocus = render(unfocused, state);
            // The focused twin must differ somewhere; the message gives the state as 0, 1 or 2 for
            // normal, hovered and pressed.
            QVERIFY2(withFocus != withoutFocus, qPrintable(QStringLiteral("state %1").arg(int(state))));
            // Trimming 6 px on each side turns, for example, a 100×34 grab into an 88×22 interior;
            // these must match, so the difference lies in the border band.
            QVERIFY2(
                interior(withFocus) == interior(withoutFocus), qPrintable(QStringLiteral("state %1").arg(int(state))));
        }
        // Restores the light theme for the tests that follow.
        UiStyleManager::instance()->applyTheme(QStringLiteral("light"));
    }

    void focusIsVisibleOnOtherControls_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("checked");
        for (const char* variant : { "light", "dark" }) {
            for (bool checked : { false, true }) {
                const char* state = checked ? "checked" : "unchecked";
                // Per theme, three kinds each unchecked and checked plus one text browser make
                // seven rows, fourteen in all.
                QTest::addRow("%s radio option %s", variant, state) << variant << "radio option" << checked;
                QTest::addRow("%s check option %s", variant, state) << variant << "check option" << checked;
                QTest::addRow("%s check box with text %s", variant, state) << variant << "check box" << checked;
            }
            QTest::addRow("%s text browser", variant) << variant << "text browser" << false;
        }
    }

    // Twins in an active window, one holding the keyboard focus: the focused one must look
    // different and keep the same size. Answer options are drawn as on the exam screen, a text-less
    // button in its row; the row is what the candidate looks at.
    void focusIsVisibleOnOtherControls()
    {
        QFETCH(QString, variant);
        QFETCH(QString, kind);
        QFETCH(bool, checked);
        QVERIFY(UiStyleManager::instance()->applyTheme(variant));
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        QWidget* controls[2] = {};
        QWidget* shown[2] = {};
        for (int i = 0; i < 2; ++i) {
            if (kind == QLatin1String("text browser")) {
                auto* browser = new QTextBrowser(&window);
                browser->setHtml(QStringLiteral("<p>La webcam reste allumée pendant toute la durée de l'examen.</p>"));
                browser->setFixedSize(260, 80);
                // For the text browser and the check box, the widget that takes focus is the one
                // compared.
                controls[i] = shown[i] = browser;
            } else if (kind == QLatin1String("check box")) {
                auto* box = new QCheckBox(QStringLiteral("Je confirme avoir lu et compris les règles"), &window);
                box->setChecked(checked);
                controls[i] = shown[i] = box;
            } else {
                auto* row = new QFrame(&window);
                row->setObjectName(QStringLiteral("OptionRow"));
                // Given as the string "true" or "false", so it can match the sheet's
                // [checked="true"] selector.
                row->setProperty("checked", checked ? QStringLiteral("true") : QStringLiteral("false"));
                auto* rowLayout = new QHBoxLayout(row);
                rowLayout->setContentsMargins(14, 11, 14, 11);
                QAbstractButton* button = kind == QLatin1String("radio option")
                    ? static_cast<QAbstractButton*>(new QRadioButton(row))
                    : static_cast<QAbstractButton*>(new QCheckBox(row));
                button->setChecked(checked);
                rowLayout->addWidget(button, 0, Qt::AlignTop);
                rowLayout->addWidget(new QLabel(QStringLiteral("Canberra"), row), 1);
                row->setFixedWidth(260);
                // For answer rows, focus goes to the button while the whole row is grabbed.
                controls[i] = button;
                shown[i] = row;
            }
            layout->addWidget(shown[i], 0, Qt::AlignLeft);
        }
        layout->addSpacing(40);
        window.resize(320, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The window gave its first control the focus as it opened: none holds it to begin with, and
        // the pointer rests away from both twins, which then look alike.
        window.setFocus(Qt::OtherFocusReason);
        // Passing over each twin and then resting near the top-right corner leaves neither in a
        // hovered state.
        for (QWidget* twin : shown)
            QTest::mouseMove(twin);
        QTest::mouseMove(&window, QPoint(window.width() - 2, 2));
        // QTRY_COMPARE polls until repaints settle, so the twins are known to look alike before
        // any focus is given.
        QTRY_COMPARE(shown[0]->grab().toImage(), shown[1]->grab().toImage());
        controls[0]->setFocus(Qt::TabFocusReason);
        QVERIFY(controls[0]->hasFocus());
        // Both the focused control and the widget that shows it must keep their twin's size.
        QCOMPARE(controls[0]->size(), controls[1]->size());
        QCOMPARE(shown[0]->size(), shown[1]->size());
        QVERIFY(shown[0]->grab().toImage() != shown[1]->grab().toImage());
        // Without the focus the twins look alike again: the difference was the focus alone.
        controls[0]->clearFocus();
        QCOMPARE(shown[0]->grab().toImage(), shown[1]->grab().toImage());
        // Restores the light theme for the tests that follow.
        UiStyleManager::instance()->applyTheme(QStringLiteral("light"));
    }

    void radioIndicatorSameSizeChecked()
    {
        QRadioButton on(QStringLiteral("Oui"));
        QRadioButton off(QStringLiteral("Non"));
        on.setChecked(true);
        // Polishing applies the style sheet before the indicator is measured.
        on.ensurePolished();
        off.ensurePolished();
        auto indicator = [](QRadioButton& radio) {
            QStyleOptionButton option;
            option.initFrom(&radio);
            // initFrom does not carry the checked state, so it is added by hand as On or Off.
            option.state |= radio.isChecked() ? QStyle::State_On : QStyle::State_Off;
            return radio.style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, &radio).size();
        };
        QCOMPARE(indicator(off), QSize(16, 16));
        // The checked indicator must keep the 16×16 of the unchecked one.
        QCOMPARE(indicator(on), indicator(off));
    }

    void clearButtonShowsOwnIcon_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }

    // The fields' clear button takes the program's own mark. An icon theme that offers an
    // "edit-clear" shows whether the field still goes looking for one on disk.
    void clearButtonShowsOwnIcon()
    {
        // A throwaway icon theme is built on disk with one fixed 16 px directory holding a solid
        // red edit-clear icon; hasThemeIcon then proves Qt would find it, so a field that looked
        // the icon up would show red rather than the bundled mark.
        QTemporaryDir themes;
        QVERIFY(themes.isValid());
        const QDir root(themes.path());
        QVERIFY(root.mkpath(QStringLiteral("probe/16x16/actions")));
        QFile index(root.filePath(QStringLiteral("probe/index.theme")));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=probe\nDirectories=16x16/actions\n\n"
                    "[16x16/actions]\nSize=16\nType=Fixed\n");
        index.close();
        QImage red(16, 16, QImage::Format_ARGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(root.filePath(QStringLiteral("probe/16x16/actions/edit-clear.png"))));
        // The current search paths and theme name are saved before they change, and the scope
        // guard restores them, together with the light theme, on every way out of the test, failed
        // checks included.
        const QStringList searchPaths = QIcon::themeSearchPaths();
        const QString themeName = QIcon::themeName();
        const auto restore = qScopeGuard([&] {
            QIcon::setThemeName(themeName);
            QIcon::setThemeSearchPaths(searchPaths);
            UiStyleManager::instance()->applyTheme(QStringLiteral("light"));
        });
        QIcon::setThemeSearchPaths({ themes.path() });
        QIcon::setThemeName(QStringLiteral("probe"));
        QVERIFY(QIcon::hasThemeIcon(QStringLiteral("edit-clear")));

        QFETCH(QString, variant);
        QVERIFY(UiStyleManager::instance()->applyTheme(variant));
        QLineEdit edit;
        edit.setClearButtonEnabled(true);
        // The clear action is looked up by this object name among the line edit's children.
        const auto* clear = edit.findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"));
        QVERIFY(clear);
        // A null icon would mean no icon at all, before any question of which one.
        QVERIFY(!clear->icon().isNull());
        // Compared premultiplied, as the pixmap holds it: taking that back rounds differently from
        // one CPU to the next.
        QCOMPARE(clear->icon().pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
            QImage(QStringLiteral(":/theme/resources/icons/clear.png"))
                .convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
};

PELLIX_TEST_MAIN(TestThemeStyleSheet)
#include "TestThemeStyleSheet.moc"
