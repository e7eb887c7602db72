#pragma once
// Why a planned chain cannot be resolved into a plan. Both cases are
// planning faults, reported in the file's result; the file does not run.
#include <stdexcept>
#include <string>

#include "pipeline/EngineID.h"
#include "shared/LPConstants.h"

namespace pelorin {

class PipelinePlanError : public std::runtime_error {
public:
    enum class Kind : int {
        // The step cannot take the kind of file the previous step left.
        incompatibleInput = 0,
        // The step would write its file over the file's own source.
        outputOverwritesSource = 1,
    };

    // what() is the text the file's result shows.
    static PipelinePlanError incompatibleInput(const EngineID& engine, LPFileType received);
    static PipelinePlanError outputOverwritesSource(const EngineID& engine, const std::string& path);

    Kind kind() const { return kind_; }
    const EngineID& engine() const { return engine_; }
    LPFileType received() const { return received_; }

private:
    PipelinePlanError(Kind kind, EngineID engine, LPFileType received, const std::string& description);

    Kind kind_;
    EngineID engine_;
    LPFileType received_ = LPFileTypeNone;
};

}  // namespace pelorin
