/*
 * Counts application-wide focus losses by filtering the application object's events between
 * start() and stop(). The filter only observes: it returns false, so every event still reaches its
 * target.
 */
#include "FocusWatcher.h"

#include "JsonLogger.h"
#include "ProctoringEventNames.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJsonObject>

FocusWatcher::FocusWatcher(QObject* parent)
    : QObject(parent)
{
}

bool FocusWatcher::start()
{
    // Repeated starts install the filter once. With no application object the watcher is still
    // marked active and simply sees nothing.
    if (!m_active) {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installEventFilter(this);
        m_active = true;
    }
    return true;
}

void FocusWatcher::stop()
{
    if (!m_active)
        return;
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    m_active = false;
}

bool FocusWatcher::isActive() const
{
    return m_active;
}

int FocusWatcher::lossCount() const
{
    return m_lossCount;
}

bool FocusWatcher::eventFilter(QObject* watched, QEvent* event)
{
    Q_UNUSED(watched)
    if (!m_active)
        return false;
    // Only the application-wide events: window deactivation reaches every visible widget of the
    // window, so counting it would count one switch of application many times.
    switch (event->type()) {
    case QEvent::ApplicationActivate:
        emit focusGained();
        break;
    case QEvent::ApplicationDeactivate:
        // Incremented before emitting, so the first loss reports 1 in both signals and in the log.
        ++m_lossCount;
        emit focusLost(m_lossCount);
        emit focusLossCountChanged(m_lossCount);
        JsonLogger::debug(
            QStringLiteral("security"), ProctoringEventNames::focusLost, { { QStringLiteral("count"), m_lossCount } });
        break;
    default:
        break;
    }
    // Never consumed, so other filters and widgets still receive the activation events.
    return false;
}
