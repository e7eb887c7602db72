/*
 * Builds the line under a project's name from its stored attributes. subheading tests for disabled
 * first and for a missing folder second, and only then joins the count with the names that
 * namedTools reads from the mask.
 */
#include "ui/projects/ProjectsPaneRowText.h"

#include "model/Entities.h"

namespace pelorin {

namespace ProjectsPaneRowText {

std::vector<std::string> namedTools(std::int64_t usesMask) {
    // Nib comes before Foundation although its bit is higher.
    using U = ProjectUse;
    constexpr auto bit = [](ProjectUse use) { return static_cast<std::int64_t>(use); };
    // The array order is the display order. Tailwind has three bits, and one or more of them give
    // its name once.
    static const struct {
        const char* name;
        std::int64_t bits;
    } tools[] = {{"Bourbon", bit(U::bourbon)},
                 {"Bourbon Neat", bit(U::bourbonNeat)},
                 {"Susy", bit(U::susy)},
                 {"Nib", bit(U::nib)},
                 {"Foundation", bit(U::foundation)},
                 {"Jeet", bit(U::jeet)},
                 {"Tailwind", bit(U::tailwindImport) | bit(U::tailwindDirective) | bit(U::tailwindJIT)}};
    std::vector<std::string> names;
    for (const auto& tool : tools)
        if ((usesMask & tool.bits) != 0) names.emplace_back(tool.name);
    return names;
}

std::string subheading(const LPProject& project, const CountFormatter& formatCount) {
    // An unset flag counts as disabled.
    if (!project.enabled().value_or(false)) return "(Disabled)";
    const LPProjectRootFolder* root = project.rootFolder();
    if (!root || !root->valid().value_or(false)) return "(Missing on Disk)";
    const std::int64_t count = project.countAllItems().value_or(0);
    // Calling an empty std::function throws, so it is tested first.
    std::optional<std::string> countText = formatCount ? formatCount(count) : std::nullopt;
    // The plural follows the number, not its formatted text.
    std::string text = countText.value_or(std::to_string(count)) + (count == 1 ? " item" : " items");
    const std::vector<std::string> tools = namedTools(project.usesSpecialToolsMask().value_or(0));
    // The first tool follows a bar, later ones a comma: "12 items  |  Nib, Foundation".
    for (std::size_t i = 0; i < tools.size(); ++i) text += (i == 0 ? "  |  " : ", ") + tools[i];
    return text;
}

}  // namespace ProjectsPaneRowText

}  // namespace pelorin
