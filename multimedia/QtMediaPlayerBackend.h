#pragma once

#include "MultimediaModule.h"

#include <QPointer>

class QAudioOutput;
class QMediaPlayer;
class QVideoWidget;

// A question's clip through Qt Multimedia's player. The player, its audio output and its video
// widget belong to the view that asked for them; this only drives them, and copes with their
// going first.
class QtMediaPlayerBackend : public MediaPlayerBackend
{
public:
    QtMediaPlayerBackend(QObject* owner, QWidget* videoParent);
    ~QtMediaPlayerBackend() override;

    void setSource(const QUrl& url) override;
    void play() override;
    void pause() override;
    void stop() override;
    bool isPlaying() const override;
    QWidget* videoWidget() const override;

private:
    Q_DISABLE_COPY(QtMediaPlayerBackend)

    QPointer<QMediaPlayer> m_player;
    QPointer<QAudioOutput> m_audioOutput;
    QPointer<QVideoWidget> m_videoWidget;
};
