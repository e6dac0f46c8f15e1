#pragma once

class QComboBox;

// Return (or Enter) in the open list of `menu` picks the item and does nothing more. Qt's list closes
// itself while the key is still being offered to the window's shortcuts without claiming the key, so
// the window's own Return (a PrimaryButton's) would be pressed by the same key press. Lasts as long as
// the menu keeps its list view. Main thread.
void keepReturnInOpenList(QComboBox& menu);
