#include "PresenceDetection.h"

#include "PresenceDetector.h"
#include "ProgramModule.h"

#include <QLibrary>

QString presenceDetectionModuleFileName()
{
    return QStringLiteral("pellix-presence-detection.so");
}

QString presenceDetectionModulePath()
{
    return programModulePath(presenceDetectionModuleFileName());
}

std::unique_ptr<PresenceDetector> makePresenceDetector(bool* moduleMissing)
{
    static QLibrary module;
    static PellixMakePresenceDetector make = nullptr;
    if (!programModuleEntry(module, make, presenceDetectionModuleFileName(), pellixMakePresenceDetectorSymbol,
            QStringLiteral("presence_detection_module"), moduleMissing))
        return nullptr;
    return std::unique_ptr<PresenceDetector>(make());
}

QString presenceDetectionModuleMessage()
{
    return QStringLiteral("Le module de détection de présence de l'application (%1) est introuvable ou ne peut "
                          "pas être chargé : le visage et les yeux ne peuvent pas être détectés. Réinstallez "
                          "l'application. L'examen ne peut pas démarrer sans vérification anti-bot.")
        .arg(presenceDetectionModuleFileName());
}
