/*
 * Finds the USB serial adapters in a folder and puts them in the order that decides their COM
 * numbers. UsbSerialAdapters filters by kAdapterPrefixes, sorts with NaturalLess and returns full
 * paths. IsUsbSerialAdapter tests a single name against the same table, so a prefix added there
 * reaches both.
 */
#include "serial/port_names.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cctype>

namespace {

// The cast matters where char is signed: a byte above 127 would be negative, which isdigit does
// not allow.
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

constexpr const char* kAdapterPrefixes[] = {"ttyUSB", "ttyACM", "cu.usbserial", "cu.usbmodem"};

bool IsUsbSerialAdapter(const std::string& fileName) {
    return std::any_of(std::begin(kAdapterPrefixes), std::end(kAdapterPrefixes),
                       [&](const char* prefix) { return StartsWith(fileName, prefix); });
}

// Walks both names in step, taking whole digit runs where both have a digit and single bytes
// elsewhere. std::sort relies on this being a strict order, so equal names must give false.
bool NaturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            std::size_t ie = i;
            std::size_t je = j;
            while (ie < a.size() && IsDigit(a[ie])) ++ie;
            while (je < b.size() && IsDigit(b[je])) ++je;
            // Leading zeros do not make a number bigger.
            std::size_t is = i;
            // The last digit is kept even when it is 0, so "0" and "000" both compare as "0".
            std::size_t js = j;
            while (is + 1 < ie && a[is] == '0') ++is;
            while (js + 1 < je && b[js] == '0') ++js;
            const std::size_t alen = ie - is;
            const std::size_t blen = je - js;
            // Without leading zeros the longer run is the larger number: 2 comes before 10 because
            // 1 digit is fewer than 2. Nothing is converted to an integer, so a long run cannot
            // overflow.
            if (alen != blen) return alen < blen;
            const int cmp = a.compare(is, alen, b, js, blen);
            if (cmp != 0) return cmp < 0;
            i = ie;
            j = je;
        } else {
            if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            ++i;
            ++j;
        }
    }
    // One name has run out, and the one with less left comes first: "ttyUSB" before "ttyUSB0".
    if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
    return a < b;  // equal under natural order ("ttyS01", "ttyS1"): any fixed order will do
}

std::vector<std::string> UsbSerialAdapters(const std::string& folder) {
    QStringList patterns;
    for (const char* prefix : kAdapterPrefixes) patterns << QString::fromLatin1(prefix) + '*';
    // Device files are "system" entries; symbolic links to them count too.
    const QStringList entries =
        QDir(QFile::decodeName(folder.c_str())).entryList(patterns, QDir::System | QDir::NoDotAndDotDot);
    std::vector<std::string> names;
    for (const QString& entry : entries) names.push_back(QFile::encodeName(entry).toStdString());
    // Plain name order would put ttyUSB10 before ttyUSB2 and so change which adapter each COM
    // number means.
    std::sort(names.begin(), names.end(), NaturalLess);
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(folder + "/" + name);
    return paths;
}
