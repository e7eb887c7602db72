/*
 * Redirects a step to another input, taking the output along for steps that write there.
 */
#include "pipeline/ResolvedStep.h"

namespace pelorin {

ResolvedStep ResolvedStep::reading(const std::string& path) const {
    ResolvedStep copy = *this;
    copy.inputPath = path;
    if (descriptor.produces.writesWhereItReads()) copy.outputPath = path;
    return copy;
}

}  // namespace pelorin
