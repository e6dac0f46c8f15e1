#pragma once

// The bundled resources (icons, symbols) live in the static zentu_ui library, whose resource
// initialiser the linker may drop: call this before the first lookup. Safe to call repeatedly.
void registerBundledResources();
