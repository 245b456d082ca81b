// The module simulator driven as the PC program drives it: the built executable, a real pseudo-terminal
// opened through its link, raw bytes in and out, every wait a bounded poll.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/sim_log.h"
#include "tests/support/sim_process.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int kWaitMs = 5000;  // generous bound for anything that should happen at once

const Bytes kDefaultResponse = {0xc9, 0x04, 0x08, 0x00, 0x28, 0x30, 0x39, 0x00, 0x00, 0x03, 0x01, 0x02, 0xa3};
const Bytes kDefaultParameters(kDefaultResponse.begin() + 1, kDefaultResponse.end() - 1);
const Bytes kOk = {0x4f, 0x4b};
const Bytes kReadRequest = {0xc8};

uint8_t Sum(const Bytes& message) {
    unsigned sum = 0;
    for (std::size_t i = 1; i <= 11; ++i) {
        sum += message[i];
    }
    return static_cast<uint8_t>(sum);
}

// A message with the given head and parameter bytes, and the right checksum.
Bytes Message(uint8_t head, const Bytes& parameters) {
    Bytes m(parameters.size() + 2, head);
    std::copy(parameters.begin(), parameters.end(), m.begin() + 1);
    m.back() = Sum(m);
    return m;
}

// uart-rate 6, power 2, frequency 0x01f4, local-id 0xabcd, target 0x0102, rf-rate 8, uart-format 3, band 3.
const Bytes kParameters = {0x06, 0x02, 0x01, 0xf4, 0xab, 0xcd, 0x01, 0x02, 0x08, 0x03, 0x03};

int RemainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

std::string Hex(const Bytes& bytes) {
    std::string s;
    char buf[4];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, s.empty() ? "%02x" : " %02x", b);
        s += buf;
    }
    return s;
}

// A private directory for links and files, removed with everything in it.
class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/qv880-sim-test-XXXXXX";
        path_ = mkdtemp(name) ? name : "";
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct RawArgs {
    std::vector<std::string> args;
};

// The simulator linked at a fresh path in a directory of its own, which goes after it.
class Simulator {
public:
    // Links at a fresh path, then the given options.
    explicit Simulator(const std::vector<std::string>& options) {
        std::vector<std::string> args = {"--link", dir_ / "port"};
        args.insert(args.end(), options.begin(), options.end());
        EXPECT_TRUE(process_.Spawn(args)) << process_.error();
    }
    Simulator() : Simulator(std::vector<std::string>{}) {}
    // Exactly the given arguments.
    explicit Simulator(const RawArgs& raw) { EXPECT_TRUE(process_.Spawn(raw.args)) << process_.error(); }

    SimProcess* operator->() { return &process_; }

private:
    TempDir dir_;
    SimProcess process_;
};

// The PC side: the link opened as a serial port in raw mode.
class Port {
public:
    explicit Port(const std::string& path) {
        fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ >= 0) {
            termios tio{};
            tcgetattr(fd_, &tio);
            cfmakeraw(&tio);
            tcsetattr(fd_, TCSANOW, &tio);
        }
    }
    ~Port() { Close(); }

    bool IsOpen() const { return fd_ >= 0; }
    void Close() {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = -1;
    }

    void Send(const Bytes& bytes) {
        ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Reads until count bytes have come or the time is up.
    Bytes Receive(std::size_t count, int timeoutMs = kWaitMs) {
        Bytes got;
        auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got.size() < count) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, RemainingMs(deadline)) <= 0 || !(p.revents & POLLIN)) {
                break;
            }
            uint8_t buf[256];
            ssize_t n = read(fd_, buf, std::min(sizeof buf, count - got.size()));
            if (n <= 0) {
                break;
            }
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

    // Sends a request and checks the exact answer.
    void Exchange(const Bytes& request, const Bytes& expected) {
        Send(request);
        EXPECT_EQ(Hex(Receive(expected.size())), Hex(expected)) << "answer to " << Hex(request);
    }

    // True when the device vanishes (hang-up) within the bound.
    bool WaitHangup() {
        auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
        while (RemainingMs(deadline) > 0) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, RemainingMs(deadline)) <= 0) {
                return false;
            }
            if (p.revents & (POLLHUP | POLLERR)) {
                return true;
            }
            uint8_t buf[64];
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) {
                return n == 0 || errno == EIO;
            }
            unexpected_.insert(unexpected_.end(), buf, buf + n);
        }
        return false;
    }

    const Bytes& BytesBeforeHangup() const { return unexpected_; }

