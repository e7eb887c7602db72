#pragma once
// A hook's condition as the condition editor shows it: whether any, all or
// none of its rows must hold, and rows that each compare one of the five
// paths of the processed file with a text. Conditions of another shape
// (nested groups, other keys, numbers) cannot be shown as rows.
#include <optional>
#include <string>
#include <vector>

#include "platform/Predicate.h"

namespace pelorin {

struct HookConditionRow {
    std::string keyPath = "inputFullPath";
    PredicateOperator op = PredicateOperator::Contains;
    bool caseInsensitive = true;
    std::string value;

    friend bool operator==(const HookConditionRow&, const HookConditionRow&) = default;
};

struct HookConditionRows {
    enum class Match { any, all, none };
    Match match = Match::any;
    std::vector<HookConditionRow> rows;

    // The paths a row can compare, in the editor's order, and their titles.
    struct Key {
        const char* keyPath;
        const char* title;
    };
    static const std::vector<Key>& keys();
    // The operators a row offers, with their titles.
    struct Operator {
        PredicateOperator op;
        const char* title;
    };
    static const std::vector<Operator>& operators();

    // The condition of a new hook: any of one row, the full path
    // containing (any case) the empty text, which every file meets.
    static Predicate defaultCondition();
    // The rows of a condition; none when it has another shape.
    static std::optional<HookConditionRows> fromPredicate(const Predicate& predicate);
    Predicate toPredicate() const;

    friend bool operator==(const HookConditionRows&, const HookConditionRows&) = default;
};

}  // namespace pelorin
