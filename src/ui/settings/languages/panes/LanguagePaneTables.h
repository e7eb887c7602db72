#pragma once
// What each language's settings pane shows, as data: its name and verb, the
// file kinds its defaults reach, its sections, and one row per control
// (object name, the setting it edits, what kind of control, where the setting
// lives, the pop-up's items). One widget builds any pane from its table.
#include <cstdint>
#include <span>
#include <string_view>

#include "shared/LPConstants.h"
#include "ui/settings/PSCategory.h"

namespace pelorin {

enum class OptionControl { popUp, check, text, slider };

// How the label beside a slider shows its value N.
enum class SliderText {
    number,          // "N"
    percent,         // "N%"
    percentLossless, // "N%", "100% (Lossless)"
    percentOff,      // "N%", "0% (Off)"
    numberOff,       // "N", "0 (Off)"
};

// Where a control's setting lives. languageDefaults: the language's defaults
// (the project's defaults object, or the "languageDefaults..." dictionary of
// the user defaults for new projects); projectSettings: the project's
// settings object, or the user default of the same name.
enum class OptionTarget { languageDefaults, projectSettings };

struct PopUpItem {
    const char* title;
    std::int64_t tag;
};

struct LanguageOption {
    const char* outlet;  // the control's object name
    const char* key;     // the attribute / dictionary key it edits
    OptionControl control;
    const char* label;   // check box title, or the label before the control
    std::span<const PopUpItem> items = {};
    OptionTarget target = OptionTarget::languageDefaults;
    int section = 0;                  // index into the pane's section titles
    const char* transformer = "";     // value transformer of the binding
    int sliderMinimum = 0;
    int sliderMaximum = 100;
    SliderText sliderText = SliderText::number;
    const char* valueLabelOutlet = "";  // the slider's value label; "" for "<outlet>ValueLabel"
};

// The text of a slider's value label.
std::string sliderValueText(SliderText style, int value);

struct LanguagePaneSpec {
    PSCategory category;        // the settings category that shows the pane
    const char* code;           // "SASS": names the pane and its defaults
    const char* defaultsKey;    // "languageDefaultsSASS": relation and user default
    const char* fileTypeUIName; // "Sass"
    const char* processingTerm; // "Compile", "Process" or "Optimize"
    LPFileType affectedFileType;
    const char* documentationURL;  // absolute, or "/help/..." on the maker's site
    std::span<const char* const> sectionTitles;  // first: "<Name> Options"
    std::span<const LanguageOption> options;
};

// Every built-in language pane, in category order (5 to 22), and the
// user-defined languages' pane (23).
std::span<const LanguagePaneSpec> languagePaneSpecs();
const LanguagePaneSpec* languagePaneSpecForCode(std::string_view code);


}  // namespace pelorin
