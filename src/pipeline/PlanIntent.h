#pragma once
// Why a file is being processed; taken from its task group's type.
namespace pelorin {

struct PlanIntent {
    enum class Kind : int {
        syntaxCheckOnly = 0,  // only check script syntax
        process = 1,          // ordinary processing of a saved or selected file
        optimizeImages = 2,   // the user asked to optimise images
        forcedCompile = 3,    // named by a Kit "@compile" statement, whatever its output action
    };

    Kind kind = Kind::process;
    int fallbackChecker = 0;  // syntaxCheckOnly: the checker used when the file names none

    static constexpr PlanIntent syntaxCheckOnly(int fallbackChecker) {
        return {Kind::syntaxCheckOnly, fallbackChecker};
    }
    static constexpr PlanIntent process() { return {Kind::process, 0}; }
    static constexpr PlanIntent optimizeImages() { return {Kind::optimizeImages, 0}; }
    static constexpr PlanIntent forcedCompile() { return {Kind::forcedCompile, 0}; }

    // Equal when the case and, for a syntax check, the checker are equal.
    friend constexpr bool operator==(const PlanIntent& a, const PlanIntent& b) {
        return a.kind == b.kind && (a.kind != Kind::syntaxCheckOnly || a.fallbackChecker == b.fallbackChecker);
    }
};

}  // namespace pelorin
