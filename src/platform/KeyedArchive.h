#pragma once
// Predicates in the keyed-archive format that hook conditions travel in: a
// property list {"$archiver": "NSKeyedArchiver", "$version": 100000,
// "$top": {"root": UID}, "$objects": [...]} whose objects are the predicate's
// object graph (comparison and compound predicates, their operators and
// expressions), exchanged with other installations as Base64 text.
//
// Reading is an allow-list: only the classes this codec writes (and the
// spellings other writers use for the same things) are accepted. Anything
// else, a cycle, excessive nesting or malformed data gives no predicate and
// an error text; nothing is ever thrown.
#include <optional>
#include <string>
#include <string_view>

#include "platform/Predicate.h"
#include "platform/Value.h"

namespace pelorin {

// The archive as a binary property list. Fails (nullopt) only for a
// predicate that the format cannot carry: a NOT without exactly one operand,
// a constant other than a string, number, Boolean or null, or nesting deeper
// than any reader accepts.
std::optional<Bytes> archivePredicate(const Predicate& predicate, std::string* error = nullptr);

// Reads a keyed archive (binary or XML property list) whose root object is a
// predicate.
std::optional<Predicate> unarchivePredicate(std::string_view bytes, std::string* error = nullptr);

// Base64 (standard alphabet, padding, no line breaks) of the archive.
std::optional<std::string> encodePredicateBase64(const Predicate& predicate,
                                                 std::string* error = nullptr);
// Decodes Base64 text, skipping characters outside the alphabet, then the
// archive.
std::optional<Predicate> decodePredicateBase64(std::string_view text,
                                               std::string* error = nullptr);

// A hook's condition as the project configuration file carries it. A
// condition read from the file keeps its original text, so that writing
// the file again reproduces it byte for byte until the condition is
// changed.
class HookCondition {
public:
    // No condition.
    HookCondition() = default;
    // A condition made or edited here; it has no original text.
    explicit HookCondition(Predicate predicate);
    // Reads "predicateDataBase64Encoded". When the text does not decode to a
    // predicate the condition is empty, decodeError() says why, and the text
    // is still available through originalBase64().
    static HookCondition fromBase64(std::string_view text);

    bool hasPredicate() const { return predicate_.has_value(); }
    const std::optional<Predicate>& predicate() const { return predicate_; }
    // Replaces the condition; the original text no longer applies.
    void setPredicate(std::optional<Predicate> predicate);

    const std::optional<std::string>& originalBase64() const { return original_; }
    const std::string& decodeError() const { return decodeError_; }

    // The text to write: the original when the condition was read and not
    // changed, a fresh encoding otherwise; nullopt when there is no
    // condition or it cannot be encoded.
    std::optional<std::string> base64() const;

    friend bool operator==(const HookCondition&, const HookCondition&) = default;

private:
    std::optional<Predicate> predicate_;
    std::optional<std::string> original_;
    std::string decodeError_;
};

}  // namespace pelorin
