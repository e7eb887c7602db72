/*
 * Reads predicate format text into a Predicate tree and prints such a tree back as text. Parsing
 * is recursive descent: the parser pulls one token at a time from the lexer, holds only the
 * current one, and goes down from OR through AND and NOT to a parenthesis or a comparison. A
 * failure travels up as nullopt, while the first message and its offset stay in the parser for the
 * error text. Printing is a separate recursion over the finished tree. The two halves share the
 * reserved words and the "#" escape, so a change to the grammar on one side needs its match on the
 * other.
 */
#include "platform/PredicateFormat.h"
#include "platform/Utf8.h"
#include "platform/AsciiCase.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <limits>
#include <utility>
#include <vector>

namespace pelorin {

namespace {

// Words the parser gives a meaning of its own; a key spelled like one of
// them is written with a leading "#".
constexpr std::array<std::string_view, 36> kReservedWords = {
    "all",        "and",       "any",          "anykey",   "apply",    "beginswith",
    "between",    "cast",      "contains",     "endswith", "false",    "falsepredicate",
    "first",      "function",  "in",           "intersection", "last", "like",
    "matches",    "minus",     "nil",          "no",       "none",     "not",
    "null",       "or",        "self",         "size",     "some",     "subquery",
    "tokenmatches", "true",    "truepredicate", "union",   "yes",      "fetch"};

// The word is lowercased before the search, so the table must stay in lower case; "SIZE" and
// "Size" both match its "size".
bool isReservedWord(std::string_view word) {
    std::string low = asciiLowercased(word);
    return std::find(kReservedWords.begin(), kReservedWords.end(), low) != kReservedWords.end();
}

// Nesting of parentheses and NOT; deeper text is refused so that evaluating,
// printing and archiving never recurse without bound.
constexpr int kMaxNesting = 64;

// ---------------------------------------------------------------------------
// Lexer

struct Token {
    // Bad carries a lexical error: its text is the message, not source text. End is also what a
    // default-constructed token is.
    enum Kind { End, LParen, RParen, LBracket, RBracket, Dot, String, Number, Word, Symbol, Bad };
    Kind kind = End;
    std::string text;  // Word: as written (without "#"); Symbol: the symbol; String: value
    bool escaped = false;  // Word written with a leading "#"
    // Set for Number tokens only: an integer Value when the text fits 64 bits, otherwise a real.
    Value number;
    // Byte position of the token's first character in the format text, including a leading "#" or
    // opening quote.
    std::size_t offset = 0;
};

// Bytes from 0x80 up count as letters, so UTF-8 keys pass through without being decoded. The
// parameter is unsigned because std::isalpha is undefined for negative values other than EOF.
bool isWordStart(unsigned char c) {
    return std::isalpha(c) || c == '_' || c >= 0x80;
}
bool isWordChar(unsigned char c) {
    return std::isalnum(c) || c == '_' || c >= 0x80;
}

// Splits the text into tokens on demand. It keeps a view and no copy, so the text must outlive the
// lexer.
class Lexer {
public:
    explicit Lexer(std::string_view text) : s_(text) {}

