// pellix-demo-road: takes the demo exam the way a candidate would, for the demo run under Xvfb.
// It runs the client's own main window in-process, answers its dialogs, clicks through the
// presence check (the development camera's blinking face), the questions, the review and the
// finish, and saves a picture of the client's window at every screen in the folder it is given.
#include "AppWindow.h"
#include "ExamResultsView.h"
#include "ExamView.h"
#include "HumanValidationPage.h"
#include "JsonLogger.h"
#include "ModalDialogAnswerer.h"
#include "OptionRow.h"
#include "PellixBuildSettings.h"
#include "QcmCardWidget.h"
#include "UiStyleManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QTextStream>

namespace {

// Built on the first call and then shared, so messages from shot, waitFor and main all go to one
// stderr stream; each message ends with Qt::endl, which flushes it.
QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

// run() walks the whole exam path in order and returns false at the first step that is not
// reached; each helper prints the missing step before returning false.
class Road
{
public:
    Road(const QString& folder, const QString& email, const QString& password)
        : m_folder(folder)
        , m_email(email)
        , m_password(password)
    {
    }

    bool run();

private:
    // The client's window as the screen shows it, dialogs on top included.
    void shot(const QString& name, QWidget* top)
    {
        // Gives the event loop time to repaint after the last click, so the picture shows the new
        // screen and not the previous one.
        QTest::qWait(400);
        QScreen* screen = top->screen();
        const QRect area = top->frameGeometry();
        // Grabbing window 0 takes the rectangle from the whole screen rather than from the widget,
        // which is how windows stacked above it appear; frameGeometry makes the rectangle include
        // the window frame.
        const QPixmap picture = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        const QString path = QDir(m_folder).filePath(name);
        // A failed capture is only reported: run() goes on, so one missing picture does not stop
        // the walk.
        if (picture.isNull() || !picture.save(path, "PNG"))
            err() << "Capture impossible : " << path << Qt::endl;
        else
            QTextStream(stdout) << "Capture : " << name << Qt::endl;
    }

    // qWaitFor processes events between checks until the condition holds or ms runs out (15 s by
    // default), then the step is reported as not reached.
    bool waitFor(const std::function<bool()>& condition, const QString& what, int ms = 15000)
    {
        if (QTest::qWaitFor(
                [&] {
                    // Widgets removed with deleteLater are destroyed before each check, so
                    // findChildren no longer returns a page or dialog that is already going away.
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    return condition();
                },
                ms))
            return true;
        err() << "Étape non atteinte : " << what << Qt::endl;
        return false;
    }

    // Returns the first visible descendant button whose text matches exactly. Hidden buttons with
    // the same text, such as those on other stacked pages, are skipped. Returns null when none
    // matches.
    static QPushButton* button(QWidget* root, const QString& text)
    {
        for (QPushButton* b : root->findChildren<QPushButton*>()) {
            if (b->text() == text && b->isVisible())
                return b;
        }
        return nullptr;
    }

    bool clickButton(QWidget* root, const QString& text)
    {
        QPushButton* b = nullptr;
        // b is set inside the condition, so the click goes to the button found at the final check,
        // and only once it is enabled.
        if (!waitFor([&] { return (b = button(root, text)) && b->isEnabled(); }, text))
            return false;
        QTest::mouseClick(b, Qt::LeftButton);
        return true;
    }

    // Options are 0-based positions in the order findChildren returns the rows. For example { 0, 2
    // } clicks the label of the first and third rows. An index past the last row is skipped
    // without failing.
    bool choose(ExamView* view, const QList<int>& options)
    {
        QList<OptionRow*> rows;
        if (!waitFor(
                [&] {
                    // The rows are read again on each check, because they change when the view
                    // moves to another question.
                    rows = view->findChildren<OptionRow*>();
                    return !rows.isEmpty() && rows.first()->isVisible();
                },
                QStringLiteral("options")))
            return false;
        for (int option : options) {
            if (option < rows.size())
                QTest::mouseClick(rows.at(option)->findChild<QLabel*>(), Qt::LeftButton);
        }
        return true;
    }