private:
    int fd_ = -1;
    Bytes unexpected_;
};

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// The next log line, parsed; a malformed one fails the test.
SimLogLine NextLine(Simulator& sim) {
    const std::string raw = sim->NextLogLine();
    const std::optional<SimLogLine> line = ParseSimLogLine(raw);
    EXPECT_TRUE(line) << "malformed log line \"" << raw << "\"";
    return line.value_or(SimLogLine{});
}

// Collects tx lines until they add up to the given bytes.
std::vector<SimLogLine> TxLinesFor(Simulator& sim, const Bytes& reply) {
    std::vector<SimLogLine> lines;
    std::string sent;
    while (sent.size() < Hex(reply).size()) {
        const SimLogLine line = NextLine(sim);
        if (line.direction.empty()) break;  // malformed, or none came
        if (line.direction == "tx") {
            sent += (sent.empty() ? "" : " ") + line.hex;
            lines.push_back(line);
        }
    }
    EXPECT_EQ(sent, Hex(reply));
    return lines;
}

TEST(ModuleSimulator, KeepsWrittenParametersAcrossReopeningThePort) {
    Simulator sim;
    ASSERT_TRUE(sim->WaitReady());
    {
        Port port(sim->link());
        ASSERT_TRUE(port.IsOpen());
        port.Exchange(kReadRequest, kDefaultResponse);
        port.Exchange(Message(0xf8, kParameters), kOk);
    }
    // The PC program closes and reopens its port all the time; the module must stay reachable.
    for (int round = 0; round < 2; ++round) {
        Port port(sim->link());
        ASSERT_TRUE(port.IsOpen());
        port.Exchange(kReadRequest, Message(0xc9, kParameters));
    }
}

TEST(ModuleSimulator, AnswersAFrameThatArrivesInPieces) {
    Simulator sim({"--log"});
    ASSERT_TRUE(sim->WaitReady());
    Port port(sim->link());
    Bytes frame = Message(0xf8, kParameters);
    port.Send(Bytes(frame.begin(), frame.begin() + 5));
    // The log proves the simulator has read the first piece before the rest is sent.
    EXPECT_EQ(NextLine(sim).hex, Hex(Bytes(frame.begin(), frame.begin() + 5)));
    port.Exchange(Bytes(frame.begin() + 5, frame.end()), kOk);
}

TEST(ModuleSimulator, DamagedFramesAndStrayBytesGetNoAnswerAndChangeNothing) {
    Simulator sim;
    ASSERT_TRUE(sim->WaitReady());
    Port port(sim->link());
    Bytes damaged = Message(0xf8, kParameters);
    damaged[12] ^= 0x01;
    port.Send(damaged);
    port.Send({0x00, 0x4f, 0x4b, 0xc9, 0xff});
    // Nothing may come before the read response, and the damaged frame was not kept.
    port.Exchange(kReadRequest, kDefaultResponse);
}

TEST(ModuleSimulator, DropsAPartialFrameAfterAPause) {
    Simulator sim;
    ASSERT_TRUE(sim->WaitReady());
    Port port(sim->link());
    port.Send({0xf8, 0x01, 0x02});
    // Silence is the expected outcome: wait past the 100 ms inter-byte limit for nothing to come.
    EXPECT_TRUE(port.Receive(1, 300).empty());
    // Had the partial frame been kept, this request would be taken as its fourth byte.
    port.Exchange(kReadRequest, kDefaultResponse);
}

struct FaultCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::pair<Bytes, Bytes>> exchanges;  // request, exact answer
};

Bytes WithByte(Bytes parameters, std::size_t offset, uint8_t value) {
    parameters[offset - 1] = value;
    return parameters;
}

