/*
 * Holds a callable and runs it on invoke; an empty one does nothing.
 */
#include "Controls/ui/ButtonClosureHandler.h"

ButtonClosureHandler::ButtonClosureHandler(std::function<void()> closure, QObject* parent)
    : QObject(parent)
    , closure(std::move(closure)) {}

void ButtonClosureHandler::invoke() {
    if (closure) {
        closure();
    }
}
