// The dialog templates, as data: every control of a dialog with its id, kind, text or list items,
// position and size in dialog units and its style flags, in template order (which is also the
// tab order). The window builder turns them into widgets.
#pragma once

#include <string>
#include <vector>

namespace res {

enum class ControlKind {
    kPushButton,
    kDefaultPushButton,
    kStaticText,
    kEdit,
    kDropDown,  // editable combo box
    kDropList,  // non-editable combo box
    kGroupBox,
    kIcon,
    kSerialControl,  // the serial control: an object, nothing on screen
};

enum ControlFlag : unsigned {
    kHidden = 1u << 0,
    kDisabled = 1u << 1,
    kReadOnly = 1u << 2,
    kDigitsOnly = 1u << 3,
    kCentred = 1u << 4,
    kTabStop = 1u << 5,
    kClientEdge = 1u << 6,  // sunken edge around the control
    kStaticEdge = 1u << 7,  // thin edge around the control
    kFlat = 1u << 8,
    kNoPrefix = 1u << 9,  // "&" shows as itself
};

// Controls without an id of their own (labels, frames) share this one.
inline constexpr int kNoControlId = -1;

struct ControlTemplate {
    int id;
    ControlKind kind;
    std::string text;  // caption, or the icon resource number of an icon as text
    std::vector<std::string> items;
    int x, y, width, height;  // dialog units
    unsigned flags;
};

struct DialogTemplate {
    int id;
    std::string caption;
    int width, height;  // dialog units
    std::string fontFace;
    int pointSize;
    std::vector<ControlTemplate> controls;
};

// The configuration window.
const DialogTemplate& ConfigDialogTemplate();
// The About box.
const DialogTemplate& AboutDialogTemplate();

// The string table; "" for a number it does not hold. (Not "LoadString": windows.h takes that name.)
std::string ResourceString(int id);

inline constexpr int kConfigDialogId = 102;
inline constexpr int kAboutDialogId = 100;
inline constexpr int kAboutMenuTextId = 101;
inline constexpr int kApplicationIconId = 128;

}  // namespace res
