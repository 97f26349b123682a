// The client starts without Qt Multimedia: the exam's photo camera and a question's video or audio
// load the multimedia module the first time they need it, and without it the attempt has no camera
// and the question says its media is unavailable. This program links what the client links, and
// runs from a folder of its own where the test itself takes the module away and puts it back.
#include "AppWindow.h"
#include "ExamCamera.h"
#include "ExamView.h"
#include "LogCapture.h"
#include "MappedLibraries.h"
#include "ModalDialogAnswerer.h"
#include "ModuleSetAside.h"
#include "MultimediaLoading.h"
#include "ScreenTestKit.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QFrame>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Qt Multimedia and what it brings with it.
const QStringList multimedia = { QStringLiteral("libQt6Multimedia"), QStringLiteral("libQt6MultimediaWidgets"),
    QStringLiteral("libpulse"), QStringLiteral("libsndfile"), QStringLiteral("pellix-multimedia") };

QJsonObject questionWithMedia(const QString& url, const QString& type)
{
    QJsonArray answers { QJsonObject { { "id", 1 }, { "text", "Oui" } },
        QJsonObject { { "id", 2 }, { "text", "Non" } } };
    QJsonObject q { { "id", 1 }, { "question_text", "Que montre le média ?" }, { "answers", answers } };
    if (!url.isEmpty())
        q.insert("media", QJsonObject { { "url", url }, { "type", type } });
    return q;
}

// The view's Qt objects of a class, found by name: this program does not link Qt Multimedia.
QList<QObject*> childrenOfClass(const QObject& parent, const char* className)
{
    QList<QObject*> out;
    for (QObject* child : parent.findChildren<QObject*>()) {
        if (child->inherits(className))
            out.append(child);
    }
    return out;
}

struct MediaScreen
{
    ExamView view;
    MediaScreen()
    {
        view.resize(1000, 700);
        view.show();
    }
    // The exam page is not the one shown: what the question shows is read as not hidden.
    QFrame* mediaFrame() const { return view.findChild<QFrame*>(QStringLiteral("ExamMediaFrame")); }
    QLabel* mediaLabel() const { return view.findChild<QLabel*>(QStringLiteral("ExamMediaImage")); }
    QPushButton* playButton() const { return view.findChild<QPushButton*>(QStringLiteral("MediaPlayBtn")); }
};

} // namespace