TEST(ModuleSimulator, FaultOptionsShapeTheReplies) {
    Bytes badSum = kDefaultResponse;
    badSum[12] = static_cast<uint8_t>(badSum[12] + 1);
    Bytes badHead = kDefaultResponse;
    badHead[0] = 0x00;
    Bytes okExtra = {0x4f, 0x4b, 0x00, 0x00, 0x00};
    Bytes responseExtra = Message(0xc9, kParameters);
    responseExtra.insert(responseExtra.end(), 3, 0x00);
    Bytes write = Message(0xf8, kParameters);

    const std::vector<FaultCase> cases = {
        {"bad checksum", {"--bad-checksum"}, {{kReadRequest, badSum}, {write, kOk}}},
        {"bad head", {"--bad-head"}, {{kReadRequest, badHead}, {write, kOk}}},
        {"extra bytes", {"--extra", "3"}, {{write, okExtra}, {kReadRequest, responseExtra}}},
        {"ignored power",
         {"--ignore", "power=3"},
         {{kReadRequest, Message(0xc9, WithByte(kDefaultParameters, 2, 3))},
          {write, kOk},
          {kReadRequest, Message(0xc9, WithByte(kParameters, 2, 3))}}},
        {"ignored 16-bit frequency and band, a field by its shorter name",
         {"--ignore=freq=0x0123", "--ignore", "band=1"},
         {{write, kOk},
          {kReadRequest, Message(0xc9, WithByte(WithByte(WithByte(kParameters, 3, 0x01), 4, 0x23), 11, 1))}}},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        Simulator sim(c.args);
        ASSERT_TRUE(sim->WaitReady());
        Port port(sim->link());
        for (const auto& [request, answer] : c.exchanges) {
            port.Exchange(request, answer);
        }
    }
}

TEST(ModuleSimulator, LogsDelayedChunkedReplies) {
    Simulator sim({"--log", "--delay", "60", "--chunk", "5", "--chunk-gap", "25"});
    ASSERT_TRUE(sim->WaitReady());
    Port port(sim->link());
    port.Send(kReadRequest);
    EXPECT_EQ(Hex(port.Receive(13)), Hex(kDefaultResponse));

    SimLogLine rx = NextLine(sim);
    EXPECT_EQ(rx.direction, "rx");
    EXPECT_EQ(rx.hex, "c8");
    std::vector<SimLogLine> tx = TxLinesFor(sim, kDefaultResponse);
    ASSERT_EQ(tx.size(), 3u);
    EXPECT_EQ(tx[0].hex, "c9 04 08 00 28");
    EXPECT_EQ(tx[2].hex, "01 02 a3");
    // Lower bounds only, from the request: each chunk is due at delay + k gaps. (A late chunk does
    // not push the later ones back, so two neighbours may be closer than one gap.)
    for (std::size_t k = 0; k < tx.size(); ++k) {
        EXPECT_GE(tx[k].seconds - rx.seconds, 0.060 + 0.025 * k - 1e-4) << "chunk " << k;
    }
}

TEST(ModuleSimulator, LineTimingSendsEachByteWhenItWouldHaveCrossedTheLine) {
    Simulator sim({"--log", "--line-timing"});
    ASSERT_TRUE(sim->WaitReady());
    Port port(sim->link());
    port.Send(kReadRequest);
    EXPECT_EQ(Hex(port.Receive(13)), Hex(kDefaultResponse));

    SimLogLine rx = NextLine(sim);
    EXPECT_EQ(rx.hex, "c8");
    std::vector<SimLogLine> tx = TxLinesFor(sim, kDefaultResponse);
    ASSERT_EQ(tx.size(), 13u);
    // The request needs one byte time to arrive, the 13-byte response thirteen more.
    const double byteTime = 10.0 / 9600;
    for (std::size_t k = 0; k < tx.size(); ++k) {
        EXPECT_GE(tx[k].seconds - rx.seconds, (k + 2) * byteTime - 1e-4) << "byte " << k;
    }
}

struct HangupCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::pair<Bytes, Bytes>> exchanges;
};

