#include "ProgramModule.h"

#include "JsonLogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

QString programModulePath(const QString& fileName)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(fileName);
}

QFunctionPointer loadProgramModule(QLibrary& module, const QString& fileName, const char* symbol, const QString& event)
{
    module.setFileName(programModulePath(fileName));
    QFunctionPointer entry = nullptr;
    if (module.load())
        entry = module.resolve(symbol);
    if (!entry) {
        JsonLogger::error(QStringLiteral("security"), event + QStringLiteral("_unavailable"),
            { { QStringLiteral("path"), module.fileName() }, { QStringLiteral("error"), module.errorString() } });
        return nullptr;
    }
    JsonLogger::info(QStringLiteral("security"), event + QStringLiteral("_loaded"),
        { { QStringLiteral("path"), module.fileName() } });
    return entry;
}
