/*
 * Turns the simulator's command line into a SimOptions and builds its help text. ParseSimOptions
 * walks the arguments once, left to right, and stops at the first mistake, leaving the message in
 * ParsedOptions::error. Mistakes travel as text, so a caller has to look at error before using the
 * options, which may be only partly filled by then. One table of field positions serves the
 * parsing of --ignore, the field list in the help text and the one in the unknown-field message,
 * so the three agree.
 */
#include "tools/module-sim/sim_options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <optional>
#include <type_traits>

#include "protocol/field_names.h"

namespace {

// Where each parameter sits in a 13-byte message, in wire order. Only the names are shared with
// the rest of the program; the layout is the simulator's own reading of the wire format.
struct FieldBytes {
    // The offset counts from the head byte at 0, so the first parameter byte is 1; the width also
    // decides the largest value that --ignore accepts.
    Field field;
    int offset;
    int width;
};

// The rows cover bytes 1 to 11 without gap or overlap; byte 0 is the head and byte 12 the
// checksum. Row order is also the order in which the fields are listed to the user.
constexpr FieldBytes kFieldBytes[] = {
    {Field::kUartRate, 1, 1}, {Field::kPower, 2, 1},  {Field::kFrequency, 3, 2},   {Field::kLocalId, 5, 2},
    {Field::kTarget, 7, 2},   {Field::kRfRate, 9, 1}, {Field::kUartFormat, 10, 1}, {Field::kBand, 11, 1},
};

// "uart-rate, power, ..., band": the fields --ignore takes, in wire order. With `indent`, broken
// into lines that fit 80 columns, continuations indented so.
std::string IgnorableFields(std::size_t indent = 0) {
    constexpr std::size_t kColumns = 80;
    std::string names;
    std::size_t column = indent;
    for (const FieldBytes& f : kFieldBytes) {
        std::string name = FieldName(f.field);
        if (!names.empty()) {
            names += ",";
            ++column;
            // Counts the space before the name and the comma that may follow it. With the column
            // at 69 after a comma, a 7-letter name needs 69 + 1 + 7 + 1 = 78 and stays; from 78,
            // an 11-letter name needs 91 and moves to a new line. An indent of 0 turns wrapping
            // off, which keeps the error message on one line.
            if (indent > 0 && column + 1 + name.size() + 1 > kColumns) {
                names += "\n" + std::string(indent, ' ');
                column = indent;
            } else {
                names += " ";
                ++column;
            }
        }
        names += name;
        column += name.size();
    }
    return names;
}

// Decimal, or hexadecimal after "0x"; no sign, no blanks, nothing after the digits.
std::optional<uint64_t> ParseNumber(const std::string& text, uint64_t max) {
    int base = 10;
    std::string digits = text;
    // A bare "0x" is too short to count as hexadecimal; it stays decimal and is refused at the
    // 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        digits = text.substr(2);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    // Checked by hand because strtoull would skip leading blanks, take a sign (turning "-1" into a
    // huge value), accept a second "0x" and stop quietly at the first bad character.
    for (char c : digits) {
        bool ok = base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : (c >= '0' && c <= '9');
        if (!ok) {
            return std::nullopt;
        }
    }
    // strtoull sets errno only on failure, so a stale ERANGE would reject a good number. On
    // overflow it returns the largest value, which a comparison with max alone would miss if max
    // were that value too.
    errno = 0;
    // The base is given explicitly, so a leading zero does not mean octal: "010" is 10.
    unsigned long long value = std::strtoull(digits.c_str(), nullptr, base);
    if (errno == ERANGE || value > max) {
        return std::nullopt;
    }
    return value;
}

// Returns an empty string on success, after appending one override to the options, and otherwise
// the message to show.
std::string ParseIgnore(const std::string& text, SimOptions& options) {
    std::size_t eq = text.find('=');
    if (eq == std::string::npos) {
        return "--ignore expects FIELD=VALUE, got \"" + text + "\"";
    }
    const std::string field = text.substr(0, eq);
    // The names qv880's options go by, the shorter ones ("freq", "id") included.
    const std::optional<Field> named = FieldNamed(field.c_str());
    // An unknown name leaves the optional empty, which equals no field, so the loop runs out and
    // the error below lists the valid names.
    for (const FieldBytes& f : kFieldBytes) {
        if (named == f.field) {
            uint64_t max = f.width == 2 ? 0xFFFF : 0xFF;
            auto value = ParseNumber(text.substr(eq + 1), max);
            if (!value) {
                return "--ignore " + field + ": value must be 0 to " + std::to_string(max) +
                       " (decimal or 0x hex)";
            }
            options.ignoredFields.push_back({f.offset, f.width, static_cast<uint32_t>(*value)});
            return {};
        }
    }
    return "--ignore: unknown field \"" + field + "\" (" + IgnorableFields() + ")";
}

}  // namespace

