#include "HumanValidationPage.h"
#include "PresenceCascades.h"
#include "TestEnvironment.h"
#include "TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <opencv2/objdetect.hpp>

using TestFiles::readFile;
using TestFiles::writeFile;

namespace {

const QString systemDir = QStringLiteral("/usr/share/opencv4/haarcascades/");

// The damaged files a folder may hold in place of a cascade.
QByteArray damaged(const QString& kind, const QString& name)
{
    const QByteArray real = readFile(systemDir + name);
    if (kind == QLatin1String("empty"))
        return {};
    if (kind == QLatin1String("cut"))
        return real.left(real.size() / 2);
    if (kind == QLatin1String("not xml"))
        return QByteArrayLiteral("\x89PNG\r\n\x1a\n not a cascade at all");
    if (kind == QLatin1String("other xml"))
        return QByteArrayLiteral("<?xml version=\"1.0\"?>\n<opencv_storage><answer>42</answer></opencv_storage>\n");
    return real;
}

} // namespace

class TestPresenceCascades : public QObject
{
    Q_OBJECT

private slots:
    void embeddedCopiesLoad()
    {
        cv::CascadeClassifier face;
        cv::CascadeClassifier eye;
        QVERIFY(loadCascadeFromResource(face, QStringLiteral(":/haarcascades/haarcascade_frontalface_default.xml")));
        QVERIFY(loadCascadeFromResource(eye, QStringLiteral(":/haarcascades/haarcascade_eye.xml")));
        QVERIFY(!face.empty());
        QVERIFY(!eye.empty());
        cv::CascadeClassifier missing;
        QVERIFY(!loadCascadeFromResource(missing, QStringLiteral(":/haarcascades/missing.xml")));
    }

    // The embedded path reads through the same steps as any file: a damaged one is a failed load.
    void damagedFileThroughTheEmbeddedPath_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("empty") << "empty";
        QTest::newRow("cut") << "cut";
        QTest::newRow("not xml") << "not xml";
        QTest::newRow("xml without a cascade") << "other xml";
    }

    void damagedFileThroughTheEmbeddedPath()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(PresenceCascades::faceFile);
        QVERIFY(writeFile(path, damaged(kind, PresenceCascades::faceFile)));
        cv::CascadeClassifier face;
        QVERIFY(!loadCascadeFromResource(face, path));
        QVERIFY(face.empty());
    }

    void damagedFileInAFolder_data()
    {
        QTest::addColumn<QString>("faceKind");
        QTest::addColumn<QString>("eyeKind");
        for (const char* kind : { "empty", "cut", "not xml", "other xml" }) {
            QTest::newRow(qPrintable(QStringLiteral("face cascade %1").arg(QLatin1String(kind)))) << kind << "good";
            QTest::newRow(qPrintable(QStringLiteral("eye cascade %1").arg(QLatin1String(kind)))) << "good" << kind;
        }
    }

    // A damaged file is skipped: the search goes on to the next folder, and to the embedded copies
    // when no folder serves.
    void damagedFileInAFolder()
    {
        QFETCH(QString, faceKind);
        QFETCH(QString, eyeKind);
        QTemporaryDir dir;
        const QString bad = dir.path() + QLatin1Char('/');
        QVERIFY(writeFile(bad + PresenceCascades::faceFile, damaged(faceKind, PresenceCascades::faceFile)));
        QVERIFY(writeFile(bad + PresenceCascades::eyeFile, damaged(eyeKind, PresenceCascades::eyeFile)));

        cv::CascadeClassifier face;
        cv::CascadeClassifier eye;
        QCOMPARE(PresenceCascades::load(face, eye, { bad, systemDir }), systemDir);
        QVERIFY(!face.empty() && !eye.empty());

        cv::CascadeClassifier face2;
        cv::CascadeClassifier eye2;
        QCOMPARE(PresenceCascades::load(face2, eye2, { bad }), PresenceCascades::embeddedLabel);
        QVERIFY(!face2.empty() && !eye2.empty());
    }

    // No folder and no bundle: the search reports nothing and leaves both classifiers empty, even
    // after an earlier search had filled them, so the check can never see eyes.
    void nothingAnywhere()
    {
        cv::CascadeClassifier face;
        cv::CascadeClassifier eye;
        QCOMPARE(PresenceCascades::load(face, eye, { systemDir }), systemDir);
        QTemporaryDir onlyFace;
        const QString faceOnly = onlyFace.path() + QLatin1Char('/');
        QVERIFY(QFile::copy(systemDir + PresenceCascades::faceFile, faceOnly + PresenceCascades::faceFile));
        Q_CLEANUP_RESOURCE(pellix_bundle);
        const QString dir = PresenceCascades::load(face, eye, { faceOnly });
        const bool faceEmpty = face.empty();
        const bool eyeEmpty = eye.empty();
        Q_INIT_RESOURCE(pellix_bundle);
        QVERIFY(dir.isEmpty());
        QVERIFY(faceEmpty);
        QVERIFY(eyeEmpty);
        QVERIFY(QFile::exists(PresenceCascades::embeddedDir + PresenceCascades::faceFile));
    }

    void firstFolderWithBothFilesWins()
    {
        QTemporaryDir onlyFace;
        QTemporaryDir both;
        const QString faceOnly = onlyFace.path() + QLatin1Char('/');
        const QString bothDir = both.path() + QLatin1Char('/');
        QVERIFY(QFile::copy(systemDir + PresenceCascades::faceFile, faceOnly + PresenceCascades::faceFile));
        QVERIFY(QFile::copy(systemDir + PresenceCascades::faceFile, bothDir + PresenceCascades::faceFile));
        QVERIFY(QFile::copy(systemDir + PresenceCascades::eyeFile, bothDir + PresenceCascades::eyeFile));
        cv::CascadeClassifier face;
        cv::CascadeClassifier eye;
        QCOMPARE(PresenceCascades::load(face, eye, { QStringLiteral("/nonexistent/"), faceOnly, bothDir, systemDir }),
            bothDir);
    }

    void searchOrder_data()
    {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("first");
        QTest::newRow("unset") << QString() << "/app/../Resources/haarcascades/";
        QTest::newRow("without a final slash") << "/opt/cascades"
                                               << "/opt/cascades/";
        QTest::newRow("with a final slash") << "/opt/cascades/"
                                            << "/opt/cascades/";
    }

    void searchOrder()
    {
        QFETCH(QString, environment);
        QFETCH(QString, first);
        if (environment.isNull())
            qunsetenv("OPENCV_HAARCASCADES_DIR");
        else
            qputenv("OPENCV_HAARCASCADES_DIR", environment.toUtf8());
        const QStringList dirs = PresenceCascades::searchDirectories(QStringLiteral("/app"));
        qunsetenv("OPENCV_HAARCASCADES_DIR");
        QCOMPARE(dirs.first(), first);
        QCOMPARE(dirs.mid(dirs.size() - 5),
            (QStringList { "/app/../Resources/haarcascades/", "/app/haarcascades/",
                "/opt/homebrew/share/opencv4/haarcascades/", "/usr/local/share/opencv4/haarcascades/", systemDir }));
    }
};

PELLIX_TEST_MAIN(TestPresenceCascades)
#include "TestPresenceCascades.moc"
