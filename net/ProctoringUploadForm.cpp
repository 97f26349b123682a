#include "ProctoringUploadForm.h"

#include <QHttpMultiPart>
#include <QNetworkRequest>

namespace {

// The file name as a quoted string that always ends where it should: a quote or a backslash in the
// name is escaped, and a line break, which no header can hold, is percent-encoded as browsers do.
// Ordinary names go out unchanged.
QByteArray quotedFileName(const QString& fileName)
{
    QByteArray quoted = "\"";
    for (const char c : fileName.toUtf8()) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        if (c == '\r')
            quoted += "%0D";
        else if (c == '\n')
            quoted += "%0A";
        else
            quoted += c;
    }
    return quoted + '"';
}

} // namespace

ProctoringUploadForm ProctoringUploadForm::build(const QByteArray& data, const QString& fileName,
    const QString& mediaType, const QString& correlationId, const QByteArray& metaJson)
{
    ProctoringUploadForm form;
    // The service reads the field names bare; only the file name is quoted.
    form.parts.append({ "form-data; name=media; filename=" + quotedFileName(fileName), mediaType.toUtf8(), data });
    form.parts.append({ "form-data; name=correlation_id", QByteArray(), correlationId.toUtf8() });
    if (!metaJson.isEmpty())
        form.parts.append({ "form-data; name=meta", "application/json", metaJson });
    return form;
}

QHttpMultiPart* ProctoringUploadForm::toMultiPart(QObject* parent) const
{
    auto* multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType, parent);
    for (const Part& source : parts) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", source.contentDisposition);
        if (!source.contentType.isEmpty())
            part.setRawHeader("Content-Type", source.contentType);
        part.setBody(source.body);
        multiPart->append(part);
    }
    return multiPart;
}
