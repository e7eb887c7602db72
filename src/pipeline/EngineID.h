#pragma once
// The name of every kind of step a file's chain can hold: 25 built-in steps
// and the user's hooks, each hook named by its identifier. Usable as a key
// of std::unordered_map (std::hash is specialised below).
#include <cstddef>
#include <optional>
#include <string>

#include "pipeline/EngineDescriptor.h"

namespace pelorin {

class EngineID {
public:
    // The built-in steps in their fixed order (the ordinal hashes and orders
    // the descriptor table), then hooks.
    enum class Kind : int {
        sass, less, stylus, coffeeScript, typescript, kit, pug, haml, slim, markdown, json,
        postCSS, lightningCSS, babel, rollup, terser, esLint, optiPNG, jpegOptim, gifsicle,
        svgo, webP, htmlMinifier, cacheBuster, copy,
        hook,
    };
    static constexpr int kBuiltInCount = 25;

    // A built-in step; Kind::hook makes a hook with an empty identifier.
    constexpr EngineID(Kind kind) : kind_(kind) {}  // NOLINT: implicit on purpose
    // One user hook, named by its identifier.
    static EngineID hook(std::string identifier);

    static const EngineID sass, less, stylus, coffeeScript, typescript, kit, pug, haml, slim, markdown, json,
        postCSS, lightningCSS, babel, rollup, terser, esLint, optiPNG, jpegOptim, gifsicle, svgo, webP,
        htmlMinifier, cacheBuster, copy;

    Kind kind() const { return kind_; }
    // 0 to 24 for the built-in steps, 25 for every hook.
    int ordinal() const { return static_cast<int>(kind_); }
    bool isHook() const { return kind_ == Kind::hook; }
    std::optional<std::string> hookIdentifier() const;

    // The step's row of the descriptor table (every hook: "Hook", any kind,
    // in place, no fusion group).
    EngineDescriptor descriptor() const;

    // Built-in values are equal when they are the same step; hooks when their
    // identifiers are equal; a hook never equals a built-in step.
    friend bool operator==(const EngineID& a, const EngineID& b) {
        return a.kind_ == b.kind_ && (a.kind_ != Kind::hook || a.identifier_ == b.identifier_);
    }

    std::size_t hash() const;

private:
    Kind kind_;
    std::string identifier_;  // hooks only
};

inline const EngineID EngineID::sass{Kind::sass};
inline const EngineID EngineID::less{Kind::less};
inline const EngineID EngineID::stylus{Kind::stylus};
inline const EngineID EngineID::coffeeScript{Kind::coffeeScript};
inline const EngineID EngineID::typescript{Kind::typescript};
inline const EngineID EngineID::kit{Kind::kit};
inline const EngineID EngineID::pug{Kind::pug};
inline const EngineID EngineID::haml{Kind::haml};
inline const EngineID EngineID::slim{Kind::slim};
inline const EngineID EngineID::markdown{Kind::markdown};
inline const EngineID EngineID::json{Kind::json};
inline const EngineID EngineID::postCSS{Kind::postCSS};
inline const EngineID EngineID::lightningCSS{Kind::lightningCSS};
inline const EngineID EngineID::babel{Kind::babel};
inline const EngineID EngineID::rollup{Kind::rollup};
inline const EngineID EngineID::terser{Kind::terser};
inline const EngineID EngineID::esLint{Kind::esLint};
inline const EngineID EngineID::optiPNG{Kind::optiPNG};
inline const EngineID EngineID::jpegOptim{Kind::jpegOptim};
inline const EngineID EngineID::gifsicle{Kind::gifsicle};
inline const EngineID EngineID::svgo{Kind::svgo};
inline const EngineID EngineID::webP{Kind::webP};
inline const EngineID EngineID::htmlMinifier{Kind::htmlMinifier};
inline const EngineID EngineID::cacheBuster{Kind::cacheBuster};
inline const EngineID EngineID::copy{Kind::copy};

}  // namespace pelorin

template <>
struct std::hash<pelorin::EngineID> {
    std::size_t operator()(const pelorin::EngineID& id) const noexcept { return id.hash(); }
};
