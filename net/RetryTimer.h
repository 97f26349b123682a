#pragma once

#include <functional>

class QObject;

// Where the client waits out a retry delay. Production uses a single-shot timer in the client's
// context; tests put in one that records the delays and fires at once, so back-off is checked
// without sleeping.
class RetryTimer
{
public:
    virtual ~RetryTimer() = default;
    // Calls fire after delayMs on the event loop, unless context is destroyed first.
    virtual void schedule(int delayMs, QObject* context, std::function<void()> fire) = 0;
};
