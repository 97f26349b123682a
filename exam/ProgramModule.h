#pragma once

#include <QFunctionPointer>
#include <QString>

class QLibrary;

// The file of a module the program ships beside itself.
QString programModulePath(const QString& fileName);

// Loads the module into the library object, which the caller keeps for the rest of the run (what
// the module made is deleted through code that lives in it), and resolves its entry point. Logs
// "<event>_loaded" with the path, or "<event>_unavailable" with the path and the loader's error
// and returns null.
QFunctionPointer loadProgramModule(QLibrary& module, const QString& fileName, const char* symbol, const QString& event);

// The entry point of a module, loaded on the first call and kept in `entry` for the calls after;
// null, with `moduleMissing` set when given, while the module cannot be loaded.
template <typename Entry>
Entry programModuleEntry(QLibrary& module, Entry& entry, const QString& fileName, const char* symbol,
    const QString& event, bool* moduleMissing)
{
    if (!entry)
        entry = reinterpret_cast<Entry>(loadProgramModule(module, fileName, symbol, event));
    if (moduleMissing)
        *moduleMissing = !entry;
    return entry;
}
