// The entity decoder that every server text goes through before it is shown.
#include "FuzzEnvironment.h"
#include "HtmlEntities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(FuzzEnvironment::bytes(data, size));
    const QString decoded = decodeHtmlEntities(text);
    // Each reference becomes at most two UTF-16 units and is at least three long ("&lt;" is four).
    if (decoded.size() > text.size())
        FuzzEnvironment::fail("decoding made the text longer");
    plainTextToolTip(text);
    return 0;
}
