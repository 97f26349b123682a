/*
 * Checks that ProctoringUploadForm::build turns a media upload into ordered multipart form parts.
 * The parts are the media file with its name and type, the correlation id, and the JSON meta when
 * there is any. Each part's disposition, content type and body are compared exactly.
 */
#include "ProctoringUploadForm.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QtTest>

class TestProctoringUploadForm : public QObject
{
    Q_OBJECT

private slots:
    void parts()
    {
        // The explicit length of 10 makes the array hold exactly these bytes, and the media part
        // must carry them unchanged.
        const QByteArray jpeg("\xff\xd8\xff\xe0 bytes", 10);
        const auto form = ProctoringUploadForm::build(jpeg, QStringLiteral("webcam_17.jpg"),
            QStringLiteral("image/jpeg"), QStringLiteral("corr-1"), R"({"kind":"webcam"})");
        QCOMPARE(form.parts.size(), 3);
        QCOMPARE(form.parts[0].contentDisposition, QByteArray(R"(form-data; name=media; filename="webcam_17.jpg")"));
        QCOMPARE(form.parts[0].contentType, QByteArray("image/jpeg"));
        QCOMPARE(form.parts[0].body, jpeg);
        QCOMPARE(form.parts[1].contentDisposition, QByteArray("form-data; name=correlation_id"));
        // The correlation id part has no content type of its own.
        QVERIFY(form.parts[1].contentType.isEmpty());
        QCOMPARE(form.parts[1].body, QByteArray("corr-1"));
        QCOMPARE(form.parts[2].contentDisposition, QByteArray("form-data; name=meta"));
        QCOMPARE(form.parts[2].contentType, QByteArray("application/json"));
        QCOMPARE(form.parts[2].body, QByteArray(R"({"kind":"webcam"})"));
    }

    // Empty meta drops the third part, and an empty media type leaves the media part without a
    // content type.
    void noMetaAndNoMediaType()
    {
        const auto form = ProctoringUploadForm::build(
            "data", QStringLiteral("écran.jpg"), QString(), QStringLiteral("c"), QByteArray());
        QCOMPARE(form.parts.size(), 2);
        QVERIFY(form.parts[0].contentType.isEmpty());
        // The non-ASCII file name goes into the quoted filename as raw UTF-8, not escaped.
        QCOMPARE(
            form.parts[0].contentDisposition, QStringLiteral("form-data; name=media; filename=\"écran.jpg\"").toUtf8());
    }
};

PELLIX_TEST_MAIN(TestProctoringUploadForm)
#include "TestProctoringUploadForm.moc"
