/*
 * Builds the two planning errors, each pairing the user-facing text with the engine and kind a
 * caller can inspect.
 */
#include "pipeline/PipelinePlanError.h"

namespace pelorin {

// The text goes to std::runtime_error, which keeps its own copy, so what() stays valid after the
// temporary string is gone.
PipelinePlanError::PipelinePlanError(Kind kind, EngineID engine, LPFileType received,
                                     const std::string& description)
    : std::runtime_error(description), kind_(kind), engine_(std::move(engine)), received_(received) {}

// `received` is worded for the message and also stored as the raw value, so callers need not parse
// the text.
PipelinePlanError PipelinePlanError::incompatibleInput(const EngineID& engine, LPFileType received) {
    return PipelinePlanError(Kind::incompatibleInput, engine, received,
                             "\"" + engine.descriptor().displayName +
                                 "\" cannot run at this point in the sequence: it cannot accept " +
                                 UILanguageNameForFileType(received) +
                                 " content, which is what the previous step produced. Please report this.");
}

// File types play no part in this refusal, hence LPFileTypeNone; the path appears in the message
// instead.
PipelinePlanError PipelinePlanError::outputOverwritesSource(const EngineID& engine, const std::string& path) {
    return PipelinePlanError(Kind::outputOverwritesSource, engine, LPFileTypeNone,
                             "\"" + engine.descriptor().displayName +
                                 "\" was not run because this file's output path is the file itself (" +
                                 path +
                                 "), so its source would be overwritten. Choose a different output path for "
                                 "this file, then try again.");
}

}  // namespace pelorin
