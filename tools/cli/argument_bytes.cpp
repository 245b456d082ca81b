#include "tools/cli/argument_bytes.h"

#include <QCoreApplication>

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // U+DC80..U+DCFF stand for the bytes 0x80..0xFF

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at `bytes[at]`, or 0 when there is none: no overlong
// forms, no surrogates, nothing past U+10FFFF.
std::size_t Utf8SequenceAt(const std::string& bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    const std::size_t left = bytes.size() - at;
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;  // bounds of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (left < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!IsContinuation(byte(i))) return 0;
    }
    return length;
}

bool IsEscape(char16_t unit) { return unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF; }

}  // namespace

QStringList CommandLineArguments(int argc, char* argv[]) {
#ifdef Q_OS_WIN
    (void)argc;
    (void)argv;
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return arguments;
#else
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << DecodeArgument(argv[i]);
    return arguments;
#endif
}

QString DecodeArgument(const std::string& bytes) {
    QString text;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t length = Utf8SequenceAt(bytes, at);
        if (length == 0) {
            text += QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[at])));
            ++at;
        } else {
            text += QString::fromUtf8(bytes.data() + at, static_cast<qsizetype>(length));
            at += length;
        }
    }
    return text;
}

std::string ArgumentBytes(const QString& argument) {
    std::string bytes;
    qsizetype plainFrom = 0;  // start of the text not yet converted
    for (qsizetype i = 0; i < argument.size(); ++i) {
        const char16_t unit = argument[i].unicode();
        // An escape is a lone low surrogate: one after a high surrogate is half of a pair.
        const bool afterHigh = i > 0 && argument[i - 1].isHighSurrogate();
        if (!IsEscape(unit) || afterHigh) continue;
        bytes += argument.mid(plainFrom, i - plainFrom).toStdString();
        bytes += static_cast<char>(unit - kEscapeBase);
        plainFrom = i + 1;
    }
    bytes += argument.mid(plainFrom).toStdString();
    return bytes;
}
