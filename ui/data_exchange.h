// Moves bound values between a dialog's edit fields and its members, in either direction. An
// unsigned field that does not parse stops the exchange: the operator is prompted, the field gets
// the focus with its text selected, and it and every later field keep their previous values.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>

#include "ui/message_presenter.h"

class QLineEdit;
class QWidget;

// The prompt for a field that does not hold an unsigned integer.
inline constexpr const char* kUnsignedPrompt = "“请填入一个正整数。”";

// Reads an unsigned decimal integer as the dialog exchange always has: from the first 31
// characters, optional blanks or tabs, an optional "+", digits, optional blanks or tabs; values
// beyond 4294967295 become 4294967295. Empty text, a "-", any other character, or a value of 0
// whose first character is not the digit 0 ("+0") give nothing.
std::optional<uint32_t> ParseUnsignedField(const QString& text);

class DataExchange {
public:
    enum class Direction { kLoad, kSave };

    DataExchange(Direction direction, MessagePresenter& presenter, QWidget* owner, QString caption);

    void Text(QLineEdit* field, std::string& value);
    void Unsigned(QLineEdit* field, uint32_t& value);

    // False once a field failed; the fields after it were left alone.
    bool ok() const { return !failed_; }

private:
    Direction direction_;
    MessagePresenter& presenter_;
    QWidget* owner_;
    QString caption_;
    bool failed_ = false;
};
