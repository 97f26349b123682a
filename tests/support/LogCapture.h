#pragma once

#include "JsonLogger.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>

// Records every log record written while it lives, for tests to assert on.
class LogCapture : public QObject
{
    Q_OBJECT

public:
    struct Record
    {
        JsonLogger::Level level = JsonLogger::Info;
        QString component;
        QString event;
        QJsonObject data;
        QString correlationId;
    };

    explicit LogCapture(QObject* parent = nullptr);

    const QList<Record>& records() const;
    QStringList events() const;
    int count(const QString& event) const;
    bool contains(const QString& event) const;
    // The last record with this event name; an empty record when there is none.
    Record last(const QString& event) const;
    void clear();

private:
    QList<Record> m_records;
};