    // Returns the token at the current position and moves past it. At the end of the text it
    // returns End, and goes on doing so if called again.
    Token next() {
        skipSpace();
        Token t;
        t.offset = i_;
        if (i_ >= s_.size()) return t;
        unsigned char c = static_cast<unsigned char>(s_[i_]);
        switch (c) {
        case '(': ++i_; t.kind = Token::LParen; return t;
        case ')': ++i_; t.kind = Token::RParen; return t;
        case '[': ++i_; t.kind = Token::LBracket; return t;
        case ']': ++i_; t.kind = Token::RBracket; return t;
        case '"':
        case '\'': return string(t, static_cast<char>(c));
        default: break;
        }
        // A point directly before a digit starts a number, so this test must come before the one
        // for Dot: ".5" is one Number, while the point in "a.b" is a Dot.
        if (std::isdigit(c) ||
            (c == '.' && i_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_ + 1])))) {
            return number(t);
        }
        if (c == '.') {
            ++i_;
            t.kind = Token::Dot;
            return t;
        }
        if (c == '#' || isWordStart(c)) {
            if (c == '#') {
                ++i_;
                // The "#" is dropped from the text and remembered in this flag alone. The parser
                // checks the flag before it treats a word as a keyword, so "#and" is a key named
                // "and".
                t.escaped = true;
                if (i_ >= s_.size() || !isWordStart(static_cast<unsigned char>(s_[i_]))) {
                    return bad(t, "a key was expected after \"#\"");
                }
            }
            std::size_t start = i_;
            while (i_ < s_.size() && isWordChar(static_cast<unsigned char>(s_[i_]))) ++i_;
            t.kind = Token::Word;
            t.text = std::string(s_.substr(start, i_ - start));
            return t;
        }
        // The first match wins, so two-character symbols must stay ahead of their one-character
        // beginnings. With "<" first, "<=" would split into "<" and "=".
        static const char* const symbols[] = {"==", "!=", "<>", "<=", "=<", ">=", "=>", "&&",
                                              "||", "=",  "<",  ">",  "!"};
        for (const char* sym : symbols) {
            std::string_view v(sym);
            if (s_.substr(i_, v.size()) == v) {
                i_ += v.size();
                t.kind = Token::Symbol;
                t.text = sym;
                return t;
            }
        }
        // A minus is only ever the sign of a number and must touch it: "-5" and "-.5" are numbers,
        // but in "- 5" the minus is an unexpected character.
        if (c == '-') {
            if (i_ + 1 < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_ + 1])) ||
                                       s_[i_ + 1] == '.')) {
                return number(t);
            }
        }
        if (c == '%') return bad(t, "format arguments such as %@ and %K are not accepted here");
        if (c == '$') return bad(t, "variables are not supported");
        // The character here is below 0x80, since higher bytes start a word, so the message never
        // holds half of a UTF-8 sequence.
        return bad(t, std::string("unexpected character '") + static_cast<char>(c) + "'");
    }

    std::size_t offset() const { return i_; }

