/*
 * Maps the Escape count of one exam attempt to a toast and to the decision to report a full-screen
 * exit. Only counts 1, 3 and 5 give a toast, rising from info to warning to danger; every other
 * count returns an empty text, which the caller skips. The texts are translated in the "AppWindow"
 * context so that they share that window's translations.
 */
#include "ExamNavigationRules.h"

#include <QCoreApplication>

namespace ExamNavigationRules {

EscapeToast escapeToastFor(int count)
{
    switch (count) {
    case 1:
        return { QCoreApplication::translate("AppWindow", "Appui ESC ignoré (mode sécurisé)"), 3000,
            QStringLiteral("info") };
    case 3:
        return { QCoreApplication::translate("AppWindow", "Plusieurs tentatives ESC détectées"), 4000,
            QStringLiteral("warning") };
    case 5:
        return { QCoreApplication::translate("AppWindow", "Usage excessif ESC"), 4000, QStringLiteral("danger") };
    default:
        return {};
    }
}

bool reportsFullscreenExit(int count)
{
    // Counts 1 to 6 only warn; 7 and every later press report.
    return count > 6;
}

} // namespace ExamNavigationRules
