// zentu_project_dump: prints what a project package holds, as the program itself reads it, so the
// journey scripts (tests/journeys) can check what a run of the real program wrote.
//
//   zentu_project_dump <package.zentu>
//
// Prints one JSON object (keys sorted, times in seconds rounded to the millisecond, videos by file
// name) with the project's sources, categories, timeline rows, tags sorted by start, every stored
// stack with its rows and items (clips, stop frames, title cards, notes, drawings) and the members
// the reader found damaged. Exits 1 with the reader's message on standard error when the package
// cannot be read.

#include "Document/ProjectDocument.h"
#include "Platform/DocumentError.h"
#include "Stack/StackTypes.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Rounds to the nearest thousandth so that floating-point residue does not show up as a
// difference: 0.1 + 0.2 comes out as 0.3, and 1.23456 becomes 1234.56, then 1235, then 1.235.
double seconds(double value) {
    return std::round(value * 1000.0) / 1000.0;
}

// A local path is cut to its last part, so the output does not depend on the folder a run used:
// /tmp/a/clip.mp4 gives clip.mp4. Any other URL is kept whole, and an empty one gives an empty
// string.
QString fileName(const QUrl& url) {
    return url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : url.toString();
}

// Writes #rrggbb in lower-case hex. Each component is scaled from 0..1 to 0..255, rounded, then
// clamped, so 0.5 gives 127.5, 128 and "80", while 1.2 gives 306, held at 255, "ff". The zero
// padding keeps two digits per component: 5 is "05".
QString colorText(const CodableColor& color) {
    const auto byte = [](double component) {
        return QStringLiteral("%1").arg(std::clamp(int(std::lround(component * 255.0)), 0, 255), 2, 16,
                                        QLatin1Char('0'));
    };
    return u'#' + byte(color.red) + byte(color.green) + byte(color.blue);
}

// The names are the ones stored with each assignment, not looked up in the project's categories.
// Order and duplicates are kept.
QJsonArray labelNames(const std::vector<AssignedTagLabel>& labels) {
    QJsonArray names;
    for (const AssignedTagLabel& label : labels) {
        names.append(label.labelNameSnapshot);
    }
    return names;
}

// "kind" and "titleCard" are present for every drawing, an unset title card flag counting as
// false. The other keys appear only when the value is set, so a missing "text" differs from an
// empty one.
QJsonObject drawing(const SerializableAnnotation& annotation) {
    QJsonObject object{{QStringLiteral("kind"), annotationKindName(annotation.kind)},
                       {QStringLiteral("titleCard"), annotation.isTitleCard.value_or(false)}};
    if (annotation.text) {
        object.insert(QStringLiteral("text"), *annotation.text);
    }
    if (annotation.strokeColor) {
        object.insert(QStringLiteral("color"), colorText(*annotation.strokeColor));
    }
    if (annotation.imageFilename) {
        object.insert(QStringLiteral("image"), *annotation.imageFilename);
    }
    return object;
}

