/*
 * Checks how PresenceCascades finds the face and eye cascades and loads them into a
 * CascadePresenceDetector. It covers loading one file from the embedded resources or from disk,
 * and searching an ordered list of folders with a fallback to the embedded copies. It also covers
 * building that folder list from OPENCV_HAARCASCADES_DIR and an application directory. The real
 * files come from the system OpenCV folder, and damaged() derives broken variants that temporary
 * folders hold in place of a cascade.
 */
#include "CascadePresenceDetector.h"
#include "PresenceCascades.h"
#include "TestEnvironment.h"
#include "TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using TestFiles::readFile;
using TestFiles::writeFile;
using Cascade = PresenceDetector::Cascade;

namespace {

// Every test that copies or loads real cascades reads them from here, so the suite needs OpenCV's
// cascades installed at this path; searchOrder also expects it as the last folder searched.
const QString systemDir = QStringLiteral("/usr/share/opencv4/haarcascades/");

// The damaged files a folder may hold in place of a cascade.
QByteArray damaged(const QString& kind, const QString& name)
{
    // Read for every kind; any kind not matched below, such as the "good" used in
    // damagedFileInAFolder, returns this file unchanged.
    const QByteArray real = readFile(systemDir + name);
    if (kind == QLatin1String("empty"))
        return {};
    if (kind == QLatin1String("cut"))
        return real.left(real.size() / 2);
    if (kind == QLatin1String("not xml"))
        return QByteArrayLiteral("\x89PNG\r\n\x1a\n not a cascade at all");
    // Well-formed XML holding no cascade, so a load must do more than parse the file to reject it.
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
        CascadePresenceDetector detector;
        QVERIFY(PresenceCascades::loadFromFile(
            detector, Cascade::Face, QStringLiteral(":/haarcascades/haarcascade_frontalface_default.xml")));
        QVERIFY(PresenceCascades::loadFromFile(
            detector, Cascade::Eye, QStringLiteral(":/haarcascades/haarcascade_eye.xml")));
        QVERIFY(detector.cascadeLoaded(Cascade::Face));
        QVERIFY(detector.cascadeLoaded(Cascade::Eye));
        // A missing file empties the cascade it was meant for, and only that one.
        QVERIFY(!PresenceCascades::loadFromFile(detector, Cascade::Face, QStringLiteral(":/haarcascades/missing.xml")));
        QVERIFY(!detector.cascadeLoaded(Cascade::Face));
        QVERIFY(detector.cascadeLoaded(Cascade::Eye));
    }

    // A damaged file is a failed load, and leaves no half-read cascade behind even where a good one
    // was loaded before.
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
        // The damaged file keeps the cascade's own name, so only its content differs from a good
        // one.
        QVERIFY(writeFile(path, damaged(kind, PresenceCascades::faceFile)));
        CascadePresenceDetector detector;
        // A good cascade is loaded first so the failed load below has to empty it, not merely
        // leave an empty slot as it was.
        QVERIFY(PresenceCascades::loadFromFile(detector, Cascade::Face, systemDir + PresenceCascades::faceFile));
        QVERIFY(!PresenceCascades::loadFromFile(detector, Cascade::Face, path));
        QVERIFY(!detector.cascadeLoaded(Cascade::Face));
    }

    void damagedFileInAFolder_data()
    {
        QTest::addColumn<QString>("faceKind");
        QTest::addColumn<QString>("eyeKind");
        // Each kind is paired once with a damaged face file and a good eye file and once the other
        // way round, eight rows in all.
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

        CascadePresenceDetector detector;
        // The damaged folder comes first; load returns the folder that served, here the system
        // one.
        QCOMPARE(PresenceCascades::load(detector, { bad, systemDir }), systemDir);
        QVERIFY(detector.cascadeLoaded(Cascade::Face) && detector.cascadeLoaded(Cascade::Eye));

        CascadePresenceDetector detector2;
        // With no other folder, load reports embeddedLabel rather than a path for the resource
        // copies.
        QCOMPARE(PresenceCascades::load(detector2, { bad }), PresenceCascades::embeddedLabel);
        QVERIFY(detector2.cascadeLoaded(Cascade::Face) && detector2.cascadeLoaded(Cascade::Eye));
    }

    // No folder and no bundle: the search reports nothing and leaves both classifiers empty, even
    // after an earlier search had filled them, so the check can never see eyes.
    void nothingAnywhere()
    {
        CascadePresenceDetector detector;
        // Both cascades are filled first so the empty result below shows that the failed search
        // clears them.
        QCOMPARE(PresenceCascades::load(detector, { systemDir }), systemDir);
        QTemporaryDir onlyFace;
        const QString faceOnly = onlyFace.path() + QLatin1Char('/');
        // This folder holds the face file only, and a folder missing one of the two files is
        // passed over, as firstFolderWithBothFilesWins also expects.
        QVERIFY(QFile::copy(systemDir + PresenceCascades::faceFile, faceOnly + PresenceCascades::faceFile));
        // Unregistering the resource bundle takes away the embedded copies, so the search has no
        // fallback.
        Q_CLEANUP_RESOURCE(pellix_bundle);
        const QString dir = PresenceCascades::load(detector, { faceOnly });
        // Results are kept in locals and verified only after the bundle is registered again,
        // because a failing QVERIFY returns at once and would leave the embedded copies missing
        // for the tests after this one.
        const bool faceEmpty = !detector.cascadeLoaded(Cascade::Face);
        const bool eyeEmpty = !detector.cascadeLoaded(Cascade::Eye);
        Q_INIT_RESOURCE(pellix_bundle);
        QVERIFY(dir.isEmpty());
        QVERIFY(faceEmpty);
        QVERIFY(eyeEmpty);
        // Confirms the bundle is back for the remaining tests.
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
        CascadePresenceDetector detector;
        // The nonexistent folder and the face-only one are passed over, and bothDir wins although
        // systemDir after it also holds both files.
        QCOMPARE(PresenceCascades::load(detector, { QStringLiteral("/nonexistent/"), faceOnly, bothDir, systemDir }),
            bothDir);
    }

    void searchOrder_data()
    {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("first");
        // Unset, the first folder is derived from the given application directory; a set value
        // gets a final slash added when it has none.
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
        // A null QString marks the row run with the variable unset, as distinct from any set
        // value.
        if (environment.isNull())
            qunsetenv("OPENCV_HAARCASCADES_DIR");
        else
            qputenv("OPENCV_HAARCASCADES_DIR", environment.toUtf8());
        const QStringList dirs = PresenceCascades::searchDirectories(QStringLiteral("/app"));
        // Cleared before the checks so a failing QCOMPARE cannot leave the variable set for later
        // tests.
        qunsetenv("OPENCV_HAARCASCADES_DIR");
        QCOMPARE(dirs.first(), first);
        // Whatever comes first, the list ends with these five folders in this order, the system
        // OpenCV folder last.
        QCOMPARE(dirs.mid(dirs.size() - 5),
            (QStringList { "/app/../Resources/haarcascades/", "/app/haarcascades/",
                "/opt/homebrew/share/opencv4/haarcascades/", "/usr/local/share/opencv4/haarcascades/", systemDir }));
    }
};

PELLIX_TEST_MAIN(TestPresenceCascades)
#include "TestPresenceCascades.moc"