private:
    void skipSpace() {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
    }

    // Turns the token into an error and jumps to the end of the text, so nothing after it is read.
    // The offset stays at the start of the token: an unterminated string is reported at its
    // opening quote.
    Token bad(Token t, std::string why) {
        t.kind = Token::Bad;
        t.text = std::move(why);
        i_ = s_.size();
        return t;
    }

    // Reads from the opening quote to the next unescaped quote of the same kind, so "it's" needs
    // no escape inside double quotes. Other bytes, raw line breaks included, are copied unchanged.
    Token string(Token t, char quote) {
        ++i_;
        std::string value;
        while (true) {
            if (i_ >= s_.size()) return bad(t, "unterminated string");
            char c = s_[i_++];
            if (c == quote) break;
            if (c != '\\') {
                value += c;
                continue;
            }
            if (i_ >= s_.size()) return bad(t, "unterminated string");
            char e = s_[i_++];
            switch (e) {
            case 'n': value += '\n'; break;
            case 't': value += '\t'; break;
            case 'r': value += '\r'; break;
            case 'a': value += '\a'; break;
            case 'b': value += '\b'; break;
            case 'f': value += '\f'; break;
            case 'v': value += '\v'; break;
            case 'u': {
                // Reads exactly four hex digits and moves on only if it succeeds. The pointer
                // check matters because from_chars stops quietly at the first other character:
                // "12G4" would otherwise pass as 0x12.
                auto hex4 = [&](char32_t& out) {
                    if (i_ + 4 > s_.size()) return false;
                    unsigned v = 0;
                    auto r = std::from_chars(s_.data() + i_, s_.data() + i_ + 4, v, 16);
                    if (r.ec != std::errc() || r.ptr != s_.data() + i_ + 4) return false;
                    i_ += 4;
                    out = v;
                    return true;
                };
                char32_t cp = 0;
                if (!hex4(cp)) return bad(t, "bad \\u escape in string");
                if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(i_, 2) == "\\u") {
                    std::size_t save = i_;
                    i_ += 2;
                    char32_t low = 0;
                    if (hex4(low) && low >= 0xDC00 && low <= 0xDFFF) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else {
                        // What follows is no low surrogate, so step back to its backslash; the
                        // main loop then reads that escape by itself.
                        i_ = save;
                    }
                }
                // A surrogate left without its partner has no valid UTF-8 form, so it becomes the
                // replacement character U+FFFD.
                if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
                appendUtf8(value, cp);
                break;
            }
            default: value += e; break;  // \\ \" \' and any other character as itself
            }
        }
        t.kind = Token::String;
        t.text = std::move(value);
        return t;
    }

    // Reads an optional minus and then a prefixed integer, a decimal integer or a real. The caller
    // has already checked that a digit or a point follows, so indexing the first character is
    // within bounds.
    Token number(Token t) {
        std::size_t start = i_;
        bool negative = false;
        if (s_[i_] == '-') {
            negative = true;
            ++i_;
        }
        // Prefixed integers.
        if (i_ + 1 < s_.size() && s_[i_] == '0') {
            char p = asciiLowercased(s_[i_ + 1]);
            // Base 0 means no prefix, and the text goes on to the decimal rules: "0x1F" is 31,
            // "0o17" is 15 and "0b101" is 5, but "017" is decimal 17.
            int base = p == 'x' ? 16 : p == 'o' ? 8 : p == 'b' ? 2 : 0;
            if (base) {
                i_ += 2;
                std::size_t digits = i_;
                while (i_ < s_.size() && std::isalnum(static_cast<unsigned char>(s_[i_]))) ++i_;
                std::uint64_t v = 0;
                auto r = std::from_chars(s_.data() + digits, s_.data() + i_, v, base);
                // The scan took every letter and digit, so conversion must use them all: "0x" has
                // no digits and "0b12" stops at the 2, and both are refused. The magnitude must
                // also fit a signed 64-bit integer, which makes the negation below free of
                // overflow.
                if (digits == i_ || r.ec != std::errc() || r.ptr != s_.data() + i_ ||
                    v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                    return bad(t, "bad number");
                }
                t.kind = Token::Number;
                t.number = Value(negative ? -static_cast<std::int64_t>(v)
                                          : static_cast<std::int64_t>(v));
                return t;
            }
        }
        bool real = false;
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (std::isdigit(static_cast<unsigned char>(c))) {
                ++i_;
            } else if (c == '.' && !real) {
                // "1.x" would be a number followed by a key; only digits
                // may follow the point of a number.
                real = true;
                ++i_;
            } else if ((c == 'e' || c == 'E') && i_ + 1 < s_.size()) {
                // Look ahead before taking the "e": it is an exponent only when a digit follows,
                // with or without a sign. Otherwise it stays unread and the check after the loop
                // refuses the number.
                std::size_t j = i_ + 1;
                if (s_[j] == '+' || s_[j] == '-') ++j;
                if (j >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[j]))) break;
                real = true;
                i_ = j;
                while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
                break;
            } else {
                break;
            }
        }
        // A number may not run into a word: "12abc" and "1.x" are errors rather than a number and
        // a key.
        if (i_ < s_.size() && isWordChar(static_cast<unsigned char>(s_[i_]))) {
            return bad(t, "bad number");
        }
        const char* first = s_.data() + start;
        const char* last = s_.data() + i_;
        t.kind = Token::Number;
        // An integer too large for 64 bits is not an error; it falls through and is read as a
        // real. 9223372036854775807 stays an integer, 9223372036854775808 becomes a real.
        if (!real) {
            std::int64_t v = 0;
            auto r = std::from_chars(first, last, v);
            if (r.ec == std::errc() && r.ptr == last) {
                t.number = Value(v);
                return t;
            }
        }
        double d = 0;
        auto r = std::from_chars(first, last, d);
        // A real outside the range of double, such as 1e999, ends here as well as text that is not
        // fully used.
        if (r.ec != std::errc() || r.ptr != last) return bad(t, "bad number");
        t.number = Value(d);
        return t;
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

// ---------------------------------------------------------------------------
// Parser

