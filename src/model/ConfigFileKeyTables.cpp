/*
 * Expands two macro lists, the settings table and the entity table, into constexpr rows, then
 * groups the option rows by language and by file kind. The grouped vectors sit in function-local
 * statics, built on first use and not changed afterwards, so the spans and pointers handed out
 * stay valid until the program exits. languages() and fileKinds() both draw on keysOf(), so a
 * language's defaults and the files of that language get their shared options from the same rows.
 */
#include "model/ConfigFileKeyTables.h"

#include <map>
#include <string_view>
#include <vector>

#include "model/Entities.h"
#include "model/PSKeys.h"
#include "shared/Languages.h"

namespace pelorin {

namespace {

namespace PS = PSDictKey::ProjectSettings;
namespace LD = PSDictKey::ProjectSettings::LangDefaults;
namespace FK = PSDictKey::File;

constexpr SettingKind N = SettingKind::Number;
constexpr SettingKind S = SettingKind::String;
constexpr SettingKind L = SettingKind::StringList;

// The kind each attribute type is stored as.
namespace KindOfType {
// The table macros put a type name after KindOfType::, so these constants must be spelled as the
// tables spell their types; a type without a constant here does not compile.
constexpr SettingKind Boolean = N;
constexpr SettingKind Integer = N;
constexpr SettingKind Double = N;
constexpr SettingKind String = S;
constexpr SettingKind StringList = L;
}  // namespace KindOfType

constexpr SettingKeySpec kScalarKeys[] = {
#define PELORIN_SETTING(name, Name, Type, Default) {PS::name, KindOfType::Type},
#include "model/ProjectSettingsTable.inc"
};

constexpr SettingKeySpec kBaseKeys[] = {
    {LD::autoOutputPathStyle, N},
    {LD::autoOutputPathRelativePath, S},
    {LD::autoOutputPathReplace1, S},
    {LD::autoOutputPathReplace2, S},
    {LD::autoOutputAction, N},
    {LD::autoOutputPathFilenamePattern, S},
};

// Every option of every class of the entity table: the language defaults'
// options are those of their classes.
struct OptionRow {
    const char* entityName;
    SettingKeySpec key;
    const char* fileKey;
};

// The entity, attribute and relation macros expand to nothing, so only the three option macros
// leave rows. #n makes the attribute name a string, while enumerated and environment options are
// Number whatever their own type is.
constexpr OptionRow kOptionRows[] = {
#define PELORIN_ENTITY(E, P, S)
#define PELORIN_ATTR_EX(E, n, N, T, D, I)
#define PELORIN_TO_ONE(E, n, N, Dest, inv, rule)
#define PELORIN_TO_MANY(E, n, N, Dest, inv, rule, ordered)
#define PELORIN_END(E)
#define PELORIN_OPTION(E, n, N, T, fileKey) {E::entityName(), {#n, KindOfType::T}, FK::fileKey},
#define PELORIN_ENUM_OPTION(E, n, N, Enum, fileKey) {E::entityName(), {#n, SettingKind::Number}, FK::fileKey},
#define PELORIN_ENVBOOL_OPTION(E, n, N, fileKey) {E::entityName(), {#n, SettingKind::Number}, FK::fileKey},
#include "model/EntityTable.inc"
};

// Per-file options of images that no language default gives: the state of
// their optimisation.
constexpr FileOptionFallback kFalse = FileOptionFallback::False;
constexpr FileOptionFallback kInitial = FileOptionFallback::InitialSize;

constexpr FileOptionSpec kOptimizedState[] = {
    {"initialSize", FK::initialSize, N, kInitial},
    {"optimized", FK::optimized, N, kFalse},
    {"optimizedInPlaceLossy", FK::optimizedInPlaceLossy, N, kFalse},
};
constexpr FileOptionSpec kLosslessOnlyState[] = {
    {"initialSize", FK::initialSize, N, kInitial},
    {"optimized", FK::optimized, N, kFalse},
};
constexpr FileOptionSpec kOptimizedFlag[] = {
    {"optimized", FK::optimized, N, kFalse},
};

// The spans view constexpr arrays of static storage, so they may outlive the call.
std::span<const FileOptionSpec> imageStateOf(LanguageID language) {
    switch (language) {
        case LanguageID::PNG:
        case LanguageID::JPG:
        case LanguageID::WebP:
            return kOptimizedState;
        case LanguageID::GIF:
            return kLosslessOnlyState;
        case LanguageID::SVG:
            return kOptimizedFlag;
        default:
            return {};  // the files of the other languages are not optimised
    }
}

// The option keys of each language's defaults and of its files.
struct LanguageKeys {
    std::vector<SettingKeySpec> defaults;
    std::vector<FileOptionSpec> files;
};

LanguageKeys makeKeys(const LanguageRow& row) {
    LanguageKeys keys;
    const std::span<const FileOptionSpec> state = imageStateOf(row.id);
    // The optimisation state goes in ahead of the language options, and seeding follows this
    // order: a GIF file starts with initialSize, then optimized.
    keys.files.assign(state.begin(), state.end());
    for (const OptionRow& option : kOptionRows) {
        // The string_view makes this a comparison of texts; two const char pointers would be
        // compared by address.
        if (std::string_view(option.entityName) != row.defaultsEntity) continue;
        keys.defaults.push_back(option.key);
        // One row feeds both lists under the same attribute name, which is what lets a file option
        // fall back on the language attribute of that name.
        keys.files.push_back(
            {option.key.key, option.fileKey, option.key.kind, FileOptionFallback::LanguageDefaults});
    }
    if (row.id == LanguageID::UserDefined) {
        // Its extension is read and written with its options; no file has it.
        keys.defaults.push_back({LD::User::fileExtension, S});
        keys.files.clear();
    }
    return keys;
}

const LanguageKeys& keysOf(LanguageID language) {
    // The specs keep spans into these vectors, so the map must stay static and unchanged once
    // built. at() throws for a language that has no row.
    static const std::map<LanguageID, LanguageKeys> keys = [] {
        std::map<LanguageID, LanguageKeys> out;
        for (const LanguageRow& row : languageRows()) out.emplace(row.id, makeKeys(row));
        return out;
    }();
    return keys.at(language);
}

LanguageDefaultsSpec languageSpec(const LanguageRow& row) {
    return {row.defaultsEntity, row.defaultsKey, keysOf(row.id).defaults};
}

// The user-defined class is left out because its relation holds many objects, while the callers
// expect one object per entry here.
const std::vector<LanguageDefaultsSpec>& languages() {
    static const std::vector<LanguageDefaultsSpec> specs = [] {
        std::vector<LanguageDefaultsSpec> out;
        for (const LanguageRow& row : languageRows())
            if (row.id != LanguageID::UserDefined) out.push_back(languageSpec(row));
        return out;
    }();
    return specs;
}

// Every kind with a language, in the order of its bits.
const std::vector<FileKindSpec>& fileKinds() {
    static const std::vector<FileKindSpec> specs = [] {
        std::vector<FileKindSpec> out;
        for (const FileTypeRow& row : fileTypeRows()) {
            // Rows without a language, and so without options, get no spec; fileKindSpec() then
            // answers nullptr for them.
            if (!row.language) continue;
            out.push_back({row.entityName, row.type, languageRow(*row.language).defaultsKey,
                           *row.language == LanguageID::Other, keysOf(*row.language).files});
        }
        return out;
    }();
    return specs;
}

}  // namespace

std::span<const SettingKeySpec> projectSettingsScalarKeys() { return kScalarKeys; }
std::span<const SettingKeySpec> languageDefaultsBaseKeys() { return kBaseKeys; }
std::span<const LanguageDefaultsSpec> builtInLanguageDefaults() { return languages(); }
const LanguageDefaultsSpec& userDefinedLanguageDefaults() {
    static const LanguageDefaultsSpec spec = languageSpec(languageRow(LanguageID::UserDefined));
    return spec;
}

// The user-defined class is not searched, so its names give nullptr and callers must test for it
// first.
const LanguageDefaultsSpec* languageDefaultsSpec(std::string_view keyOrEntityName) {
    for (const auto& spec : languages()) {
        if (keyOrEntityName == spec.keyName || keyOrEntityName == spec.entityName) return &spec;
    }
    return nullptr;
}

std::span<const FileKindSpec> fileKindSpecs() { return fileKinds(); }

// Matches the exact entity name; a subclass is not found through its parent.
const FileKindSpec* fileKindSpec(std::string_view entityName) {
    for (const auto& spec : fileKinds()) {
        if (entityName == spec.entityName) return &spec;
    }
    return nullptr;
}

}  // namespace pelorin
