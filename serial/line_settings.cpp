/*
 * Cuts a settings text at its commas, trims the pieces and maps them by position onto Qt
 * SerialPort values. ParseLineSettings checks the field count first, then each field from left to
 * right, so the CommError reports the first one that fails. A result comes back only when all four
 * fields pass, so a caller that assigns it keeps its old settings when the text is refused.
 */
#include "serial/line_settings.h"

#include <cctype>
#include <vector>

#include "serial/comm_error.h"

namespace {

// Highest rate the Linux serial drivers take (termios2 custom rates).
constexpr long kMaxBaud = 4000000;

std::string Trimmed(const std::string& s) {
    std::size_t begin = 0;
    std::size_t end = s.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(s[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(s[end - 1]))) --end;
    return s.substr(begin, end - begin);
}

// Empty pieces are kept, so the count is the number of commas plus one: "9600,,8,1" gives four
// fields, and an empty text gives one.
std::vector<std::string> SplitFields(const std::string& text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // After the last comma the length comes from npos, which is larger than what remains, and
        // substr clips it to the end of the text.
        fields.push_back(Trimmed(text.substr(start, comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return fields;
}

// The limit of nine digits keeps std::stol from throwing: 999999999 fits even a 32-bit long. A
// sign or a decimal point fails too.
bool AllDigits(const std::string& s) {
    if (s.empty() || s.size() > 9) return false;
    for (const char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

[[noreturn]] void Reject(const std::string& text, const std::string& why) {
    throw CommError("Invalid port settings \"" + text + "\": " + why +
                    ". Expected baud rate, parity, data bits and stop bits separated by commas, such as "
                    "\"9600,n,8,1\".");
}

}  // namespace

LineSettings ParseLineSettings(const std::string& text) {
    const std::vector<std::string> f = SplitFields(text);
    if (f.size() != 4) Reject(text, "it has " + std::to_string(f.size()) + " fields instead of 4");

    LineSettings s;
    // AllDigits must stay first, as the short circuit shields std::stol from text it cannot
    // convert. 4000000 passes, 4000001 does not.
    if (!AllDigits(f[0]) || std::stol(f[0]) <= 0 || std::stol(f[0]) > kMaxBaud) {
        Reject(text,
               "the baud rate \"" + f[0] + "\" is not a whole number from 1 to " + std::to_string(kMaxBaud));
    }
    s.baud = static_cast<qint32>(std::stol(f[0]));

    // Only a single character is lowered: "N" becomes "n", while "None" matches nothing below.
    const std::string parity =
        f[1].size() == 1
            ? std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(f[1][0]))))
            : f[1];
    if (parity == "n") {
        s.parity = QSerialPort::NoParity;
    } else if (parity == "e") {
        s.parity = QSerialPort::EvenParity;
    } else if (parity == "o") {
        s.parity = QSerialPort::OddParity;
    } else if (parity == "m") {
        s.parity = QSerialPort::MarkParity;
    } else if (parity == "s") {
        s.parity = QSerialPort::SpaceParity;
    } else {
        Reject(text, "the parity \"" + f[1] + "\" is not one of n, e, o, m, s");
    }

    if (f[2] == "5") {
        s.dataBits = QSerialPort::Data5;
    } else if (f[2] == "6") {
        s.dataBits = QSerialPort::Data6;
    } else if (f[2] == "7") {
        s.dataBits = QSerialPort::Data7;
    } else if (f[2] == "8") {
        s.dataBits = QSerialPort::Data8;
    } else {
        Reject(text, "the data bits \"" + f[2] + "\" are not 5, 6, 7 or 8");
    }

    if (f[3] == "1") {
        s.stopBits = QSerialPort::OneStop;
    } else if (f[3] == "1.5") {
        s.stopBits = QSerialPort::OneAndHalfStop;
    } else if (f[3] == "2") {
        s.stopBits = QSerialPort::TwoStop;
    } else {
        Reject(text, "the stop bits \"" + f[3] + "\" are not 1, 1.5 or 2");
    }
    return s;
}