// The NOT, AND and OR compounds on the deepest path through the predicate.
int compoundNesting(const Predicate& p) {
    // Counts compounds, not parentheses, because the two differ. Forty levels of "NOT (x == 1 AND
    // " take forty levels as typed but make eighty compounds, and printing puts each inner NOT in
    // a parenthesis of its own, which would exceed the limit when read back.
    int deepest = 0;
    for (const Predicate& sub : p.subpredicates()) deepest = std::max(deepest, compoundNesting(sub));
    const bool compound = p.kind() == Predicate::Kind::Not ||
                          ((p.kind() == Predicate::Kind::And || p.kind() == Predicate::Kind::Or) &&
                           p.subpredicates().size() > 1);
    return deepest + (compound ? 1 : 0);
}

// The first error met. An empty detail means there is none yet, and the offset has meaning only
// once a detail is set.
struct ParseFailure {
    std::string detail;
    std::size_t offset;
};

// Each rule starts with its first token already in tok_ and, on success, leaves tok_ on the first
// token after what it read. On failure it returns nullopt, with the reason recorded by failAt, and
// callers must pass that up without trying another rule.
class Parser {
public:
    // Loads the first token, which the rules expect to find in place.
    explicit Parser(std::string_view text) : lexer_(text) { advance(); }

    // Reads one predicate that must take up the whole text. Call it once for each parser, since it
    // uses up the tokens.
    std::optional<Predicate> parse() {
        std::optional<Predicate> p = orExpression(0);
        if (!p) return std::nullopt;
        // The rules stop at the first token they cannot use, so without this check "a == 1 b"
        // would pass as "a == 1".
        if (tok_.kind != Token::End) return failAt("unexpected text after the predicate");
        // The printed text puts a parenthesis around every compound operand
        // of a compound: limiting the compounds keeps that text readable.
        if (compoundNesting(*p) >= kMaxNesting) return failAt("the predicate is nested too deeply");
        return p;
    }

    const ParseFailure& failure() const { return failure_; }

private:
    void advance() { tok_ = lexer_.next(); }

    // Records the failure at the current token and returns nullopt for the caller to hand on. The
    // first failure is kept, and a Bad token's own message replaces the given one, so an
    // unterminated string is not reported as a missing constant.
    std::nullopt_t failAt(std::string detail) {
        if (failure_.detail.empty()) {
            failure_.detail = tok_.kind == Token::Bad ? tok_.text : std::move(detail);
            failure_.offset = tok_.offset;
        }
        return std::nullopt;
    }

    // The given word must be in lower case. An escaped word never matches, which keeps "#or" and
    // the like usable as keys.
    bool isWord(const char* word) const {
        return tok_.kind == Token::Word && !tok_.escaped && asciiLowercased(tok_.text) == word;
    }
    bool isSymbol(const char* symbol) const {
        return tok_.kind == Token::Symbol && tok_.text == symbol;
    }

    // OR binds loosest: "a == 1 OR b == 2 AND c == 3" becomes an OR of the first comparison and an
    // AND of the other two. A chain makes one flat OR, and a single operand is returned as it is,
    // without a compound around it.
    std::optional<Predicate> orExpression(int depth) {
        std::optional<Predicate> first = andExpression(depth);
        if (!first) return std::nullopt;
        if (!(isWord("or") || isSymbol("||"))) return first;
        std::vector<Predicate> parts{std::move(*first)};
        while (isWord("or") || isSymbol("||")) {
            advance();
            std::optional<Predicate> next = andExpression(depth);
            if (!next) return std::nullopt;
            parts.push_back(std::move(*next));
        }
        return Predicate::orPredicate(std::move(parts));
    }

    // Works as orExpression does, one step tighter. Its operands are notExpressions, so "NOT a ==
    // 1 AND b == 2" negates only the first comparison.
    std::optional<Predicate> andExpression(int depth) {
        std::optional<Predicate> first = notExpression(depth);
        if (!first) return std::nullopt;
        if (!(isWord("and") || isSymbol("&&"))) return first;
        std::vector<Predicate> parts{std::move(*first)};
        while (isWord("and") || isSymbol("&&")) {
            advance();
            std::optional<Predicate> next = notExpression(depth);
            if (!next) return std::nullopt;
            parts.push_back(std::move(*next));
        }
        return Predicate::andPredicate(std::move(parts));
    }

