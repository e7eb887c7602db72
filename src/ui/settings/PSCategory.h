#pragma once
// The settings categories (stable numbers: stored nowhere, but other panes
// and the window open a category by its number) and the two settings modes.
#include <cstdint>

namespace pelorin {

using PSCategory = std::int64_t;

namespace PSCategories {
inline constexpr PSCategory group = -1;  // a heading row of the category list
inline constexpr PSCategory general = 0;
inline constexpr PSCategory browserRefreshing = 1;
inline constexpr PSCategory buildProcess = 2;
inline constexpr PSCategory targetBrowsers = 3;
inline constexpr PSCategory hooks = 4;
inline constexpr PSCategory less = 5;
inline constexpr PSCategory sass = 6;
inline constexpr PSCategory stylus = 7;
inline constexpr PSCategory css = 8;
inline constexpr PSCategory javascript = 9;
inline constexpr PSCategory typescript = 10;
inline constexpr PSCategory coffeescript = 11;
inline constexpr PSCategory haml = 12;
inline constexpr PSCategory pug = 13;
inline constexpr PSCategory slim = 14;
inline constexpr PSCategory kit = 15;
inline constexpr PSCategory markdown = 16;
inline constexpr PSCategory json = 17;
inline constexpr PSCategory svg = 18;
inline constexpr PSCategory gif = 19;
inline constexpr PSCategory jpeg = 20;
inline constexpr PSCategory png = 21;
inline constexpr PSCategory webp = 22;
inline constexpr PSCategory other = 23;
inline constexpr PSCategory autoprefixer = 24;
inline constexpr PSCategory terser = 25;
inline constexpr PSCategory babel = 26;
inline constexpr PSCategory rollup = 27;
inline constexpr PSCategory npm = 28;
inline constexpr PSCategory purgeCSS = 29;
inline constexpr PSCategory esLint = 30;
inline constexpr PSCategory ownFrameworks = 31;
inline constexpr PSCategory bourbonAndBitters = 32;
inline constexpr PSCategory zurbFoundation = 33;
inline constexpr PSCategory susy = 34;
inline constexpr PSCategory nib = 35;
inline constexpr PSCategory jeet = 36;

inline constexpr PSCategory first = general;
inline constexpr PSCategory last = jeet;
constexpr bool isValid(PSCategory c) { return c >= first && c <= last; }
constexpr bool isLanguage(PSCategory c) { return c >= less && c <= other; }
}  // namespace PSCategories

// 0 edits the current project's settings, 1 the defaults of new projects.
enum class PSMode : std::int64_t { projectSettings = 0, newProjectDefaults = 1 };

}  // namespace pelorin
