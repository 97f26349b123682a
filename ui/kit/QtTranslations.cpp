#include "QtTranslations.h"

#include "JsonLogger.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installQtTranslations(QCoreApplication& app)
{
    const QString directory = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // French whatever the system locale: the program speaks nothing else. "qt_fr" brings the
    // catalogues of every Qt module the program uses.
    auto* translator = new QTranslator(&app);
    if (!translator->load(
            QLocale(QLocale::French, QLocale::France), QStringLiteral("qt"), QStringLiteral("_"), directory)) {
        delete translator;
        JsonLogger::warn(QStringLiteral("ui"), QStringLiteral("qtTranslationsMissing"),
            { { QStringLiteral("directory"), directory } });
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}
