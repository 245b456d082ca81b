/*
 * Copies one value per call between an edit field and a variable, in the direction fixed at
 * construction; the first unsigned field that fails to parse turns the remaining calls into
 * no-ops, so call order decides which values are still saved.
 */
#include "ui/data_exchange.h"

#include <QLineEdit>

#include "protocol/unsigned_field.h"
#include "ui/window_language.h"

DataExchange::DataExchange(Direction direction, MessagePresenter& presenter, QWidget* owner, QString caption)
    : direction_(direction), presenter_(presenter), owner_(owner), caption_(std::move(caption)) {}

void DataExchange::Text(QLineEdit* field, std::string& value) {
    if (failed_) return;
    if (direction_ == Direction::kLoad) {
        field->setText(QString::fromStdString(value));
    } else {
        value = field->text().toStdString();
    }
}

void DataExchange::Unsigned(QLineEdit* field, uint32_t& value) {
    if (failed_) return;
    if (direction_ == Direction::kLoad) {
        field->setText(QString::number(value));  // "%u"
        return;
    }
    if (const auto parsed = ParseUnsignedField(field->text().toStdString())) {
        value = *parsed;
        return;
    }
    // Only saving gets here; value has not been assigned, so it keeps its earlier number.
    failed_ = true;
    presenter_.Show(owner_, Translated(kUnsignedFieldPrompt), caption_, BoxIcon::kExclamation);
    field->setFocus();
    field->selectAll();
}
