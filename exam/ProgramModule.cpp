#include "ProgramModule.h"

#include "JsonLogger.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString changedWhileChecked()
{
    return QStringLiteral("the file changed while it was checked");
}

bool sameFileContents(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
        && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Reads the file through one descriptor, so that the bytes hashed are those of the file whose
// identity is returned in `checked`.
QString checkModuleFileAt(const QString& path, const ProgramModuleDigest& expected, struct stat* checked)
{
    if (expected.isNull())
        return QStringLiteral("the program was built without this module");
    // Without blocking: a pipe put in the module's place must not hang the client.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        return error == ENOENT
            ? QStringLiteral("file not found")
            : QStringLiteral("cannot be opened: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QStringLiteral("cannot be opened: %1").arg(file.errorString());
    }
    struct stat before;
    if (::fstat(fd, &before) != 0)
        return QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(before.st_mode))
        return QStringLiteral("not a regular file");
    // The size first: a file cut short, empty or of another build is refused without reading it.
    QString mismatch = moduleDigestMismatch(expected, before.st_size, {});
    if (!mismatch.isEmpty())
        return mismatch;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QStringLiteral("cannot be read: %1").arg(file.errorString());
    struct stat after;
    if (::fstat(fd, &after) != 0 || !sameFileContents(before, after))
        return changedWhileChecked();
    mismatch = moduleDigestMismatch(expected, after.st_size, hash.result());
    if (!mismatch.isEmpty())
        return mismatch;
    if (checked)
        *checked = before;
    return {};
}

// The loader opens the module again by its path: it must still be the file just checked.
bool stillTheCheckedFile(const QString& path, const struct stat& checked)
{
    struct stat now;
    return ::stat(QFile::encodeName(path).constData(), &now) == 0 && sameFileContents(checked, now);
}

// The function a module needs and its libraries lack, as the dynamic loader names it.
QString undefinedSymbolIn(const QString& loaderError)
{
    // Not shared between calls: modules may be loaded on several threads at once.
    const QRegularExpression undefined(QStringLiteral("undefined symbol: ([\\w.@$]+)"));
    return undefined.match(loaderError).captured(1);
}

} // namespace

QString moduleDigestMismatch(const ProgramModuleDigest& expected, qint64 size, const QByteArray& sha256)
{
    if (size != expected.size) {
        return QStringLiteral("does not belong to this program: %1 bytes where its module has %2")
            .arg(size)
            .arg(expected.size);
    }
    if (!sha256.isEmpty() && sha256 != expected.sha256) {
        return QStringLiteral("does not belong to this program: SHA-256 %1 where its module has %2")
            .arg(QString::fromLatin1(sha256.toHex()), QString::fromLatin1(expected.sha256.toHex()));
    }
    return {};
}

QString checkModuleFile(const QString& path, const ProgramModuleDigest& expected)
{
    return checkModuleFileAt(path, expected, nullptr);
}

QString programModulePath(const QString& fileName)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(fileName);
}

ProgramModuleLoading loadProgramModuleFile(
    QLibrary& module, const QString& path, const QString& fileName, const char* symbol)
{
    ProgramModuleLoading loading;
    loading.path = path;
    struct stat checked;
    QString error = checkModuleFileAt(path, builtInModuleDigest(fileName), &checked);
    // What remains between this look and the loader's own open is a swap of the file in that
    // instant, or a write into it while it is mapped: both need write access to the program's
    // folder, which is enough to replace the program itself.
    if (error.isEmpty() && !stillTheCheckedFile(path, checked))
        error = changedWhileChecked();
    if (error.isEmpty()) {
        module.setFileName(path);
        // Every symbol bound now: a module whose libraries lack a function is refused here, not
        // ended by the loader at the first call of that function.
        module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (!module.load()) {
            error = module.errorString();
            loading.missingSymbol = undefinedSymbolIn(error);
        } else if (!(loading.entry = module.resolve(symbol))) {
            error = QStringLiteral("entry point %1 not found").arg(QLatin1String(symbol));
            loading.missingSymbol = QLatin1String(symbol);
            module.unload();
        }
    }
    loading.error = error;
    return loading;
}

void logProgramModuleLoading(const ProgramModuleLoading& loading, const QString& event)
{
    if (!loading.entry) {
        QJsonObject data { { QStringLiteral("path"), loading.path }, { QStringLiteral("error"), loading.error } };
        if (!loading.missingSymbol.isEmpty())
            data.insert(QStringLiteral("symbol"), loading.missingSymbol);
        JsonLogger::error(QStringLiteral("security"), event + QStringLiteral("_unavailable"), data);
        return;
    }
    JsonLogger::info(
        QStringLiteral("security"), event + QStringLiteral("_loaded"), { { QStringLiteral("path"), loading.path } });
}

ProgramModuleLoading KeptProgramModule::loadLocked(const QString& path, const QString& fileName, const char* symbol)
{
    if (entry) {
        ProgramModuleLoading loaded;
        loaded.path = path;
        loaded.entry = entry;
        return loaded;
    }
    ProgramModuleLoading loading = loadProgramModuleFile(library, path, fileName, symbol);
    entry = loading.entry;
    return loading;
}

void KeptProgramModule::record(const ProgramModuleLoading& loading, const QString& event)
{
    if (loading.entry && loadRecorded.exchange(true))
        return;
    logProgramModuleLoading(loading, event);
}

QFunctionPointer loadProgramModule(QLibrary& module, const QString& fileName, const char* symbol, const QString& event)
{
    const ProgramModuleLoading loading = loadProgramModuleFile(module, programModulePath(fileName), fileName, symbol);
    logProgramModuleLoading(loading, event);
    return loading.entry;
}
