// "offline_queue.json" as the queue reads it at start-up; what it keeps must survive being written
// back and read again unchanged, or a restart would alter or lose a stored submission.
#include "FuzzEnvironment.h"
#include "OfflineQueueFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const OfflineQueueFile::Parsed parsed = OfflineQueueFile::parse(FuzzEnvironment::bytes(data, size));
    // Qt's reader keeps a byte-order mark in a stored key: such a document reads differently once
    // written back, whatever the queue does with it.
    if (!parsed.readable || FuzzEnvironment::holdsByteOrderMark(FuzzEnvironment::bytes(data, size)))
        return 0;
    const OfflineQueueFile::Parsed again = OfflineQueueFile::parse(OfflineQueueFile::serialize(parsed.entries));
    if (!again.readable || again.entries != parsed.entries || again.skippedElements != 0 || again.mendedEntries != 0)
        FuzzEnvironment::fail("the queue read back differs from the queue written");
    return 0;
}
