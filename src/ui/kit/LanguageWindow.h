#pragma once
// The window's columns of the language table: each language's settings
// category, its name in the settings list and its file inspector pane.
#include <cstdint>
#include <span>

#include "shared/Languages.h"

namespace pelorin {

struct LanguageWindowRow {
    LanguageID id;
    std::int64_t category;   // the settings category's stable number
    const char* inspectorPane;  // nullptr: none
    const char* listLabel;      // never nullptr

    const LanguageRow& language() const { return languageRow(id); }
};

constexpr const char* languageListLabel(const char* label, LanguageID id) {
    return label ? label : languageRow(id).name;
}

inline constexpr LanguageWindowRow kLanguageWindowRows[] = {
#define PELORIN_LANGUAGE_WINDOW(Id, category, number, pane, label) \
    {LanguageID::Id, number, pane, languageListLabel(label, LanguageID::Id)},
#include "ui/kit/LanguageWindowTable.inc"
};

// The languages the window shows, in the order of the settings list.
constexpr std::span<const LanguageWindowRow> languageWindowRows() { return kLanguageWindowRows; }
// The window's row of a language; nullptr when it has none.
constexpr const LanguageWindowRow* languageWindowRow(LanguageID id) {
    for (const LanguageWindowRow& row : kLanguageWindowRows)
        if (row.id == id) return &row;
    return nullptr;
}

}  // namespace pelorin
