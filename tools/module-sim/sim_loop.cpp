#include "tools/module-sim/sim_loop.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "tools/module-sim/event_wait.h"

namespace {

constexpr Nanos kNever = std::numeric_limits<Nanos>::max();

}  // namespace

SimLoop::SimLoop(const SimOptions& options, PtyLink& link, int signalFd)
    : options_(options), link_(link), signalFd_(signalFd), module_(options) {}

int SimLoop::Run() {
    for (;;) {
        Nanos now = MonotonicNow();
        ProcessArrivedBytes(now);
        Outcome outcome = WriteDue(now);
        if (outcome == Outcome::Failed) {
            return 1;
        }
        if (HangupDue() && HangupNow(now)) {
            link_.Close();
            return 0;
        }

        Nanos deadline = NextDeadline(outcome == Outcome::Blocked);
        // Absolute deadlines turned into a relative wait only here, at the last moment: a late wake-up
        // delays one write, never the ones after it.
        timespec timeout{};
        timespec* timeoutPtr = nullptr;
        if (deadline != kNever) {
            timeout = ToTimespec(std::max<Nanos>(0, deadline - MonotonicNow()));
            timeoutPtr = &timeout;
        }
        Readiness ready;
        if (WaitForEvents(signalFd_, link_.MasterFd(), outcome == Outcome::Blocked, timeoutPtr, ready) < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::fprintf(stderr, "qv880-sim: waiting: %s\n", std::strerror(errno));
            return 1;
        }
        if (ready.signalled) {
            link_.Close();
            return 0;
        }
        if (ready.readable) {
            if (!ReadMaster(ready.hungUp)) {
                return 1;
            }
        }
    }
}

bool SimLoop::ReadMaster(bool hungUp) {
    uint8_t buffer[4096];
    ssize_t n = read(link_.MasterFd(), buffer, sizeof buffer);
    Nanos readAt = MonotonicNow();
    if (n > 0) {
        consecutiveHangups_ = 0;
        Log("rx", buffer, static_cast<std::size_t>(n));
        for (ssize_t i = 0; i < n; ++i) {
            Nanos arrivedAt = readAt;
            if (options_.lineTiming) {
                // A byte that the PC wrote now would cross a 9600 baud line only after the bytes
                // before it, and whole one byte time later.
                arrivedAt = std::max(readAt, lastArrival_) + kLineByteTime;
            }
            lastArrival_ = arrivedAt;
            received_.push_back({buffer[i], arrivedAt});
        }
        ProcessArrivedBytes(readAt);
        return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR) && !hungUp) {
        return true;
    }
    // EIO or a hang-up: every slave descriptor was closed, ours included (a hang-up of the slave does
    // that). Reopen ours so the master stops reporting it, rather than waking up on it again and
    // again; give up if that does not hold.
    if (++consecutiveHangups_ > 3 || !link_.ReopenSlave()) {
        std::fprintf(stderr, "qv880-sim: the pseudo-terminal keeps hanging up\n");
        return false;
    }
    return true;
}

void SimLoop::ProcessArrivedBytes(Nanos now) {
    while (!received_.empty() && received_.front().arrivedAt <= now) {
        ReceivedByte byte = received_.front();
        received_.pop_front();
        if (auto reply = module_.Receive(byte.value, byte.arrivedAt)) {
            if (reply->empty()) {
                CountAnswered();
            } else {
                Schedule(*reply, byte.arrivedAt);
            }
        }
    }
}

