// Marks a text the window shows in the operator's language. The text itself stays as written here
// (the Chinese texts and the window's own spellings are the originals); the build collects every
// marked text into the translation catalogues, and the window looks each one up under its context
// when it shows it. No Qt here: the macro is only a marker, and the text is what it expands to.
#pragma once

#define QV880_TRANSLATE_NOOP(context, text) text
