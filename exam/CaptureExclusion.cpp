/*
 * Capture exclusion for a platform without it: each query and each switch returns false. enable
 * also stores why, in a process-wide text that lastError reads and that the controller logs when
 * an attempt begins.
 */
#include "CaptureExclusion.h"

#include <QMutex>
#include <QMutexLocker>

namespace CaptureExclusion {

namespace {

    struct LastError
    {
        QMutex mutex;
        QString text;
    };

    LastError& lastErrorStore()
    {
        // A function-local static is built on first use, and the mutex guards the text across
        // threads.
        static LastError store;
        return store;
    }

} // namespace

bool isSupported()
{
    return false;
}

bool enable(QWidget* window)
{
    Q_UNUSED(window)
    LastError& store = lastErrorStore();
    QMutexLocker lock(&store.mutex);
    store.text = QStringLiteral("plateforme sans exclusion de capture");
    return false;
}

bool disable(QWidget* window)
{
    Q_UNUSED(window)
    return false;
}

bool isEnabled(QWidget* window)
{
    Q_UNUSED(window)
    return false;
}

QString lastError()
{
    LastError& store = lastErrorStore();
    QMutexLocker lock(&store.mutex);
    return store.text;
}

Guard::Guard(QWidget* window)
    : m_window(window)
{
}

Guard::~Guard()
{
    if (m_active)
        enable(m_window);
}

} // namespace CaptureExclusion
