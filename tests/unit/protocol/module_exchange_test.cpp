/*
 * Drives CModuleExchange through write and read exchanges, with test doubles for the window, the
 * serial port, the timer and the settings store. StartWrite or StartRead hands a frame to the
 * port, Receive feeds in reply bytes and evaluates them, and Elapse moves the clock so that the
 * reply time limit can run out. A write answered by "OK" saves the set that was sent and goes
 * straight on to a read, whose 13-byte response is checked, decoded and shown. ExchangeTest owns
 * the doubles and is built afresh for every test, while FakeObserver records how the exchanges
 * ended.
 */
#include "protocol/module_exchange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "tests/doubles/exchange_doubles.h"

namespace {

// The order is frequency text, band, local ID, target, RF rate, power, UART rate, UART format.
// Apart from the frequency and the two addresses the values are list indexes, and they go into the
// frame one higher.
RFSettings ExampleSettings() { return RFSettings{"434.0", 1, 12345, 0, 2, 7, 3, 0}; }

// What the example settings become on the wire. The response below differs in byte 0 alone, and
// since the checksum leaves byte 0 out, both end in A3.
const std::vector<uint8_t> kExampleFrame = {0xF8, 0x04, 0x08, 0x00, 0x28, 0x30, 0x39,
                                            0x00, 0x00, 0x03, 0x01, 0x02, 0xA3};
const std::vector<uint8_t> kExampleResponse = {0xC9, 0x04, 0x08, 0x00, 0x28, 0x30, 0x39,
                                               0x00, 0x00, 0x03, 0x01, 0x02, 0xA3};
// The letters "OK" in ASCII, the module's whole acknowledgement.
const std::vector<uint8_t> kOk = {0x4F, 0x4B};

// Lets one EXPECT_EQ compare a whole set. A field added to RFSettings has to be added here as
// well, or the save tests will pass without looking at it.
auto Fields(const RFSettings& s) {
    return std::make_tuple(s.frequencyText, s.band, s.localId, s.targetAddress, s.rfRate, s.power, s.uartRate,
                           s.uartFormat);
}

auto Fields(const RFReadBack& r) {
    return std::make_tuple(r.uartRateEntry, r.powerEntry, r.bandEntry, r.frequencyText, r.rfRateEntry,
                           r.uartFormatEntry, r.localId, r.targetAddress);
}

// Each end as reported, with the status line as it stood when it was reported.
class FakeObserver : public ExchangeObserver {
public:
    explicit FakeObserver(const RecordingDisplay& window) : window_(window) {}
    // Both vectors grow together, so the same index in ends and statusAtEnd belongs to the same
    // end.
    void ExchangeEnded(const ExchangeOutcome& outcome) override {
        ends.push_back(outcome);
        statusAtEnd.push_back(window_.status());
    }
    void FrameTaken(ExchangeRequest request) override { taken.push_back(request); }
    // Comparing this list checks the number, the kinds and the order of the ends in one step.
    std::vector<ExchangeEnd> kinds() const {
        std::vector<ExchangeEnd> k;
        for (const ExchangeOutcome& o : ends) k.push_back(o.end);
        return k;
    }
    std::vector<ExchangeOutcome> ends;
    std::vector<std::string> statusAtEnd;
    std::vector<ExchangeRequest> taken;  // each frame the port took, in order

private:
    // Read inside the callback, so the window has to outlive the observer.
    const RecordingDisplay& window_;
};

class ExchangeTest : public ::testing::Test {
protected:
    // One notification of the serial control: a chunk of bytes, then an evaluation.
    void Receive(const std::vector<uint8_t>& chunk) {
        // The buffer is evaluated once per chunk, not once per byte, so the way a reply is cut
        // into chunks decides whether it is recognised.
        exchange.OnBytesReceived(chunk);
        exchange.Evaluate();
    }

    // Lets time pass; a window timer keeps firing until it is stopped.
    void Elapse(int milliseconds) {
        const int end = timer.now + milliseconds;
        while (timer.due && *timer.due <= end) {
            // The clock stands at the due time while the callback runs. The next due time is set
            // before the call, so a stop made by OnTimeout is not overwritten. A timer of 1500 ms
            // left running would fire three times in 5000 ms.
            timer.now = *timer.due;
            timer.due = timer.now + timer.period;
            exchange.OnTimeout();
        }
        // Time after the last firing counts too, so Elapse(1499) followed by Elapse(1) reaches a
        // timer due at 1500.
        timer.now = end;
    }

    // Searches the whole history, because a status such as "Success" is replaced by "wait..."
    // within the same call and status() would miss it.
    bool StatusEverRead(const std::string& text) const {
        return std::find(window.statuses.begin(), window.statuses.end(), text) != window.statuses.end();
    }

