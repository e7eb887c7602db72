#pragma once
// What a step leaves behind: a new file of another kind, a new file of the
// kind it read, a change of the file where it lies, or nothing but reports.
#include "shared/LPConstants.h"

namespace pelorin {

struct StepProduct {
    enum class Kind : int {
        artifact = 0,                // a new file of `type` (a compiler); the chain's kind becomes `type`
        artifactPreservingType = 1,  // a new file of the kind read (post-processors, minifiers, copying)
        inPlace = 2,                 // changes the file's output where it lies (hooks)
        diagnosticsOnly = 3,         // writes nothing the chain continues from (linters, side files)
    };

    Kind kind = Kind::artifactPreservingType;
    LPFileType type = LPFileTypeNone;  // only for `artifact`

    static constexpr StepProduct artifact(LPFileType type) { return {Kind::artifact, type}; }
    static constexpr StepProduct artifactPreservingType() {
        return {Kind::artifactPreservingType, LPFileTypeNone};
    }
    static constexpr StepProduct inPlace() { return {Kind::inPlace, LPFileTypeNone}; }
    static constexpr StepProduct diagnosticsOnly() { return {Kind::diagnosticsOnly, LPFileTypeNone}; }

    // Steps whose output is their input.
    constexpr bool writesWhereItReads() const { return kind == Kind::inPlace || kind == Kind::diagnosticsOnly; }

    // Same case, and for `artifact` the same kind.
    friend constexpr bool operator==(const StepProduct& a, const StepProduct& b) {
        return a.kind == b.kind && (a.kind != Kind::artifact || a.type == b.type);
    }
};

}  // namespace pelorin
