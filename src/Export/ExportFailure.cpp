/*
 * Finds the alert text for an exception of unknown type by rethrowing it and letting the handlers
 * sort it.
 */
#include "Export/ExportFailure.h"

#include "Export/SourceMediaCapability.h"
#include "Platform/DocumentError.h"
#include "Platform/Media/MediaError.h"

QString exportFailureMessage(const std::exception_ptr& error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ExportFailure& failure) {
        // ExportFailure derives from ZentuError, so its handler must stay first, or the failure
        // reason would be lost.
        return exportFailureMessage(failure.description(), failure.failureReason());
    } catch (const ZentuError& known) {
        return known.text();
    } catch (const Platform::Media::MediaException& media) {
        return media.error().description;
    } catch (const Platform::DocumentError& document) {
        return document.description();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {}
    // Also reached by a null pointer, which is not rethrown.
    return QStringLiteral("An unknown error occurred during export");
}