    // Members are built in this order and destroyed in reverse. The observer and the exchange
    // refer to the doubles above them, so they have to stay below.
    RecordingDisplay window{ExampleSettings()};
    RecordingPort port;
    ManualTimer timer;
    RecordingStore store;
    FakeObserver observer{window};
    CModuleExchange exchange{window, port, timer, store, &observer};
};

TEST_F(ExchangeTest, CompleteWriteAndReadBack) {
    // The read request goes out first and the save follows in the same call: the module's answer
    // does not wait on the disk.
    std::size_t framesSentAtSave = 0;
    // Counted from inside the save: 2 means that the write frame and the read request had both
    // reached the port by then.
    store.onSave = [&] { framesSentAtSave = port.sent.size(); };
    exchange.StartWrite();
    ASSERT_EQ(port.sent, std::vector<std::vector<uint8_t>>{kExampleFrame});
    EXPECT_EQ(exchange.sendText(), "f8 04 08 00 28 30 39 00 00 03 01 02 a3");
    EXPECT_EQ(exchange.mode(), ExchangeRequest::kWrite);
    EXPECT_EQ(window.status(), "wait...");
    EXPECT_EQ(window.icon(), kIconWaiting);
    EXPECT_TRUE(timer.running());
    EXPECT_EQ(timer.period, 1500);

    // This one call recognises "OK", shows "Success", sends the read request and saves the set. By
    // the time it returns the window is already back at "wait...".
    Receive(kOk);
    ASSERT_EQ(store.saved.size(), 1u);
    EXPECT_EQ(Fields(store.saved[0]), Fields(ExampleSettings()));
    EXPECT_EQ(framesSentAtSave, 2u);
    EXPECT_EQ(window.statuses, (std::vector<std::string>{"wait...", "Success", "wait..."}));
    EXPECT_EQ(window.icons, (std::vector<int>{kIconWaiting, kIconDone, kIconWaiting}));
    EXPECT_EQ(exchange.sendText(), "c8");
    EXPECT_EQ(port.sent.back(), std::vector<uint8_t>{0xC8});
    EXPECT_EQ(exchange.mode(), ExchangeRequest::kRead);
    EXPECT_EQ(window.readBackResets, 1);
    EXPECT_EQ(exchange.receiveLog(), "");
    // The "OK" has to leave the buffer before the response comes in. With those two bytes still
    // there the response would end at count 15, not 13, and would not be handled.
    EXPECT_EQ(exchange.rxBuffer().count, 0);
    EXPECT_EQ(timer.starts, 2);

    Receive(kExampleResponse);
    ASSERT_EQ(window.readBacks.size(), 1u);
    EXPECT_EQ(Fields(window.readBacks[0]), Fields(RFReadBack{2, 7, 1, std::string("434.0"), 3, 0, 12345, 0}));
    EXPECT_EQ(window.status(), "Copmlete");
    EXPECT_EQ(window.icon(), kIconDone);
    EXPECT_FALSE(timer.running());
    EXPECT_EQ(exchange.receiveLog(), "C9 04 08 00 28 30 39 00 00 03 01 02 A3 ");
    EXPECT_EQ(exchange.mode(), ExchangeRequest::kRead);
    EXPECT_EQ(exchange.rxBuffer().count, 0);
    EXPECT_TRUE(window.boxes.empty());

    // A handled response is not handled twice.
    exchange.Evaluate();
    EXPECT_EQ(window.readBacks.size(), 1u);

    // Two ends, each once, told after the display showed them.
    ASSERT_EQ(observer.kinds(),
              (std::vector<ExchangeEnd>{ExchangeEnd::kAcknowledged, ExchangeEnd::kReadBack}));
    // The acknowledgement is reported after the read request has already replaced "Success" with
    // "wait...".
    EXPECT_EQ(observer.statusAtEnd, (std::vector<std::string>{"wait...", "Copmlete"}));
    const ExchangeOutcome& acknowledged = observer.ends[0];
    EXPECT_EQ(acknowledged.request, ExchangeRequest::kWrite);
    // An ASSERT, because the lines after it dereference both optionals.
    ASSERT_TRUE(acknowledged.written && acknowledged.saved);
    EXPECT_EQ(Fields(*acknowledged.written), Fields(ExampleSettings()));
    EXPECT_TRUE(acknowledged.saved->kept);
    EXPECT_EQ(acknowledged.received, kOk);
    const ExchangeOutcome& readBack = observer.ends[1];
    EXPECT_EQ(readBack.request, ExchangeRequest::kRead);
    ASSERT_TRUE(readBack.readBack);
    EXPECT_EQ(Fields(*readBack.readBack), Fields(window.readBacks[0]));
    EXPECT_EQ(readBack.received, kExampleResponse);
    ASSERT_TRUE(readBack.written);  // the set this read reads back
    EXPECT_EQ(Fields(*readBack.written), Fields(ExampleSettings()));
}

// A store that cannot keep the set does not stop the exchange; the acknowledgement carries why.
TEST_F(ExchangeTest, FailedSaveIsReportedAndTheReadBackFollows) {
    store.result = SaveResult::Failed("Is a directory");
    exchange.StartWrite();
    Receive(kOk);
    Receive(kExampleResponse);
    EXPECT_EQ(window.status(), "Copmlete");
    ASSERT_EQ(observer.kinds(),
              (std::vector<ExchangeEnd>{ExchangeEnd::kAcknowledged, ExchangeEnd::kReadBack}));
    ASSERT_TRUE(observer.ends[0].saved);
    EXPECT_FALSE(observer.ends[0].saved->kept);
    EXPECT_EQ(observer.ends[0].saved->reason, "Is a directory");
}

// One byte is too short to be judged, so it stays in the buffer without any effect; the second
// chunk brings the count to 2 and completes the reply.
TEST_F(ExchangeTest, AcknowledgementInTwoChunks) {
    exchange.StartWrite();
    Receive({0x4F});
    EXPECT_TRUE(store.saved.empty());
    EXPECT_EQ(window.status(), "wait...");
    Receive({0x4B});
    EXPECT_EQ(store.saved.size(), 1u);
    EXPECT_TRUE(StatusEverRead("Success"));
    EXPECT_EQ(exchange.mode(), ExchangeRequest::kRead);
}

// The chunks hold 5, 0 and 8 bytes, 13 together. The empty one still causes an evaluation, which
// must leave the five gathered bytes alone.
TEST_F(ExchangeTest, ResponseOverSeveralChunks) {
    exchange.StartRead();
    Receive({kExampleResponse.begin(), kExampleResponse.begin() + 5});
    Receive({});  // a notification without data
    Receive({kExampleResponse.begin() + 5, kExampleResponse.end()});
    EXPECT_EQ(window.readBacks.size(), 1u);
    EXPECT_EQ(window.status(), "Copmlete");
    ASSERT_EQ(observer.kinds(), std::vector<ExchangeEnd>{ExchangeEnd::kReadBack});
    EXPECT_FALSE(observer.ends[0].written);  // a plain read reads back no write
}

struct UnhandledCase {
    const char* name;
    char request;  // 'W', 'R' or 0 for none
    std::vector<std::vector<uint8_t>> chunks;
};

void PrintTo(const UnhandledCase& c, std::ostream* os) { *os << c.chunks.size() << " chunk(s)"; }

class UnhandledReply : public ExchangeTest, public ::testing::WithParamInterface<UnhandledCase> {};

// A reply is handled only when a chunk ends exactly on its last byte.
TEST_P(UnhandledReply, LeavesTheExchangeWaiting) {
    const UnhandledCase& c = GetParam();
    if (c.request == 'W') exchange.StartWrite();
    if (c.request == 'R') exchange.StartRead();
    const auto statusesBefore = window.statuses;
    const bool timerWasRunning = timer.running();
    for (const auto& chunk : c.chunks) Receive(chunk);
    // Evaluates once more without new bytes, since a second look at the same buffer must not turn
    // a reply that was passed over into a handled one.
    exchange.Evaluate();

    EXPECT_TRUE(store.saved.empty());
    EXPECT_TRUE(window.readBacks.empty());
    EXPECT_TRUE(window.boxes.empty());
    EXPECT_EQ(window.statuses, statusesBefore);
    EXPECT_EQ(timer.running(), timerWasRunning);
    EXPECT_TRUE(observer.ends.empty());

    // The time limit ends it, with every byte that did arrive.
    Elapse(CModuleExchange::kReplyTimeoutMs);
    // Without a request no timer was started, so passing time ends nothing.
    if (!c.request) {
        EXPECT_TRUE(observer.ends.empty());
        return;
    }
    ASSERT_EQ(observer.kinds(), std::vector<ExchangeEnd>{ExchangeEnd::kTimedOut});
    // The letter is cast straight to the enum, so 'W' and 'R' have to stay the values of kWrite
    // and kRead.
    EXPECT_EQ(observer.ends[0].request, static_cast<ExchangeRequest>(c.request));
    std::vector<uint8_t> arrived;
    for (const auto& chunk : c.chunks) arrived.insert(arrived.end(), chunk.begin(), chunk.end());
    EXPECT_EQ(observer.ends[0].received, arrived);
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// OThenKAndAThirdByte is evaluated at 1 and then 3 bytes, TwelveThenTwo at 12 and then 14, so the
// lengths 2 and 13 are stepped over. KO and LowerCaseOk have the right length but the wrong bytes.
// ResponseAfterWrite and OkAfterRead are good replies to the other kind of request, so the mode
// has to be looked at as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnhandledReply,
    ::testing::Values(
        UnhandledCase{"OkAndAThirdByte", 'W', {{0x4F, 0x4B, 0x0D}}},
        UnhandledCase{"OThenKAndAThirdByte", 'W', {{0x4F}, {0x4B, 0x0D}}},
        UnhandledCase{"KO", 'W', {{0x4B, 0x4F}}}, UnhandledCase{"LowerCaseOk", 'W', {{0x6F, 0x6B}}},
        UnhandledCase{"OnlyO", 'W', {{0x4F}}}, UnhandledCase{"ResponseAfterWrite", 'W', {kExampleResponse}},
        UnhandledCase{"TwelveBytes", 'R', {{kExampleResponse.begin(), kExampleResponse.end() - 1}}},
        UnhandledCase{"FourteenTogether", 'R', {Concat(kExampleResponse, {0x00})}},
        UnhandledCase{
            "TwelveThenTwo", 'R', {{kExampleResponse.begin(), kExampleResponse.end() - 1}, {0xA3, 0x00}}},
        UnhandledCase{"OkAfterRead", 'R', {kOk}}, UnhandledCase{"NoRequest", 0, {kOk, kExampleResponse}}),
    [](const ::testing::TestParamInfo<UnhandledCase>& info) { return std::string(info.param.name); });

// Slots are numbered from 1. Once 19 are filled, a further byte replaces the last one and the
// count stands still, so slot 19 ends up with 20 instead of 19. The log is separate and shows all
// twenty bytes.
TEST_F(ExchangeTest, TwentyBytesFillNineteenSlots) {
    exchange.StartRead();
    std::vector<uint8_t> bytes;
    for (uint8_t b = 1; b <= 20; ++b) bytes.push_back(b);
    Receive(bytes);
    EXPECT_EQ(exchange.rxBuffer().count, 19);
    EXPECT_EQ(exchange.rxBuffer().slot[1], 1);
    EXPECT_EQ(exchange.rxBuffer().slot[18], 18);
    EXPECT_EQ(exchange.rxBuffer().slot[19], 20);
    EXPECT_EQ(exchange.receiveLog(), "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 ");
    EXPECT_EQ(window.status(), "wait...");
}

// Running out of time stops the timer and shows "Fail" but leaves the mode as it was, so a
// response 500 ms later is still decoded and shown. One request can therefore report two ends, and
// an observer must not take kTimedOut as the last word.
TEST_F(ExchangeTest, LateReplyAfterFailIsStillHandled) {
    exchange.StartRead();
    Elapse(1499);
    EXPECT_EQ(window.status(), "wait...");
    Elapse(1);
    EXPECT_EQ(window.status(), "Fail");
    EXPECT_EQ(window.icon(), kIconFailed);
    EXPECT_FALSE(timer.running());
    EXPECT_EQ(exchange.mode(), ExchangeRequest::kRead);

    Elapse(500);
    Receive(kExampleResponse);
    EXPECT_EQ(window.readBacks.size(), 1u);
    EXPECT_EQ(window.status(), "Copmlete");
    EXPECT_EQ(window.icon(), kIconDone);
    EXPECT_EQ(observer.kinds(), (std::vector<ExchangeEnd>{ExchangeEnd::kTimedOut, ExchangeEnd::kReadBack}));
    EXPECT_TRUE(observer.ends[0].received.empty());
}

// The second press at 1000 ms moves the due time from 1500 to 2500. If the first timer went on
// counting, "Fail" would appear only 500 ms into the new wait.
TEST_F(ExchangeTest, SecondPressRestartsTheTimer) {
    exchange.StartWrite();
    Elapse(1000);
    exchange.StartWrite();
    EXPECT_EQ(port.sent.size(), 2u);
    Elapse(1499);
    EXPECT_EQ(window.status(), "wait...");
    Elapse(1);
    EXPECT_EQ(window.status(), "Fail");
    EXPECT_EQ(std::count(window.statuses.begin(), window.statuses.end(), "Fail"), 1);
}

TEST_F(ExchangeTest, NewRequestClearsTheAccumulator) {
    exchange.StartWrite();
    Receive({0x4F});
    exchange.StartWrite();
    Receive({0x4B});  // with the stale "O" this would read as "OK"
    EXPECT_TRUE(store.saved.empty());
    EXPECT_EQ(exchange.rxBuffer().count, 1);
    EXPECT_EQ(exchange.receiveLog(), "4B ");
}

// Fields that do not parse stop the write before anything is touched, so even the log keeps its
// "11 ". A set that parses but fails the value checks gets one step further and does clear the
// log, as WriteValidation shows.
TEST_F(ExchangeTest, FieldsThatDoNotParseChangeNothing) {
    exchange.StartRead();
    Receive({0x11});
    window.fieldsParse = false;
    exchange.StartWrite();
    EXPECT_EQ(port.sent.size(), 1u);
    EXPECT_EQ(exchange.receiveLog(), "11 ");
    EXPECT_EQ(exchange.mode(), ExchangeRequest::kRead);
    EXPECT_TRUE(window.boxes.empty());
    ASSERT_EQ(observer.kinds(), std::vector<ExchangeEnd>{ExchangeEnd::kRefused});
    EXPECT_EQ(observer.ends[0].message, "");  // the field's own prompt said why
}

// The digit in a frequency message is the band index plus one. The texts are compared whole, so
// the blanks that end the two address messages count.
constexpr const char* kFrequency1 = "频率设置超出范围1!";
constexpr const char* kFrequency2 = "频率设置超出范围2!";
constexpr const char* kFrequency3 = "频率设置超出范围3!";
constexpr const char* kLocalId = "本机ID设置超出范围!      ";
constexpr const char* kTarget = "目标ID设置超出范围!      ";
constexpr const char* kNotANumber = "频率格式错误,请填入一个数字!";

struct WriteCase {
    int band;
    const char* frequency;
    uint32_t localId;
    uint32_t target;
    const char* message;  // nullptr: accepted
};

// GoogleTest prints the parameter of a failed case through this operator.
std::ostream& operator<<(std::ostream& os, const WriteCase& c) {
    return os << "band " << c.band << " \"" << c.frequency << "\" id " << c.localId << " target " << c.target;
}

class WriteValidation : public ExchangeTest, public ::testing::WithParamInterface<WriteCase> {};

// Runs each set against a pending read. A refused set must leave that read's frame text, buffer,
// timer and display as they were; an accepted one takes its place, with an empty buffer and a
// second timer start.
TEST_P(WriteValidation, RefusesOrSends) {
    const WriteCase& c = GetParam();
    // A read still pending, so a refusal can be seen to leave it alone.
    exchange.StartRead();
    Receive({0x11});
    const auto statusesBefore = window.statuses;
    const auto iconsBefore = window.icons;

    window.settings = RFSettings{c.frequency, c.band, c.localId, c.target, 2, 7, 3, 0};
    exchange.StartWrite();

    // Holds for both outcomes, because the log is cleared before the values are checked. An empty
    // log is therefore no sign that a frame went out.
    EXPECT_EQ(exchange.receiveLog(), "");
    if (c.message) {
        ASSERT_EQ(window.boxes.size(), 1u);
        EXPECT_EQ(window.boxes[0].text, c.message);
        EXPECT_EQ(window.boxes[0].caption, "出错了!");
        // The one frame is the read request from above, so the refused write has added none.
        EXPECT_EQ(port.sent.size(), 1u);
        EXPECT_EQ(exchange.mode(), ExchangeRequest::kRead);
        EXPECT_EQ(exchange.rxBuffer().count, 1);
        EXPECT_EQ(exchange.rxBuffer().slot[1], 0x11);
        EXPECT_EQ(exchange.sendText(), "c8");
        EXPECT_EQ(timer.starts, 1);
        EXPECT_TRUE(timer.running());
        EXPECT_EQ(window.statuses, statusesBefore);
        EXPECT_EQ(window.icons, iconsBefore);
        ASSERT_EQ(observer.kinds(), std::vector<ExchangeEnd>{ExchangeEnd::kRefused});
        EXPECT_EQ(observer.ends[0].message, c.message);
        EXPECT_EQ(observer.ends[0].request, ExchangeRequest::kWrite);
    } else {
        EXPECT_TRUE(window.boxes.empty());
        EXPECT_TRUE(observer.ends.empty());
        EXPECT_EQ(port.sent.size(), 2u);
        EXPECT_EQ(exchange.mode(), ExchangeRequest::kWrite);
        EXPECT_EQ(exchange.rxBuffer().count, 0);
        EXPECT_EQ(timer.starts, 2);
    }
}

// The rows fix the order of the checks: the band's range and the text length, then whether the
// text is a number to its end, then the local ID, then the target. "999" with two bad addresses
// gives the frequency box, and "434,5" with a bad local ID gives the number box. "434.00" lies in
// range but is six bytes long, so it is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteValidation,
    ::testing::Values(
        // Accepted: range limits are inclusive, no band means no range check, 65535 is allowed, and
        // a number atof reads whole counts as before, sign and exponent included.
        WriteCase{0, "290", 0, 0, nullptr}, WriteCase{0, "340", 0, 0, nullptr},
        WriteCase{1, "430", 0, 0, nullptr}, WriteCase{1, "510.0", 0, 0, nullptr},
        WriteCase{2, "860", 0, 0, nullptr}, WriteCase{2, "960.0", 0, 0, nullptr},
        WriteCase{-1, "1e3", 0, 0, nullptr}, WriteCase{3, "99999999", 0, 0, nullptr},
        // No band and no number at all: the frame goes out with the frequency 0, as it always did.
        WriteCase{-1, "", 0, 0, nullptr}, WriteCase{-1, "abc", 0, 0, nullptr},
        WriteCase{7, "四", 0, 0, nullptr}, WriteCase{1, "434.", 0, 0, nullptr},
        WriteCase{1, "+434", 0, 0, nullptr}, WriteCase{1, "434.0", 65535, 65535, nullptr},
        // Frequency refused per band: out of range, or more than five CP936 bytes long.
        WriteCase{0, "340.1", 0, 0, kFrequency1}, WriteCase{0, "289.9", 0, 0, kFrequency1},
        WriteCase{0, "-5", 0, 0, kFrequency1}, WriteCase{1, "429.9", 0, 0, kFrequency2},
        WriteCase{1, "510.1", 0, 0, kFrequency2}, WriteCase{1, "434.00", 0, 0, kFrequency2},
        WriteCase{1, " 434.0", 0, 0, kFrequency2}, WriteCase{2, "859.9", 0, 0, kFrequency3},
        WriteCase{2, "960.1", 0, 0, kFrequency3},
        // No number at all reads as 0, which the band's own check refuses with its own box.
        WriteCase{0, "abc", 0, 0, kFrequency1}, WriteCase{2, "", 0, 0, kFrequency3},
        WriteCase{1, "四", 0, 0, kFrequency2},
        // A number the band takes with something after it, or after a number without a band: the
        // frame would carry only the digits before the junk.
        WriteCase{1, "434,5", 0, 0, kNotANumber}, WriteCase{1, "434x5", 0, 0, kNotANumber},
        WriteCase{1, "434;5", 0, 0, kNotANumber}, WriteCase{1, "434\u200f5", 0, 0, kNotANumber},
        WriteCase{1, "434中", 0, 0, kNotANumber}, WriteCase{-1, "43x", 0, 0, kNotANumber},
        WriteCase{1, "434,5", 65536, 0, kNotANumber},
        // Addresses, after the frequency and local ID first.
        WriteCase{1, "434.0", 65536, 0, kLocalId}, WriteCase{1, "434.0", 0, 65536, kTarget},
        WriteCase{1, "434.0", 65536, 65536, kLocalId}, WriteCase{-1, "1", 4294967295u, 0, kLocalId},
        WriteCase{1, "999", 65536, 65536, kFrequency2}));

