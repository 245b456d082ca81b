// The module's eight parameters and the one name each goes by outside the window: the command
// line's options, the simulator's --ignore, JSON keys, completion and manual pages. Header only and
// free of the codecs, so the simulator (written from the wire format alone) can share the names.
#pragma once

#include <array>
#include <cstring>
#include <optional>

enum class Field { kBand, kFrequency, kLocalId, kTarget, kRfRate, kPower, kUartRate, kUartFormat };

struct FieldNames {
    Field field;
    const char* name;       // "rf-rate": the option and --ignore name
    const char* shortName;  // a shorter option also accepted ("freq"), or nullptr
    const char* jsonKey;    // "rf_rate"
};

// In the window's order, top to bottom; entry i names Field i.
inline constexpr std::array<FieldNames, 8> kFieldNames = {{
    {Field::kBand, "band", nullptr, "band"},
    {Field::kFrequency, "frequency", "freq", "frequency"},
    {Field::kLocalId, "local-id", "id", "local_id"},
    {Field::kTarget, "target", nullptr, "target"},
    {Field::kRfRate, "rf-rate", nullptr, "rf_rate"},
    {Field::kPower, "power", nullptr, "power"},
    {Field::kUartRate, "uart-rate", nullptr, "uart_rate"},
    {Field::kUartFormat, "uart-format", nullptr, "uart_format"},
}};

inline constexpr std::array<Field, 8> kAllFields = {Field::kBand,     Field::kFrequency, Field::kLocalId,
                                                    Field::kTarget,   Field::kRfRate,    Field::kPower,
                                                    Field::kUartRate, Field::kUartFormat};

inline const FieldNames& NamesOf(Field field) { return kFieldNames[static_cast<std::size_t>(field)]; }
inline const char* FieldName(Field field) { return NamesOf(field).name; }

// The field a name or short name stands for.
inline std::optional<Field> FieldNamed(const char* name) {
    for (const FieldNames& f : kFieldNames) {
        if (std::strcmp(name, f.name) == 0 || (f.shortName && std::strcmp(name, f.shortName) == 0))
            return f.field;
    }
    return std::nullopt;
}
