#pragma once
// The settings categories (stable numbers: stored nowhere, but other panes
// and the window open a category by its number) and the two settings modes.
#include <cstdint>

namespace pelorin {

enum class PSCategory : std::int64_t {
    group = -1,  // a heading row of the category list
    general = 0,
    browserRefreshing = 1,
    buildProcess = 2,
    targetBrowsers = 3,
    hooks = 4,
    // The languages, 5 to 23, one per row of the window's language table.
#define PELORIN_LANGUAGE_WINDOW(Id, category, number, pane, label) category = number,
#include "ui/kit/LanguageWindowTable.inc"
    autoprefixer = 24,
    terser = 25,
    babel = 26,
    rollup = 27,
    npm = 28,
    purgeCSS = 29,
    esLint = 30,
    ownFrameworks = 31,
    bourbonAndBitters = 32,
    zurbFoundation = 33,
    susy = 34,
    nib = 35,
    jeet = 36,
};

namespace PSCategories {
#define PELORIN_PS_CATEGORY(name) inline constexpr PSCategory name = PSCategory::name;
PELORIN_PS_CATEGORY(group)
PELORIN_PS_CATEGORY(general)
PELORIN_PS_CATEGORY(browserRefreshing)
PELORIN_PS_CATEGORY(buildProcess)
PELORIN_PS_CATEGORY(targetBrowsers)
PELORIN_PS_CATEGORY(hooks)
#define PELORIN_LANGUAGE_WINDOW(Id, category, number, pane, label) PELORIN_PS_CATEGORY(category)
#include "ui/kit/LanguageWindowTable.inc"
PELORIN_PS_CATEGORY(autoprefixer)
PELORIN_PS_CATEGORY(terser)
PELORIN_PS_CATEGORY(babel)
PELORIN_PS_CATEGORY(rollup)
PELORIN_PS_CATEGORY(npm)
PELORIN_PS_CATEGORY(purgeCSS)
PELORIN_PS_CATEGORY(esLint)
PELORIN_PS_CATEGORY(ownFrameworks)
PELORIN_PS_CATEGORY(bourbonAndBitters)
PELORIN_PS_CATEGORY(zurbFoundation)
PELORIN_PS_CATEGORY(susy)
PELORIN_PS_CATEGORY(nib)
PELORIN_PS_CATEGORY(jeet)
#undef PELORIN_PS_CATEGORY

inline constexpr PSCategory first = general;
inline constexpr PSCategory last = jeet;
constexpr bool isValid(PSCategory c) { return c >= first && c <= last; }
// True for the category of a language (a row of the window's language table).
constexpr bool isLanguage(PSCategory c) {
    switch (c) {
#define PELORIN_LANGUAGE_WINDOW(Id, category, number, pane, label) case PSCategory::category:
#include "ui/kit/LanguageWindowTable.inc"
            return true;
        default:
            return false;
    }
}
}  // namespace PSCategories

// The category's stable number, and the category of a number.
constexpr std::int64_t categoryNumber(PSCategory c) { return static_cast<std::int64_t>(c); }
constexpr PSCategory categoryOfNumber(std::int64_t n) { return static_cast<PSCategory>(n); }

// 0 edits the current project's settings, 1 the defaults of new projects.
enum class PSMode : std::int64_t { projectSettings = 0, newProjectDefaults = 1 };

}  // namespace pelorin