// The file must hold what the module acknowledged, even if the lists changed meanwhile.
TEST_F(ExchangeTest, AcknowledgementSavesTheSetThatWasSent) {
    exchange.StartWrite();
    // Changes the window between the frame and its "OK". A save that read the window at this point
    // would store 915.0 instead of the 434.0 the module took.
    window.settings = RFSettings{"915.0", 2, 1, 2, 7, 0, 7, 2};
    Receive(kOk);
    ASSERT_EQ(store.saved.size(), 1u);
    EXPECT_EQ(Fields(store.saved[0]), Fields(ExampleSettings()));
}

TEST_F(ExchangeTest, LateAcknowledgementSavesTheLastSetSent) {
    exchange.StartWrite();
    // 70000 is above the limit of 65535, so the next write is refused. The refusal must not
    // replace the set remembered from the first write.
    window.settings.localId = 70000;
    exchange.StartWrite();  // refused: the earlier frame is still the one awaiting "OK"
    ASSERT_EQ(window.boxes.size(), 1u);
    Receive(kOk);
    ASSERT_EQ(store.saved.size(), 1u);
    EXPECT_EQ(Fields(store.saved[0]), Fields(ExampleSettings()));
}

struct DamagedCase {
    const char* name;
    uint8_t head;
    uint8_t checksum;
    const char* message;
    ExchangeEnd end;
};

