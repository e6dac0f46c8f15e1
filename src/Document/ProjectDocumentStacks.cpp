// The project's named stacks: create, rename, delete, the active name on reading and the stacks
// written on saving, the repair of stacks whose rows share ids, and the frames the stacks refer to.
#include "Document/ProjectDocument.h"

#include "Platform/SafePath.h"
#include "Shared/StableTextHash.h"
#include "Stack/StackManager.h"
#include "Stack/StackTypes.h"
#include "Utilities/Diagnostics.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QString trimmedName(const QString& name) {
    return name.trimmed();
}

// A stack name must give a single file-name component once ".zentu-stack" is appended.
bool isStorableStackName(const QString& name) {
    return Platform::SafePath::isSingleComponent(name + QStringLiteral(".zentu-stack"));
}

// The name the reader gives back to a stack stored as `name`: it takes out every ".zentu-stack".
QString nameAfterReading(const QString& name) {
    return QString(name).remove(QStringLiteral(".zentu-stack"));
}

// True when `name` would come back from the package as itself and as no other stack but `except`.
bool survivesReopening(const QString& name, const std::map<QString, QByteArray>& stacks,
                       const QString& except = QString()) {
    if (nameAfterReading(name) != name) {
        return false;
    }
    for (const auto& [existing, data] : stacks) {
        if (existing != except && nameAfterReading(existing) == name) {
            return false;
        }
    }
    return true;
}

} // namespace

bool ProjectDocument::isEmptyStackData(const QByteArray& data) {
    const std::optional<Stack> stack = Stack::decodeOrNone(data);
    return stack && stack->isEmpty();
}

bool ProjectDocument::createStack(const QString& name, const std::optional<QUrl>& videoURL) {
    const QString trimmed = trimmedName(name);
    if (trimmed.isEmpty() || stacksData.count(trimmed) > 0 || !isStorableStackName(trimmed) ||
        !survivesReopening(trimmed, stacksData)) {
        return false;
    }
    QByteArray data;
    try {
        data = Stack::make(videoURL).encode();
    } catch (const ZentuError&) {
        return false;
    }
    stacksData[trimmed] = data;
    m_userCreatedStackNames.insert(trimmed);
    notifyDataChanged();
    return true;
}

bool ProjectDocument::renameCurrentStack(const QString& newName) {
    const QString trimmed = trimmedName(newName);
    if (trimmed.isEmpty() || trimmed == currentStackName || stacksData.count(trimmed) > 0 ||
        !isStorableStackName(trimmed) || !survivesReopening(trimmed, stacksData, currentStackName)) {
        return false;
    }
    const auto current = stacksData.find(currentStackName);
    if (current == stacksData.end()) {
        return false;
    }
    QByteArray data = current->second;
    stacksData.erase(current);
    stacksData[trimmed] = data;
    // A stack the user named is theirs, even when it was the automatic one before.
    m_userCreatedStackNames.erase(currentStackName);
    m_userCreatedStackNames.insert(trimmed);
    currentStackName = trimmed;
    notifyDataChanged();
    return true;
}

std::optional<QString> ProjectDocument::deleteStack(const QString& name) {
    if (stacksData.size() < 2) {
        return std::nullopt;
    }
    const auto found = stacksData.find(name);
    if (found == stacksData.end()) {
        return std::nullopt;
    }
    stacksData.erase(found);
    m_userCreatedStackNames.erase(name);
    if (name == currentStackName) {
        currentStackName = stacksData.begin()->first;
    }
    notifyDataChanged();
    return currentStackName;
}

QString ProjectDocument::resolvedActiveName(const QString& candidate,
                                            const std::map<QString, QByteArray>& stacks) const {
    return resolveActiveName(candidate, stacks,
                             [](const QString&, const QByteArray& data) { return isEmptyStackData(data); });
}

