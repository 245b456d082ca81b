#include "ui/message_presenter.h"

#include <QMessageBox>
#include <QPushButton>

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
    QMessageBox box(ToQt(icon), caption, text, QMessageBox::Ok, owner);
    // In the window's language, as a Chinese system names it, whatever translations are installed.
    box.button(QMessageBox::Ok)->setText(QString::fromUtf8(kOkButtonText));
    box.exec();
}
