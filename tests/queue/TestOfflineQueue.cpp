/*
 * Tests the on-disk queue of failed submissions through its public calls. Each test builds an
 * OfflineQueue over a QTemporaryDir and drives enqueue, add, drain, keepRejected or save. It then
 * checks the bytes on disk, the POSIX permission bits and the records caught by LogCapture.
 * Damaged inputs are written with writeAll before the queue is constructed, because the tests
 * expect loading and judging the file to happen in the constructor. The last test runs a separate
 * writer process and kills it in mid-write, then checks that a reload keeps every entry the writer
 * reported as committed.
 */
#include "LogCapture.h"
#include "OfflineQueue.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Two calls with the same examId and time give equal entries, which the reload comparisons rely
// on; the default time appears in the file as the text "1700000000123", not as a JSON number.
OfflineQueue::Entry submission(const QString& examId, qint64 at = 1700000000123)
{
    return { QStringLiteral("qcm_submission"),
        { { QStringLiteral("examId"), examId }, { QStringLiteral("answers"), QJsonObject { { "0", 1 } } },
            { QStringLiteral("sessionToken"), QStringLiteral("tok") } },
        at };
}

// A missing or unopenable file reads as an empty array, the same as an empty file.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// If the open fails, QVERIFY records the failure and returns from this helper only, so the calling
// test goes on running.
void writeAll(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Owner, group and other bits, without Qt's bits for the current user.
const QFileDevice::Permissions kPosixBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
    | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
    | QFileDevice::WriteOther | QFileDevice::ExeOther;

// Aside copies are named after the base name plus ".unreadable-" and a suffix; passing
// "offline_queue_rejected" lists those made for the rejected-entries file instead.
QStringList asideFiles(const QString& directory, const QString& file = QStringLiteral("offline_queue"))
{
    return QDir(directory).entryList({ file + QStringLiteral(".unreadable-*.json") }, QDir::Files);
}

} // namespace

