/*
 * Reads DER element headers within the buffer's bounds and uses them to step through a
 * certificate. The path is the outer SEQUENCE, the TBSCertificate SEQUENCE, an optional [0]
 * version and five skipped elements, after which the next SEQUENCE is returned whole. Every step
 * checks that the element ends inside the TBSCertificate before moving on.
 */
#include "DerReader.h"

#include <limits>

namespace DerReader {

namespace {

    constexpr int kSequence = 0x30;
    constexpr int kExplicitVersion = 0xA0;
    // serialNumber, signature, issuer, validity, subject: the elements between the version and the
    // public key in a TBSCertificate.
    constexpr int kElementsBeforePublicKey = 5;

} // namespace

bool readHeader(const QByteArray& data, int offset, Header& out)
{
    const qint64 size = data.size();
    if (offset < 0 || size - offset < 2)
        return false;
    const auto byteAt = [&data](qint64 i) { return static_cast<unsigned char>(data.at(i)); };

    const int tag = byteAt(offset);
    const unsigned char first = byteAt(offset + 1);
    qint64 cursor = offset + 2;
    qint64 length = 0;
    // Short form: for a length byte 0x05, the content is the five bytes from offset + 2.
    if (first < 0x80) {
        length = first;
    } else {
        const int count = first & 0x7F;
        // A count of 0 is the indefinite form. For a long length such as 0x82 0x01 0x00, the
        // length is 256 and the content starts at offset + 4.
        if (count == 0 || count > 4 || size - cursor < count)
            return false;
        for (int i = 0; i < count; ++i)
            length = (length << 8) | byteAt(cursor + i);
        cursor += count;
        if (length >= (qint64(1) << 31))
            return false;
    }
    // Together these make the int conversions below exact: the element fits in the data, and its
    // end fits in an int.
    if (length > size - cursor || cursor + length > std::numeric_limits<int>::max())
        return false;

    out.tag = tag;
    out.contentStart = static_cast<int>(cursor);
    out.contentLength = static_cast<int>(length);
    out.end = static_cast<int>(cursor + length);
    return true;
}

QByteArray extractSubjectPublicKeyInfo(const QByteArray& certificateDer)
{
    Header certificate;
    if (!readHeader(certificateDer, 0, certificate) || certificate.tag != kSequence)
        return {};
    Header tbs;
    if (!readHeader(certificateDer, certificate.contentStart, tbs) || tbs.tag != kSequence || tbs.end > certificate.end)
        return {};
    const int limit = tbs.end;

    Header element;
    int offset = tbs.contentStart;
    if (offset >= limit || !readHeader(certificateDer, offset, element) || element.end > limit)
        return {};
    // Only a first element tagged [0] is taken as the version and skipped; otherwise the walk
    // starts at the serial number.
    if (element.tag == kExplicitVersion)
        offset = element.end;

    for (int i = 0; i < kElementsBeforePublicKey; ++i) {
        if (offset >= limit || !readHeader(certificateDer, offset, element) || element.end > limit)
            return {};
        offset = element.end;
    }

    if (offset >= limit || !readHeader(certificateDer, offset, element) || element.end > limit
        || element.tag != kSequence)
        return {};
    return certificateDer.mid(offset, element.end - offset);
}

} // namespace DerReader
