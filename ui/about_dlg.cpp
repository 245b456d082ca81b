/*
 * Builds the About box from its dialog template and lets its OK button accept it.
 */
#include "ui/about_dlg.h"

#include <QPushButton>

#include "res/dialog_templates.h"
#include "ui/dialog_builder.h"

namespace {
constexpr int kIdOk = 1;
}

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    const BuiltDialog built = BuildDialog(*this, res::AboutDialogTemplate());
    // The cast is unchecked: the template must keep a push button under this id.
    connect(static_cast<QPushButton*>(built.controls.value(kIdOk)), &QPushButton::clicked, this,
            &QDialog::accept);
}
