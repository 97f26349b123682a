#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// What every fuzz target shares: an application object, test-mode standard paths under a private
// temporary home, and a quiet logger with a small bounded file, so that the parsers' own log
// records cost little and never reach the user's data. It is set up once, from
// LLVMFuzzerInitialize, which FuzzEnvironment.cpp defines for every target.
namespace FuzzEnvironment {

// The logger settings the targets run with; a target whose input may change them restores them
// and clears the rotated files the input made.
void restoreLoggerSettings();

// The fuzzer's bytes as a QByteArray, without a copy.
inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Qt's JSON reader drops a byte-order mark written raw at the start of a string when the string is
// read as text, yet keeps it in the stored key, where no lookup matches it; an escaped one is kept
// and written back raw. A document holding one can read differently once written and read again,
// whatever the client does: targets that compare two readings leave such inputs out.
bool holdsByteOrderMark(const QByteArray& json);

// Aborts with a message: a property the target checks does not hold.
[[noreturn]] void fail(const char* what);

} // namespace FuzzEnvironment
