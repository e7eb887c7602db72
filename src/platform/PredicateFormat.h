#pragma once
// The text form of predicates, as users and coding agents write and read
// hook conditions:
//
//   inputFullPath CONTAINS[c] "assets" AND NOT inputFilename ENDSWITH ".min.js"
//   (inputFullPath ENDSWITH[c] ".scss" OR inputFullPath ENDSWITH[c] ".css")
//   inputFilename MATCHES "^_.*\\.kit$"        TRUEPREDICATE        FALSEPREDICATE
//
// Accepted: AND / &&, OR / ||, NOT / !, parentheses; the comparisons ==, =,
// !=, <>, <, <=, =<, >, >=, =>, BEGINSWITH, ENDSWITH, CONTAINS, LIKE, MATCHES,
// each optionally followed by [c], [d] or [cd]; key paths (a "#" in front of
// a key makes a reserved word usable as a key); strings in double or single
// quotes with backslash escapes; integers (decimal, 0x, 0o, 0b) and reals;
// TRUE/YES, FALSE/NO, NULL/NIL. Words are case-insensitive.
//
// Printing gives the canonical form: operators in upper case, strings in
// double quotes, compound operands of a compound in parentheses; printing
// what was parsed from printed text gives the same text again.
#include <optional>
#include <string>
#include <string_view>

#include "platform/Predicate.h"

namespace pelorin {

struct PredicateParseResult {
    std::optional<Predicate> predicate;
    // Why parsing failed; empty on success.
    std::string error;
    bool ok() const { return predicate.has_value(); }
};

// Never throws; a text that cannot be read gives a result with an error
// that starts with "Unable to parse the format string".
PredicateParseResult parsePredicateFormat(std::string_view format);

std::string predicateFormat(const Predicate& predicate);
std::string expressionFormat(const PredicateExpression& expression);

}  // namespace pelorin
