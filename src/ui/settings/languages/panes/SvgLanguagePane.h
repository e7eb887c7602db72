#pragma once
// The SVG page: its switches, and one check box per optimiser plug-in,
// together the bit set "pluginMask". The check boxes are set from the mask
// each time the page is shown; a click sets or clears its bit, and in
// project mode the changed mask is offered to the project's SVG files like
// any other language default (asked first, so no file's own choice of
// plug-ins is replaced unasked).
#include <cstdint>
#include <span>

#include "ui/settings/languages/panes/LanguageOptionsPane.h"

class QCheckBox;

namespace pelorin {

struct SvgPlugin {
    int bit;
    const char* name;    // the optimiser's plug-in name
    const char* outlet;  // the check box's name
};

class SvgLanguagePane : public LanguageOptionsPane {
public:
    SvgLanguagePane(LanguagesSettingsPage& root, SettingsAppController& app);

    // The mask with `bit` set or cleared.
    static std::int64_t withBit(std::int64_t mask, int bit, bool on);

protected:
    std::vector<PSSectionView*> shownSections(PSMode mode) override;

private:
    void pluginClicked(const SvgPlugin& plugin, bool on);

    std::vector<std::pair<const SvgPlugin*, QCheckBox*>> boxes_;
    PSMode mode_ = PSMode::projectSettings;
};

}  // namespace pelorin
