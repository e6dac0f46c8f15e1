#include "Stack/ui/StackController.h"

void StackController::setupZoom() {}
