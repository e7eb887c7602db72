#pragma once
// What a step that ran answers: a severity, messages for the user, and
// optionally the figures of an image optimisation and a syntax checker's
// report. Plain values, safe to pass between threads; applying one to a
// file's result happens on the main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "log/LPCompilerResultType.h"
#include "log/SyntaxCheckReport.h"
#include "pipeline/OutputInMemory.h"
#include "platform/Value.h"

namespace pelorin {

class StandardResult;

// What an image step reports about the file it optimised. Only the step's
// own outcome handling reads it.
struct ImageOptimizationResult {
    std::optional<std::int64_t> newSizeInBytes;
    bool wasOptimized = false;
    bool wasOptimizedInPlaceLossy = false;

    friend bool operator==(const ImageOptimizationResult&, const ImageOptimizationResult&) = default;
};

struct EngineOutcome {
    LPCompilerResultType resultType = LPCompilerResultType::none;
    std::vector<std::string> messages;  // in the order the user should read them
    std::optional<ImageOptimizationResult> imageResult;
    std::optional<SyntaxCheckReport> syntaxReport;
    // What the step wrote, kept in memory instead of at its output path (a
    // step asked to with ResolvedStep::mayKeepOutputInMemory).
    std::shared_ptr<OutputInMemory> outputInMemory;

    // Severity 3 with exactly this one message.
    static EngineOutcome failure(std::string message);
    // What a step says of a file it cannot hand to `tool` because a name
    // it would pass on (the file's, its output's, or a folder's on their
    // paths) is not valid UTF-8, which `tool` needs.
    static std::string nameNotValidUtf8Message(const std::string& tool);
    static EngineOutcome withResult(LPCompilerResultType type, std::vector<std::string> messages = {});

    // The reply of the Markdown service: "resultType" when it is an integer
    // (else -1) and "resultMessages" when it is a list of texts (else none).
    // Missing keys and values of the wrong kind are not errors.
    static EngineOutcome fromServiceReply(const Value::Dictionary& reply);

    // Raises the result's severity to this one when higher, appends the
    // messages in order and applies the syntax report when there is one. The
    // image result is not looked at. Main thread.
    void apply(StandardResult& result) const;

    friend bool operator==(const EngineOutcome&, const EngineOutcome&) = default;
};

}  // namespace pelorin