    QString m_folder;
    QString m_email;
    QString m_password;
    ModalDialogAnswerer m_answerer;
};

bool Road::run()
{
    // The sign-in handler is registered before waiting, since the dialog can only be answered
    // while the wait below runs events.
    AppWindow window;
    QStackedWidget* pages = nullptr;

    m_answerer.expect(QStringLiteral("Se connecter"), [this](QWidget* dialog) {
        shot(QStringLiteral("01-connexion.png"), dialog);
        for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
            edit->setText(edit->echoMode() == QLineEdit::Password ? m_password : m_email);
        shot(QStringLiteral("02-connexion-remplie.png"), dialog);
    });
    if (!waitFor([&] { return window.isVisible() && !window.findChildren<QcmCardWidget*>().isEmpty(); },
            QStringLiteral("tableau de bord")))
        return false;
    // Kept for the end, to check that the results page is current and then that index 0 is back.
    pages = qobject_cast<QStackedWidget*>(window.centralWidget());
    shot(QStringLiteral("03-tableau-de-bord.png"), &window);

    QcmCardWidget* card = window.findChildren<QcmCardWidget*>().value(0);
    // Two handlers for the same text, registered before the click that leads to them. The first
    // checks every box of the conditions dialog. The second only captures the confirmation.
    m_answerer.expect(QStringLiteral("Commencer"), [this](QWidget* dialog) {
        for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
            box->setChecked(true);
        shot(QStringLiteral("04-conditions.png"), dialog);
    });
    m_answerer.expect(QStringLiteral("Commencer"),
        [this, &window](QWidget*) { shot(QStringLiteral("05-confirmation.png"), &window); });
    if (!clickButton(card, QStringLiteral("Commencer")))
        return false;

    auto* presence = window.findChild<HumanValidationPage*>();
    QPushButton* proceed = nullptr;
    if (!waitFor([&] { return presence->isVisible() && (proceed = button(presence, QStringLiteral("Continuer"))); },
            QStringLiteral("vérification de présence")))
        return false;
    shot(QStringLiteral("06-presence.png"), &window);
    // Continuer becomes enabled only once the blink is seen, which can take up to 30 s here
    // instead of the usual 15 s.
    if (!waitFor([&] { return proceed->isEnabled(); }, QStringLiteral("clignement des yeux"), 30000))
        return false;
    shot(QStringLiteral("07-presence-validee.png"), &window);
    QTest::mouseClick(proceed, Qt::LeftButton);

    auto* view = window.findChild<ExamView*>();
    if (!choose(view, { 1 }))
        return false;
    shot(QStringLiteral("08-question-1.png"), &window);
    // With the first question these make four answers. Only { 0, 2 } has more than one entry, so
    // 09 is saved exactly once.
    const QList<QList<int>> rest { { 1 }, { 0, 2 }, { 0 } };
    for (int i = 0; i < rest.size(); ++i) {
        if (!clickButton(view, QStringLiteral("Suivante")) || !choose(view, rest.at(i)))
            return false;
        if (rest.at(i).size() > 1)
            shot(QStringLiteral("09-question-plusieurs-reponses.png"), &window);
    }
    if (!clickButton(view, QStringLiteral("Récapitulatif")))
        return false;
    shot(QStringLiteral("10-recapitulatif.png"), &window);

    // Registered before the click, because the click opens the confirmation dialog.
    m_answerer.expect(QStringLiteral("Terminer l'examen"),
        [this, &window](QWidget*) { shot(QStringLiteral("11-terminer.png"), &window); });
    if (!clickButton(view, QStringLiteral("Terminer l'examen")))
        return false;
    if (!waitFor([&] { return button(view, QStringLiteral("Fermer")); }, QStringLiteral("écran de fin")))
        return false;
    shot(QStringLiteral("12-examen-termine.png"), &window);
    if (!clickButton(view, QStringLiteral("Fermer")))
        return false;

    auto* results = window.findChild<ExamResultsView*>();
    if (!waitFor(
            [&] {
                // The page being current is not enough: the score label must also show a value
                // containing '/'.
                return pages->currentWidget() == results
                    && results->findChild<QLabel*>(QStringLiteral("ScoreValue"))->text().contains(QLatin1Char('/'));
            },
            QStringLiteral("résultats")))
        return false;
    shot(QStringLiteral("13-resultats.png"), &window);
    if (!clickButton(results, QStringLiteral("Retour aux examens")))
        return false;
    if (!waitFor([&] { return pages->currentIndex() == 0; }, QStringLiteral("retour au tableau de bord")))
        return false;
    shot(QStringLiteral("14-tableau-de-bord.png"), &window);

    // The run succeeds only if the answerer recorded no failure; each failure is printed as an
    // unexpected dialog.
    for (const QString& failure : m_answerer.failures())
        err() << "Dialogue inattendu : " << failure << Qt::endl;
    return m_answerer.failures().isEmpty();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // QSettings and the standard paths are derived from these names, so they are set before any
    // client code runs.
    QApplication::setApplicationName(QStringLiteral("Pellix Exam Client"));
    QApplication::setApplicationVersion(PellixBuildSettings::applicationVersion());
    QApplication::setOrganizationName(QStringLiteral("Pellix"));
    // Exits with 2 on bad usage, 1 when the walk fails and 0 when it succeeds.
    if (argc != 4) {
        err() << "Usage : pellix-demo-road DOSSIER COURRIEL MOT_DE_PASSE" << Qt::endl;
        return 2;
    }
    JsonLogger::init();
    UiStyleManager::instance()->applyTheme(QStringLiteral("light"));
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Creates the folder and any missing parents. Its result is not checked, so a folder that
    // cannot be written shows up as failed captures.
    QDir().mkpath(folder);
    Road road(folder, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    return road.run() ? 0 : 1;
}
