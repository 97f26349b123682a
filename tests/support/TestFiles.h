#pragma once

#include <QByteArray>
#include <QString>

// Whole-file reads and writes for laying out and checking test files.
namespace TestFiles {

// The file's bytes; empty when it cannot be read.
QByteArray readFile(const QString& path);
// Replaces the file with these bytes; false unless all of them were written.
bool writeFile(const QString& path, const QByteArray& content);

} // namespace TestFiles