    std::optional<Predicate> notExpression(int depth) {
        if (isWord("not") || isSymbol("!")) {
            // Checked before the recursion, since a long run of NOTs would otherwise use the stack
            // without limit.
            if (depth >= kMaxNesting) return failAt("the predicate is nested too deeply");
            advance();
            // "NOT (" is one level, counted by the parenthesis: a chain of
            // NOTs prints that way, and must read back.
            std::optional<Predicate> inner = notExpression(tok_.kind == Token::LParen ? depth : depth + 1);
            if (!inner) return std::nullopt;
            return Predicate::notPredicate(std::move(*inner));
        }
        return primary(depth);
    }

    // Handles a parenthesis, one of the two constant predicates or a comparison. A parenthesis
    // leaves no node of its own: its content is returned directly, and printing adds parentheses
    // again where the tree needs them.
    std::optional<Predicate> primary(int depth) {
        if (tok_.kind == Token::LParen) {
            if (depth >= kMaxNesting) return failAt("the predicate is nested too deeply");
            advance();
            // A parenthesis starts again at the loosest rule, one level deeper; the depth check
            // above bounds this recursion.
            std::optional<Predicate> inner = orExpression(depth + 1);
            if (!inner) return std::nullopt;
            if (tok_.kind != Token::RParen) return failAt("a closing parenthesis was expected");
            advance();
            return inner;
        }
        if (isWord("truepredicate")) {
            advance();
            return Predicate::truePredicate();
        }
        if (isWord("falsepredicate")) {
            advance();
            return Predicate::falsePredicate();
        }
        return comparison();
    }

    // Both sides go through the same rule, so a constant may stand on the left and a key may be
    // compared with a key. Whether the operator suits the values is not checked here.
    std::optional<Predicate> comparison() {
        if (isWord("any") || isWord("all") || isWord("none") || isWord("some")) {
            return failAt("the modifiers ANY, ALL, NONE and SOME are not supported");
        }
        std::optional<PredicateExpression> left = expression();
        if (!left) return std::nullopt;
        std::optional<PredicateOperator> op = comparisonOperator();
        if (!op) return std::nullopt;
        unsigned options = 0;
        if (tok_.kind == Token::LBracket) {
            advance();
            // The letters in the brackets arrive from the lexer as one word, so "[cd]" and "[DC]"
            // give the same bits, a repeated letter changes nothing and "[]" is refused.
            if (tok_.kind != Token::Word || tok_.escaped) return failAt("options such as [cd] were expected");
            for (char c : asciiLowercased(tok_.text)) {
                if (c == 'c') {
                    options |= PredicateCaseInsensitive;
                } else if (c == 'd') {
                    options |= PredicateDiacriticInsensitive;
                } else {
                    return failAt(std::string("unknown comparison option '") + c + "'");
                }
            }
            advance();
            if (tok_.kind != Token::RBracket) return failAt("\"]\" was expected");
            advance();
        }
        std::optional<PredicateExpression> right = expression();
        if (!right) return std::nullopt;
        return Predicate::comparison(std::move(*left), *op, std::move(*right), options);
    }

