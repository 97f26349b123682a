#pragma once

#include <QByteArray>

// A bounded walk over DER-encoded data, enough to find a certificate's public key for pinning.
// Every read is checked against the buffer: malformed or hostile input yields "no result", never
// a read past the end.
namespace DerReader {

struct Header
{
    int tag = 0;
    int contentStart = 0;
    int contentLength = 0;
    // Offset just after the element.
    int end = 0;
};

// The element header at `offset`: a tag byte, then a short length (below 0x80) or a long one
// (0x81 to 0x84 and one to four big-endian bytes). Refused: a negative offset, fewer than two
// bytes left, the indefinite form 0x80, more than four length bytes, a length of 2^31 or more,
// and an element that would end beyond the data.
bool readHeader(const QByteArray& data, int offset, Header& out);

// The complete DER element (header and content) of a certificate's subjectPublicKeyInfo, or an
// empty value when the certificate cannot be walked.
QByteArray extractSubjectPublicKeyInfo(const QByteArray& certificateDer);

} // namespace DerReader
