/*
 * Describes the configuration and About dialogs as plain data: ids, texts, list items, layout
 * numbers and style flags. Nothing here creates a window. The parameter lists are filled from the
 * protocol tables, so the dialog and the wire codes share one order. Each template is built when
 * first asked for, then kept and handed out by const reference. Texts stay in their source
 * wording, with markers on those to be translated.
 */
#include "res/dialog_templates.h"

#include <iterator>

#include "protocol/parameter_tables.h"
#include "protocol/translatable.h"

namespace res {
namespace {

using K = ControlKind;

// Copies the texts in table order with their inner spacing, so position i in the list is index i
// in the table. The entries must be non-null C strings, since a std::string is built from each.
template <typename Table>
std::vector<std::string> Items(const Table& table) {
    std::vector<std::string> items;
    for (const auto& entry : table) items.emplace_back(entry);
    return items;
}

// Bands need their own loop because an entry is a structure, not a string; only its short text
// goes into the list, not its range or label.
std::vector<std::string> BandItems() {
    std::vector<std::string> items;
    for (const BandInfo& band : kBands) items.emplace_back(band.text);
    return items;
}

// Read-back lists show every table entry, then "error!" and "standby".
std::vector<std::string> ReadBackItems(std::vector<std::string> items) {
    // Appending keeps the table positions unchanged and puts the extras where ErrorEntry and
    // StandbyEntry expect them: 8 and 9 for an eight-entry table, 3 and 4 for the bands. The order
    // of these two lines matters for that. The list came in by value, so the caller's own copy
    // stays without the extras.
    items.emplace_back(kErrorEntryText);
    items.emplace_back(kStandbyEntryText);
    return items;
}

// Both ends are included, COM1 to COM10, so a port's position in the list is one less than its
// number.
std::vector<std::string> PortItems() {
    std::vector<std::string> items;
    for (int n = 1; n <= 10; ++n) items.push_back("COM" + std::to_string(n));
    return items;
}

// Short names for the rows below. kNone is shared by many controls, so it cannot be used to find
// one of them.
constexpr unsigned kTab = kTabStop;
constexpr int kNone = kNoControlId;

// Parameter lists come in pairs: the write side takes the plain table items in a kDropList, the
// read side takes them through ReadBackItems in a disabled kDropDown. For power these are 1038 and
// 1039. The edits follow the same split, with 1034, 1035 and 1049 open to typing and 1036, 1037
// and 1050 read-only. A new entry in a parameter table reaches both of its lists without a change
// here.
DialogTemplate MakeConfigDialog() {
    const auto rfRate = Items(kRfRateTexts);
    const auto power = Items(kPowerTexts);
    const auto uartRate = Items(kUartRateTexts);
    const auto uartFormat = Items(kUartFormatTexts);
    const auto band = BandItems();
    // The serial port speeds are spelled out here, apart from the module's own UART rates in
    // kUartRateTexts. The list that uses them, 1014, starts disabled.
    const std::vector<std::string> baud = {"300", "600", "1200", "2400", "4800", "9600", "19200"};
    // Captions to be translated carry the marker; the title, the font name, the fixed "8  N  1"
    // and the numbers in icon rows do not, so they stay out of the catalogues. The marker expands
    // to the bare text, so a marked caption is stored here just as it is written.
    return DialogTemplate{
        kConfigDialogId,
        "Quorvane",
        452,
        293,
        "宋体",
        9,
        // clang-format off
        {
            {1051, K::kPushButton, QV880_TRANSLATE_NOOP("qv880", "说明"), {}, 38, 255, 28, 13, kTab},
            {1042, K::kPushButton, QV880_TRANSLATE_NOOP("qv880", "关于"), {}, 7, 267, 28, 18, kTab | kHidden},
            {1004, K::kPushButton, QV880_TRANSLATE_NOOP("qv880", "Wtite"), {}, 367, 69, 44, 26, kTab | kClientEdge | kStaticEdge},
            {1053, K::kStaticText, QV880_TRANSLATE_NOOP("qv880", "QV880-232设置软件 V1.1"), {}, 7, 3, 184, 22, 0},
            {1000, K::kSerialControl, "", {}, 424, 55, 25, 25, kTab},
            {1001, K::kEdit, "", {}, 280, 253, 156, 14, kTab | kHidden | kDisabled},
            {1002, K::kEdit, "", {}, 282, 273, 155, 14, kTab | kHidden | kDisabled},
            {1013, K::kDropDown, "", PortItems(), 31, 165, 48, 100, kTab},
            {kNone, K::kGroupBox, QV880_TRANSLATE_NOOP("qv880", "Uart"), {}, 17, 36, 74, 197, kFlat | kCentred},
            {kNone, K::kStaticText, QV880_TRANSLATE_NOOP("qv880", "COM select"), {}, 35, 155, 41, 8, 0},
            {1014, K::kDropDown, "", baud, 31, 197, 48, 77, kDisabled},
            {kNone, K::kStaticText, QV880_TRANSLATE_NOOP("qv880", "Rate"), {}, 41, 186, 17, 8, 0},
            {kNone, K::kStaticText, QV880_TRANSLATE_NOOP("qv880", "COM state"), {}, 38, 81, 37, 9, 0},
            {1026, K::kStaticText, QV880_TRANSLATE_NOOP("qv880", "standby"), {}, 373, 215, 32, 14, kCentred},
            {1030, K::kIcon, "135", {}, 379, 179, 20, 20, 0},
            {1033, K::kPushButton, QV880_TRANSLATE_NOOP("qv880", "Read"), {}, 367, 117, 44, 26, kTab},
            {1034, K::kEdit, "", {}, 140, 86, 56, 12, kTab},
            {1035, K::kEdit, "", {}, 139, 112, 56, 12, kTab | kDigitsOnly},
            {1056, K::kStaticText, QV880_TRANSLATE_NOOP("qv880", "Freq(430-510M)"), {}, 132, 77, 59, 8, 0},
            {kNone, K::kStaticText, QV880_TRANSLATE_NOOP("qv880", "Local ID(0-65535)"), {}, 132, 102, 68, 8, 0},
            {kNone, K::kStaticText, QV880_TRANSLATE_NOOP("qv880", "RF Rate"), {}, 131, 155, 36, 8, 0},
            {kNone, K::kStaticText, QV880_TRANSLATE_NOOP("qv880", "Power(max20dbm)  "), {}, 132, 179, 59, 8, 0},
            {kNone, K::kGroupBox, QV880_TRANSLATE_NOOP("qv880", "RF Setting"), {}, 112, 24, 212, 252, kFlat | kCentred},
            {1038, K::kDropList, "", power, 140, 190, 56, 127, kTab},
            {1040, K::kDropList, "", rfRate, 140, 164, 56, 85, kTab},
            {kNone, K::kGroupBox, "", {}, 345, 35, 86, 197, kFlat | kCentred},
            {kNone, K::kStaticText, QV880_TRANSLATE_NOOP("qv880", "Format"), {}, 39, 121, 32, 8, 0},
            {kNone, K::kStaticText, "8  N  1", {}, 31, 133, 48, 12, kCentred | kStaticEdge},
            {1036, K::kEdit, "", {}, 247, 86, 56, 12, kTab | kReadOnly},
            {1037, K::kEdit, "", {}, 248, 112, 56, 12, kTab | kReadOnly | kDigitsOnly},
            {kNone, K::kGroupBox, QV880_TRANSLATE_NOOP("qv880", "Write Parameter"), {}, 125, 37, 88, 229, kCentred},
            {kNone, K::kGroupBox, QV880_TRANSLATE_NOOP("qv880", "Read Parameter"), {}, 229, 37, 88, 229, kCentred},
            {1039, K::kDropDown, "", ReadBackItems(power), 248, 190, 56, 13, kTab | kDisabled},
            {1041, K::kDropDown, "", ReadBackItems(rfRate), 248, 164, 56, 19, kDisabled},
            {1052, K::kIcon, "140", {}, 43, 93, 20, 20, 0},
            {1018, K::kPushButton, QV880_TRANSLATE_NOOP("qv880", "close"), {}, 31, 53, 44, 20, kTab},
            {1043, K::kDropList, "", uartFormat, 140, 242, 56, 65, kTab},
            {1044, K::kDropList, "", band, 140, 60, 48, 65, kTab},
            {1045, K::kDropDown, "", ReadBackItems(band), 249, 60, 48, 15, kTab | kDisabled},
            {1046, K::kDropDown, "", ReadBackItems(uartFormat), 248, 242, 56, 14, kTab | kDisabled},
            {kNone, K::kStaticText, QV880_TRANSLATE_NOOP("qv880", "Freq Range"), {}, 131, 50, 41, 8, 0},
            {kNone, K::kStaticText, QV880_TRANSLATE_NOOP("qv880", "Uart Format"), {}, 132, 233, 45, 8, 0},
            {1047, K::kDropList, "", uartRate, 140, 216, 56, 94, kTab},
            {kNone, K::kStaticText, QV880_TRANSLATE_NOOP("qv880", "Uart Rate"), {}, 132, 207, 37, 8, 0},
            {1048, K::kDropDown, "", ReadBackItems(uartRate), 248, 216, 56, 14, kTab | kDisabled},
            {1049, K::kEdit, "", {}, 140, 138, 56, 12, kTab | kDigitsOnly},
            {kNone, K::kStaticText, QV880_TRANSLATE_NOOP("qv880", "Target adr(0-65535)"), {}, 132, 129, 76, 8, 0},
            {1050, K::kEdit, "", {}, 249, 138, 56, 12, kTab | kReadOnly | kDigitsOnly},
            {1057, K::kStaticText, QV880_TRANSLATE_NOOP("qv880", "Freq"), {}, 235, 77, 59, 8, 0},
            {kNone, K::kStaticText, QV880_TRANSLATE_NOOP("qv880", "Local ID (0-65535)"), {}, 235, 102, 74, 8, 0},
            {kNone, K::kStaticText, QV880_TRANSLATE_NOOP("qv880", "RF Rate"), {}, 235, 155, 36, 8, 0},
            {kNone, K::kStaticText, QV880_TRANSLATE_NOOP("qv880", "Power(max20dbm)  "), {}, 235, 179, 59, 8, 0},
            {kNone, K::kStaticText, QV880_TRANSLATE_NOOP("qv880", "Freq Range"), {}, 233, 50, 41, 8, 0},
            {kNone, K::kStaticText, QV880_TRANSLATE_NOOP("qv880", "Uart Format"), {}, 235, 230, 45, 8, 0},
            {kNone, K::kStaticText, QV880_TRANSLATE_NOOP("qv880", "Uart Rate"), {}, 235, 207, 37, 8, 0},
            {kNone, K::kStaticText, QV880_TRANSLATE_NOOP("qv880", "Target adr(0-65535)"), {}, 235, 129, 76, 8, 0},
        },
        // clang-format on
    };
}

// The maker, date and author lines of the About box.
constexpr const char* kAboutLines =
    QV880_TRANSLATE_NOOP("qv880", "出品:Quorvane 射频模块\n日期:2012年9月\n作者:射频工具组");

// The maker, date and author lines are one control's text with newlines between them, and also one
// catalogue entry, so a translation has to keep the line breaks. The button is the only control
// here with an id of its own.
DialogTemplate MakeAboutDialog() {
    return DialogTemplate{
        kAboutDialogId,
        QV880_TRANSLATE_NOOP("qv880", "关于"),
        235,
        69,
        "宋体",
        9,
        {
            {kNone, K::kIcon, "128", {}, 11, 17, 20, 20, 0},
            // clang-format off
            {kNone, K::kStaticText, QV880_TRANSLATE_NOOP("qv880", "QV890-232设置软件"), {}, 40, 10, 119, 8, kNoPrefix},
            // clang-format on
            {kNone, K::kStaticText, kAboutLines, {}, 40, 24, 135, 32, 0},
            {1, K::kDefaultPushButton, QV880_TRANSLATE_NOOP("qv880", "确定"), {}, 178, 7, 50, 14, kTab},
        },
    };
}

}  // namespace

// The local static is built once, on the first call, even if several threads arrive together. The
// reference stays valid until the program's static objects are destroyed. Because the stored texts
// are the untranslated ones, a change of language does not make the kept template stale.
const DialogTemplate& ConfigDialogTemplate() {
    static const DialogTemplate dialog = MakeConfigDialog();
    return dialog;
}

// Kept in the same way but separately, so asking for one dialog does not build the other.
const DialogTemplate& AboutDialogTemplate() {
    static const DialogTemplate dialog = MakeAboutDialog();
    return dialog;
}

// Returns the source wording, which the caller still has to translate. An unknown id gives an
// empty string instead of an error, so a mistyped id shows up only as missing text.
std::string ResourceString(int id) {
    if (id == kAboutMenuTextId) return QV880_TRANSLATE_NOOP("qv880", "关于 ...");
    return "";
}

}  // namespace res
