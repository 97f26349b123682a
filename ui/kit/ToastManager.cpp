/*
 * Shows queued messages one at a time as frames over the host window. show() appends to m_queue
 * and starts showNext() when nothing is showing. showNext() builds the frame, fades it in and asks
 * the display timer to call fadeOut(). When the fade-out finishes, the frame is deleted and
 * showNext() runs again, so each toast's end starts the next one. m_showing, m_currentToast and
 * m_queue carry this chain between calls. The host's resize events, caught by the event filter,
 * re-centre the current toast.
 */
#include "ToastManager.h"

#include "ToastPlacement.h"
#include "ToastTimer.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTimer>

namespace {
// Used both by show() without options and in place of any duration below 1.
constexpr int kDefaultDurationMs = 3000;
constexpr int kFadeInMs = 160;
constexpr int kFadeOutMs = 200;

// QTimer::singleShot with a context object drops the call if that object is destroyed first, so a
// toast deleted early never reaches fadeOut().
class SingleShotToastTimer : public ToastTimer
{
public:
    void schedule(int delayMs, QObject* context, std::function<void()> fire) override
    {
        QTimer::singleShot(delayMs, context, std::move(fire));
    }
};
} // namespace

ToastManager* ToastManager::instance()
{
    // A function-local static: created on the first call and shared by every caller for the rest
    // of the process.
    static ToastManager* const manager = new ToastManager;
    return manager;
}

ToastManager::ToastManager(QObject* parent)
    : QObject(parent)
    , m_displayTimer(std::make_shared<SingleShotToastTimer>())
{
}

void ToastManager::setDisplayTimer(std::shared_ptr<ToastTimer> timer)
{
    m_displayTimer = timer ? std::move(timer) : std::make_shared<SingleShotToastTimer>();
}

void ToastManager::setHost(QWidget* host)
{
    // Unhooks the old host first, so its resizes no longer move toasts that now belong elsewhere.
    if (m_host)
        m_host->removeEventFilter(this);
    // Waiting messages were about the screens of the window that held them: another window does
    // not show them.
    if (host != m_host) {
        m_queue.clear();
        // A toast still on screen keeps m_showing true: its own fade-out will call showNext(),
        // which finds the emptied queue and stops the chain.
        if (!m_currentToast)
            m_showing = false;
    }
    m_host = host;
    if (host)
        host->installEventFilter(this);
}

void ToastManager::show(const QString& message)
{
    show(message, Options { kDefaultDurationMs, QStringLiteral("info") });
}

void ToastManager::show(const QString& message, const Options& options)
{
    // Without a host the message is dropped, not kept for a later host.
    if (!m_host)
        return;
    m_queue.append({ message, options.durationMs, options.variant });
    // A toast destroyed with its old host never reaches the end of its timer: it no longer
    // counts as showing, or the queue would wait for it for ever.
    if (m_showing && !m_currentToast)
        m_showing = false;
    if (!m_showing)
        showNext();
}

bool ToastManager::eventFilter(QObject* watched, QEvent* event)
{
    // Passing the event on means the host still gets its own resize handling.
    if (watched == m_host && event->type() == QEvent::Resize)
        reposition();
    return QObject::eventFilter(watched, event);
}

void ToastManager::showNext()
{
    // The only place where the chain stops: nothing left, or no host to draw on.
    if (m_queue.isEmpty() || !m_host) {
        m_showing = false;
        return;
    }
    m_showing = true;
    // takeFirst keeps the order in which show() was called.
    const Entry entry = m_queue.takeFirst();

    auto* toast = new QFrame(m_host);
    toast->setObjectName(QStringLiteral("QpxToast"));
    // Makes the frame paint the background from the style rules; the object name and "variant"
    // property above are what such rules can match.
    toast->setAttribute(Qt::WA_StyledBackground);
    // Mouse events go to the widgets under the toast, so it never blocks the window.
    toast->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!entry.variant.isEmpty())
        toast->setProperty("variant", entry.variant);
    auto* layout = new QHBoxLayout(toast);
    layout->setContentsMargins(16, 10, 18, 10);
    auto* label = new QLabel(entry.message, toast);
    // The message is shown exactly as given, never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);

    // Set before reposition(), which returns early when there is no current toast.
    m_currentToast = toast;
    reposition();
    toast->show();

    auto* effect = new QGraphicsOpacityEffect(toast);
    // The frame starts fully transparent and the animation brings it to 1. Effect and animation
    // are children of the toast and die with it.
    effect->setOpacity(0.0);
    toast->setGraphicsEffect(effect);
    auto* fadeIn = new QPropertyAnimation(effect, "opacity", toast);
    fadeIn->setDuration(kFadeInMs);
    fadeIn->setStartValue(0.0);
    fadeIn->setEndValue(1.0);
    fadeIn->start(QAbstractAnimation::DeleteWhenStopped);

    // Example: durationMs 0 or -5 gives 3000 ms; 1500 stays 1500.
    const int duration = entry.durationMs < 1 ? kDefaultDurationMs : entry.durationMs;
    // The toast is the timer's context: if it is destroyed with its host, fadeOut() is never
    // called for it.
    m_displayTimer->schedule(duration, toast, [this, toast] { fadeOut(toast); });
}

void ToastManager::fadeOut(QFrame* toast)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(toast->graphicsEffect());
    // Without an opacity effect there is nothing to animate: the toast goes at once and the chain
    // continues.
    if (!effect) {
        toast->deleteLater();
        m_currentToast = nullptr;
        showNext();
        return;
    }
    auto* animation = new QPropertyAnimation(effect, "opacity", toast);
    animation->setDuration(kFadeOutMs);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    connect(animation, &QPropertyAnimation::finished, this, [this, toast] {
        toast->deleteLater();
        // Cleared only if it still names this toast, so a newer current toast is not forgotten.
        if (m_currentToast == toast)
            m_currentToast = nullptr;
        showNext();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ToastManager::reposition()
{
    if (!m_host || !m_currentToast)
        return;
    QFrame* toast = m_currentToast;
    const auto* label = toast->findChild<QLabel*>();
    // Width of the text on one line, plus 2; 200 when no label is found. Example: a 300 px text
    // gives 302, and with margins 16 and 18 wantedWidth gives 340.
    const int textWidth = label ? QFontMetrics(label->font()).horizontalAdvance(label->text()) + 2 : 200;
    const QMargins margins = toast->layout()->contentsMargins();
    const int wanted = ToastPlacement::wantedWidth(textWidth, margins.left(), margins.right());
    // Example: host 400 px wide gives min(340, min(352, 460)) = 340; a 300 px host caps it at 252,
    // and the label wraps.
    toast->setFixedWidth(ToastPlacement::width(m_host->width(), wanted));
    // After the width is fixed, so the height follows the wrapped text.
    toast->adjustSize();
    toast->setGeometry(ToastPlacement::geometry(m_host->size(), toast->size()));
    // Keeps the toast above host children created after it.
    toast->raise();
}
