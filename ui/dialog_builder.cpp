#include "ui/dialog_builder.h"

#include <qdrawutil.h>

#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QValidator>
#include <QVariant>

#include "ui/dialog_fonts.h"
#include "ui/resource_icons.h"
#include "ui/window_language.h"

namespace {

using res::ControlKind;

// Lets only digits be typed (a plain check; a regular expression would load a whole library).
class DigitsValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        for (const QChar c : input) {
            if (c < u'0' || c > u'9') return Invalid;
        }
        return Acceptable;
    }
};
using res::ControlTemplate;

// A frame drawn as dialog templates draw one, whatever the widget style: the title sits on the top
// edge, which is broken around it; a flat frame is a single line, the others are etched.
class TemplateGroupBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        const QRect frame = rect().adjusted(0, metrics.height() / 2, 0, 0);
        QRect label;
        if (!title().isEmpty()) {
            const int gap = metrics.averageCharWidth() / 2;
            const int width = metrics.horizontalAdvance(title()) + 2 * gap;
            const int left =
                (alignment() & Qt::AlignHCenter) ? (rect().width() - width) / 2 : metrics.averageCharWidth();
            label = QRect(left, 0, width, metrics.height());
            painter.setClipRegion(QRegion(rect()) - label);
        }
        if (isFlat()) {
            painter.setPen(palette().color(QPalette::Dark));
            painter.drawRect(frame.adjusted(0, 0, -1, -1));
        } else {
            qDrawShadeRect(&painter, frame, palette(), true, 1, 0);
        }
        painter.setClipping(false);
        if (!label.isNull()) {
            style()->drawItemText(&painter, label, Qt::AlignCenter, palette(), isEnabled(), title(),
                                  QPalette::WindowText);
        }
    }
};

const char* const kIdProperty = "controlId";
const char* const kIconProperty = "iconId";
// The text a control shows as written (the caption, on the dialog), and the template size a
// one-line label never shrinks below.
const char* const kSourceTextProperty = "sourceText";
const char* const kTemplateSizeProperty = "templateSize";

// MulDiv: a * b / c rounded to the nearest integer, as dialog units have always been converted.
int MulDiv(int a, int b, int c) { return (2 * a * b + c) / (2 * c); }

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

bool Has(const ControlTemplate& c, unsigned flag) { return (c.flags & flag) != 0; }

QWidget* MakeButton(QDialog& dialog, const ControlTemplate& c, const QRect& rect) {
    auto* button = new QPushButton(&dialog);
    SetControlText(button, c.text);
    QRect inner = rect;
    if (Has(c, res::kClientEdge) || Has(c, res::kStaticEdge)) {
        // The sunken and thin edges sit around the button, inside its rectangle.
        auto* edge = new QFrame(&dialog);
        edge->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        const int width = (Has(c, res::kClientEdge) ? 2 : 0) + (Has(c, res::kStaticEdge) ? 1 : 0);
        edge->setLineWidth(width);
        edge->setGeometry(rect);
        edge->lower();
        inner = rect.adjusted(width, width, -width, -width);
    }
    button->setGeometry(inner);
    button->setDefault(c.kind == ControlKind::kDefaultPushButton);
    return button;
}

