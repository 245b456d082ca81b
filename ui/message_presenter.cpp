#include "ui/message_presenter.h"

#include <QMessageBox>

namespace {

QMessageBox::Icon ToQt(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::kExclamation:
            return QMessageBox::Warning;
        case BoxIcon::kStop:
            return QMessageBox::Critical;
        case BoxIcon::kNone:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void QtMessagePresenter::Show(QWidget* owner, const QString& text, const QString& caption, BoxIcon icon) {
    // The button's text comes from Qt's own translations for the language in use.
    QMessageBox box(ToQt(icon), caption, text, QMessageBox::Ok, owner);
    box.exec();
}
