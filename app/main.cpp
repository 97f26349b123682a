#include "AppWindow.h"
#include "ApplicationIcon.h"
#include "ColorSchemeSource.h"
#include "DesktopThemeFollower.h"
#include "JsonLogger.h"
#include "PellixBuildSettings.h"
#include "QtTranslations.h"
#include "StartupEnvironment.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The platform plugin is chosen when the application object is built: force X11 before it.
    const StartupEnvironment environment = StartupEnvironment::read();
    environment.apply();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellix Exam Client"));
    QApplication::setApplicationVersion(PellixBuildSettings::applicationVersion());
    QApplication::setOrganizationName(QStringLiteral("Pellix"));
    QApplication::setWindowIcon(applicationIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("pellix-exam"));

    JsonLogger::init();
    JsonLogger::info(QStringLiteral("security"), QStringLiteral("linux_display_session"),
        environment.displaySessionData(QGuiApplication::platformName()));
    installQtTranslations(app);

    // The theme follows the desktop for as long as the application object lives, exams included.
    followDesktopColorScheme(new ColorSchemeSource(&app));

    // Not shown here: the window runs the version gate and the sign-in first, and shows itself after.
    AppWindow window(nullptr);
    return app.exec();
}