// The content decides the first keys. Content that is neither a clip nor a stop frame leaves
// "kind" out but still lists its drawings and labels.
QJsonObject item(const StackItem& stackItem) {
    QJsonObject object;
    if (const StackClip* clip = stackItem.content.asClip()) {
        object = {{QStringLiteral("kind"), QStringLiteral("clip")},
                  {QStringLiteral("start"), seconds(clip->trimStart)},
                  {QStringLiteral("end"), seconds(clip->trimEnd)},
                  {QStringLiteral("tagStart"), seconds(clip->originalTagStart)},
                  {QStringLiteral("tagEnd"), seconds(clip->originalTagEnd)},
                  {QStringLiteral("video"), fileName(clip->videoURL)}};
    } else if (const StackStopFrame* stopFrame = stackItem.content.asStopFrame()) {
        // A title card is not a content type of its own here: it is a stop frame with at least one
        // annotation flagged as title card. A stop frame without annotations is therefore a
        // "stopFrame".
        const bool titleCard =
            std::any_of(stackItem.annotations.begin(), stackItem.annotations.end(),
                        [](const SerializableAnnotation& a) { return a.isTitleCard.value_or(false); });
        object = {
            {QStringLiteral("kind"), titleCard ? QStringLiteral("titleCard") : QStringLiteral("stopFrame")},
            {QStringLiteral("time"), seconds(stopFrame->captureTime)},
            {QStringLiteral("duration"), seconds(stopFrame->displayDuration)},
            {QStringLiteral("image"), stopFrame->imageFilename},
            {QStringLiteral("video"), fileName(stopFrame->videoURL)}};
    }
    // The keys shared by both kinds go in after the branches, because each branch assigns the
    // whole object and would wipe anything inserted earlier.
    QJsonArray drawings;
    for (const SerializableAnnotation& annotation : stackItem.annotations) {
        drawings.append(drawing(annotation));
    }
    object.insert(QStringLiteral("drawings"), drawings);
    object.insert(QStringLiteral("labels"), labelNames(stackItem.appliedLabels));
    if (stackItem.note) {
        object.insert(QStringLiteral("note"), *stackItem.note);
    }
    return object;
}

// Data that does not decode yields an entry with "damaged" and no "rows", so one bad stack does
// not stop the dump of the others.
QJsonObject stack(const QByteArray& data, bool active) {
    const std::optional<Stack> decoded = Stack::decodeOrNone(data);
    if (!decoded) {
        return {{QStringLiteral("damaged"), true}, {QStringLiteral("active"), active}};
    }
    QJsonArray rows;
    for (const StackRow& row : decoded->rows) {
        QJsonArray items;
        for (const StackItem& stackItem : row.items) {
            items.append(item(stackItem));
        }
        rows.append(QJsonObject{{QStringLiteral("name"), row.name}, {QStringLiteral("items"), items}});
    }
    return {{QStringLiteral("active"), active},
            {QStringLiteral("rows"), rows},
            {QStringLiteral("showsClipNotes"), decoded->showsClipNotes}};
}

