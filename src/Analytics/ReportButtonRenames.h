#pragma once

#include "Analytics/ReportTemplate.h"
#include "TagWindows/CustomTagTypes.h"
#include "Tagging/VideoTag.h"

#include <vector>

// A renamed tag-window button goes on counting the tags it made under its former name, as a renamed
// report header does (it keeps its former name as an alias). A button's names are its label and the
// names its tags and labels were made under: the titles of the tags it made (`sourceButtonId`), or,
// for a label button, the names its applied labels carry (`labelButtonId`). A name that another
// button of the same kind now bears is that button's alone.
namespace ReportButtonRenames {

// `reportTemplate` with every tag- or label-button dimension (headers and the dimensions of cell
// bindings, in every table) that names a button of `buttons` of its kind, by the button's label or,
// when no button bears one of its names, by a former name, also answering to every other name of
// that button. Only aliases are added; names, identity keys and everything else stay. For the
// aggregation engine only: the report itself is neither changed nor stored.
ReportTemplate counting(const ReportTemplate& reportTemplate, const std::vector<VideoTag>& tags,
                        const std::vector<CustomTagButton>& buttons);

} // namespace ReportButtonRenames