QWidget* MakeLabel(QDialog& dialog, const ControlTemplate& c, const QRect& rect) {
    auto* label = new QLabel(&dialog);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment((Has(c, res::kCentred) ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
    label->setWordWrap(true);
    if (Has(c, res::kStaticEdge)) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setGeometry(rect);
    // A one-line label is never cut short: a face wider than the one the template was drawn with,
    // or a longer translation, widens it instead, and a glyph reaching below the template's line
    // makes it taller.
    const QFontMetrics metrics(dialog.font());
    if (!Has(c, res::kCentred) && !c.text.empty() && c.text.find('\n') == std::string::npos &&
        rect.height() < 2 * metrics.height()) {
        label->setWordWrap(false);
        label->setProperty(kTemplateSizeProperty, rect.size());
    }
    SetControlText(label, c.text);
    return label;
}

QWidget* MakeEdit(QDialog& dialog, const ControlTemplate& c, const QRect& rect) {
    auto* edit = new QLineEdit(&dialog);
    edit->setReadOnly(Has(c, res::kReadOnly));
    if (Has(c, res::kDigitsOnly)) {
        // Only digits can be typed; text put in by the program is not checked.
        edit->setValidator(new DigitsValidator(edit));
    }
    edit->setGeometry(rect);
    return edit;
}

QWidget* MakeList(QDialog& dialog, const ControlTemplate& c, const QRect& rect,
                  const DialogBaseUnits& units) {
    auto* list = new QComboBox(&dialog);
    list->setEditable(c.kind == ControlKind::kDropDown);
    list->setInsertPolicy(QComboBox::NoInsert);
    if (list->isEditable()) {
        // Text typed into the edit part is only text: no completion, and leaving the box does
        // not select the entry the text happens to name. Only picking an entry selects it.
        list->setCompleter(nullptr);
        QObject::disconnect(list->lineEdit(), &QLineEdit::editingFinished, list, nullptr);
    }
    for (const std::string& item : c.items) list->addItem(Text(item));
    list->setCurrentIndex(-1);
    // The template's height is that of the dropped list; the closed box is as high as the font needs.
    const int closedHeight = list->sizeHint().height();
    list->setGeometry(rect.x(), rect.y(), rect.width(), closedHeight);
    const int itemHeight = std::max(1, units.y);
    list->setMaxVisibleItems(std::max(1, (rect.height() - closedHeight) / itemHeight));
    return list;
}

QWidget* MakeGroup(QDialog& dialog, const ControlTemplate& c, const QRect& rect) {
    auto* group = new TemplateGroupBox(QString(), &dialog);
    SetControlText(group, c.text);
    group->setAlignment(Has(c, res::kCentred) ? Qt::AlignHCenter : Qt::AlignLeft);
    group->setFlat(Has(c, res::kFlat));
    // A frame is drawn behind the controls it surrounds and never takes their clicks.
    group->setAttribute(Qt::WA_TransparentForMouseEvents);
    group->setGeometry(rect);
    return group;
}

QWidget* MakeIcon(QDialog& dialog, const ControlTemplate& c, const QRect& rect) {
    auto* icon = new QLabel(&dialog);
    // An icon control takes the icon's size, whatever the template says.
    icon->setGeometry(rect.x(), rect.y(), kIconControlSize, kIconControlSize);
    SetControlIcon(icon, std::stoi(c.text));
    return icon;
}

QWidget* MakeControl(QDialog& dialog, const ControlTemplate& c, const DialogBaseUnits& units) {
    const QRect rect = units.ToPixels(c.x, c.y, c.width, c.height);
    switch (c.kind) {
        case ControlKind::kPushButton:
        case ControlKind::kDefaultPushButton:
            return MakeButton(dialog, c, rect);
        case ControlKind::kStaticText:
            return MakeLabel(dialog, c, rect);
        case ControlKind::kEdit:
            return MakeEdit(dialog, c, rect);
        case ControlKind::kDropDown:
        case ControlKind::kDropList:
            return MakeList(dialog, c, rect, units);
        case ControlKind::kGroupBox:
            return MakeGroup(dialog, c, rect);
        case ControlKind::kIcon:
            return MakeIcon(dialog, c, rect);
        case ControlKind::kSerialControl: {
            // The serial control draws nothing at run time; this keeps its place and id.
            auto* placeholder = new QWidget(&dialog);
            placeholder->setGeometry(rect);
            placeholder->setFocusPolicy(Qt::NoFocus);
            placeholder->hide();
            return placeholder;
        }
    }
    return nullptr;
}

}  // namespace

DialogBaseUnits DialogBaseUnits::Of(const QFont& font) {
    const QFontMetrics metrics(font);
    const int alphabet =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return DialogBaseUnits{(alphabet / 26 + 1) / 2, metrics.height()};
}

QRect DialogBaseUnits::ToPixels(int left, int top, int width, int height) const {
    return QRect(MulDiv(left, x, 4), MulDiv(top, y, 8), MulDiv(width, x, 4), MulDiv(height, y, 8));
}

QSize DialogBaseUnits::ToPixels(int width, int height) const {
    return QSize(MulDiv(width, x, 4), MulDiv(height, y, 8));
}

BuiltDialog BuildDialog(QDialog& target, const res::DialogTemplate& dialog) {
    target.setFont(TemplateFont(Text(dialog.fontFace), dialog.pointSize));
    target.setProperty(kSourceTextProperty, Text(dialog.caption));
    target.setWindowTitle(Translated(dialog.caption));
    BuiltDialog built{{}, DialogBaseUnits::Of(target.font())};
    target.setFixedSize(built.units.ToPixels(dialog.width, dialog.height));

    QWidget* previousTabStop = nullptr;
    QList<QWidget*> groups;
    for (const ControlTemplate& c : dialog.controls) {
        QWidget* widget = MakeControl(target, c, built.units);
        if (!widget) continue;
        widget->setProperty(kIdProperty, c.id);
        if (c.id != res::kNoControlId) {
            widget->setObjectName(QString::number(c.id));
            built.controls.insert(c.id, widget);
        }
        if (c.kind == ControlKind::kGroupBox) groups.append(widget);
        if (Has(c, res::kDisabled)) widget->setEnabled(false);
        if (Has(c, res::kHidden)) widget->hide();

        const bool focusable = c.kind != ControlKind::kStaticText && c.kind != ControlKind::kGroupBox &&
                               c.kind != ControlKind::kIcon && c.kind != ControlKind::kSerialControl;
        if (!focusable) continue;
        widget->setFocusPolicy(Has(c, res::kTabStop) ? Qt::StrongFocus : Qt::ClickFocus);
        if (Has(c, res::kTabStop)) {
            // Tab order is template order.
            if (previousTabStop) QWidget::setTabOrder(previousTabStop, widget);
            previousTabStop = widget;
        }
    }
    for (QWidget* group : groups) group->lower();
    return built;
}

QWidget* FindControl(const QWidget* dialog, int id) {
    return dialog->findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void SelectListEntry(QComboBox* list, int entry) {
    list->setCurrentIndex(entry >= 0 && entry < list->count() ? entry : -1);
}

void SetControlIcon(QWidget* iconControl, int iconId) {
    auto* label = static_cast<QLabel*>(iconControl);
    label->setPixmap(ResourcePixmap(iconId, label));
    label->setProperty(kIconProperty, iconId);
}

int ControlIcon(const QWidget* iconControl) { return iconControl->property(kIconProperty).toInt(); }

void SetControlText(QWidget* control, const std::string& source) {
    control->setProperty(kSourceTextProperty, Text(source));
    const QString shown = Translated(source);
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        button->setText(shown);
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        group->setTitle(shown);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(shown);
        const QSize templateSize = label->property(kTemplateSizeProperty).toSize();
        if (templateSize.isValid()) {
            const QFontMetrics metrics = label->fontMetrics();
            const int inkBottom =
                metrics.ascent() + std::max(0, metrics.tightBoundingRect(shown).bottom() + 1);
            label->resize(std::max(templateSize.width(), metrics.horizontalAdvance(shown) + 2),
                          std::max(templateSize.height(), inkBottom));
        }
    }
}

void RetranslateDialog(QDialog& dialog) {
    dialog.setWindowTitle(Translated(dialog.property(kSourceTextProperty).toString().toStdString()));
    for (QWidget* control : dialog.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QVariant source = control->property(kSourceTextProperty);
        if (source.isValid()) SetControlText(control, source.toString().toStdString());
        // An icon may be drawn in words of the language (the port's state).
        if (control->property(kIconProperty).isValid()) SetControlIcon(control, ControlIcon(control));
    }
}
