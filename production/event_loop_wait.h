// Runs this thread's event loop until a condition holds or a deadline passes, for the stops that must
// finish their writes before the station ends. Poke() makes it look at the condition again at once.
#pragma once

#include <functional>

class QEventLoop;

class EventLoopWait {
public:
    void Until(const std::function<bool()>& done, int milliseconds);
    void Poke();

private:
    QEventLoop* loop_ = nullptr;
};