    // Accepts the spellings of each operator; printing later uses just one of them. Word operators
    // ignore case, and an escaped word is not taken as an operator.
    std::optional<PredicateOperator> comparisonOperator() {
        static const std::pair<const char*, PredicateOperator> symbols[] = {
            {"==", PredicateOperator::EqualTo},
            {"=", PredicateOperator::EqualTo},
            {"!=", PredicateOperator::NotEqualTo},
            {"<>", PredicateOperator::NotEqualTo},
            {"<", PredicateOperator::LessThan},
            {"<=", PredicateOperator::LessThanOrEqualTo},
            {"=<", PredicateOperator::LessThanOrEqualTo},
            {">", PredicateOperator::GreaterThan},
            {">=", PredicateOperator::GreaterThanOrEqualTo},
            {"=>", PredicateOperator::GreaterThanOrEqualTo},
        };
        static const std::pair<const char*, PredicateOperator> words[] = {
            {"beginswith", PredicateOperator::BeginsWith},
            {"endswith", PredicateOperator::EndsWith},
            {"contains", PredicateOperator::Contains},
            {"like", PredicateOperator::Like},
            {"matches", PredicateOperator::Matches},
        };
        if (tok_.kind == Token::Symbol) {
            for (const auto& [sym, op] : symbols) {
                if (tok_.text == sym) {
                    advance();
                    return op;
                }
            }
        }
        if (tok_.kind == Token::Word && !tok_.escaped) {
            for (const auto& [word, op] : words) {
                if (isWord(word)) {
                    advance();
                    return op;
                }
            }
            // These are known words without support here, so they get a message that names them
            // instead of the general one below.
            std::string low = asciiLowercased(tok_.text);
            if (low == "in" || low == "between" || low == "tokenmatches") {
                return failAt("the operator " + tok_.text + " is not supported");
            }
        }
        return failAt("a comparison operator was expected");
    }

    // Reads a constant or a key path. Values are copied out of tok_ before advance(), which
    // overwrites it.
    std::optional<PredicateExpression> expression() {
        switch (tok_.kind) {
        case Token::String: {
            Value v(tok_.text);
            advance();
            return PredicateExpression::forConstant(std::move(v));
        }
        case Token::Number: {
            Value v = tok_.number;
            advance();
            return PredicateExpression::forConstant(std::move(v));
        }
        case Token::Word: break;
        default: return failAt("a key or a constant was expected");
        }
        if (!tok_.escaped) {
            // The constant words come before the reserved-word check because that table lists them
            // too; the other way round, TRUE or nil would be refused.
            std::string low = asciiLowercased(tok_.text);
            if (low == "true" || low == "yes" || low == "false" || low == "no") {
                bool b = low == "true" || low == "yes";
                advance();
                return PredicateExpression::forConstant(Value(b));
            }
            if (low == "nil" || low == "null") {
                advance();
                return PredicateExpression::forConstant(Value());
            }
            if (low == "self") return failAt("SELF is not supported; compare a key of the file");
            if (isReservedWord(low)) {
                return failAt("\"" + tok_.text + "\" is a reserved word; write #" + tok_.text +
                              " to use it as a key");
            }
        }
        // The path is stored without any "#": "#size.name" is kept as "size.name", and keyPathText
        // puts the mark back when printing.
        std::string path = tok_.text;
        advance();
        while (tok_.kind == Token::Dot) {
            advance();
            if (tok_.kind != Token::Word) return failAt("a key was expected after \".\"");
            // After a point the constant words are refused as well: "a.true" is an error, while
            // "a.#true" is the path "a.true".
            if (!tok_.escaped && isReservedWord(tok_.text)) {
                return failAt("\"" + tok_.text + "\" is a reserved word; write #" + tok_.text +
                              " to use it as a key");
            }
            path += '.';
            path += tok_.text;
            advance();
        }
        return PredicateExpression::forKeyPath(std::move(path));
    }

    Lexer lexer_;
    Token tok_;
    ParseFailure failure_;
};

// ---------------------------------------------------------------------------
// Printing

