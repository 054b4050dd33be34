// How the windows look and answer the keyboard whatever the desktop: their own font, black text
// on white in the text boxes, Enter pressing the focused push button, and the program's icon.
#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace quillon {

// The window's font: the desktop's family at 13 pixels, fixed now, so that a font the desktop
// sets later changes nothing (the fixed-size layout is made for it).
void PinWindowFont(QWidget* window);

// Black text on a white ground in every state, whatever the palette.
void BlackOnWhite(QPlainTextEdit* box);

// Enter or Return on a focused push button of `window` presses it, as on the desktop the program
// was made for; no button becomes a default button.
void PressFocusedButtonsWithEnter(QWidget* window);

// The program's icon.
QIcon ProgramIcon();

}  // namespace quillon
