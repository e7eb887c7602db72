#pragma once
// Which framework linking follows the indexing of a project or framework.
#include <cstdint>

namespace pelorin {

enum class IndexFlow : std::int64_t {
    project = 0,                // link this project to every framework
    framework = 1,              // link the framework with every project and framework
    withoutFrameworkLinks = 2,  // a refresh: none
};

}  // namespace pelorin
