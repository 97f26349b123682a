// The "app/version" reply: verdict, message and a download link safe for the URL opener. Only a
// valid https link with a host is ever kept, and a kept link passes the same check again unchanged.
#include "FuzzEnvironment.h"
#include "VersionGate.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const VersionGate::Reply reply = VersionGate::parse(FuzzEnvironment::bytes(data, size));
    const QString& kept = reply.downloadUrl.kept;
    if (!kept.isEmpty()) {
        const QUrl url(kept);
        if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
            FuzzEnvironment::fail("a download link other than valid https with a host was kept");
        if (VersionGate::checkDownloadUrl(kept).kept != kept)
            FuzzEnvironment::fail("a kept download link fails the check a second time");
        if (reply.downloadUrl.rejected)
            FuzzEnvironment::fail("a link was both kept and rejected");
    }
    if (reply.verdict != VersionGate::verdictFromStatus(reply.status))
        FuzzEnvironment::fail("the verdict is not the status's");
    return 0;
}
