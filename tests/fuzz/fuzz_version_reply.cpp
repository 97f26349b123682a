// The "app/version" reply: verdict, message and a download link safe for the URL opener.
#include "FuzzEnvironment.h"
#include "VersionGate.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const VersionGate::Reply reply = VersionGate::parse(FuzzEnvironment::bytes(data, size));
    const QString& kept = reply.downloadUrl.kept;
    if (!kept.isEmpty()) {
        const QString scheme = QUrl(kept).scheme();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            FuzzEnvironment::fail("a download link other than http or https was kept");
    }
    return 0;
}