void PrintTo(const DamagedCase& c, std::ostream* os) {
    *os << "first byte " << int(c.head) << ", checksum " << int(c.checksum);
}

class DamagedResponse : public ExchangeTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedResponse, BoxThenFailWithNothingShown) {
    const DamagedCase& c = GetParam();
    exchange.StartRead();
    std::vector<uint8_t> response = kExampleResponse;
    response[0] = c.head;
    response[12] = c.checksum;
    Receive(response);

    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, c.message);
    EXPECT_EQ(window.boxes[0].caption, "读取出错!");
    EXPECT_TRUE(window.readBacks.empty());  // the read-backs keep their "standby" state
    // The one reset comes from StartRead; the damaged response adds no second one.
    EXPECT_EQ(window.readBackResets, 1);
    EXPECT_EQ(window.status(), "Fail");
    EXPECT_EQ(window.icon(), kIconFailed);
    EXPECT_FALSE(StatusEverRead("Copmlete"));
    EXPECT_FALSE(timer.running());
    // The damaged response is dropped from the buffer, so a later evaluation does not open the box
    // for it again.
    EXPECT_EQ(exchange.rxBuffer().count, 0);
    ASSERT_EQ(observer.kinds(), std::vector<ExchangeEnd>{c.end});
    EXPECT_EQ(observer.ends[0].message, c.message);
    EXPECT_FALSE(observer.ends[0].readBack);
    EXPECT_EQ(observer.ends[0].received, response);
}

