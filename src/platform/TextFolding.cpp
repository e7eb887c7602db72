/*
 * Folds, searches and shortens UTF-8 text by converting it to ICU's UTF-16 strings and back.
 * Searching folds both sides with the same steps and then compares plain bytes, so both must keep
 * going through the one folding function. When ICU reports an error, callers get text with less
 * done to it, not a failure.
 */
#include "platform/TextFolding.h"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include "platform/Utf8.h"

namespace pelorin {

std::string foldForSearch(std::string_view text) {
    // ASCII text has no marks to remove and folds by lowering its letters.
    bool ascii = true;
    // The bytes must be unsigned here: as signed chars, those from 0x80 up would be negative and
    // pass for ASCII.
    for (unsigned char c : text) {
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }

    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString source = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // ICU owns this shared instance, so it is not deleted.
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    icu::UnicodeString decomposed = nfd->normalize(source, status);
    if (U_FAILURE(status)) return std::string(text);

    icu::UnicodeString stripped;
    for (int32_t i = 0; i < decomposed.length();) {
        UChar32 c = decomposed.char32At(i);
        // Decomposition has split é into e and U+0301, so dropping the mark leaves a bare e. Marks
        // of other categories stay.
        if (u_charType(c) != U_NON_SPACING_MARK) stripped.append(c);
        // Steps two units over a surrogate pair, so the index never lands in the middle of one.
        i += U16_LENGTH(c);
    }
    stripped.foldCase(U_FOLD_CASE_DEFAULT);
    // Folding may produce new decomposable sequences; bring the text back to
    // one form so that equal texts compare equal byte for byte.
    icu::UnicodeString folded = nfd->normalize(stripped, status);
    if (U_FAILURE(status)) folded = stripped;

    std::string out;
    folded.toUTF8String(out);
    return out;
}

bool containsIgnoringCaseAndDiacritics(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) return true;
    return foldForSearch(haystack).find(foldForSearch(needle)) != std::string::npos;
}

std::string prefixOfCharacters(std::string_view text, std::size_t maxCharacters) {
    // Fewer bytes than characters asked for: nothing to cut.
    if (text.size() <= maxCharacters) return std::string(text);
    // A character break iterator is costly to make: keep one per thread.
    thread_local std::unique_ptr<icu::BreakIterator> characters = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        // The initializer runs once per thread, so after a failure the pointer stays null and
        // later calls there return their text uncut.
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    if (!characters) return std::string(text);
    icu::UnicodeString source = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The kept iterator still refers to an earlier call's text, so it needs the new one before it
    // moves.
    characters->setText(source);
    int32_t end = characters->first();
    std::size_t count = 0;
    // Three e + U+0301 pairs with a limit of 2 give boundaries 2 and 4, so end stops at 4 units. A
    // limit of 0 leaves end at 0 and yields an empty string.
    while (count < maxCharacters) {
        int32_t next = characters->next();
        if (next == icu::BreakIterator::DONE) return std::string(text);
        end = next;
        ++count;
    }
    // The limit fell exactly on the end, so the input's own bytes are returned without a round
    // trip.
    if (end >= source.length()) return std::string(text);
    std::string out;
    source.tempSubString(0, end).toUTF8String(out);
    return out;
}

std::string decodedLossily(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    const icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())));
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

}  // namespace pelorin
