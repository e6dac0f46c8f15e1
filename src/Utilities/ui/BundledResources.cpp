/*
 * Runs the Qt resource initialiser on the first call and does nothing afterwards.
 */
#include "Utilities/ui/BundledResources.h"

#include <QtGlobal>

void registerBundledResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    (void)registered;
}