QJsonObject dump(const ProjectDocument& document, const QString& packagePath) {
    // Where each source plays from: found at all, and whether that is the package's own copy.
    const QString inside = QFileInfo(packagePath).absoluteFilePath() + u'/';
    QJsonArray sources;
    for (const SourceGroup::Entry& entry : document.sourceGroup.entries) {
        const std::optional<QUrl> url = document.resolvedURL(entry.sourceKey);
        // A source without a resolved URL is not found, and the test of `url` first keeps it from
        // being dereferenced. A URL that is not a local file has an empty local path, which does
        // not exist either.
        const bool found = url && QFileInfo::exists(url->toLocalFile());
        // `inside` ends in a slash so that only paths below the package match: for /p/game.zentu,
        // the file /p/game.zentu-old/a.mp4 is not counted as inside.
        sources.append(
            QJsonObject{{QStringLiteral("duration"), seconds(entry.duration)},
                        {QStringLiteral("video"), url ? fileName(*url) : QString()},
                        {QStringLiteral("found"), found},
                        {QStringLiteral("inPackage"), found && url->toLocalFile().startsWith(inside)}});
    }

    // Filled along with the category list and read by the tag loop below, so the categories must
    // be walked first.
    QHash<QUuid, QString> categoryNames;
    QJsonArray categories;
    for (const TagCategory& category : document.tagsData.categories) {
        categoryNames.insert(category.id, category.name);
        categories.append(QJsonObject{{QStringLiteral("name"), category.name},
                                      {QStringLiteral("color"), colorText(category.color)}});
    }

    // Sorted as a copy, since the document is const. The stable sort keeps tags with the same
    // start in their stored order, which makes the output repeatable.
    std::vector<VideoTag> tags = document.tagsData.tags;
    std::stable_sort(tags.begin(), tags.end(),
                     [](const VideoTag& a, const VideoTag& b) { return a.timestamp < b.timestamp; });
    QJsonArray tagList;
    for (const VideoTag& tag : tags) {
        // A tag whose category id is not in the project gets an empty category name.
        QJsonObject object{{QStringLiteral("title"), tag.title},
                           {QStringLiteral("category"), categoryNames.value(tag.categoryId)},
                           {QStringLiteral("start"), seconds(tag.timestamp)},
                           {QStringLiteral("labels"), labelNames(tag.appliedLabels)},
                           {QStringLiteral("notes"), tag.userNotes()},
                           {QStringLiteral("video"), fileName(tag.videoURL)}};
        if (tag.duration) {
            object.insert(QStringLiteral("duration"), seconds(*tag.duration));
            // The end is summed before rounding, so it can differ by a millisecond from the
            // printed start plus duration: 1.0004 + 2.0004 prints as 3.001, beside 1 and 2.
            object.insert(QStringLiteral("end"), seconds(tag.timestamp + *tag.duration));
        }
        tagList.append(object);
    }

    std::vector<TrackRow> trackRows = document.trackRowStore.rows();
    std::stable_sort(trackRows.begin(), trackRows.end(),
                     [](const TrackRow& a, const TrackRow& b) { return a.order < b.order; });
    QJsonArray rows;
    for (const TrackRow& row : trackRows) {
        rows.append(QJsonObject{{QStringLiteral("label"), row.label},
                                {QStringLiteral("order"), row.order},
                                {QStringLiteral("color"), colorText(row.color)}});
    }

    // Keyed by stack name, so the stacks print in key order. "active" marks the one whose name
    // equals the current stack name; if none matches, all are inactive.
    QJsonObject stacks;
    for (const auto& [name, data] : document.stacksData) {
        stacks.insert(name, stack(data, name == document.currentStackName));
    }

    QJsonArray damaged;
    for (const ProjectDocument::DamagedMember& member : document.damagedMembers()) {
        damaged.append(QJsonObject{{QStringLiteral("member"), member.member},
                                   {QStringLiteral("reason"), member.reason}});
    }

    QJsonObject project{
        {QStringLiteral("sources"), sources}, {QStringLiteral("categories"), categories},
        {QStringLiteral("tags"), tagList},    {QStringLiteral("rows"), rows},
        {QStringLiteral("stacks"), stacks},   {QStringLiteral("currentStack"), document.currentStackName},
        {QStringLiteral("damaged"), damaged}};
    // Without a project video both keys are left out, which differs from "videoFound" being false
    // for a file that is gone.
    if (document.videoURL) {
        project.insert(QStringLiteral("video"), fileName(*document.videoURL));
        project.insert(QStringLiteral("videoFound"), QFileInfo::exists(document.videoURL->toLocalFile()));
    }
    if (document.templateRef) {
        project.insert(QStringLiteral("template"), document.templateRef->name);
        if (document.templateRef->tagWindowMode)
            project.insert(QStringLiteral("tagWindowMode"), *document.templateRef->tagWindowMode);
    }
    return project;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QTextStream err(stderr);
    const QStringList arguments = QCoreApplication::arguments();
    // The first argument is the program's own name, so two means exactly one package. Wrong usage
    // exits 2, apart from the 1 of an unreadable package.
    if (arguments.size() != 2) {
        err << "usage: zentu_project_dump <package.zentu>\n";
        return 2;
    }
    try {
        const std::unique_ptr<ProjectDocument> document = ProjectDocument::readForeignBundle(arguments[1]);
        // The whole object is built before anything is written, so an exception thrown in dump()
        // leaves standard output empty. The temporary stream flushes when it is destroyed at the
        // end of the statement.
        QTextStream(stdout) << QJsonDocument(dump(*document, arguments[1])).toJson(QJsonDocument::Indented);
        return 0;
    } catch (const Platform::DocumentError& error) {
        err << "cannot read " << arguments[1] << ": " << error.description() << '\n';
    } catch (const std::exception& error) {
        err << "cannot read " << arguments[1] << ": " << error.what() << '\n';
    }
    // Reached only after one of the handlers above has written its message; `err` flushes as main
    // returns.
    return 1;
}
