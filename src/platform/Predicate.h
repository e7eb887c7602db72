#pragma once
// Conditions over a file item: the predicate model behind hook conditions.
//
// A predicate is TRUEPREDICATE, FALSEPREDICATE, an AND / OR / NOT compound,
// or a comparison of two expressions (a key path of the item or a constant)
// with one operator. Evaluation reads the item's values through a lookup
// function, so the model knows nothing of entity classes.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Value.h"

namespace pelorin {

// Operator numbers are those the keyed archive stores ("NSOperatorType").
enum class PredicateOperator : int {
    LessThan = 0,
    LessThanOrEqualTo = 1,
    GreaterThan = 2,
    GreaterThanOrEqualTo = 3,
    EqualTo = 4,
    NotEqualTo = 5,
    Matches = 6,       // ICU regular expression, whole text
    Like = 7,          // * and ? wildcards, whole text
    BeginsWith = 8,
    EndsWith = 9,
    Contains = 99,
};

// Comparison options, the bits the keyed archive stores.
enum PredicateOption : unsigned {
    PredicateCaseInsensitive = 0x1,        // [c]
    PredicateDiacriticInsensitive = 0x2,   // [d]
};
constexpr unsigned kPredicateSupportedOptions =
    PredicateCaseInsensitive | PredicateDiacriticInsensitive;

// One side of a comparison: a key path of the evaluated item, or a constant
// (string, integer, real, Boolean or null).
struct PredicateExpression {
    enum class Kind { KeyPath, Constant };
    Kind kind = Kind::Constant;
    std::string keyPath;  // KeyPath: dot-separated keys
    Value constant;       // Constant

    static PredicateExpression forKeyPath(std::string path);
    static PredicateExpression forConstant(Value value);
    bool isKeyPath() const { return kind == Kind::KeyPath; }

    friend bool operator==(const PredicateExpression&, const PredicateExpression&) = default;
};

struct PredicateComparison {
    PredicateExpression left;
    PredicateOperator op = PredicateOperator::EqualTo;
    PredicateExpression right;
    unsigned options = 0;  // PredicateOption bits

    friend bool operator==(const PredicateComparison&, const PredicateComparison&) = default;
};

// Outcome of evaluating against one item. When `error` is set the predicate
// could not be evaluated (a key the item does not have, a regular expression
// that does not compile, a string operator given a number ...) and `matches`
// is false.
struct PredicateEvaluation {
    bool matches = false;
    std::optional<std::string> error;
    bool failed() const { return error.has_value(); }
};

class Predicate {
public:
    enum class Kind { True, False, And, Or, Not, Comparison };

    // TRUEPREDICATE.
    Predicate() = default;

    static Predicate truePredicate();
    static Predicate falsePredicate();
    // An AND of no subpredicates is true, an OR of none false.
    static Predicate andPredicate(std::vector<Predicate> subpredicates);
    static Predicate orPredicate(std::vector<Predicate> subpredicates);
    static Predicate notPredicate(Predicate subpredicate);
    static Predicate comparison(PredicateExpression left, PredicateOperator op,
                                PredicateExpression right, unsigned options = 0);
    // Shorthand for the usual form: key path, operator, constant.
    static Predicate comparison(const std::string& keyPath, PredicateOperator op,
                                Value constant, unsigned options = 0);

    Kind kind() const { return kind_; }
    bool isCompound() const {
        return kind_ == Kind::And || kind_ == Kind::Or || kind_ == Kind::Not;
    }
    // And / Or: the operands; Not: exactly one.
    const std::vector<Predicate>& subpredicates() const { return subpredicates_; }
    // Only meaningful for Kind::Comparison.
    const PredicateComparison& comparisonValue() const { return comparison_; }

    // The item's value for a key path; nullopt when the item has no such key
    // (evaluating then fails, as asking an object for an undefined key does).
    using KeyLookup = std::function<std::optional<Value>(const std::string& keyPath)>;
    PredicateEvaluation evaluate(const KeyLookup& lookup) const;

    friend bool operator==(const Predicate&, const Predicate&) = default;

private:
    Kind kind_ = Kind::True;
    std::vector<Predicate> subpredicates_;
    PredicateComparison comparison_;
};

// The operator's word in the format text ("==", "CONTAINS" ...).
const char* predicateOperatorSymbol(PredicateOperator op);
// Whether the number is one of the operators above.
bool isSupportedPredicateOperator(std::int64_t number);

}  // namespace pelorin