// The queue of failed submissions and its file: format, atomic saves, permissions, and what a
// damaged file becomes.
class TestOfflineQueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initQuietTestLogger(); }

    // The expected bytes show the saved format: one compact array, keys in alphabetical order, and
    // queuedAtMs stored as text.
    void enqueueWritesCompactSortedArray()
    {
        QTemporaryDir dir;
        // The two nested folders do not exist yet, so the queue must create the missing path
        // before its first save.
        const QString nested = dir.filePath(QStringLiteral("a/b"));
        LogCapture log;
        OfflineQueue queue(nested);
        QSignalSpy changed(&queue, &OfflineQueue::queueChanged);
        queue.enqueue(submission(QStringLiteral("12")));
        QCOMPARE(changed.size(), 1);
        // The signal's first argument carries the queue size after the change, 1 here.
        QCOMPARE(changed.at(0).at(0).toInt(), 1);
        QCOMPARE(readAll(nested + QStringLiteral("/offline_queue.json")),
            QByteArray("[{\"payload\":{\"answers\":{\"0\":1},\"examId\":\"12\",\"sessionToken\":\"tok\"},"
                       "\"queuedAtMs\":\"1700000000123\",\"type\":\"qcm_submission\"}]"));
        QCOMPARE(log.last(QStringLiteral("offlineEnqueue")).data,
            QJsonObject({ { "type", "qcm_submission" }, { "queueSize", 1 } }));

        // drain hands back every entry and leaves the queue empty.
        const QList<OfflineQueue::Entry> drained = queue.drain();
        QCOMPARE(drained.size(), 1);
        QCOMPARE(queue.size(), 0);
        // An empty queue leaves no file behind, and nothing comes back from it.
        QVERIFY(!QFileInfo::exists(queue.filePath()));
        // A second queue opened on the same folder confirms that the drained entry does not come
        // back.
        QCOMPARE(OfflineQueue(nested).size(), 0);
        QCOMPARE(log.last(QStringLiteral("offlineDrain")).data, QJsonObject({ { "drained", 1 }, { "remaining", 0 } }));
    }

    // The first queue is destroyed at the end of the inner block, so the new instance must load
    // both entries from disk, in the order they were enqueued.
    void reopenedQueueSeesEntries()
    {
        QTemporaryDir dir;
        {
            OfflineQueue queue(dir.path());
            queue.enqueue(submission(QStringLiteral("12"), 1));
            queue.enqueue(submission(QStringLiteral("27"), 2));
        }
        LogCapture log;
        OfflineQueue reopened(dir.path());
        QCOMPARE(reopened.entries(), QList<OfflineQueue::Entry>({ submission("12", 1), submission("27", 2) }));
        QCOMPARE(log.last(QStringLiteral("offlineLoad")).data, QJsonObject({ { "queueSize", 2 } }));
    }

    // Readable by the user alone, also when an older file had looser permissions.
    void fileIsPrivate()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("offline_queue.json"));
        // The pre-existing file is given group and other read bits, so the check below shows that
        // a save resets the permissions rather than keeping them.
        writeAll(path, "[]");
        QVERIFY(QFile::setPermissions(
            path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        OfflineQueue queue(dir.path());
        queue.enqueue(submission(QStringLiteral("12")));
        // Masking with kPosixBits drops Qt's current-user flags, leaving only owner read and write
        // to compare.
        QCOMPARE(QFile::permissions(path) & kPosixBits, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        QTemporaryDir fresh;
        // A queue in an empty folder creates its file with the same owner-only bits.
        OfflineQueue created(fresh.path());
        created.enqueue(submission(QStringLiteral("12")));
        QCOMPARE(QFile::permissions(created.filePath()) & kPosixBits, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void unreadableFileIsMovedAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("cut file") << QByteArray("[{\"type\":\"qcm_submission\",\"payload\":{\"examId\":\"1");
        QTest::newRow("object, not an array") << QByteArray("{\"type\":\"qcm_submission\"}");
        QTest::newRow("empty file") << QByteArray();
        // The length 10 is given explicitly so the embedded zero byte is kept.
        QTest::newRow("binary garbage") << QByteArray("\x00\xff\x10garbage", 10);
    }

    void unreadableFileIsMovedAside()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        writeAll(dir.filePath(QStringLiteral("offline_queue.json")), content);
        LogCapture log;
        OfflineQueue queue(dir.path());
        // A file that fails as a whole loads no entries, is logged once as unreadable, and is not
        // followed by an offlineLoad record.
        QCOMPARE(queue.size(), 0);
        QCOMPARE(log.count(QStringLiteral("offlineQueueUnreadable")), 1);
        QVERIFY(!log.contains(QStringLiteral("offlineLoad")));
        const QStringList aside = asideFiles(dir.path());
        QCOMPARE(aside.size(), 1);
        // The copy set aside must hold the original bytes unchanged, and the log names where it
        // went.
        QCOMPARE(readAll(dir.filePath(aside.first())), content);
        QCOMPARE(log.last(QStringLiteral("offlineQueueUnreadable")).data.value("movedTo").toString(),
            dir.filePath(aside.first()));

        // The next save writes a fresh array in place, leaving the aside copy untouched.
        queue.enqueue(submission(QStringLiteral("12")));
        QVERIFY(QJsonDocument::fromJson(readAll(queue.filePath())).isArray());
        QCOMPARE(readAll(dir.filePath(aside.first())), content);
    }

    // A folder standing where the file belongs cannot be opened: it is moved aside like a file
    // that cannot be parsed, whatever it holds, and the queue starts afresh.
    void unopenableFileIsMovedAside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("offline_queue.json"));
        // mkpath on the file's own path creates a folder where the queue expects its file.
        QVERIFY(QDir().mkpath(path));
        writeAll(path + QStringLiteral("/kept.txt"), "kept");
        LogCapture log;
        OfflineQueue queue(dir.path());
        QCOMPARE(queue.size(), 0);
        QCOMPARE(log.count(QStringLiteral("offlineQueueUnreadable")), 1);
        const auto record = log.last(QStringLiteral("offlineQueueUnreadable"));
        QCOMPARE(record.data.value("reason").toString(), QStringLiteral("unopenable"));
        QVERIFY(record.data.value("moved").toBool());
        const QString movedTo = record.data.value("movedTo").toString();
        // The whole folder is renamed, contents included, so kept.txt is found under the moved-to
        // path.
        QCOMPARE(readAll(movedTo + QStringLiteral("/kept.txt")), QByteArray("kept"));

        queue.enqueue(submission(QStringLiteral("12")));
        // The new entry is the only one a fresh reload sees.
        QCOMPARE(OfflineQueue(dir.path()).entries(), QList { submission(QStringLiteral("12")) });
    }

    // Each entry names the account it belongs to; files written before that field still load,
    // and an entry without an account is written as before.
    void accountRoundTrip()
    {
        QTemporaryDir dir;
        OfflineQueue::Entry owned = submission(QStringLiteral("12"), 1);
        owned.account = QStringLiteral("candidat@pellix.example");
        {
            OfflineQueue queue(dir.path());
            queue.enqueue(owned);
            queue.enqueue(submission(QStringLiteral("27"), 2));
        }
        const QJsonArray written = QJsonDocument::fromJson(readAll(dir.filePath("offline_queue.json"))).array();
        QCOMPARE(written.at(0).toObject().value("account").toString(), QStringLiteral("candidat@pellix.example"));
        // An entry with no account leaves the key out, so its form matches files written before
        // the field existed.
        QVERIFY(!written.at(1).toObject().contains("account"));
        OfflineQueue reopened(dir.path());
        QCOMPARE(reopened.entries(), QList({ owned, submission(QStringLiteral("27"), 2) }));
        QVERIFY(OfflineQueueFile::belongsTo(owned, QStringLiteral("candidat@pellix.example")));
        QVERIFY(!OfflineQueueFile::belongsTo(owned, QStringLiteral("autre@pellix.example")));
        // An entry with no account counts as belonging to any account.
        QVERIFY(OfflineQueueFile::belongsTo(submission(QStringLiteral("27")), QStringLiteral("autre@pellix.example")));
    }

    // Refused entries go to a file of their own, private, appended to, and never written over a
    // file that cannot be read: that one is kept aside, whole, and a new file takes the entries.
    void rejectedEntriesAreKept()
    {
        QTemporaryDir dir;
        OfflineQueue queue(dir.path());
        QCOMPARE(queue.rejectedFilePath(), dir.filePath(QStringLiteral("offline_queue_rejected.json")));
        // Each call appends: after two calls the rejected file holds both entries in call order.
        QVERIFY(queue.keepRejected({ submission(QStringLiteral("12"), 1) }));
        QVERIFY(queue.keepRejected({ submission(QStringLiteral("27"), 2) }));
        const OfflineQueueFile::Parsed kept = OfflineQueueFile::parse(readAll(queue.rejectedFilePath()));
        QCOMPARE(kept.entries, QList({ submission(QStringLiteral("12"), 1), submission(QStringLiteral("27"), 2) }));
        QCOMPARE(QFile::permissions(queue.rejectedFilePath()) & kPosixBits,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Rejected entries never enter the main queue.
        QCOMPARE(queue.size(), 0);

        // A damaged rejected file must not be overwritten: keepRejected still succeeds, sets the
        // damaged file aside and starts a new file holding only entry 31.
        writeAll(queue.rejectedFilePath(), "{cut");
        LogCapture log;
        QVERIFY(queue.keepRejected({ submission(QStringLiteral("31"), 3) }));
        QCOMPARE(OfflineQueueFile::parse(readAll(queue.rejectedFilePath())).entries,
            QList { submission(QStringLiteral("31"), 3) });
        const QStringList aside = asideFiles(dir.path(), QStringLiteral("offline_queue_rejected"));
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readAll(dir.filePath(aside.first())), QByteArray("{cut"));
        // The unreadable record names the rejected file's path, and no save failure is logged.
        QCOMPARE(log.last(QStringLiteral("offlineQueueUnreadable")).data.value("path").toString(),
            queue.rejectedFilePath());
        QVERIFY(!log.contains(QStringLiteral("offlineRejectedSaveFailed")));
    }

    void damagedEntries_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("entries");
        QTest::addColumn<qint64>("firstQueuedAt");
        QTest::addColumn<QJsonObject>("record");

        // The four non-object elements are skipped and counted, and only the valid object loads.
        QTest::newRow("elements of the wrong type skipped")
            << QByteArray("[1,\"x\",null,[],{\"type\":\"qcm_submission\",\"payload\":{},\"queuedAtMs\":\"5\"}]") << 1
            << qint64(5) << QJsonObject({ { "skipped", 4 }, { "mended", 0 } });
        // A queuedAtMs too large for qint64 keeps the entry but sets the time to 0 and counts it
        // as mended.
        QTest::newRow("huge number as text")
            << QByteArray("[{\"type\":\"qcm_submission\",\"payload\":{},\"queuedAtMs\":\"99999999999999999999999\"}]")
            << 1 << qint64(0) << QJsonObject({ { "skipped", 0 }, { "mended", 1 } });
        QTest::newRow("huge number") << QByteArray(
            "[{\"type\":\"qcm_submission\",\"payload\":{},\"queuedAtMs\":1e300}]")
                                     << 1 << qint64(0) << QJsonObject({ { "skipped", 0 }, { "mended", 1 } });
        // A plain JSON number is accepted as is; the empty record means no damaged-entries log is
        // expected.
        QTest::newRow("number accepted") << QByteArray("[{\"type\":\"t\",\"payload\":{},\"queuedAtMs\":42}]") << 1
                                         << qint64(42) << QJsonObject();
        QTest::newRow("account not a text")
            << QByteArray("[{\"type\":\"t\",\"payload\":{},\"queuedAtMs\":\"3\",\"account\":7}]") << 1 << qint64(3)
            << QJsonObject({ { "skipped", 0 }, { "mended", 1 } });
        // A payload that is not an object and a missing type are both mended rather than skipped,
        // and the entry keeps its time of 7.
        QTest::newRow("payload not an object, type missing")
            << QByteArray("[{\"payload\":[1],\"queuedAtMs\":\"7\"}]") << 1 << qint64(7)
            << QJsonObject({ { "skipped", 0 }, { "mended", 1 } });
    }

    void damagedEntries()
    {
        QFETCH(QByteArray, content);
        QFETCH(QJsonObject, record);
        QTemporaryDir dir;
        writeAll(dir.filePath(QStringLiteral("offline_queue.json")), content);
        LogCapture log;
        OfflineQueue queue(dir.path());
        QTEST(queue.size(), "entries");
        QTEST(queue.entries().constFirst().queuedAtMs, "firstQueuedAt");
        QCOMPARE(log.count(QStringLiteral("offlineQueueDamagedEntries")), record.isEmpty() ? 0 : 1);
        if (!record.isEmpty())
            QCOMPARE(log.last(QStringLiteral("offlineQueueDamagedEntries")).data, record);
        // Damaged entries never set the file aside; only a file unreadable as a whole is moved.
        QVERIFY(asideFiles(dir.path()).isEmpty());
    }

    // An entry that could not be written is not kept either: nothing claims answers a restart
    // would not find.
    void failedSaveIsAWarning()
    {
        QTemporaryDir dir;
        OfflineQueue queue(dir.path());
        // A directory where the file belongs: nothing can replace it.
        QVERIFY(QDir().mkpath(queue.filePath() + QStringLiteral("/blocker")));
        LogCapture log;
        QVERIFY(!queue.enqueue(submission(QStringLiteral("12"))));
        // add reports the failure with a zero handle, where enqueue reports it with false.
        QCOMPARE(queue.add(submission(QStringLiteral("27"))), OfflineQueue::Handle(0));
        // Neither entry stays in memory after its save failed.
        QCOMPARE(queue.size(), 0);
        QVERIFY(!log.contains(QStringLiteral("offlineEnqueue")));
        // Each failed attempt logs its own warning, two in all.
        QCOMPARE(log.count(QStringLiteral("offlineQueueSaveFailed")), 2);
        QCOMPARE(log.last(QStringLiteral("offlineQueueSaveFailed")).level, JsonLogger::Warn);
        // A later save on the same blocked path also fails.
        QVERIFY(!queue.save());
    }

    // A writer killed at random moments while it rewrites the queue never leaves a file that
    // loads fewer entries than it had committed.
    void killedWriterLosesNothing()
    {
        QTemporaryDir dir;
        for (int round = 0; round < 6; ++round) {
            QProcess writer;
            writer.start(QStringLiteral(PELLIX_QUEUE_WRITER), { dir.path() });
            QVERIFY(writer.waitForStarted(5000));
            int committed = 0;
            // The stop point grows by 35 each round, from 40 up to 215, so the kill lands at
            // different moments of the rewrite.
            const int stopAfter = 40 + round * 35;
            QByteArray pending;
            QVERIFY(QTest::qWaitFor(
                [&] {
                    // The writer prints one committed count per line; a partial line waits in
                    // pending until its newline arrives, and committed keeps the last full count.
                    pending += writer.readAllStandardOutput();
                    while (pending.contains('\n')) {
                        const int at = pending.indexOf('\n');
                        committed = pending.left(at).toInt();
                        pending.remove(0, at + 1);
                    }
                    return committed >= stopAfter;
                },
                20000));
            // Killed without warning, so a rewrite may be cut off at any point.
            writer.kill();
            writer.waitForFinished(5000);
            OfflineQueue reloaded(dir.path());
            // The reload may show more than committed, because a write can finish after the last
            // count was read.
            QVERIFY2(reloaded.size() >= committed,
                qPrintable(QStringLiteral("round %1: %2 < %3").arg(round).arg(reloaded.size()).arg(committed)));
            // A cut-off rewrite must never leave a file that loads as unreadable.
            QVERIFY(asideFiles(dir.path()).isEmpty());
        }
    }
};

PELLIX_TEST_MAIN(TestOfflineQueue)
#include "TestOfflineQueue.moc"
