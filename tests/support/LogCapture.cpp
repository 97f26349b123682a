/*
 * Records log output for tests: the constructor calls JsonLogger::init() and subscribes to its
 * instance's logWritten signal, and every query scans the collected list in arrival order.
 */
#include "LogCapture.h"

LogCapture::LogCapture(QObject* parent)
    : QObject(parent)
{
    JsonLogger::init();
    // A direct connection appends in the emitting thread, so a record is listed by the time the
    // logging call returns.
    connect(
        JsonLogger::instance(), &JsonLogger::logWritten, this,
        [this](JsonLogger::Level lvl, const QString& component, const QString& event, const QJsonObject& data,
            const QString& correlationId) {
            m_records.append({ lvl, component, event, data, correlationId });
        },
        Qt::DirectConnection);
}

const QList<LogCapture::Record>& LogCapture::records() const
{
    return m_records;
}

QStringList LogCapture::events() const
{
    QStringList out;
    for (const Record& r : m_records)
        out.append(r.event);
    return out;
}

int LogCapture::count(const QString& event) const
{
    int n = 0;
    for (const Record& r : m_records)
        n += r.event == event ? 1 : 0;
    return n;
}

bool LogCapture::contains(const QString& event) const
{
    return count(event) > 0;
}

LogCapture::Record LogCapture::last(const QString& event) const
{
    // Walking from the newest end returns the latest match.
    for (auto it = m_records.crbegin(); it != m_records.crend(); ++it) {
        if (it->event == event)
            return *it;
    }
    return {};
}

void LogCapture::clear()
{
    m_records.clear();
}
