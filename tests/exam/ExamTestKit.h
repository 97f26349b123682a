#pragma once

// Helpers for the exam controller's tests (header only: include it from targets that link
// pellix_exam): a scripted camera, stepped timers and the two fake servers behind a signed-in client.
#include "ConfigManager.h"
#include "ExamCamera.h"
#include "ExamController.h"
#include "FakeExamServer.h"
#include "FakeProctoringService.h"
#include "NetTestKit.h"

#include <QFile>
#include <QJsonDocument>
#include <QList>
#include <QMetaObject>
#include <QPair>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

// A camera whose images, activity changes and drop-outs the test delivers.
class FakeCamera : public ExamCamera
{
public:
    FakeCamera() = default;

    bool isActive() const override { return m_active; }
    void setActive(bool active) override
    {
        ++switches;
        if (active == m_active)
            return;
        m_active = active;
        emit activeChanged(active);
    }
    int capture() override
    {
        if (!m_active)
            return -1;
        ++captures;
        requests.append(++m_lastId);
        return m_lastId;
    }
    QList<ExamCameraFormat> formats() const override { return offered; }
    void setFormat(int index) override { chosenFormat = index; }

    // The camera stops on its own, as a webcam unplugged or taken by another program does.
    void dropOut()
    {
        m_active = false;
        emit activeChanged(false);
    }
    // Answers the oldest open request with an image.
    bool deliverNext(const QImage& image)
    {
        if (requests.isEmpty())
            return false;
        emit imageCaptured(requests.takeFirst(), image);
        return true;
    }

    // Open requests, oldest first, and every request ever made.
    QList<int> requests;
    int captures = 0;
    QList<ExamCameraFormat> offered;
    int chosenFormat = -1;
    int switches = 0;

private:
    bool m_active = false;
    int m_lastId = 0;
};

// A controller's timer, found by name.
inline QTimer* timerOf(const ExamController& controller, const char* name)
{
    return controller.findChild<QTimer*>(QLatin1String(name));
}

// One timeout of a timer, as if its interval had passed.
inline void fire(QTimer* timer)
{
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

inline QImage testImage(QColor colour = QColor(200, 180, 160))
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The fake exam server with the fake proctoring service on the same loopback port, and a client
// signed in to it whose configuration names both.
struct ExamServers
{
    FakeExamServer exam;
    FakeProctoringService proctor;
    QTemporaryDir dir;
    std::unique_ptr<ConfigManager> config;
    std::unique_ptr<NetworkManager> client;
    std::shared_ptr<RecordingRetryTimer> retries = std::make_shared<RecordingRetryTimer>();

    bool start()
    {
        proctor.mount(exam.server());
        if (!exam.listen())
            return false;
        proctor.setSigningKey(exam.proctoringKey().toUtf8());
        QFile ini(dir.filePath(QStringLiteral("config.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            return false;
        ini.write("[Server]\nurl=" + exam.baseUrl().toUtf8()
            + "\n[Proctoring]\nbaseUrl=" + exam.server().origin().toUtf8() + "/\n");
        ini.close();
        config = std::make_unique<ConfigManager>(nullptr, dir.filePath(QStringLiteral("config.ini")));
        client = std::make_unique<NetworkManager>();
        client->setConfigManager(config.get());
        client->setRetryTimer(retries);
        if (!signInForTest(*client, FakeExamServer::demoEmail(), FakeExamServer::demoPassword()))
            return false;
        const bool settled = QTest::qWaitFor([this] { return !client->isForbiddenFetchInFlight(); }, 10000);
        exam.server().clearRequests();
        return settled;
    }

    QList<FakeProctoringService::Received> eventsOfType(const QString& type) const
    {
        QList<FakeProctoringService::Received> out;
        for (const FakeProctoringService::Received& r : proctor.events()) {
            if (r.event.value(QStringLiteral("event_type")).toString() == type)
                out.append(r);
        }
        return out;
    }
};

// Prepares exam `qcmId` on the controller's server client and starts it: false when the questions
// or the start do not come.
inline bool startExamOn(ExamController& controller, const QString& qcmId = QStringLiteral("12"))
{
    QSignalSpy prepared(&controller, &ExamController::examPrepared);
    controller.prepareExam(qcmId);
    if (!prepared.wait(10000))
        return false;
    QSignalSpy started(&controller, &ExamController::examStarted);
    controller.startExam();
    return started.wait(10000);
}

// The meta object an upload carried.
inline QJsonObject uploadMeta(const FakeProctoringService::Received& upload)
{
    const FakeProctoringService::FormPart* part = upload.part("meta");
    return part ? QJsonDocument::fromJson(part->body).object() : QJsonObject();
}
