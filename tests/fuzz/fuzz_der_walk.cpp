// The DER walk that finds a certificate's public key for pinning, and its header reader at every
// offset of the input.
#include "DerReader.h"
#include "FuzzEnvironment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray der = FuzzEnvironment::bytes(data, size);
    const QByteArray spki = DerReader::extractSubjectPublicKeyInfo(der);
    if (!spki.isEmpty() && !der.contains(spki))
        FuzzEnvironment::fail("the public key info is not a part of the certificate");
    for (int offset = -1; offset <= der.size(); ++offset) {
        DerReader::Header header;
        if (!DerReader::readHeader(der, offset, header))
            continue;
        if (header.contentStart < offset || header.contentLength < 0 || header.end > der.size()
            || header.end != header.contentStart + header.contentLength)
            FuzzEnvironment::fail("a header reaches outside the data");
    }
    return 0;
}
