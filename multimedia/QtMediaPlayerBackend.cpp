/*
 * Wraps a QMediaPlayer, its audio output and a hidden video widget, all parented into the caller's
 * objects. The QPointer members become null if those parents delete the objects first. Each call
 * checks the player and does nothing once it is gone, and isPlaying() then reports false.
 */
#include "QtMediaPlayerBackend.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QVideoWidget>

QtMediaPlayerBackend::QtMediaPlayerBackend(QObject* owner, QWidget* videoParent)
    : m_player(new QMediaPlayer(owner))
    , m_audioOutput(new QAudioOutput(owner))
    , m_videoWidget(new QVideoWidget(videoParent))
{
    m_videoWidget->hide();
    m_player->setVideoOutput(m_videoWidget.data());
    // Qt 6 plays sound only through an output set on the player: without one, audio media are mute.
    m_player->setAudioOutput(m_audioOutput.data());
}

// Deletes nothing: the QPointer members do not own the Qt objects, which their parents delete.
QtMediaPlayerBackend::~QtMediaPlayerBackend() = default;

void QtMediaPlayerBackend::setSource(const QUrl& url)
{
    if (m_player)
        m_player->setSource(url);
}

void QtMediaPlayerBackend::play()
{
    if (m_player)
        m_player->play();
}

void QtMediaPlayerBackend::pause()
{
    if (m_player)
        m_player->pause();
}

void QtMediaPlayerBackend::stop()
{
    if (m_player)
        m_player->stop();
}

bool QtMediaPlayerBackend::isPlaying() const
{
    return m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
}

QWidget* QtMediaPlayerBackend::videoWidget() const
{
    return m_videoWidget.data();
}
