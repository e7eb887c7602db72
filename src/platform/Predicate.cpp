/*
 * Builds conditions as trees and evaluates them against values fetched by key path. The static
 * functions of Predicate make the nodes; evaluate creates an Evaluator, whose run walks the tree
 * and hands comparisons to compare, which fetches both sides and picks the routine for the
 * operator. Text is brought to one form by comparable before it is compared under options, while
 * compiled regular expressions come from a cache shared by all threads. An evaluation error is
 * kept in the Evaluator and the failing step answers false, so code that combines results has to
 * look at error before it relies on a false.
 */
#include "platform/Predicate.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

namespace pelorin {

// The constant stays at its default and is not looked at, as kind decides in Evaluator::valueOf
// which member counts.
PredicateExpression PredicateExpression::forKeyPath(std::string path) {
    PredicateExpression e;
    e.kind = Kind::KeyPath;
    e.keyPath = std::move(path);
    return e;
}

PredicateExpression PredicateExpression::forConstant(Value value) {
    PredicateExpression e;
    e.kind = Kind::Constant;
    e.constant = std::move(value);
    return e;
}

// A default-constructed Predicate is already the true one, so the factories below set kind_
// themselves.
Predicate Predicate::truePredicate() { return Predicate(); }

Predicate Predicate::falsePredicate() {
    Predicate p;
    p.kind_ = Kind::False;
    return p;
}

// An empty list gives a predicate that is true, since run finds no operand that fails.
Predicate Predicate::andPredicate(std::vector<Predicate> subpredicates) {
    Predicate p;
    p.kind_ = Kind::And;
    p.subpredicates_ = std::move(subpredicates);
    return p;
}

// An empty list gives a predicate that is false, since run finds no operand that holds.
Predicate Predicate::orPredicate(std::vector<Predicate> subpredicates) {
    Predicate p;
    p.kind_ = Kind::Or;
    p.subpredicates_ = std::move(subpredicates);
    return p;
}

// The operand goes into the same list that And and Or use, and run reads it from the front.
Predicate Predicate::notPredicate(Predicate subpredicate) {
    Predicate p;
    p.kind_ = Kind::Not;
    p.subpredicates_.push_back(std::move(subpredicate));
    return p;
}

Predicate Predicate::comparison(PredicateExpression left, PredicateOperator op,
                                PredicateExpression right, unsigned options) {
    Predicate p;
    p.kind_ = Kind::Comparison;
    p.comparison_.left = std::move(left);
    p.comparison_.op = op;
    p.comparison_.right = std::move(right);
    p.comparison_.options = options;
    return p;
}

Predicate Predicate::comparison(const std::string& keyPath, PredicateOperator op,
                                Value constant, unsigned options) {
    return comparison(PredicateExpression::forKeyPath(keyPath), op,
                      PredicateExpression::forConstant(std::move(constant)), options);
}

const char* predicateOperatorSymbol(PredicateOperator op) {
    switch (op) {
    case PredicateOperator::LessThan: return "<";
    case PredicateOperator::LessThanOrEqualTo: return "<=";
    case PredicateOperator::GreaterThan: return ">";
    case PredicateOperator::GreaterThanOrEqualTo: return ">=";
    case PredicateOperator::EqualTo: return "==";
    case PredicateOperator::NotEqualTo: return "!=";
    case PredicateOperator::Matches: return "MATCHES";
    case PredicateOperator::Like: return "LIKE";
    case PredicateOperator::BeginsWith: return "BEGINSWITH";
    case PredicateOperator::EndsWith: return "ENDSWITH";
    case PredicateOperator::Contains: return "CONTAINS";
    }
    // Reached when a number outside the enumeration was cast to the type.
    return "?";
}

bool isSupportedPredicateOperator(std::int64_t number) {
    // Eleven numbers pass, as many as there are operators named above; 10 and -1 are refused. The
    // parameter is a raw number, so the check can come before a cast to the enumeration.
    return (number >= 0 && number <= 9) || number == 99;
}

namespace {

// ---------------------------------------------------------------------------
// Text helpers

icu::UnicodeString toUnicode(const std::string& text) {
    // Bytes that are not valid UTF-8 become U+FFFD instead of causing a failure, so later steps
    // work on well-formed text.
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Decomposing first separates a letter from its marks: é becomes e and U+0301, and dropping the
// mark leaves e. The result stays decomposed, and if ICU reports an error the text comes back
// unchanged.
icu::UnicodeString withoutDiacritics(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return text;
    icu::UnicodeString decomposed = nfd->normalize(text, status);
    if (U_FAILURE(status)) return text;
    icu::UnicodeString stripped;
    for (int32_t i = 0; i < decomposed.length();) {
        UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) stripped.append(c);
        // A code point outside the basic plane takes two UTF-16 units, so the step is not always
        // 1.
        i += U16_LENGTH(c);
    }
    return stripped;
}

// One canonical form of a text for comparing under the given options:
// composed (so that precomposed and decomposed spellings are equal), with
// marks removed for [d] and case folded for [c].
std::string comparable(const std::string& text, unsigned options) {
    bool ascii = std::all_of(text.begin(), text.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // ASCII text has no marks and is its own composed form, so ICU can be skipped and letter case
    // is all that is left to settle. Mapping A-Z to a-z agrees with ICU's folding, so the result
    // can still be compared with that of a non-ASCII text.
    if (ascii) {
        if (!(options & PredicateCaseInsensitive)) return text;
        std::string out = text;
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    icu::UnicodeString u = toUnicode(text);
    // Composing comes last, because removing marks leaves the text decomposed and folding may do
    // so too. Folding can change the length: ß becomes ss, so Straße equals STRASSE under [c].
    if (options & PredicateDiacriticInsensitive) u = withoutDiacritics(u);
    if (options & PredicateCaseInsensitive) u.foldCase(U_FOLD_CASE_DEFAULT);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_SUCCESS(status)) {
        icu::UnicodeString composed = nfc->normalize(u, status);
        if (U_SUCCESS(status)) u = composed;
    }
    return toUtf8(u);
}

std::u32string codePoints(const std::string& text) {
    // Lets "?" in a LIKE pattern stand for a whole code point and not for one byte: a composed é
    // is two bytes in UTF-8 but one element here.
    icu::UnicodeString u = toUnicode(text);
    std::u32string out;
    for (int32_t i = 0; i < u.length();) {
        UChar32 c = u.char32At(i);
        out.push_back(static_cast<char32_t>(c));
        i += U16_LENGTH(c);
    }
    return out;
}

// Whole-text wildcard match: "*" any run (also empty), "?" one character,
// a backslash takes the next character literally.
bool likeMatches(const std::u32string& text, const std::u32string& pattern) {
    // Escapes are settled while the pattern is split, so the matching loop need not know about
    // them: a\* becomes the literals a and *. A backslash at the very end has nothing to escape
    // and stands for itself.
    struct Token {
        enum { Literal, One, Any } kind;
        char32_t c;
    };
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char32_t c = pattern[i];
        if (c == U'\\' && i + 1 < pattern.size()) {
            tokens.push_back({Token::Literal, pattern[++i]});
        } else if (c == U'*') {
            tokens.push_back({Token::Any, 0});
        } else if (c == U'?') {
            tokens.push_back({Token::One, 0});
        } else {
            tokens.push_back({Token::Literal, c});
        }
    }
    // Greedy matching with one backtrack point: the last star seen.
    std::size_t t = 0, p = 0;
    // npos means that no star has been seen yet, so a mismatch is final.
    std::size_t starP = std::string::npos, starT = 0;
    // On a mismatch the last star takes one more character and matching resumes after it. With
    // text abcbc and pattern a*bc, the star first takes nothing and bc matches too early; the star
    // then grows until it covers the first bc, and the second bc uses up the text.
    while (t < text.size()) {
        if (p < tokens.size() && tokens[p].kind == Token::Any) {
            starP = p++;
            starT = t;
        } else if (p < tokens.size() &&
                   (tokens[p].kind == Token::One ||
                    (tokens[p].kind == Token::Literal && tokens[p].c == text[t]))) {
            ++p;
            ++t;
        } else if (starP != std::string::npos) {
            // Going back to the last star is enough, because an earlier star taking more
            // characters could not reach a match that this one misses.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < tokens.size() && tokens[p].kind == Token::Any) ++p;
    // With the text used up, a pattern that has anything but stars left does not match.
    return p == tokens.size();
}

// ICU's unit of matching work, roughly a millisecond each.
constexpr int32_t kRegexTimeLimit = 2000;

// Compiled regular expressions, kept because hooks test the same pattern
// against every file of a build. Small and shared by all threads.
class RegexCache {
public:
    // The shared pointer lets a caller go on using a pattern after another thread has emptied the
    // cache. Null means the pattern did not compile, with ICU's error name in *error, which must
    // not be a null pointer; failures are not cached.
    std::shared_ptr<icu::RegexPattern> get(const std::string& pattern, uint32_t flags,
                                           std::string* error) {
        // The same pattern under other flags is a separate entry. The flags are digits, so the
        // first colon ends them and different pairs cannot share a key.
        std::string key = std::to_string(flags) + ':' + pattern;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = entries_.find(key);
            if (it != entries_.end()) return it->second;
        }
        // Compiling happens without the lock, so a slow pattern does not hold up other threads.
        // Two threads may compile the same one; emplace then keeps the first, and both can use
        // what they made.
        UParseError parseError;
        UErrorCode status = U_ZERO_ERROR;
        std::shared_ptr<icu::RegexPattern> compiled(
            icu::RegexPattern::compile(toUnicode(pattern), flags, parseError, status));
        if (U_FAILURE(status) || !compiled) {
            *error = u_errorName(status);
            return nullptr;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // A full cache is emptied as a whole, which needs no record of use: with 64 entries
        // present, the next insertion starts it afresh.
        if (entries_.size() >= kCapacity) entries_.clear();
        entries_.emplace(key, compiled);
        return compiled;
    }

private:
    static constexpr std::size_t kCapacity = 64;
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<icu::RegexPattern>> entries_;
};

RegexCache& regexCache() {
    static RegexCache cache;
    return cache;
}

// ---------------------------------------------------------------------------
// Values

std::string describe(const Value& v) {
    // Used in error messages, so containers, dates and data get a placeholder instead of their
    // contents.
    switch (v.kind()) {
    case Value::Kind::Null: return "nil";
    case Value::Kind::Bool: return *v.boolPtr() ? "1" : "0";
    case Value::Kind::Integer: return std::to_string(*v.integerPtr());
    case Value::Kind::Real: {
        char buf[64];
        // to_chars writes the shortest text that reads back as the same number, ignores the locale
        // and adds no terminator, hence the length taken from r.ptr.
        auto r = std::to_chars(buf, buf + sizeof buf, *v.realPtr());
        return std::string(buf, r.ptr);
    }
    case Value::Kind::String: return *v.stringPtr();
    case Value::Kind::Data: return "<data>";
    case Value::Kind::Date: return "<date>";
    case Value::Kind::Array: return "<array>";
    case Value::Kind::Dictionary: return "<dictionary>";
    }
    return "?";
}

// Booleans take part in numeric comparisons as 0 and 1, as number objects do.
bool isNumeric(const Value& v) { return v.isNumber() || v.isBool(); }

int compareNumbers(const Value& a, const Value& b) {
    // Two integers are compared as integers, because a double cannot hold them all:
    // 9007199254740993 would turn into 9007199254740992 and look equal to it. A real on either
    // side moves the comparison to doubles. Both values must have passed isNumeric, since realPtr
    // is dereferenced for whatever is neither boolean nor integer.
    auto asInteger = [](const Value& v) -> std::optional<std::int64_t> {
        if (v.isBool()) return *v.boolPtr() ? 1 : 0;
        if (v.isInteger()) return *v.integerPtr();
        return std::nullopt;
    };
    auto ia = asInteger(a), ib = asInteger(b);
    if (ia && ib) return *ia < *ib ? -1 : (*ia > *ib ? 1 : 0);
    double da = ia ? static_cast<double>(*ia) : *a.realPtr();
    double db = ib ? static_cast<double>(*ib) : *b.realPtr();
    return da < db ? -1 : (da > db ? 1 : 0);
}

// Lives for one evaluation and refers to the caller's lookup without copying it, so it must not
// outlive that call.
struct Evaluator {
    const Predicate::KeyLookup& lookup;
    std::optional<std::string> error;

    // Returns false so that callers can fail and return in one statement. The first message is
    // kept and later ones are dropped.
    bool fail(std::string message) {
        if (!error) error = std::move(message);
        return false;
    }

    // An empty lookup function and a key it does not know end alike, with an error. A null Value
    // that the lookup does return is a value and goes on to the comparison.
    std::optional<Value> valueOf(const PredicateExpression& e) {
        if (e.kind == PredicateExpression::Kind::Constant) return e.constant;
        std::optional<Value> v = lookup ? lookup(e.keyPath) : std::nullopt;
        if (!v) {
            fail("the file item is not key value coding-compliant for the key " + e.keyPath +
                 ".");
            return std::nullopt;
        }
        return v;
    }

    bool ordered(PredicateOperator op, const Value& a, const Value& b, unsigned options) {
        bool orEqual = op == PredicateOperator::LessThanOrEqualTo ||
                       op == PredicateOperator::GreaterThanOrEqualTo;
        // Two nulls count as equal, so nil <= nil holds and nil < nil does not. Null against
        // something else is false in both directions, without an error.
        if (a.isNull() && b.isNull()) return orEqual;
        if (a.isNull() || b.isNull()) return false;
        int order;
        if (a.isString() && b.isString()) {
            std::string x = comparable(*a.stringPtr(), options);
            std::string y = comparable(*b.stringPtr(), options);
            // Strings are ordered by their UTF-8 bytes, which is code point order and not that of
            // a language: item10 comes before item9, and without [c] Z comes before a.
            order = x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
        } else if (isNumeric(a) && isNumeric(b)) {
            order = compareNumbers(a, b);
        } else if (a.isDate() && b.isDate()) {
            order = *a.datePtr() < *b.datePtr() ? -1 : (*a.datePtr() == *b.datePtr() ? 0 : 1);
        } else {
            return fail("Can't compare " + describe(a) + " with " + describe(b) + ".");
        }
        switch (op) {
        case PredicateOperator::LessThan: return order < 0;
        case PredicateOperator::LessThanOrEqualTo: return order <= 0;
        case PredicateOperator::GreaterThan: return order > 0;
        // GreaterThanOrEqualTo is what remains, as compare sends four operators here.
        default: return order >= 0;
        }
    }

    // Raises no error: unlike kinds are left to the == of Value, while true equals 1 and 1 equals
    // 1.0 through compareNumbers.
    static bool equal(const Value& a, const Value& b, unsigned options) {
        if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
        if (a.isString() && b.isString()) {
            // Without options the bytes decide, so a precomposed é differs from e with U+0301
            // here, though the two are equal under either option.
            if (options == 0) return *a.stringPtr() == *b.stringPtr();
            return comparable(*a.stringPtr(), options) == comparable(*b.stringPtr(), options);
        }
        if (isNumeric(a) && isNumeric(b)) return compareNumbers(a, b) == 0;
        return a == b;
    }

    bool substring(PredicateOperator op, const Value& a, const Value& b, unsigned options) {
        if (a.isNull() || b.isNull()) return false;
        // For an array, contains asks whether an item equals b. The items are compared without
        // options, so letter case counts even under [c].
        if (op == PredicateOperator::Contains && a.isArray()) {
            const auto& items = *a.arrayPtr();
            return std::any_of(items.begin(), items.end(),
                               [&](const Value& item) { return equal(item, b, 0); });
        }
        if (!a.isString() || !b.isString()) {
            if (op == PredicateOperator::Contains && !a.isString()) {
                return fail("Can't use in/contains operator with collection " + describe(a) +
                            " (not a collection)");
            }
            return fail("Can't do a substring operation with something that isn't a string "
                        "(lhs = " + describe(a) + " rhs = " + describe(b) + ")");
        }
        // An empty text is found nowhere, as the platform's substring search
        // answers.
        if (b.stringPtr()->empty()) return false;
        std::string hay = comparable(*a.stringPtr(), options);
        std::string needle = comparable(*b.stringPtr(), options);
        // Also protects the subtraction for EndsWith, which is unsigned and would wrap around for
        // a longer needle.
        if (needle.size() > hay.size()) return false;
        switch (op) {
        case PredicateOperator::BeginsWith: return hay.compare(0, needle.size(), needle) == 0;
        case PredicateOperator::EndsWith:
            return hay.compare(hay.size() - needle.size(), needle.size(), needle) == 0;
        default: return hay.find(needle) != std::string::npos;
        }
    }

    bool like(const Value& a, const Value& b, unsigned options) {
        if (a.isNull() || b.isNull()) return false;
        if (!a.isString() || !b.isString()) {
            return fail("Can't do a LIKE operation with something that isn't a string (lhs = " +
                        describe(a) + " rhs = " + describe(b) + ")");
        }
        // Both sides are brought to one form before the pattern is split, so under [c] the pattern
        // *.SCSS matches main.scss.
        return likeMatches(codePoints(comparable(*a.stringPtr(), options)),
                           codePoints(comparable(*b.stringPtr(), options)));
    }

    bool regex(const Value& a, const Value& b, unsigned options) {
        if (a.isNull() || b.isNull()) return false;
        if (!a.isString() || !b.isString()) {
            return fail("Can't do regex matching on object " + describe(a) + ".");
        }
        std::string text = *a.stringPtr();
        std::string pattern = *b.stringPtr();
        if (options & PredicateDiacriticInsensitive) {
            text = toUtf8(withoutDiacritics(toUnicode(text)));
            pattern = toUtf8(withoutDiacritics(toUnicode(pattern)));
        }
        // Case is left to ICU's flag, because folding the pattern would change its meaning: \S, a
        // non-space, would become \s, a space.
        uint32_t flags = (options & PredicateCaseInsensitive) ? UREGEX_CASE_INSENSITIVE : 0;
        std::string reason;
        std::shared_ptr<icu::RegexPattern> compiled = regexCache().get(pattern, flags, &reason);
        if (!compiled) {
            return fail("Can't do regex matching, reason: Can't open pattern " + reason +
                        " (string " + text + ", pattern " + pattern + ", case " +
                        std::to_string(options & PredicateCaseInsensitive ? 1 : 0) +
                        ", canon " +
                        std::to_string(options & PredicateDiacriticInsensitive ? 1 : 0) + ")");
        }
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString input = toUnicode(text);
        // The matcher refers to input and to the compiled pattern, so both are declared before it
        // and destroyed after it.
        std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
        if (U_FAILURE(status) || !matcher) {
            return fail(std::string("Can't do regex matching, reason: ") + u_errorName(status));
        }
        // Conditions come with projects from elsewhere; a pattern that
        // backtracks without end must not stall every build that tests it.
        matcher->setTimeLimit(kRegexTimeLimit, status);
        // matches asks for the whole text: a.* matches abc, but a alone does not.
        UBool found = matcher->matches(status);
        // Running out of the time limit arrives here as a failed status and becomes an error, not
        // a plain mismatch.
        if (U_FAILURE(status)) {
            return fail(std::string("Can't do regex matching, reason: ") + u_errorName(status));
        }
        return found;
    }

    bool compare(const PredicateComparison& c) {
        // Both sides are fetched before the operator is looked at, the left one first, so when
        // both keys are unknown the left one is reported.
        std::optional<Value> a = valueOf(c.left);
        if (!a) return false;
        std::optional<Value> b = valueOf(c.right);
        if (!b) return false;
        switch (c.op) {
        case PredicateOperator::LessThan:
        case PredicateOperator::LessThanOrEqualTo:
        case PredicateOperator::GreaterThan:
        case PredicateOperator::GreaterThanOrEqualTo: return ordered(c.op, *a, *b, c.options);
        case PredicateOperator::EqualTo: return equal(*a, *b, c.options);
        // Negates equal, so nil != "a" is true, whereas the ordering and text operators answer
        // false when one side is null.
        case PredicateOperator::NotEqualTo: return !equal(*a, *b, c.options);
        case PredicateOperator::BeginsWith:
        case PredicateOperator::EndsWith:
        case PredicateOperator::Contains: return substring(c.op, *a, *b, c.options);
        case PredicateOperator::Like: return like(*a, *b, c.options);
        case PredicateOperator::Matches: return regex(*a, *b, c.options);
        }
        return fail("Unknown predicate operator.");
    }

    bool run(const Predicate& p) {
        switch (p.kind()) {
        case Predicate::Kind::True: return true;
        case Predicate::Kind::False: return false;
        case Predicate::Kind::And:
            for (const Predicate& sub : p.subpredicates()) {
                // An error also answers false, so it ends the And here. Operands after the first
                // false are not evaluated and cannot raise an error.
                if (!run(sub)) return false;
            }
            return true;
        case Predicate::Kind::Or:
            for (const Predicate& sub : p.subpredicates()) {
                if (run(sub)) return true;
                // A failed operand looks like a false one; this check stops the walk there instead
                // of going on to the remaining operands.
                if (error) return false;
            }
            return false;
        case Predicate::Kind::Not: {
            if (p.subpredicates().empty()) return fail("NOT predicate without a subpredicate.");
            bool inner = run(p.subpredicates().front());
            // Negating a false that came from an error would give true, so error is tested first.
            return error ? false : !inner;
        }
        case Predicate::Kind::Comparison: return compare(p.comparisonValue());
        }
        return false;
    }
};

}  // namespace

PredicateEvaluation Predicate::evaluate(const KeyLookup& lookup) const {
    Evaluator evaluator{lookup, std::nullopt};
    bool result = evaluator.run(*this);
    PredicateEvaluation out;
    out.error = std::move(evaluator.error);
    // matches is false whenever error is set, so a caller that looks at matches alone treats a
    // failed condition as one that does not hold.
    out.matches = out.error ? false : result;
    return out;
}

}  // namespace pelorin