ParsedOptions ParseSimOptions(int argc, const char* const* argv) {
    ParsedOptions parsed;
    SimOptions& o = parsed.options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Splits at the first '=' only, so "--ignore=freq=40" becomes the option "--ignore" with
        // the value "freq=40", which ParseIgnore splits again. An empty value after '=' still
        // counts as given, so "--delay=" fails as a number instead of taking the next argument.
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0) {
            std::size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
            }
        }
        // Takes the option's value from "--name=value" or from the next argument.
        auto value = [&](std::string& out) -> bool {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= argc) {
                parsed.error = arg + " needs a value";
                return false;
            }
            // Advances the main loop's index, so the loop does not read the value as an option.
            // Whatever comes next is taken, even if it starts with "--".
            out = argv[++i];
            return true;
        };
        auto number = [&](uint64_t min, uint64_t max, auto& out) -> bool {
            std::string text;
            if (!value(text)) {
                return false;
            }
            // ParseNumber enforces only the upper limit; the lower one is tested here, so that
            // both give the same message.
            auto n = ParseNumber(text, max);
            if (!n || *n < min) {
                parsed.error = arg + ": \"" + text + "\" is not a number from " + std::to_string(min) +
                               " to " + std::to_string(max);
                return false;
            }
            // Narrows to the type of the option's own field, so the maximum passed by each caller
            // has to fit that type.
            out = static_cast<std::remove_reference_t<decltype(out)>>(*n);
            return true;
        };
        auto flag = [&](bool& out) -> bool {
            if (inlineValue) {
                parsed.error = arg + " takes no value";
                return false;
            }
            out = true;
            return true;
        };

        bool ok = true;
        if (arg == "--help" || arg == "-h") {
            ok = flag(o.help);
        } else if (arg == "--version") {
            ok = flag(o.version);
        } else if (arg == "--link") {
            ok = value(o.linkPath);
            if (ok && o.linkPath.empty()) {
                parsed.error = "--link needs a path";
                ok = false;
            }
        } else if (arg == "--log") {
            ok = flag(o.log);
        } else if (arg == "--silent") {
            ok = flag(o.silent);
        } else if (arg == "--delay") {
            ok = number(0, 3600000, o.delayMs);
        } else if (arg == "--chunk") {
            // Starts at 1 because a chunk size of 0 is the default that means no chunking was
            // asked for.
            ok = number(1, 65536, o.chunkSize);
        } else if (arg == "--chunk-gap") {
            ok = number(0, 60000, o.chunkGapMs);
        } else if (arg == "--bad-checksum") {
            ok = flag(o.badChecksum);
        } else if (arg == "--bad-head") {
            ok = flag(o.badHead);
        } else if (arg == "--extra") {
            ok = number(0, 65536, o.extraBytes);
        } else if (arg == "--hangup-after") {
            // 0 is a real setting that makes the hang-up due at once. "Never" is the default -1,
            // which cannot be typed because signs are refused; the 64-bit field holds it beside
            // the full 32-bit range.
            ok = number(0, std::numeric_limits<uint32_t>::max(), o.hangupAfter);
        } else if (arg == "--ignore") {
            std::string text;
            ok = value(text);
            if (ok) {
                parsed.error = ParseIgnore(text, o);
                ok = parsed.error.empty();
            }
        } else if (arg == "--line-timing") {
            ok = flag(o.lineTiming);
        } else {
            // Quotes argv[i] rather than arg, which has already lost any "=value" part.
            parsed.error = "unknown argument \"" + std::string(argv[i]) + "\"";
            ok = false;
        }
        if (!ok) {
            return parsed;
        }
    }
    // Checked after the loop, since --link may come anywhere. Asking for help or the version needs
    // no link.
    if (!o.help && !o.version && o.linkPath.empty()) {
        parsed.error = "--link PATH is required";
    }
    return parsed;
}

