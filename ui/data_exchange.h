// Moves bound values between a dialog's edit fields and its members, in either direction. An
// unsigned field that does not parse stops the exchange: the operator is prompted, the field gets
// the focus with its text selected, and it and every later field keep their previous values.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "ui/message_presenter.h"

class QLineEdit;
class QWidget;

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
