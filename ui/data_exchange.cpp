#include "ui/data_exchange.h"

#include <QLineEdit>
#include <limits>

namespace {

constexpr int kFieldBufferChars = 31;  // the exchange reads a field into a 32-character buffer

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::optional<uint32_t> ParseUnsignedField(const QString& fullText) {
    const QString text = fullText.left(kFieldBufferChars);
    int i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    const QChar first = i < text.size() ? text[i] : QChar();
    if (first == u'-') return std::nullopt;
    if (first == u'+') ++i;

    uint64_t value = 0;
    int digits = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits) {
        value =
            std::min<uint64_t>(value * 10 + (text[i].unicode() - u'0'), std::numeric_limits<uint32_t>::max());
    }
    if (digits == 0 || (value == 0 && first != u'0')) return std::nullopt;
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i != text.size()) return std::nullopt;
    return static_cast<uint32_t>(value);
}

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
    if (const auto parsed = ParseUnsignedField(field->text())) {
        value = *parsed;
        return;
    }
    failed_ = true;
    presenter_.Show(owner_, QString::fromUtf8(kUnsignedPrompt), caption_, BoxIcon::kExclamation);
    field->setFocus();
    field->selectAll();
}
