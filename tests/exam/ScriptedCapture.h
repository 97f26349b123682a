#pragma once

#include <opencv2/core/mat.hpp>
#include <opencv2/videoio.hpp>

#include <QCoreApplication>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>

// A camera for tests: opening device 0 succeeds from a given attempt on (never when 0), and the
// frames are handed out in order, then empty frames. Shared state lets the test watch the page's
// calls after the page took ownership of the capture. The tries at opening run on a worker while
// the test may look: what they write and the test reads at any time is atomic or locked.
class ScriptedCapture : public cv::VideoCapture
{
public:
    struct Script
    {
        int opensOnAttempt = 1;
        QList<cv::Mat> frames;
        std::atomic_int openCalls = 0;
        std::atomic_int reads = 0;
        // Reads made away from the application's thread: the worker that opened the device.
        std::atomic_int readsOffTheGuiThread = 0;
        int releases = 0;
        QList<int> setProperties;
        QMap<int, double> setValues;
        bool opened = false;

        // When each try at opening began, in order.
        QList<std::chrono::steady_clock::time_point> openTimes() const
        {
            const QMutexLocker lock(&openTimesMutex);
            return openTimesList;
        }

        mutable QMutex openTimesMutex;
        QList<std::chrono::steady_clock::time_point> openTimesList;
    };

    explicit ScriptedCapture(std::shared_ptr<Script> script)
        : m_script(std::move(script))
    {
    }

    using cv::VideoCapture::open;
    bool open(int index, int) override
    {
        {
            const QMutexLocker lock(&m_script->openTimesMutex);
            m_script->openTimesList << std::chrono::steady_clock::now();
        }
        const int calls = ++m_script->openCalls;
        m_script->opened = index == 0 && m_script->opensOnAttempt > 0 && calls >= m_script->opensOnAttempt;
        return m_script->opened;
    }
    bool isOpened() const override { return m_script->opened; }
    void release() override
    {
        ++m_script->releases;
        m_script->opened = false;
    }
    bool set(int propId, double value) override
    {
        m_script->setProperties << propId;
        m_script->setValues.insert(propId, value);
        return true;
    }
    bool read(cv::OutputArray image) override
    {
        if (m_script->reads >= m_script->frames.size()) {
            image.release();
            return false;
        }
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            ++m_script->readsOffTheGuiThread;
        m_script->frames.at(m_script->reads++).copyTo(image);
        return true;
    }

private:
    std::shared_ptr<Script> m_script;
};
