// Every message box goes through one presenter, so tests can record boxes instead of answering
// them. Boxes are modal: Show returns when the operator has pressed OK.
#pragma once

#include <QString>

class QWidget;

enum class BoxIcon { kNone, kExclamation, kStop };

class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    virtual void Show(QWidget* owner, const QString& text, const QString& caption, BoxIcon icon) = 0;
};

// The real boxes: a modal QMessageBox with an OK button, run in a nested event loop.
class QtMessagePresenter : public MessagePresenter {
public:
    void Show(QWidget* owner, const QString& text, const QString& caption, BoxIcon icon) override;
};
