#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

// Stands in for the desktop's URL opener for the given schemes while it lives, and keeps what
// the program asked it to open.
class UrlOpenerCatcher : public QObject
{
    Q_OBJECT

public:
    explicit UrlOpenerCatcher(const QStringList& schemes, QObject* parent = nullptr);
    ~UrlOpenerCatcher() override;

    QList<QUrl> opened;

public slots:
    void open(const QUrl& url);

private:
    Q_DISABLE_COPY(UrlOpenerCatcher)

    QStringList m_schemes;
};
