// One table for the module's eight parameters: their names, the settings file's keys, the list
// texts of the list fields and where each lives in RFSettings and RFReadBack. Everything that
// handles the parameters one by one (the settings file, the command line, the window, reports)
// loops over this table instead of spelling the eight out again.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "protocol/field_names.h"
#include "protocol/frames.h"

enum class FieldKind {
    kList,       // an index into a parameter table
    kFrequency,  // MHz as text
    kAddress,    // local ID or target address, 0 to 65535 on the wire
};

struct ParameterField {
    Field field;
    FieldKind kind;
    const char* iniKey;  // in section "RFWrite" of the settings file
    // List fields: the window's texts (spacing included), the compact texts an interface shows
    // and accepts ("10 kbps", "8N1"), and the list index and read-back entry. Null otherwise.
    const char* const* texts;
    const char* const* compactTexts;
    int size;
    int RFSettings::*index;
    int RFReadBack::*entry;
    // Address fields; null otherwise.
    uint32_t RFSettings::*address;
    uint16_t RFReadBack::*readBackAddress;
};

// Indexed by Field, in the window's order.
const ParameterField& ParameterFieldOf(Field field);

// The list entry a value names: a list text compared without blanks and case (so "10kbps" and
// "10 kbps" name "10   kbps"), or the entry's number with or without its unit ("10" and "10.0kbps"
// name "10   kbps"). A number is never read as a place in the list.
std::optional<int> MatchListEntry(Field field, const std::string& value);

// How list values are written: as the window's lists show them ("10   kbps", "8 N 1"), or compact,
// as the command line shows and takes them ("10 kbps", "8N1").
enum class ListText { kWindow, kCompact };

// The texts of a list field, quoted and comma-separated: "315M", "433M", "915M".
std::string ListTextsOf(Field field, ListText form = ListText::kWindow);

// A field of a set to write, and of a read-back, as text. A list index or entry that names no text
// shows as its number; a read-back without a frequency shows as "".
std::string SettingsText(const RFSettings& settings, Field field, ListText form = ListText::kWindow);
std::string ReadBackText(const RFReadBack& readBack, Field field, ListText form = ListText::kWindow);

// What a module that took `written` reports when read: the write frame's bytes decoded as a
// read response, so the comparison goes through the same codecs as the real reply.
RFReadBack ExpectedReadBack(const RFSettings& written);

// The fields whose read-back differs from what was written, in the window's order.
std::vector<Field> DifferingFields(const RFSettings& written, const RFReadBack& readBack);