// Byte 0 is not part of the sum, so BadFirstByte still carries a valid A3 and gets as far as the
// check of the first byte. BothBad shows that the checksum is tested first, as its message and end
// are those of a bad checksum.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedResponse,
    ::testing::Values(DamagedCase{"BadChecksum", 0xC9, 0xA4, "校验错误!", ExchangeEnd::kBadChecksum},
                      DamagedCase{"BadFirstByte", 0xF8, 0xA3, "读取错误!", ExchangeEnd::kBadHead},
                      DamagedCase{"BothBad", 0x00, 0x00, "校验错误!", ExchangeEnd::kBadChecksum}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

TEST_F(ExchangeTest, BytesArrivingWhileTheBoxIsOpenStartANewAccumulation) {
    exchange.StartRead();
    // The hook runs while the message box is open, so Receive is entered again before the outer
    // call has returned. The buffer has to be emptied before the box opens: emptied afterwards, it
    // would lose these three bytes and the count would be 0.
    window.whileBoxOpen = [&] { Receive({0xC9, 0x04, 0x08}); };
    std::vector<uint8_t> response = kExampleResponse;
    response[12] = 0x00;
    Receive(response);

    EXPECT_TRUE(window.readBacks.empty());
    EXPECT_EQ(window.status(), "Fail");
    EXPECT_EQ(exchange.rxBuffer().count, 3);
    EXPECT_EQ(exchange.rxBuffer().slot[1], 0xC9);
    EXPECT_EQ(exchange.rxBuffer().slot[3], 0x08);
}

// The outer response has a wrong first byte and opens the box; a good response is then handled
// inside it. "Fail" and kBadHead have to be set before the box opens, because setting them after
// it closes would cover the newer result.
TEST_F(ExchangeTest, GoodResponseHandledWhileTheBoxIsOpenIsKept) {
    exchange.StartRead();
    window.whileBoxOpen = [&] {
        window.whileBoxOpen = nullptr;
        Receive(kExampleResponse);
    };
    std::vector<uint8_t> response = kExampleResponse;
    response[0] = 0xC8;
    Receive(response);

    ASSERT_EQ(window.boxes.size(), 1u);
    ASSERT_EQ(window.readBacks.size(), 1u);
    EXPECT_EQ(window.readBacks[0].localId, 12345);
    EXPECT_EQ(window.status(), "Copmlete");
    EXPECT_EQ(window.icon(), kIconDone);
    // In the order the responses were handled, so the last end agrees with what the window shows.
    EXPECT_EQ(observer.kinds(), (std::vector<ExchangeEnd>{ExchangeEnd::kBadHead, ExchangeEnd::kReadBack}));
}

// The port's exception reaches the caller, but "Fail" is shown and the end reported before it
// does. No reply can come to a frame that was not sent, so no timer is started.
TEST_F(ExchangeTest, RefusedWriteFailsWithoutATimer) {
    port.refuses = true;
    EXPECT_THROW(exchange.StartWrite(), PortRefused);
    EXPECT_EQ(window.status(), "Fail");
    EXPECT_EQ(window.icon(), kIconFailed);
    EXPECT_EQ(timer.starts, 0);
    EXPECT_FALSE(timer.running());
    ASSERT_EQ(observer.kinds(), std::vector<ExchangeEnd>{ExchangeEnd::kSendFailed});
    EXPECT_EQ(observer.ends[0].request, ExchangeRequest::kWrite);
}

// A refused read follows the same path, and its end names the read as the request.
TEST_F(ExchangeTest, RefusedReadFailsWithoutATimer) {
    port.refuses = true;
    EXPECT_THROW(exchange.StartRead(), PortRefused);
    EXPECT_EQ(window.status(), "Fail");
    EXPECT_EQ(window.icon(), kIconFailed);
    EXPECT_EQ(timer.starts, 0);
    ASSERT_EQ(observer.kinds(), std::vector<ExchangeEnd>{ExchangeEnd::kSendFailed});
    EXPECT_EQ(observer.ends[0].request, ExchangeRequest::kRead);
}

// The first write's timer is due at 1500 ms. Left running, it would show a second "Fail" within
// the 5000 ms, for a request whose failure is already on display.
TEST_F(ExchangeTest, RefusedSendStopsAnEarlierRequestsTimer) {
    exchange.StartWrite();
    port.refuses = true;
    EXPECT_THROW(exchange.StartWrite(), PortRefused);
    EXPECT_FALSE(timer.running());
    Elapse(5000);
    EXPECT_EQ(std::count(window.statuses.begin(), window.statuses.end(), "Fail"), 1);
}

// Whoever must know that a module may hold a write (a station marking its ID sent) hears of each
// frame the port took, and of none it refused.
TEST_F(ExchangeTest, ObserverHearsOfEachFrameThePortTook) {
    exchange.StartWrite();
    // The "OK" makes the exchange send its read request, so a single StartWrite leads to two
    // frames taken.
    Receive(kOk);
    EXPECT_EQ(observer.taken,
              (std::vector<ExchangeRequest>{ExchangeRequest::kWrite, ExchangeRequest::kRead}));

    port.refuses = true;
    EXPECT_THROW(exchange.StartWrite(), PortRefused);
    EXPECT_THROW(exchange.StartRead(), PortRefused);
    EXPECT_EQ(observer.taken.size(), 2u);
}

// The port refused the second frame, so a late "OK" can only be for the first.
TEST_F(ExchangeTest, AcknowledgementAfterARefusedWriteSavesTheSetThatWentOut) {
    exchange.StartWrite();
    window.settings = RFSettings{"915.0", 2, 1, 2, 7, 0, 7, 2};
    port.refuses = true;
    // The remembered set is replaced when the port takes a frame, not when StartWrite is called,
    // so 434.0 stays the set to save. The refusal also leaves the exchange ready to handle an
    // "OK".
    EXPECT_THROW(exchange.StartWrite(), PortRefused);
    port.refuses = false;
    Receive(kOk);
    ASSERT_EQ(store.saved.size(), 1u);
    EXPECT_EQ(Fields(store.saved[0]), Fields(ExampleSettings()));
}

// No frame ever went out, so an "OK" has nothing of ours to save.
TEST_F(ExchangeTest, AcknowledgementWhenNoWriteWentOutSavesNothing) {
    port.refuses = true;
    EXPECT_THROW(exchange.StartWrite(), PortRefused);
    port.refuses = false;
    Receive(kOk);
    EXPECT_TRUE(store.saved.empty());
    // The first end is the refused send. The second comes from the "OK" and carries neither a set
    // nor a save result, so an observer has to test both optionals before using them.
    ASSERT_EQ(observer.ends.size(), 2u);
    EXPECT_FALSE(observer.ends[1].written);
    EXPECT_FALSE(observer.ends[1].saved);
}

// The read request is refused while the "OK" is being handled, and the exception leaves through
// Evaluate. The save has to be done before that happens, or a write the module accepted would be
// lost from the store. The acknowledgement is reported ahead of the failed send, so the observer
// learns of both.
TEST_F(ExchangeTest, RefusedReadBackAfterAcknowledgementFails) {
    exchange.StartWrite();
    port.refuses = true;
    EXPECT_THROW(Receive(kOk), PortRefused);
    EXPECT_EQ(store.saved.size(), 1u);  // the module did take the write
    EXPECT_EQ(window.statuses, (std::vector<std::string>{"wait...", "Success", "wait...", "Fail"}));
    EXPECT_EQ(window.icon(), kIconFailed);
    EXPECT_FALSE(timer.running());
    EXPECT_EQ(observer.kinds(),
              (std::vector<ExchangeEnd>{ExchangeEnd::kAcknowledged, ExchangeEnd::kSendFailed}));
}

}  // namespace
