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

}  // namespace pelorin
