#pragma once
// Text helpers for search and display limits, over ICU.
#include <cstddef>
#include <string>
#include <string_view>

namespace pelorin {

// Folds UTF-8 text for a case- and diacritic-insensitive comparison:
// canonical decomposition, combining marks removed, full case folding
// ("Résumé" and "RESUME" both fold to "resume", "Straße" to "strasse").
// Invalid UTF-8 sequences become U+FFFD.
std::string foldForSearch(std::string_view text);

// Whether `needle` occurs in `haystack`, ignoring case and diacritics. An
// empty needle occurs everywhere.
bool containsIgnoringCaseAndDiacritics(std::string_view haystack, std::string_view needle);

// The first `maxCharacters` user-perceived characters (grapheme clusters) of
// UTF-8 text; the whole text when it is shorter. Never cuts inside a
// character, so "é" written as e + combining accent counts as one.
std::string prefixOfCharacters(std::string_view text, std::size_t maxCharacters);

// The bytes as UTF-8 text: themselves when they are UTF-8, else with each
// invalid sequence replaced by U+FFFD.
std::string decodedLossily(std::string_view bytes);

}  // namespace pelorin
