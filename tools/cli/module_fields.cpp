/*
 * Translates module parameters between the forms they take: typed text, list indexes, stored
 * settings and the values a module reads back. A SettingsChoice collects values from setters or a
 * settings file and marks each one as given; CompleteFrom then fills the gaps from a read-back
 * without touching what was given. After a write, DifferingFields compares the module's answer
 * with what the written frame itself would decode to. The five list parameters share TableOf for
 * their texts and limits.
 */
#include "tools/cli/module_fields.h"

#include <cctype>

#include "protocol/parameter_tables.h"
#include "settings/settings_file.h"

namespace {

struct ListTable {
    const char* const* texts;
    int size;
};

// The returned pointers refer to static tables and need no freeing. The band texts sit inside
// larger entries, so they are gathered into an array of their own. Fields without a list get size
// 0, which makes loops and range checks over them find nothing.
ListTable TableOf(Field field) {
    static const std::array<const char*, 3> bandTexts = {kBands[0].text, kBands[1].text, kBands[2].text};
    switch (field) {
        case Field::kBand:
            return {bandTexts.data(), static_cast<int>(bandTexts.size())};
        case Field::kRfRate:
            return {kRfRateTexts.data(), static_cast<int>(kRfRateTexts.size())};
        case Field::kPower:
            return {kPowerTexts.data(), static_cast<int>(kPowerTexts.size())};
        case Field::kUartRate:
            return {kUartRateTexts.data(), static_cast<int>(kUartRateTexts.size())};
        case Field::kUartFormat:
            return {kUartFormatTexts.data(), static_cast<int>(kUartFormatTexts.size())};
        default:
            return {nullptr, 0};
    }
}

// Makes spelling variants compare equal: "10 KBPS" and "10kbps" both become "10kbps". The cast to
// unsigned char is needed because std::tolower is undefined for negative values other than EOF.
std::string Squeezed(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c != ' ' && c != '\t') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// int& or const int&, by the constness of the set.
template <typename Settings>
auto& ListIndex(Settings& s, Field field) {
    // Call it for list fields only: frequency, ID and target would fall into the default and reach
    // the UART format.
    switch (field) {
        case Field::kBand:
            return s.band;
        case Field::kRfRate:
            return s.rfRate;
        case Field::kPower:
            return s.power;
        case Field::kUartRate:
            return s.uartRate;
        default:
            return s.uartFormat;
    }
}

// The same limit holds here: a field without a list yields the UART format's entry.
int ReadBackEntry(const RFReadBack& r, Field field) {
    switch (field) {
        case Field::kBand:
            return r.bandEntry;
        case Field::kRfRate:
            return r.rfRateEntry;
        case Field::kPower:
            return r.powerEntry;
        case Field::kUartRate:
            return r.uartRateEntry;
        default:
            return r.uartFormatEntry;
    }
}

// The settings file addresses the same five lists by its own names.
Field FieldOfList(WriteList list) {
    switch (list) {
        case WriteList::kRfRate:
            return Field::kRfRate;
        case WriteList::kPower:
            return Field::kPower;
        case WriteList::kBand:
            return Field::kBand;
        case WriteList::kUartRate:
            return Field::kUartRate;
        default:
            return Field::kUartFormat;
    }
}

// Takes what CSettingsFile::Load puts into the window's fields.
class ChoiceFields : public WriteSideFields {
public:
    explicit ChoiceFields(SettingsChoice& choice) : choice_(choice) {}
    void SetFrequencyText(const std::string& utf8) override { choice_.SetFrequency(utf8); }
    void SetLocalId(uint32_t value) override { choice_.SetLocalId(value); }
    void SetTargetAddress(uint32_t value) override { choice_.SetTarget(value); }
    void SelectEntry(WriteList list, int index) override {
        const Field field = FieldOfList(list);
        // An index outside the list is never stored, so the field stays as it was. Only the first
        // such problem is kept; loading goes on with the other fields.
        if (index < 0 || index >= TableOf(field).size) {
            if (problem.empty()) {
                problem = std::string(FieldName(field)) + " is stored as " + std::to_string(index) +
                          ", which is no entry of its list (" + ListTextsOf(field) + ")";
            }
            return;
        }
        choice_.SetListEntry(field, index);
    }
    std::string problem;

private:
    SettingsChoice& choice_;
};

}  // namespace

const char* FieldName(Field field) {
    switch (field) {
        case Field::kBand:
            return "band";
        case Field::kFrequency:
            return "freq";
        case Field::kLocalId:
            return "id";
        case Field::kTarget:
            return "target";
        case Field::kRfRate:
            return "rf-rate";
        case Field::kPower:
            return "power";
        case Field::kUartRate:
            return "uart-rate";
        case Field::kUartFormat:
            return "uart-format";
    }
    return "";
}

// Texts are tried before indexes, so a number that equals a whole entry text selects that entry.
// Otherwise up to three digits are taken as a zero-based index: "2" gives the third entry if there
// is one. Empty or blank input matches nothing.
std::optional<int> MatchListEntry(Field field, const std::string& value) {
    const ListTable table = TableOf(field);
    const std::string wanted = Squeezed(value);
    if (wanted.empty()) return std::nullopt;
    for (int i = 0; i < table.size; ++i) {
        if (Squeezed(table.texts[i]) == wanted) return i;
    }
    // The length limit keeps std::stoi from throwing on a number too large for int.
    if (wanted.size() <= 3 && wanted.find_first_not_of("0123456789") == std::string::npos) {
        const int index = std::stoi(wanted);
        if (index < table.size) return index;
    }
    return std::nullopt;
}

