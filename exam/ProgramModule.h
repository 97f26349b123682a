#pragma once

#include <QByteArray>
#include <QFunctionPointer>
#include <QLibrary>
#include <QMutex>
#include <QString>

#include <atomic>

// What the build wrote into the program about one module it ships: the module's file name beside
// the program, and the size and SHA-256 of the file as it was linked.
struct ProgramModuleDigest
{
    QString fileName;
    qint64 size = -1;
    QByteArray sha256;

    bool isNull() const { return fileName.isEmpty(); }
};

// The digest of a module this program was built with, or a null digest for a name it was not
// built with. Defined by a source the build generates from the module files once they are linked
// (cmake/PellixModuleDigests.cmake), so that a program takes only the modules of its own build.
ProgramModuleDigest builtInModuleDigest(const QString& fileName);

// Why a file of `size` bytes whose SHA-256 is `sha256` is not the module described by `expected`
// (English, for the record); empty when it is. An empty `sha256` means the size alone refused it.
QString moduleDigestMismatch(const ProgramModuleDigest& expected, qint64 size, const QByteArray& sha256);

// Reads the file at `path` once and checks it against `expected`: empty when it is that module,
// otherwise why not. A missing file, a folder, a pipe or a file of the wrong size is refused
// without reading it.
QString checkModuleFile(const QString& path, const ProgramModuleDigest& expected);

// The file of a module the program ships beside itself.
QString programModulePath(const QString& fileName);

// What came of loading a module: its entry point, or why there is none.
struct ProgramModuleLoading
{
    QString path;
    QFunctionPointer entry = nullptr;
    // Empty when the module loaded; otherwise why not (English, for the record), and the symbol
    // the loader could not find when one is named.
    QString error;
    QString missingSymbol;
};

// Checks the module file at `path` against the digest the build wrote into the program for
// `fileName`, then loads it into the library object with every symbol resolved, which the caller
// keeps for the rest of the run (what the module made is deleted through code that lives in it),
// and resolves its entry point. Writes no record, so that it can run on a worker: the library
// object is the caller's to guard.
ProgramModuleLoading loadProgramModuleFile(
    QLibrary& module, const QString& path, const QString& fileName, const char* symbol);

// The records of a loading: "<event>_loaded" with the path, or "<event>_unavailable" with the
// path, the reason and, when one is known, the missing symbol.
void logProgramModuleLoading(const ProgramModuleLoading& loading, const QString& event);

// A module that the workers of a run load once and keep: its library, its entry point once loaded,
// and whether its loading was recorded. Those who load it hold `mutex` around loadLocked(), so that
// a second worker waits for the first one's loading instead of loading again.
struct KeptProgramModule
{
    QMutex mutex;
    QLibrary library;
    QFunctionPointer entry = nullptr;
    std::atomic_bool loadRecorded = false;

    // With `mutex` held: the entry point an earlier call loaded, or the module at `path` checked
    // against the digest of `fileName` and loaded now, as loadProgramModuleFile does.
    ProgramModuleLoading loadLocked(const QString& path, const QString& fileName, const char* symbol);
    // The records of a loading a worker brought back, on the GUI thread: every refusal, and the
    // load once in the run, whichever caller heard of it first.
    void record(const ProgramModuleLoading& loading, const QString& event);
};

// Loads the module beside the program, as loadProgramModuleFile does, and writes its record.
// Returns the entry point, or null.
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
