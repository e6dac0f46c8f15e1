#pragma once

#include "Stack/StackTypes.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>

class TagManager;

// Renders a stack's clips into one video and writes a self-contained project package (the video
// under "media", the rebuilt tags, track rows and the stack under `stackName`). The callbacks may
// come from any thread; callers hop to the main thread themselves.
class StackBundleExporter {
public:
    StackBundleExporter(Stack stack, TagManager* tagManager, QString stackName)
        : stack(std::move(stack))
        , tagManager(tagManager)
        , stackName(std::move(stackName)) {}
    virtual ~StackBundleExporter() = default;

    StackBundleExporter(const StackBundleExporter&) = delete;
    StackBundleExporter& operator=(const StackBundleExporter&) = delete;

    const Stack stack;
    TagManager* const tagManager;
    const QString stackName;

    std::function<void(double fraction)> onProgress;
    std::function<void(const QString& packagePath)> onCompleted;
    std::function<void(std::exception_ptr error)> onError;

    // Starts writing the package at `packagePath`; reports progress, then completion or an error.
    virtual void exportTo(const QString& packagePath) = 0;

    using Factory = std::function<std::unique_ptr<StackBundleExporter>(const Stack&, TagManager*,
                                                                       const QString& stackName)>;
    // The program's exporter (RenderedStackBundleExporter); tests may replace it.
    static Factory& factory();
};
