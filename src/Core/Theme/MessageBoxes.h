#pragma once

class QMessageBox;

// The application's message boxes as the window manager frames them.
namespace MessageBoxes {

// Widens the box so that the window manager can draw its whole title
// beside the frame's buttons: a message box sizes itself to its text
// alone, and a title longer than that is cut ("清除…录?"). Call once the
// box is set up (its informative text rebuilds the layout), before it is
// shown.
void fitTitle(QMessageBox* box);

} // namespace MessageBoxes
