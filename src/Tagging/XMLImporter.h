#pragma once

#include "Tagging/TagExportData.h"
#include "Tagging/TagListReadControl.h"

#include <QByteArray>
#include <QString>

// Reads a tag list in the instance XML layout, ours and other tools': "instance" elements (start,
// end, code, labels, notes labels) and "row" elements (code and R, G, B on a 0…255 or 0…65535
// scale). It takes what it knows and passes over the rest: no root, declaration or "SORT_INFO" is
// required, attributes and unknown elements are ignored, element names are case-sensitive and CDATA
// text is not collected. Our writer's "moment" and "color_scale" marks are honoured.
//
// Safety: a document with a document type definition is refused (so no entity is ever declared,
// let alone an external one), and entity expansion is limited. Errors carry the domain
// "XMLImporter". Stateless; any thread.
class XMLImporter {
public:
    XMLImporter() = delete;

    enum ErrorCode { cannotOpen = 1, cannotParse = 2, noInstances = 3 };

    // Reads the file (size-capped, regular files only), then parse(). A file that cannot be read
    // gives error 1.
    static TagExportData parseTagData(const QString& path);
    // Throws error 2 for a document that is not well-formed (or has a DTD), 3 when it holds no
    // instance with a readable start.
    // An element with more than TagListText::kMaxXmlAttributes attributes is error 2 too, and a list
    // of more than TagListText::kMaxInstances instances the error TagListText::tooManyInstancesError().
    // `control` (may be null) gets progress and may cancel.
    static TagExportData parse(const QByteArray& bytes, TagListReadControl* control = nullptr);
};
