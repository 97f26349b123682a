#include "ProctoringUploadForm.h"

#include <QHttpMultiPart>
#include <QNetworkRequest>

ProctoringUploadForm ProctoringUploadForm::build(const QByteArray& data, const QString& fileName,
    const QString& mediaType, const QString& correlationId, const QByteArray& metaJson)
{
    ProctoringUploadForm form;
    // The service reads the field names bare; only the file name is quoted.
    form.parts.append({ "form-data; name=media; filename=\"" + fileName.toUtf8() + '"', mediaType.toUtf8(), data });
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
