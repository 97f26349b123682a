#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QHttpMultiPart;
class QObject;

// One capture upload as the proctoring service expects it: a form-data body with the media, the
// correlation id and, when there is one, the meta object.
struct ProctoringUploadForm
{
    struct Part
    {
        QByteArray contentDisposition;
        QByteArray contentType; // empty: no Content-Type header on this part
        QByteArray body;
    };

    QList<Part> parts;

    // `metaJson` is the compact meta object, or empty when no meta part is to be sent.
    static ProctoringUploadForm build(const QByteArray& data, const QString& fileName, const QString& mediaType,
        const QString& correlationId, const QByteArray& metaJson);

    // A form-data multipart owned by `parent` (the caller reparents it to the reply).
    QHttpMultiPart* toMultiPart(QObject* parent = nullptr) const;
};
