/*
 * Finds the multimedia module beside the program and hands out what its entry function returns.
 */
#include "MultimediaLoading.h"

#include "MultimediaModule.h"
#include "ProgramModule.h"

#include <QLibrary>

QString multimediaModuleFileName()
{
    return QStringLiteral("pellix-multimedia.so");
}

QString multimediaModulePath()
{
    return programModulePath(multimediaModuleFileName());
}

MultimediaModule* multimediaModule()
{
    // Statics, so programModuleEntry sees the same handle and entry on every call.
    static QLibrary module;
    static PellixMultimediaModule entry = nullptr;
    if (!programModuleEntry(module, entry, multimediaModuleFileName(), pellixMultimediaModuleSymbol,
            QStringLiteral("multimedia_module"), nullptr))
        return nullptr;
    return entry();
}
