// Builds a dialog's widgets from its template: positions and sizes are converted from dialog
// units with the base units of the dialog font actually in use, so the layout follows the font.
#pragma once

#include <QFont>
#include <QHash>
#include <QList>
#include <QRect>
#include <QSize>
#include <string>

#include "res/dialog_templates.h"

class QComboBox;
class QDialog;
class QWidget;

// Average character width and height of a font, the measures dialog units are based on.
struct DialogBaseUnits {
    int x;
    int y;

    static DialogBaseUnits Of(const QFont& font);
    QRect ToPixels(int left, int top, int width, int height) const;
    QSize ToPixels(int width, int height) const;
};

struct BuiltDialog {
    QHash<int, QWidget*> controls;  // by id; controls without an id are not here
    DialogBaseUnits units;
};

// Creates every control of `dialog` as a child of `target`, in template order, sets the dialog
// font, caption, fixed size and the tab order.
BuiltDialog BuildDialog(QDialog& target, const res::DialogTemplate& dialog);

// Shows `source`, a marked text, on a button, label or frame in the language in use, and keeps it
// for RetranslateDialog. A one-line label widens to fit its text.
void SetControlText(QWidget* control, const std::string& source);
// Shows the caption and every control's text again in the language now in use.
void RetranslateDialog(QDialog& dialog);

// The control with `id` among the children of `dialog`, or nullptr.
QWidget* FindControl(const QWidget* dialog, int id);

// Selects `entry` of a list; an entry the list does not have leaves it with no selection.
void SelectListEntry(QComboBox* list, int entry);

// Shows icon resource `iconId` on an icon control.
void SetControlIcon(QWidget* iconControl, int iconId);
int ControlIcon(const QWidget* iconControl);