class TestMultimediaModule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initQuietTestLogger();
        // The build places the module beside this program; the first checks need it there.
        QVERIFY(putModuleBack(multimediaModulePath()));
    }

    void cleanupTestCase() { putModuleBack(multimediaModulePath()); }

    // Present beside the program, and still not loaded.
    void clientStartsWithoutMultimedia()
    {
        QVERIFY(QFile::exists(multimediaModulePath()));
        ModalDialogAnswerer answerer;
        QStringList atLogin;
        answerer.expect(ModalDialogAnswerer::reject(), [&](QWidget*) { atLogin = mappedMatching(multimedia); });
        AppWindow window;
        QTRY_COMPARE_WITH_TIMEOUT(answerer.pending(), 0, 10000);
        QCOMPARE(atLogin, QStringList());
        // The look at the maps sees the Qt the client does link.
        QVERIFY(!mappedMatching({ QStringLiteral("libQt6Widgets") }).isEmpty());
    }

    // The exam view is built, and questions without a clip shown, without the module.
    void examViewWithoutClipsLeavesItUnloaded()
    {
        LogCapture log;
        MediaScreen s;
        s.view.displayQuestionMedia(questionWithMedia(QString(), QString()));
        s.view.displayQuestionMedia(questionWithMedia(QStringLiteral("http://127.0.0.1:9/picture.png"), "image"));
        QCOMPARE(mappedMatching(multimedia), QStringList());
        QVERIFY(!log.contains(QStringLiteral("multimedia_module_loaded")));
    }

    void missingModuleLeavesNoCamera()
    {
        QVERIFY(setModuleAside(multimediaModulePath()));
        LogCapture log;
        const ExamCamera::Found found = ExamCamera::findDefault();
        QVERIFY(found.camera == nullptr);
        QCOMPARE(found.unavailable, WebcamUnavailable::ModuleUnavailable);
        const QJsonObject record = log.last(QStringLiteral("multimedia_module_unavailable")).data;
        QCOMPARE(record.value(QStringLiteral("path")).toString(), multimediaModulePath());
        QVERIFY(!record.value(QStringLiteral("error")).toString().isEmpty());
        QCOMPARE(mappedMatching(multimedia), QStringList());
    }

    void missingModuleLeavesClipsUnavailable_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("video") << "video";
        QTest::newRow("audio") << "audio";
    }
    void missingModuleLeavesClipsUnavailable()
    {
        QFETCH(QString, type);
        QVERIFY(!QFile::exists(multimediaModulePath()));
        LogCapture log;
        MediaScreen s;
        s.view.displayQuestionMedia(questionWithMedia(QStringLiteral("http://127.0.0.1:9/clip"), type));
        QVERIFY(!s.mediaFrame()->isHidden());
        QVERIFY(!s.mediaLabel()->isHidden());
        QCOMPARE(s.mediaLabel()->text(), QStringLiteral("⚠  Média indisponible"));
        QVERIFY(s.playButton()->isHidden());
        QCOMPARE(childrenOfClass(s.view, "QMediaPlayer"), QList<QObject*>());
        QCOMPARE(
            log.last(QStringLiteral("multimedia_module_unavailable")).data.value(QStringLiteral("path")).toString(),
            multimediaModulePath());
        QCOMPARE(mappedMatching(multimedia), QStringList());

        // The next question goes on as usual.
        s.view.displayQuestionMedia(questionWithMedia(QString(), QString()));
        QVERIFY(s.mediaFrame()->isHidden());
    }

    // The module put back is loaded by the first clip shown, once, and plays it in the view.
    void clipLoadsTheModuleOnFirstUse()
    {
        QVERIFY(putModuleBack(multimediaModulePath()));
        LogCapture log;
        MediaScreen s;
        QCOMPARE(mappedMatching(multimedia), QStringList());
        s.view.displayQuestionMedia(questionWithMedia(QStringLiteral("http://127.0.0.1:9/clip"), "video"));
        QCOMPARE(log.last(QStringLiteral("multimedia_module_loaded")).data.value(QStringLiteral("path")).toString(),
            multimediaModulePath());
        const QStringList mapped = mappedMatching(multimedia);
        QVERIFY2(mapped.contains(QStringLiteral("pellix-multimedia.so")), qPrintable(mapped.join(' ')));
        QVERIFY2(!mappedMatching({ QStringLiteral("libQt6Multimedia.") }).isEmpty(), qPrintable(mapped.join(' ')));

        // The player's Qt objects belong to the view, the video widget to its media frame.
        const QList<QObject*> players = childrenOfClass(s.view, "QMediaPlayer");
        QCOMPARE(players.size(), 1);
        QCOMPARE(players.first()->parent(), &s.view);
        const QList<QObject*> videos = childrenOfClass(s.view, "QVideoWidget");
        QCOMPARE(videos.size(), 1);
        QCOMPARE(videos.first()->parent(), s.mediaFrame());
        QVERIFY(!qobject_cast<QWidget*>(videos.first())->isHidden());
        QVERIFY(s.mediaLabel()->isHidden());
        QCOMPARE(players.first()->property("source").toUrl(), QUrl(QStringLiteral("http://127.0.0.1:9/clip")));
        QVERIFY(!s.playButton()->isHidden());
        s.playButton()->click();
        QCOMPARE(s.playButton()->text(), QStringLiteral("Pause"));

        // A second view of the same run makes its player from the module already loaded.
        LogCapture again;
        MediaScreen second;
        second.view.displayQuestionMedia(questionWithMedia(QStringLiteral("http://127.0.0.1:9/sound"), "audio"));
        QVERIFY(!again.contains(QStringLiteral("multimedia_module_loaded")));
        QCOMPARE(childrenOfClass(second.view, "QMediaPlayer").size(), 1);
        QVERIFY(qobject_cast<QWidget*>(childrenOfClass(second.view, "QVideoWidget").first())->isHidden());
        QVERIFY(!second.playButton()->isHidden());
    }
};

PELLIX_TEST_MAIN(TestMultimediaModule)
#include "TestMultimediaModule.moc"
