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

// Aborts with a message: a property the target checks does not hold.
[[noreturn]] void fail(const char* what);

} // namespace FuzzEnvironment
