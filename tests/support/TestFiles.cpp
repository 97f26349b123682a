/*
 * Whole-file helpers over QFile: a read that cannot open the file yields empty bytes, and a write
 * reports success only when every byte was written.
 */
#include "TestFiles.h"

#include <QFile>

namespace TestFiles {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace TestFiles