std::string SimUsageText(const std::string& program) {
    // The text is a raw string, so its line breaks and blanks appear exactly as typed. The 23
    // passed to IgnorableFields is the column where the option descriptions start, so wrapped
    // field names line up with them. Defaults and times, such as the 20 ms chunk gap and the 100
    // ms and 1 s of the hang-up, are typed in by hand and have to be changed along with the
    // constants they repeat.
    return "Usage: " + program + R"( --link PATH [options]

Plays a QV880-232 module on a pseudo-terminal. A write frame (0xF8, 11 parameter
bytes, their 8-bit sum) with a right checksum is answered "OK" (4f 4b) and its
11 bytes are kept; a wrong checksum gets no answer. A read request 0xC8 is
answered with 0xC9, the kept 11 bytes and their sum. Other bytes are ignored; a
partial frame is dropped when no byte follows within 100 ms.

The module starts with: uart-rate 4 (9.6 kbps), power 8 (20 dBm), frequency
0x0028 (434.0 MHz in band 433M), local-id 12345, target 0, rf-rate 3 (10 kbps),
uart-format 1 (8 N 1), band 2 (433M); as a write frame:
f8 04 08 00 28 30 39 00 00 03 01 02 a3.

Once the link exists it prints "ready PATH" on stdout. SIGINT and SIGTERM (and
SIGHUP) end it cleanly and remove the link. Exit status: 0 after a signal or a
hang-up, 1 when the pseudo-terminal fails, 64 for a bad command line (as qv880).

Options:
  --link PATH          create a pseudo-terminal and link its slave side at PATH
                       (required). An existing symbolic link at PATH is
                       replaced; anything else there is an error.
  --log                log every byte received and sent on stderr, one line per
                       chunk read or written: "<CLOCK_MONOTONIC seconds, 6
                       decimals> rx|tx <lowercase hex bytes>". An rx line is
                       stamped as read() returns, a tx line as write() returns.
  --silent             never answer (write frames are still kept).
  --delay MS           answer MS milliseconds after the request's last byte.
  --chunk N            send each reply in chunks of N bytes, each chunk its own
                       write, --chunk-gap apart.
  --chunk-gap MS       gap between the chunks of a reply (default 20).
  --bad-checksum       read responses carry a wrong checksum (the right one + 1).
  --bad-head           read responses start with 0x00 instead of 0xC9.
  --extra N            append N bytes 0x00 to every reply ("OK" and read
                       responses); they are sent and chunked with the reply.
  --hangup-after N     after N valid frames (write frames with a right checksum
                       and read requests) have been answered, close the
                       pseudo-terminal (the PC sees the device vanish), remove
                       the link and exit 0. The hang-up waits 100 ms and then
                       until the PC has read the last answer (at most 1 s),
                       since closing discards what it has not read. With
                       --silent a frame counts as answered when it is
                       received; N = 0 hangs up right after start.
  --ignore FIELD=VALUE keep VALUE for FIELD whatever a write frame says, from
                       the start on. VALUE is the wire code, decimal or 0x hex
                       (16-bit for frequency, local-id and target, else
                       8-bit). May be given once per field. FIELD is one of
                       )" +
           IgnorableFields(23) + R"(; qv880's
                       shorter names freq and id also do.
  --line-timing        emulate a 9600 8N1 line, 1.0417 ms a byte. Sending: a
                       reply byte is written when it would have fully crossed
                       the line, at start + k x 1.0417 ms for the k-th byte
                       (absolute deadlines, so lateness never accumulates);
                       consecutive replies queue behind each other. Receiving:
                       a byte read at time t counts as arrived at
                       max(t, previous byte's arrival) + 1.0417 ms, so a frame
                       is answered only once all of it could have crossed the
                       line. --chunk N then writes N bytes at a time, as its
                       last byte completes, plus the chunk gaps.
  --help               show this text and exit.
  --version            show the version and exit.
)";
}
