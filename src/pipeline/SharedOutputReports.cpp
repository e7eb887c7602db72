#include "pipeline/SharedOutputReports.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "log/AppMessageEntry.h"
#include "log/LPCompilerResultType.h"
#include "model/Entities.h"
#include "pipeline/BuildTaskGroup.h"
#include "platform/store/ObjectContext.h"

namespace pelorin {

namespace {

// The output the item writes of its own: that of a file processed or
// copied, not a shadow of a file outside the project, unless its output is
// its source rewritten in place. Read in place: every item of a project is
// asked once per task group.
std::optional<std::string_view> writtenOutput(LPFilesystemItem& item) {
    if (item.isDeleted() || item.outputActionOr(OutputAction::ignore) == OutputAction::ignore) return std::nullopt;
    auto* file = dynamic_cast<LPFile*>(&item);
    if (!file || file->isShadowItem().value_or(false)) return std::nullopt;
    std::optional<std::string_view> output = file->stringViewAt(LPFilesystemItem::slot_outputFullPath);
    if (!output || output->empty() || output == file->stringViewAt(LPFilesystemItem::slot_inputFullPath))
        return std::nullopt;
    return output;
}

std::string shown(const LPFilesystemItem& item) {
    return item.inputAbbreviatedPath().value_or(item.inputFilename().value_or("Unknown File"));
}

std::string quotedList(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += "\"" + names[i] + "\"";
    }
    return text;
}

}  // namespace

SharedOutputReports::GroupClaims& SharedOutputReports::claimsFor(const BuildTaskGroup& group, LPProject& project) {
    std::erase_if(claims_, [](const GroupClaims& c) {
        std::shared_ptr<const BuildTaskGroup> g = c.group.lock();
        return !g || g->hasFinished();
    });
    for (GroupClaims& c : claims_)
        if (c.group.lock().get() == &group && c.project == project.objectID()) return c;
    // Read once per group: a whole build asks for every file of the project.
    GroupClaims& made = claims_.emplace_back();
    made.group = group.weak_from_this();
    made.project = project.objectID();
    for (LPFilesystemItem* item : project.memberItems())
        if (std::optional<std::string_view> output = item ? writtenOutput(*item) : std::nullopt)
            made.sources[std::string(*output)].push_back(item->objectID());
    return made;
}

std::shared_ptr<AppMessageEntry> SharedOutputReports::reportFor(const BuildTaskGroup& group, LPFile& file) {
    LPProject* project = file.parentProject();
    ObjectContext* context = file.context();
    const std::optional<std::string_view> written = writtenOutput(file);
    if (!project || !context || !written) return nullptr;
    const std::optional<std::string> output(*written);
    GroupClaims& claims = claimsFor(group, *project);
    auto found = claims.sources.find(*output);
    if (found == claims.sources.end() || claims.reported.count(*output)) return nullptr;
    // The sources that still write there now, this file first.
    std::vector<std::string> names{shown(file)};
    for (std::int64_t id : found->second) {
        LPFile* other = id == file.objectID() ? nullptr : context->objectWithID<LPFile>(id);
        if (other && writtenOutput(*other) == output) names.push_back(shown(*other));
    }
    if (names.size() < 2) return nullptr;
    claims.reported.insert(*output);
    std::sort(names.begin() + 1, names.end());
    const std::string outputShown = file.outputAbbreviatedPath().value_or(*output);
    const bool two = names.size() == 2;
    auto entry = AppMessageEntry::resultWithTitle(
        outputShown,
        quotedList(names) + (two ? " both write " : " all write ") + "\"" + *output + "\". Each build of one " +
            "replaces what " + (two ? "the other" : "another") + " wrote: give each file an output of its own.",
        project->displayValue().value_or("Unknown Project"));
    entry->setResultType(LPCompilerResultType::warning);
    return entry;
}

}  // namespace pelorin
