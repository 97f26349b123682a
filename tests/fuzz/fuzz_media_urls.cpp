// Addresses the server hands out: the avatar (followed only over https to an allowed host) and the
// question media (followed only as absolute http(s) with a host and no user info). The first line
// of the input is the media "type", the rest the address.
#include "AvatarImage.h"
#include "ExamViewRules.h"
#include "FuzzEnvironment.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = FuzzEnvironment::bytes(data, size);
    const qsizetype newline = input.indexOf('\n');
    const QString type = QString::fromUtf8(newline < 0 ? QByteArray() : input.left(newline));
    const QString text = QString::fromUtf8(newline < 0 ? input : input.mid(newline + 1));
    const QUrl url(text);

    static const QStringList hosts { QStringLiteral("avatars.pellix.example"), QStringLiteral("127.0.0.1") };
    if (AvatarImage::isAllowed(url, hosts)) {
        if (!url.isValid() || url.scheme() != QLatin1String("https"))
            FuzzEnvironment::fail("an avatar address other than valid https was allowed");
        if (!hosts.contains(url.host(QUrl::FullyDecoded).toLower()))
            FuzzEnvironment::fail("an avatar address on a host off the list was allowed");
    }

    if (ExamViewRules::isFetchableMediaUrl(url)) {
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            FuzzEnvironment::fail("a media address other than valid http(s) is fetched");
        if (url.host().isEmpty() || !url.userInfo().isEmpty() || url.isRelative())
            FuzzEnvironment::fail("a media address without a host, or with user info, is fetched");
    }

    const ExamViewRules::MediaKind kind = ExamViewRules::mediaKind(text, type);
    if ((kind == ExamViewRules::MediaKind::None) != text.trimmed().isEmpty())
        FuzzEnvironment::fail("media without an address, or an address without media");
    return 0;
}
