# Writes the source that tells a program which modules it was built with: the size and SHA-256 of
# each module file, taken once the module is linked. Run as a script by pellix_module_digests():
#   cmake -DOUTPUT=<source> -DCOUNT=<n> -DNAME_0=<file name> -DFILE_0=<module file> ... -P this file
# The source is rewritten only when a digest changed, so that a module relinked to the same bytes
# relinks nothing else.

set(rows "")
math(EXPR last "${COUNT} - 1")
foreach(i RANGE ${last})
  file(SIZE "${FILE_${i}}" size)
  file(SHA256 "${FILE_${i}}" sha256)
  string(APPEND rows "    { \"${NAME_${i}}\", ${size}, \"${sha256}\" },\n")
endforeach()

set(content "// Generated at build time from the module files as they were linked: do not edit.
#include \"ProgramModule.h\"

namespace {

struct Row
{
    const char* fileName;
    qint64 size;
    const char* sha256;
};

constexpr Row rows[] = {
${rows}};

} // namespace

ProgramModuleDigest builtInModuleDigest(const QString& fileName)
{
    for (const Row& row : rows) {
        if (fileName == QLatin1String(row.fileName))
            return { fileName, row.size, QByteArray::fromHex(row.sha256) };
    }
    return {};
}
")

if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
  if(previous STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