std::string ListTextsOf(Field field) {
    const ListTable table = TableOf(field);
    std::string out;
    for (int i = 0; i < table.size; ++i) {
        if (i > 0) out += ", ";
        out += '"';
        out += table.texts[i];
        out += '"';
    }
    return out;
}

std::string SettingsText(const RFSettings& s, Field field) {
    switch (field) {
        case Field::kFrequency:
            return s.frequencyText;
        case Field::kLocalId:
            return std::to_string(s.localId);
        case Field::kTarget:
            return std::to_string(s.targetAddress);
        default:
            break;
    }
    const ListTable table = TableOf(field);
    const int index = ListIndex(s, field);
    // An index outside the list is shown as its number, such as "-1", instead of reading past the
    // table.
    return index >= 0 && index < table.size ? table.texts[index] : std::to_string(index);
}

std::string ReadBackText(const RFReadBack& r, Field field) {
    switch (field) {
        case Field::kFrequency:
            // A missing frequency becomes empty text, so two read-backs without one compare as
            // equal.
            return r.frequencyText.value_or("");
        case Field::kLocalId:
            return std::to_string(r.localId);
        case Field::kTarget:
            return std::to_string(r.targetAddress);
        default:
            break;
    }
    const ListTable table = TableOf(field);
    const int entry = ReadBackEntry(r, field);
    if (entry >= 0 && entry < table.size) return table.texts[entry];
    // The error and standby entries lie outside the list's own range, and their positions are
    // derived from its size.
    if (entry == ErrorEntry(table.size)) return kErrorEntryText;
    if (entry == StandbyEntry(table.size)) return kStandbyEntryText;
    return std::to_string(entry);
}

void SettingsChoice::SetFrequency(const std::string& text) {
    settings_.frequencyText = text;
    given_[static_cast<int>(Field::kFrequency)] = true;
}

void SettingsChoice::SetLocalId(uint32_t value) {
    settings_.localId = value;
    given_[static_cast<int>(Field::kLocalId)] = true;
}

void SettingsChoice::SetTarget(uint32_t value) {
    settings_.targetAddress = value;
    given_[static_cast<int>(Field::kTarget)] = true;
}

// The index is not checked here; callers do that first. `field` must be a list field, or ListIndex
// would change the UART format while another field is marked as given.
void SettingsChoice::SetListEntry(Field field, int index) {
    ListIndex(settings_, field) = index;
    given_[static_cast<int>(field)] = true;
}

bool SettingsChoice::Complete() const {
    for (const bool g : given_) {
        if (!g) return false;
    }
    return true;
}

// Stops at the first value that cannot be taken over. Fields filled before that stay set and count
// as given, so after a failure the choice is partly completed.
bool SettingsChoice::CompleteFrom(const RFReadBack& current, std::string& problem) {
    for (const Field field : kAllFields) {
        if (IsGiven(field)) continue;
        if (field == Field::kFrequency) {
            if (!current.frequencyText) {
                problem =
                    "the module reports no frequency (its band reads \"error!\"); give --freq and --band";
                return false;
            }
            SetFrequency(*current.frequencyText);
        } else if (field == Field::kLocalId) {
            SetLocalId(current.localId);
        } else if (field == Field::kTarget) {
            SetTarget(current.targetAddress);
        } else {
            const int entry = ReadBackEntry(current, field);
            // Error and standby entries can be read but are not list choices, so the user has to
            // name a value.
            if (entry < 0 || entry >= TableOf(field).size) {
                problem = std::string("the module's ") + FieldName(field) + " reads \"" +
                          ReadBackText(current, field) + "\"; give --" + FieldName(field);
                return false;
            }
            SetListEntry(field, entry);
        }
    }
    return true;
}

// On failure the valid entries of the file have already been put into the choice.
bool SettingsChoice::LoadFromFile(const std::string& path, std::string& problem) {
    ChoiceFields fields(*this);
    CSettingsFile(path).Load(fields);
    if (!fields.problem.empty()) {
        problem = path + ": " + fields.problem;
        return false;
    }
    return true;
}

// Runs the written settings through the frame builder and the read decoder, so that both sides of
// a comparison have the same encoding and rounding behind them.
RFReadBack ExpectedReadBack(const RFSettings& written) {
    std::vector<uint8_t> bytes;
    HexTextToBytes(BuildWriteFrame(written), bytes);
    std::array<uint8_t, kFrameLength> response{};
    for (std::size_t i = 0; i < response.size() && i < bytes.size(); ++i) response[i] = bytes[i];
    // The first byte is replaced so that the frame passes as a read response; the other bytes stay
    // as written.
    response[0] = kReadResponseHead;
    return DecodeReadResponse(response);
}

std::vector<Field> DifferingFields(const RFSettings& written, const RFReadBack& readBack) {
    const RFReadBack expected = ExpectedReadBack(written);
    std::vector<Field> differing;
    for (const Field field : kAllFields) {
        // Comparing the shown texts treats all field types alike, and the result follows the order
        // of kAllFields.
        if (ReadBackText(expected, field) != ReadBackText(readBack, field)) differing.push_back(field);
    }
    return differing;
}