std::string numberText(const Value& v) {
    if (v.isBool()) return *v.boolPtr() ? "1" : "0";
    if (v.isInteger()) return std::to_string(*v.integerPtr());
    double d = *v.realPtr();
    // Negative zero would print as "-0", which reads back as the integer 0
    // and then prints as "0": print it as that at once.
    if (d == 0) d = 0;
    char buf[64];
    // Without a precision, to_chars gives the shortest text that reads back as the same double,
    // such as "0.1", and 64 bytes are ample for that. A whole real such as 2.0 prints as "2".
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

// Only the double quote and the backslash need an escape, because the lexer takes all other bytes
// literally inside a string. A value of a"b prints as "a\"b".
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Checks each part of the path by itself, so "file.size" becomes "file.#size". Without the mark
// the parser would refuse the reserved word.
std::string keyPathText(const std::string& path) {
    std::string out;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = path.find('.', start);
        std::string_view part = std::string_view(path).substr(
            start, dot == std::string::npos ? std::string::npos : dot - start);
        // The test on start keeps the point even when the part before it was empty and left
        // nothing in the output.
        if (!out.empty() || start > 0) out += '.';
        if (isReservedWord(part)) out += '#';
        out += part;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return out;
}

// Puts parentheses around a compound operand so that its grouping survives: an OR inside an AND
// prints as "(a == 1 OR b == 2) AND c == 3". Without them the AND would take b and c.
std::string operandText(const Predicate& p) {
    std::string text = predicateFormat(p);
    return p.isCompound() ? "(" + text + ")" : text;
}

}  // namespace

// On success only the predicate is set, on failure only the error, which quotes the whole format
// text. The offset in the message counts bytes from 0, so after non-ASCII text it is larger than
// the number of characters.
PredicateParseResult parsePredicateFormat(std::string_view format) {
    PredicateParseResult result;
    Parser parser(format);
    result.predicate = parser.parse();
    if (!result.predicate) {
        const ParseFailure& f = parser.failure();
        result.error = "Unable to parse the format string \"" + std::string(format) + "\" (" +
                       f.detail + ", at offset " + std::to_string(f.offset) + ")";
    }
    return result;
}

// Prints one side of a comparison in a form that expression() reads. Null prints as nil, and
// strings are always put in double quotes, whichever kind the source used.
std::string expressionFormat(const PredicateExpression& e) {
    if (e.isKeyPath()) return keyPathText(e.keyPath);
    const Value& v = e.constant;
    if (v.isNull()) return "nil";
    if (v.isString()) return quoted(*v.stringPtr());
    if (v.isNumber() || v.isBool()) return numberText(v);
    return "nil";  // other kinds are never built by the parser or the archive reader
}

// Prints the tree by recursion, with operandText calling back here for each operand. It has no
// depth check of its own and relies on the tree being of bounded depth, as one from the parser is.
std::string predicateFormat(const Predicate& p) {
    switch (p.kind()) {
    case Predicate::Kind::True: return "TRUEPREDICATE";
    case Predicate::Kind::False: return "FALSEPREDICATE";
    case Predicate::Kind::Not:
        if (p.subpredicates().empty()) return "NOT TRUEPREDICATE";
        return "NOT " + operandText(p.subpredicates().front());
    case Predicate::Kind::And:
    case Predicate::Kind::Or: {
        const auto& subs = p.subpredicates();
        bool isAnd = p.kind() == Predicate::Kind::And;
        // The printed constant has the value of the empty compound: an AND of nothing is true, an
        // OR of nothing false.
        if (subs.empty()) return isAnd ? "TRUEPREDICATE" : "FALSEPREDICATE";
        // A single operand decides the result alone, so it prints without the connecting word.
        if (subs.size() == 1) return predicateFormat(subs.front());
        std::string out;
        for (std::size_t i = 0; i < subs.size(); ++i) {
            if (i) out += isAnd ? " AND " : " OR ";
            out += operandText(subs[i]);
        }
        return out;
    }
    case Predicate::Kind::Comparison: {
        const PredicateComparison& c = p.comparisonValue();
        std::string op = predicateOperatorSymbol(c.op);
        // Only the supported bits are tested, so any other bit leaves no trace in the text. The
        // letters always come in the order c, d, directly after the operator, as in
        // "CONTAINS[cd]".
        if (c.options & kPredicateSupportedOptions) {
            op += '[';
            if (c.options & PredicateCaseInsensitive) op += 'c';
            if (c.options & PredicateDiacriticInsensitive) op += 'd';
            op += ']';
        }
        return expressionFormat(c.left) + " " + op + " " + expressionFormat(c.right);
    }
    }
    // The switch returns for every enumerator, so this is reached only if the kind holds a value
    // outside the enumeration.
    return "FALSEPREDICATE";
}

}  // namespace pelorin
