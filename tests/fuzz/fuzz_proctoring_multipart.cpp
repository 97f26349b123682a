// The multipart form reader of the fake proctoring service: the tests' verdicts on every upload
// depend on it. The first line of the input is the Content-Type header, the rest the body.
#include "FakeProctoringService.h"
#include "FuzzEnvironment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = FuzzEnvironment::bytes(data, size);
    const qsizetype newline = input.indexOf('\n');
    const QByteArray contentType = newline < 0 ? input : input.left(newline);
    const QByteArray body = newline < 0 ? QByteArray() : input.mid(newline + 1);
    bool ok = false;
    const QList<FakeProctoringService::FormPart> parts = FakeProctoringService::parseMultipart(contentType, body, &ok);
    for (const FakeProctoringService::FormPart& part : parts) {
        if (part.body.size() > body.size())
            FuzzEnvironment::fail("a part is larger than the body");
    }
    FakeProctoringService::parseHeaderParameters(contentType);
    return 0;
}
