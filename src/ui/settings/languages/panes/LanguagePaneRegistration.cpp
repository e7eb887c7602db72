/*
 * Puts two named value transformers in place, then walks languagePaneSpecs() and hands the pane
 * collection one factory per entry, filed under the entry's category. The entry's code picks the
 * pane class, and a code without a branch of its own gets the general LanguageOptionsPane. Option
 * tables refer to a transformer by its string name, as the Sass output style row does, so the
 * names here and there must match.
 */
#include "ui/settings/languages/panes/LanguagePaneRegistration.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/Value.h"
#include "ui/kit/ValueTransformer.h"
#include "ui/settings/languages/LanguagesSettingsPage.h"
#include "ui/settings/languages/panes/ImageLanguagePane.h"
#include "ui/settings/languages/panes/LanguageOptionsPane.h"
#include "ui/settings/languages/panes/SvgLanguagePane.h"
#include "ui/settings/languages/panes/TypeScriptLanguagePane.h"
#include "ui/settings/languages/panes/UserLanguagesPane.h"
#include "ui/settings/languages/panes/WebpLanguagePane.h"

namespace pelorin {

namespace {

// The Sass output style as its pop-up shows it: 3 is compressed, every other
// value (the 0 of older settings among them) is the expanded style the
// compiler then uses.
class SassOutputStyleTransformer : public ValueTransformer {
public:
    Value transformedValue(const Value& value) const override {
        // The comparison is between optionals, so a value that yields no integer is unequal to 3
        // and becomes 1: 3 stays 3, while 0 and 2 become 1.
        return Value(std::int64_t{value.toInteger() == std::optional<std::int64_t>(3) ? 3 : 1});
    }
    Value reverseTransformedValue(const Value& value) const override { return value; }
};

// A flag kept as a Boolean or a number, shown by a pop-up of the tags 0 and
// 1 (a WebP preset's encoding).
class FlagTagTransformer : public ValueTransformer {
public:
    Value transformedValue(const Value& value) const override {
        // Null passes through untouched, so an absent flag stays distinct from one that is off. A
        // non-null value with no Boolean reading counts as 0.
        if (value.isNull()) return value;
        return Value(std::int64_t{value.toBool().value_or(false) ? 1 : 0});
    }
    Value reverseTransformedValue(const Value& value) const override { return value; }
};

}  // namespace

void registerLanguagePanes(PSLanguagePanes& panes) {
    // A name already taken is left alone, so calling this twice keeps the first transformer.
    if (!ValueTransformer::named("sassOutputStyle"))
        ValueTransformer::setNamed("sassOutputStyle", std::make_shared<SassOutputStyleTransformer>());
    if (!ValueTransformer::named("flagTag"))
        ValueTransformer::setNamed("flagTag", std::make_shared<FlagTagTransformer>());
    for (const LanguagePaneSpec& spec : languagePaneSpecs()) {
        const std::string_view code = spec.code;
        if (code == "USER") {
            panes.add(spec.category, [](LanguagesSettingsPage& root, SettingsAppController& app) {
                return std::make_unique<UserLanguagesPane>(root, app);
            });
            continue;
        }
        if (code == "TS") {
            panes.add(spec.category, [](LanguagesSettingsPage& root, SettingsAppController& app) {
                return std::make_unique<TypeScriptLanguagePane>(root, app);
            });
            continue;
        }
        // The factories below capture this pointer and may run after the loop has ended. It stays
        // valid because the specs live in a static vector that isn't changed once built.
        const LanguagePaneSpec* s = &spec;
        if (code == "SVG") {
            panes.add(spec.category, [](LanguagesSettingsPage& root, SettingsAppController& app) {
                return std::make_unique<SvgLanguagePane>(root, app);
            });
            continue;
        }
        if (code == "WEBP") {
            panes.add(spec.category, [](LanguagesSettingsPage& root, SettingsAppController& app) {
                return std::make_unique<WebpLanguagePane>(root, app);
            });
            continue;
        }
        // These three formats share one pane class, so the spec must travel with the factory to
        // tell them apart.
        if (code == "PNG" || code == "JPG" || code == "GIF") {
            panes.add(spec.category, [s](LanguagesSettingsPage& root, SettingsAppController& app) {
                return std::make_unique<ImageLanguagePane>(root, app, *s);
            });
            continue;
        }
        panes.add(spec.category, [s](LanguagesSettingsPage& root, SettingsAppController& app) {
            return std::make_unique<LanguageOptionsPane>(root, app, *s);
        });
    }
}

}  // namespace pelorin
