// The simulator's single-threaded event loop: reads the PC's bytes from the pty master, feeds them to
// the module, and sends its replies at their due times, waiting (event_wait.h) until something is due.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "tools/module-sim/module_model.h"
#include "tools/module-sim/pty_link.h"
#include "tools/module-sim/sim_clock.h"
#include "tools/module-sim/sim_options.h"

class SimLoop {
public:
    static constexpr Nanos kDrainGrace = 100 * kNanosPerMilli;
    static constexpr Nanos kDrainCheckInterval = 2 * kNanosPerMilli;
    static constexpr Nanos kDrainLimit = 1000 * kNanosPerMilli;

    // One byte of a 9600 8N1 line: start bit, 8 data bits, stop bit.
    static constexpr Nanos kLineByteTime = 10 * kNanosPerSecond / 9600;

    // signalFd becomes readable when a signal asks the simulator to end.
    SimLoop(const SimOptions& options, PtyLink& link, int signalFd);

    // Runs until a signal or the hang-up; returns the process's exit status.
    int Run();

private:
    struct ReceivedByte {
        uint8_t value;
        Nanos arrivedAt;
    };
    struct Write {
        Nanos due;
        std::vector<uint8_t> bytes;
        bool endsReply;  // the last write of a reply: the frame counts as answered once it is out
    };
    enum class Outcome { Continue, Blocked, Failed };

    bool ReadMaster(bool hungUp);
    void ProcessArrivedBytes(Nanos now);
    void Schedule(const std::vector<uint8_t>& reply, Nanos requestEnd);
    Outcome WriteDue(Nanos now);
    void CountAnswered();
    bool HangupDue() const;
    bool HangupNow(Nanos now);
    Nanos NextDeadline(bool blocked) const;
    void Log(const char* direction, const uint8_t* bytes, std::size_t count) const;

    const SimOptions& options_;
    PtyLink& link_;
    int signalFd_;
    ModuleModel module_;
    std::deque<ReceivedByte> received_;
    std::deque<Write> writes_;
    Nanos lastArrival_ = 0;
    uint64_t answered_ = 0;
    int consecutiveHangups_ = 0;
    // Hanging up flushes what the PC has not read yet, so the last answer is given time to be read.
    bool draining_ = false;
    Nanos drainGiveUpAt_ = 0;
    Nanos nextDrainCheck_ = 0;
};
