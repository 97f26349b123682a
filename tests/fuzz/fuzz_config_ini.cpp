// config.ini as the configuration store reads it, through a real file: every reload path, the
// logger settings it hands on and the URL rules (the store reads the file as it is made).
#include "ConfigManager.h"
#include "FuzzEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static quint64 serial = 0;
    // QSettings keeps a file it read by size and modification time: a fresh name for each input
    // makes sure the store reads this one.
    const QString path = dir.filePath(QStringLiteral("config-%1.ini").arg(++serial));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            FuzzEnvironment::fail("cannot write the configuration file");
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    {
        ConfigManager config(nullptr, path);
        const QString proctoring = config.proctoringBaseUrl();
        if (proctoring != ConfigManager::builtInProctoringUrl()
            && QUrl(proctoring, QUrl::TolerantMode).host(QUrl::FullyDecoded).toLower()
                != ConfigManager::allowedProctoringHost())
            FuzzEnvironment::fail("a proctoring URL off the allow-list was taken");
    }
    QFile::remove(path);
    FuzzEnvironment::restoreLoggerSettings();
    return 0;
}
