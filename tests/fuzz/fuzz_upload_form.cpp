// The capture upload form the client builds, from a hostile file name and meta object, written out
// as the multipart body goes on the wire and read back by the proctoring service's own reader:
// every field must come back as it was given, however the file name is made.
#include "FakeProctoringService.h"
#include "FuzzEnvironment.h"
#include "ProctoringUploadForm.h"

#include <QHttpMultiPart>

#include <fuzzer/FuzzedDataProvider.h>

#include <memory>

namespace {

// The body as QHttpMultiPart sends it: each part after a delimiter line, its headers, an empty line,
// its body; a closing delimiter last.
QByteArray wireBody(const ProctoringUploadForm& form, const QByteArray& boundary)
{
    QByteArray body;
    for (const ProctoringUploadForm::Part& part : form.parts) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: " + part.contentDisposition + "\r\n";
        if (!part.contentType.isEmpty())
            body += "Content-Type: " + part.contentType + "\r\n";
        body += "\r\n" + part.body + "\r\n";
    }
    return body + "--" + boundary + "--\r\n";
}

const FakeProctoringService::FormPart* partNamed(
    const QList<FakeProctoringService::FormPart>& parts, const QByteArray& name)
{
    const FakeProctoringService::FormPart* found = nullptr;
    for (const FakeProctoringService::FormPart& part : parts) {
        if (part.name == name) {
            if (found)
                FuzzEnvironment::fail("a field came back twice");
            found = &part;
        }
    }
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    static const char* const mediaTypes[] = { "image/jpeg", "video/webm", "audio/ogg" };
    const QString mediaType = QString::fromLatin1(input.PickValueInArray(mediaTypes));
    const std::string nameBytes = input.ConsumeRandomLengthString(200);
    const std::string metaBytes = input.ConsumeRandomLengthString(2000);
    const std::string media = input.ConsumeRemainingBytesAsString();
    const QString fileName = QString::fromStdString(nameBytes);
    const QByteArray metaJson = QByteArray::fromStdString(metaBytes);
    const QString correlationId = QStringLiteral("5c0f3f52-8d0b-4c86-9c1e-0d2a41d5e3b7");

    const ProctoringUploadForm form
        = ProctoringUploadForm::build(QByteArray::fromStdString(media), fileName, mediaType, correlationId, metaJson);
    const std::unique_ptr<QHttpMultiPart> multiPart(form.toMultiPart());
    const QByteArray contentType = "multipart/form-data; boundary=\"" + multiPart->boundary() + '"';

    bool ok = false;
    const QList<FakeProctoringService::FormPart> parts
        = FakeProctoringService::parseMultipart(contentType, wireBody(form, multiPart->boundary()), &ok);
    if (!ok)
        FuzzEnvironment::fail("the upload form does not read back as multipart");
    const FakeProctoringService::FormPart* mediaPart = partNamed(parts, "media");
    const FakeProctoringService::FormPart* correlation = partNamed(parts, "correlation_id");
    const FakeProctoringService::FormPart* meta = partNamed(parts, "meta");
    if (!mediaPart || !correlation || (meta != nullptr) == metaJson.isEmpty()
        || parts.size() != (metaJson.isEmpty() ? 2 : 3))
        FuzzEnvironment::fail("the upload form lost or gained a field");
    // A line break cannot stand in a header: it is the one thing that comes back percent-encoded.
    QByteArray expectedName = fileName.toUtf8();
    expectedName.replace('\r', "%0D").replace('\n', "%0A");
    if (mediaPart->body != QByteArray::fromStdString(media) || mediaPart->fileName != expectedName
        || mediaPart->headers.value("content-type") != mediaType.toUtf8())
        FuzzEnvironment::fail("the media part came back changed");
    if (correlation->body != correlationId.toUtf8())
        FuzzEnvironment::fail("the correlation id came back changed");
    if (meta && meta->body != metaJson)
        FuzzEnvironment::fail("the meta object came back changed");
    return 0;
}