TEST(ModuleSimulator, HangsUpAfterTheGivenNumberOfAnsweredFrames) {
    const std::vector<HangupCase> cases = {
        {"answering",
         {"--hangup-after", "2"},
         {{Message(0xf8, kParameters), kOk}, {kReadRequest, Message(0xc9, kParameters)}}},
        {"silent", {"--silent", "--hangup-after", "1"}, {{kReadRequest, {}}}},
    };
    for (const HangupCase& c : cases) {
        SCOPED_TRACE(c.name);
        Simulator sim(c.args);
        ASSERT_TRUE(sim->WaitReady());
        Port port(sim->link());
        for (const auto& [request, answer] : c.exchanges) {
            port.Send(request);
            if (!answer.empty()) {
                EXPECT_EQ(Hex(port.Receive(answer.size())), Hex(answer));
            }
        }
        EXPECT_TRUE(port.WaitHangup());
        EXPECT_EQ(Hex(port.BytesBeforeHangup()), "");
        EXPECT_EQ(sim->WaitExit(), 0);
        EXPECT_FALSE(Exists(sim->link()));
    }
}

// A second request is answered after the frame that makes the hang-up due, and the PC reads
// nothing: the simulator waits up to a second for the PC to take its last answer, and must do so
// asleep, whatever is still queued behind it.
TEST(ModuleSimulator, WaitsForTheHangupWithoutSpinning) {
    Simulator sim({"--hangup-after", "1"});
    ASSERT_TRUE(sim->WaitReady());
    Port port(sim->link());
    port.Send({0xc8, 0xc8});
    EXPECT_EQ(sim->WaitExit(), 0);
    // Spinning through that second costs about a second of CPU; waiting costs a few milliseconds.
    EXPECT_LT(sim->CpuSeconds(), 0.3);
}

TEST(ModuleSimulator, EndsCleanlyOnSignalsAndRemovesItsLink) {
    for (int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        Simulator sim;
        ASSERT_TRUE(sim->WaitReady());
        {
            Port port(sim->link());
            port.Exchange(kReadRequest, kDefaultResponse);
        }
        ASSERT_EQ(kill(sim->pid(), signalNumber), 0);
        EXPECT_EQ(sim->WaitExit(), 0);
        EXPECT_FALSE(Exists(sim->link()));
    }
}

TEST(ModuleSimulator, ReplacesAnOldLinkButNothingElse) {
    TempDir dir;
    std::string link = dir / "port";
    ASSERT_EQ(symlink("/nonexistent/old-device", link.c_str()), 0);
    {
        Simulator sim(RawArgs{{"--link", link}});
        ASSERT_TRUE(sim->WaitReady(link));
        Port port(link);
        port.Exchange(kReadRequest, kDefaultResponse);
    }
    std::string file = dir / "file";
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("keep me", f);
    std::fclose(f);
    Simulator refused(RawArgs{{"--link", file}});
    EXPECT_EQ(refused->WaitExit(), 1);
    struct stat st {};
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 7);
}

TEST(ModuleSimulator, CommandLine) {
    {
        Simulator help(RawArgs{{"--help"}});
        EXPECT_EQ(help->WaitExit(), 0);
        std::string text = help->StandardOutput();
        for (const char* option :
             {"--link", "--log", "--silent", "--delay", "--chunk", "--chunk-gap", "--bad-checksum",
              "--bad-head", "--extra", "--hangup-after", "--ignore", "--line-timing", "--help", "--version",
              "uart-rate", "local-id", "uart-format"}) {
            EXPECT_NE(text.find(option), std::string::npos) << option;
        }
    }
    {
        Simulator version(RawArgs{{"--version"}});
        EXPECT_EQ(version->WaitExit(), 0);
        EXPECT_EQ(version->StandardOutput(), "qv880-sim " QV880_VERSION "\n");
    }
    const std::vector<std::vector<std::string>> bad = {
        {},                                     // no --link
        {"--link"},                             // no path
        {"--link", "/tmp/x", "--bogus"},        // unknown option
        {"--link", "/tmp/x", "--delay", "-1"},  // not a number
        {"--link", "/tmp/x", "--chunk", "0"},
        {"--link", "/tmp/x", "--ignore", "power"},
        {"--link", "/tmp/x", "--ignore", "colour=1"},
        {"--link", "/tmp/x", "--ignore", "band=256"},
        {"--link", "/tmp/x", "--ignore", "target=0x10000"},
    };
    for (const auto& args : bad) {
        std::ostringstream name;
        for (const auto& a : args) {
            name << a << ' ';
        }
        SCOPED_TRACE(name.str());
        Simulator sim(RawArgs{args});
        EXPECT_EQ(sim->WaitExit(), 64);  // a usage error, as for qv880
    }
}

}  // namespace