QString ProjectDocument::resolveActiveName(const QString& candidate,
                                           const std::map<QString, QByteArray>& stacks,
                                           const EmptinessTest& isEmpty) const {
    // A stack counts as usable when it holds clips, or when the user made it (even while empty).
    const auto usable = [&](const QString& name, const QByteArray& data) {
        return m_userCreatedStackNames.count(name) > 0 || !isEmpty(name, data);
    };
    if (const auto found = stacks.find(candidate);
        found != stacks.end() && usable(found->first, found->second)) {
        return candidate;
    }
    std::optional<QString> firstUsable;
    for (const auto& [name, data] : stacks) {
        if (usable(name, data)) {
            firstUsable = name;
            break;
        }
    }
    if (!firstUsable) {
        return candidate;
    }
    if (previousStackName) {
        if (const auto previous = stacks.find(*previousStackName);
            previous != stacks.end() && usable(previous->first, previous->second)) {
            return *previousStackName;
        }
    }
    return *firstUsable;
}

std::pair<std::map<QString, QByteArray>, QString> ProjectDocument::persistedStacks() const {
    return persistedStacks([](const QString&, const QByteArray& data) { return isEmptyStackData(data); });
}

std::pair<std::map<QString, QByteArray>, QString>
ProjectDocument::persistedStacks(const EmptinessTest& isEmpty) const {
    std::map<QString, QByteArray> usable;
    for (const auto& [name, data] : stacksData) {
        if (m_userCreatedStackNames.count(name) > 0 || !isEmpty(name, data)) {
            usable.emplace(name, data);
        }
    }
    if (usable.empty()) {
        return {stacksData, currentStackName};
    }
    return {usable, resolveActiveName(currentStackName, stacksData, isEmpty)};
}

QByteArray ProjectDocument::repairedStackData(const QByteArray& data, const QString& name) {
    const std::optional<Stack> stack = Stack::decodeOrNone(data);
    return stack ? repairedStackData(data, *stack, name) : data;
}

QByteArray ProjectDocument::repairedStackData(const QByteArray& data, const Stack& decoded,
                                              const QString& name) {
    const Stack* stack = &decoded;
    QJsonParseError error{};
    const QJsonDocument raw = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !raw.isObject() || !raw.object().value("rows").isArray()) {
        return data;
    }
    const qsizetype onDisk = raw.object().value("rows").toArray().size();
    const qsizetype kept = qsizetype(stack->rows.size());
    if (kept >= onDisk) {
        return data;
    }
    QByteArray repaired;
    try {
        repaired = stack->encode();
    } catch (const ZentuError&) {
        return data;
    }
    // The stack is named by a hash: diagnostics carry no names the user typed.
    zentuDiagnostic(QStringLiteral("Stack"),
                    QStringLiteral("repaired stack #%1 on open: %2 rows on disk, %3 after collapsing "
                                   "shared ids")
                        .arg(stableTextHashText(name))
                        .arg(onDisk)
                        .arg(kept));
    return repaired;
}

std::map<QString, ProjectDocument::StackSummary> ProjectDocument::summarizeStacks() const {
    std::map<QString, StackSummary> summaries;
    for (const auto& [name, data] : stacksData) {
        const std::optional<Stack> stack = Stack::decodeOrNone(data);
        if (!stack) {
            continue; // neither empty nor holding frames
        }
        StackSummary& summary = summaries[name];
        summary.isEmpty = stack->isEmpty();
        // One listing of the stills a stack refers to, shared with the stack files.
        for (const StackManager::FrameFile& file : StackManager::referencedFrameFiles(*stack)) {
            summary.frames.push_back({file.filename, file.videoURL});
        }
    }
    return summaries;
}

std::vector<ProjectDocument::FrameReference> ProjectDocument::referencedFrames() const {
    std::vector<FrameReference> frames;
    for (const auto& [name, summary] : summarizeStacks()) {
        frames.insert(frames.end(), summary.frames.begin(), summary.frames.end());
    }
    return frames;
}
