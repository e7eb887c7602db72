#pragma once
// The line under a project's name in the sidebar: "(Disabled)" for a
// disabled project, "(Missing on Disk)" for one whose folder is gone,
// otherwise its item count and the special tools it uses
// ("12 items  |  Nib, Foundation").
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

class LPProject;

namespace ProjectsPaneRowText {

// Turns a count into text; none leaves it in plain digits.
using CountFormatter = std::function<std::optional<std::string>(std::int64_t count)>;

std::string subheading(const LPProject& project, const CountFormatter& formatCount = {});
// The names of the tools whose bits the mask holds, in display order.
std::vector<std::string> namedTools(std::int64_t usesMask);

}  // namespace ProjectsPaneRowText

}  // namespace pelorin
