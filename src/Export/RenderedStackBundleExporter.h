#pragma once

#include "Export/StackBundleExporter.h"
#include "Tagging/TagCategory.h"

#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

namespace Platform {
class SerialQueue;
}

// The program's stack bundle exporter: the stack's clips rendered one after another into one movie
// (5 Mb/s, no mark) inside a new project package, with the stack, one tag per clip, the timeline rows
// and the stop frames' stills rebuilt against that movie. The package is assembled in a hidden
// folder beside its place and moved there only once it is complete; a package already at the place
// is replaced only when it is a closed project package (a folder named *.zentu that is not open).
//
// exportTo() runs on the main thread: it checks the stack and the place (failures are reported
// before it returns) and takes a copy of the tag store's categories. Sources are probed, the movie
// rendered and the package written on the exporter's own queue; every later report reaches the main
// thread, and none comes once the exporter is gone (dropping it cancels the export and removes what
// it had written).
class RenderedStackBundleExporter : public StackBundleExporter {
public:
    RenderedStackBundleExporter(Stack stack, TagManager* tagManager, QString stackName);
    ~RenderedStackBundleExporter() override;

    // Packages open in the program, which are never replaced; the caller fills it before exportTo().
    QStringList openPackagePaths;
    // Folders the package may not be written into (the open project's own package).
    QStringList protectedFolders;

    void exportTo(const QString& packagePath) override;

    // Why a package may not be written at `packagePath`, or none.
    std::optional<QString> refusal(const QString& packagePath) const;

private:
    struct Job;
    void reportError(const std::exception_ptr& error);

    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
    std::shared_ptr<Job> m_job;
    std::unique_ptr<Platform::SerialQueue> m_queue;
};
