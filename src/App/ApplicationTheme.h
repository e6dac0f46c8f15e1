#pragma once

class QApplication;

// The program's one look: the Fusion style with a dark palette, applied once at start-up.
namespace ApplicationTheme {
void applyDark(QApplication& application);
}