// Splits a reply into its writes, each with an absolute due time computed from the reply's start.
void SimLoop::Schedule(const std::vector<uint8_t>& reply, Nanos requestEnd) {
    Nanos start = requestEnd + static_cast<Nanos>(options_.delayMs) * kNanosPerMilli;
    if (!writes_.empty()) {
        start = std::max(start, writes_.back().due);  // the line carries one reply after the other
    }
    std::size_t chunk =
        options_.chunkSize > 0 ? options_.chunkSize : (options_.lineTiming ? 1 : reply.size());
    Nanos gap = options_.chunkSize > 0 ? static_cast<Nanos>(options_.chunkGapMs) * kNanosPerMilli : 0;
    std::size_t index = 0;
    for (std::size_t begin = 0; begin < reply.size(); begin += chunk, ++index) {
        std::size_t end = std::min(reply.size(), begin + chunk);
        Nanos due = start + static_cast<Nanos>(index) * gap;
        if (options_.lineTiming) {
            due += static_cast<Nanos>(end) * kLineByteTime;  // when the chunk's last byte has crossed
        }
        writes_.push_back({due,
                           std::vector<uint8_t>(reply.begin() + static_cast<std::ptrdiff_t>(begin),
                                                reply.begin() + static_cast<std::ptrdiff_t>(end)),
                           end == reply.size()});
    }
}

SimLoop::Outcome SimLoop::WriteDue(Nanos now) {
    while (!writes_.empty() && writes_.front().due <= now && !HangupDue()) {
        Write& write = writes_.front();
        ssize_t n = ::write(link_.MasterFd(), write.bytes.data(), write.bytes.size());
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                return Outcome::Blocked;  // the PC is not reading; wait until the pty takes more
            }
            std::fprintf(stderr, "qv880-sim: write: %s\n", std::strerror(errno));
            return Outcome::Failed;
        }
        link_.ReleaseExclusive();  // before the log line a test may be waiting for
        Log("tx", write.bytes.data(), static_cast<std::size_t>(n));
        write.bytes.erase(write.bytes.begin(), write.bytes.begin() + n);
        if (!write.bytes.empty()) {
            return Outcome::Blocked;
        }
        bool endsReply = write.endsReply;
        writes_.pop_front();
        if (endsReply) {
            CountAnswered();
        }
    }
    return Outcome::Continue;
}

void SimLoop::CountAnswered() { ++answered_; }

bool SimLoop::HangupDue() const {
    return options_.hangupAfter >= 0 && answered_ >= static_cast<uint64_t>(options_.hangupAfter);
}

// Closing the master flushes the slave's input, so the PC would lose the last answer if it had not
// read it yet. The pty hands written bytes to the slave's queue from a kernel worker, so an empty queue
// right after the write proves nothing: give the bytes a grace period to arrive, then wait (checking
// every few milliseconds) until the PC has read them, but no longer than a second in case it is not
// reading at all.
bool SimLoop::HangupNow(Nanos now) {
    if (!draining_) {
        draining_ = true;
        nextDrainCheck_ = now + kDrainGrace;
        drainGiveUpAt_ = now + kDrainLimit;
    }
    if (now < nextDrainCheck_) {
        return false;
    }
    nextDrainCheck_ = now + kDrainCheckInterval;
    return link_.UnreadByPc() == 0 || now >= drainGiveUpAt_;
}

Nanos SimLoop::NextDeadline(bool blocked) const {
    Nanos deadline = kNever;
    if (!received_.empty()) {
        deadline = received_.front().arrivedAt;
    }
    // Once the hang-up is due nothing more is written; an overdue write left in the queue would
    // otherwise make every wait zero and spin the loop until the line is dropped.
    if (!writes_.empty() && !blocked && !HangupDue()) {
        deadline = std::min(deadline, writes_.front().due);
    }
    if (draining_) {
        deadline = std::min(deadline, nextDrainCheck_);
    }
    return deadline;
}

void SimLoop::Log(const char* direction, const uint8_t* bytes, std::size_t count) const {
    if (!options_.log || count == 0) {
        return;
    }
    timespec ts = ToTimespec(MonotonicNow());
    std::string line(32 + 3 * count, '\0');
    int length = std::snprintf(line.data(), line.size(), "%lld.%06ld %s", static_cast<long long>(ts.tv_sec),
                               ts.tv_nsec / 1000, direction);
    line.resize(static_cast<std::size_t>(length));
    static const char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < count; ++i) {
        line += ' ';
        line += kHex[bytes[i] >> 4];
        line += kHex[bytes[i] & 0x0F];
    }
    line += '\n';
    // One write per line, so lines never interleave with anything else on stderr.
    (void)!::write(STDERR_FILENO, line.data(), line.size());
}
