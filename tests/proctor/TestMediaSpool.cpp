/*
 * Exercises MediaSpool against real temporary folders. Writing creates the folder and replaces a
 * file of the same name, and files and folder end up owner-only. Only plain, visible files at the
 * top level are counted. A cap refuses further writes, and names that would leave the folder are
 * refused. Purge deletes just the counted files. write returns Written, Full or WriteFailed, and
 * the tests check the folder's contents as well as that result. Each test owns a QTemporaryDir
 * that is removed when the test ends, so no test sees another test's files.
 */
#include "MediaSpool.h"
#include "TestEnvironment.h"
#include "TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestMediaSpool : public QObject
{
    Q_OBJECT

private:
    // A failed QVERIFY here returns from this helper only; the test is still marked as failed.
    static void touch(const QString& path, const QByteArray& content = "x")
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

private slots:
    void writeCreatesTheDirectoryAndReplaces()
    {
        QTemporaryDir root;
        // The two missing levels a/b under the temporary root mean write must create the whole
        // path.
        const QString dir = root.filePath(QStringLiteral("a/b/pending_media"));
        const MediaSpool spool(dir);
        QCOMPARE(spool.write("first", QStringLiteral("webcam_1.jpg")), MediaSpool::WriteResult::Written);
        // Writing the same name again replaces the file entirely with the longer content, and the
        // count stays 1.
        QCOMPARE(spool.write("second, longer", QStringLiteral("webcam_1.jpg")), MediaSpool::WriteResult::Written);
        QCOMPARE(TestFiles::readFile(dir + QStringLiteral("/webcam_1.jpg")), QByteArray("second, longer"));
        QCOMPARE(spool.fileCount(), 1);
    }

    // Captures of a candidate stay private on a shared machine, also in a folder an older version
    // made with the default mode.
    void spoolIsPrivate_data()
    {
        QTest::addColumn<bool>("olderLooseFolder");
        QTest::newRow("new folder") << false;
        QTest::newRow("older 0755 folder") << true;
    }

    void spoolIsPrivate()
    {
        QFETCH(bool, olderLooseFolder);
        QTemporaryDir root;
        const QString dir = root.filePath(QStringLiteral("pending_media"));
        // The folder is created first with mode 0755, to show that the spool tightens a folder
        // that already exists and not only one it creates.
        if (olderLooseFolder) {
            QVERIFY(QDir().mkpath(dir));
            QVERIFY(QFile::setPermissions(dir,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
        }
        const MediaSpool spool(dir);
        QCOMPARE(spool.write("jpeg", QStringLiteral("webcam_1.jpg")), MediaSpool::WriteResult::Written);
        // Qt reports the current user's rights separately from the owner's, so both sets of flags
        // appear. The file ends up 0600 and the folder 0700.
        const QFileDevice::Permissions ownerOnly
            = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
        QCOMPARE(QFile::permissions(dir + QStringLiteral("/webcam_1.jpg")), ownerOnly);
        QCOMPARE(QFile::permissions(dir), ownerOnly | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    }

    void onlyPlainFilesCount()
    {
        QTemporaryDir root;
        // Here the spool is the temporary root itself, with a cap of 3.
        const MediaSpool spool(root.path(), 3);
        touch(root.filePath(QStringLiteral(".hidden")));
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("sub")));
        touch(root.filePath(QStringLiteral("sub/inside.jpg")));
        // A dot file, a subfolder and a file inside that subfolder are all ignored by the count.
        QCOMPARE(spool.fileCount(), 0);
        touch(root.filePath(QStringLiteral("one.jpg")));
        QCOMPARE(spool.fileCount(), 1);
    }

    void capRefusesTheNextCapture()
    {
        QTemporaryDir root;
        const MediaSpool spool(root.path(), 3);
        // Three distinct names fill the cap of 3 exactly.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(spool.write("x", QStringLiteral("f%1.jpg").arg(i)), MediaSpool::WriteResult::Written);
        QCOMPARE(spool.write("y", QStringLiteral("f9.jpg")), MediaSpool::WriteResult::Full);
        // A full spool refuses even a name it already holds: it only grows within an attempt.
        QCOMPARE(spool.write("y", QStringLiteral("f0.jpg")), MediaSpool::WriteResult::Full);
        // The count comes first: a full spool reports itself full whatever the name it is given.
        QCOMPARE(spool.write("y", QStringLiteral("../escape.jpg")), MediaSpool::WriteResult::Full);
        QCOMPARE(spool.write("y", QString()), MediaSpool::WriteResult::Full);
        QCOMPARE(spool.fileCount(), 3);
        // The refused write left no new file behind and did not overwrite f0.jpg.
        QVERIFY(!QFile::exists(root.filePath(QStringLiteral("f9.jpg"))));
        QCOMPARE(TestFiles::readFile(root.filePath(QStringLiteral("f0.jpg"))), QByteArray("x"));
    }

    void namesThatLeaveTheSpoolAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        // With an empty spool the cap cannot interfere, so the name check alone gives WriteFailed.
        QTest::newRow("parent directory") << "../escape.jpg";
        QTest::newRow("absolute path") << "/tmp/escape.jpg";
        QTest::newRow("dot-dot") << "..";
        QTest::newRow("empty") << "";
    }

    void namesThatLeaveTheSpoolAreRefused()
    {
        QFETCH(QString, name);
        QTemporaryDir root;
        const QString dir = root.filePath(QStringLiteral("spool"));
        QCOMPARE(MediaSpool(dir).write("x", name), MediaSpool::WriteResult::WriteFailed);
        // Nothing appears in the parent folder, which is where ../escape.jpg would have landed.
        QCOMPARE(QDir(root.path()).entryList(QDir::Files).size(), 0);
    }

    void unwritableDirectoryFails()
    {
        QTemporaryDir root;
        // A plain file stands where a parent folder is needed, so the spool folder cannot be
        // created.
        touch(root.filePath(QStringLiteral("not-a-dir")));
        const MediaSpool spool(root.filePath(QStringLiteral("not-a-dir/pending_media")));
        QCOMPARE(spool.write("x", QStringLiteral("a.jpg")), MediaSpool::WriteResult::WriteFailed);
    }

    void purgeRemovesCountedFilesOnly()
    {
        QTemporaryDir root;
        const MediaSpool spool(root.path());
        for (int i = 0; i < 3; ++i)
            touch(root.filePath(QStringLiteral("f%1.jpg").arg(i)));
        touch(root.filePath(QStringLiteral(".keep")));
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("sub")));
        // purge returns how many files it removed: the three .jpg files. .keep and sub are left
        // alone.
        QCOMPARE(spool.purge(), 3);
        QCOMPARE(spool.fileCount(), 0);
        QVERIFY(QFile::exists(root.filePath(QStringLiteral(".keep"))));
        QVERIFY(QDir(root.filePath(QStringLiteral("sub"))).exists());
        // A second purge finds nothing, and a folder that does not exist also yields 0.
        QCOMPARE(spool.purge(), 0);
        QCOMPARE(MediaSpool(root.filePath(QStringLiteral("missing"))).purge(), 0);
    }
};

PELLIX_TEST_MAIN(TestMediaSpool)
#include "TestMediaSpool.moc"
