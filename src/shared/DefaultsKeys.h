/*
 * Defines each preference key once, as a compile-time constant that is inline so that every
 * includer shares one object. The constants are plain C string pointers, so == compares addresses;
 * compare the text through a string type instead. A constant can be renamed freely, but changing
 * its text makes values already stored under the old text unreachable.
 */
#pragma once
// Names of the user-defaults keys. Code uses the constant; the text is what
// is stored (and what "values." key paths of interface bindings name).
namespace pelorin::DefaultsKeys {

inline constexpr const char* accentColorType = "accentColorType";
inline constexpr const char* useDarkMode = "useDarkMode";
inline constexpr const char* matchSystemAccentColor = "matchSystemAccentColor";
// The stored text differs from the constant's name here and in several entries below, so search
// for both when tracing a setting.
inline constexpr const char* suppressAutoApplyLanguageSettingAlert = "suppressPSLanguageSettingAutoApplyAlert";
inline constexpr const char* filesOutlineViewSortStyle = "filesOutlineViewSortStyle";
inline constexpr const char* commandPaneWidth = "savedCommandPaneWidth";
inline constexpr const char* doubleClickActionType = "doubleClickActionType";
inline constexpr const char* selectedPreferencePane = "selectedPreferencePane";
inline constexpr const char* browserSyncEnabled = "browserSyncEnabled";
// The text lacks the "Mask" of the constant; a binding path has to use the text,
// "values.browserSyncEvents".
inline constexpr const char* browserSyncEventsMask = "browserSyncEvents";
inline constexpr const char* suppressNPMShortSearchWarning = "suppressNPMShortSearchAlert";
inline constexpr const char* npmFavorites = "npmFavoritePackageNames";
// Stored with "SSL" although the constant says TLS; aligning the text with the name would lose the
// saved choice.
inline constexpr const char* previewServerUseTLS = "previewServerUsesSSL";
inline constexpr const char* previewServerAddressType = "previewAddressType";
inline constexpr const char* suppressImageReoptimizationWarning = "suppressImageReoptimizationWarning";
inline constexpr const char* projectPaneIsCollapsed = "savedProjectPaneIsCollapsed";
inline constexpr const char* projectPaneWidth = "savedProjectPaneWidth";
// Same split as previewServerUseTLS: TLS in code, SSL in storage.
inline constexpr const char* suppressTLSWarning = "suppressSSLInfoAlert";
inline constexpr const char* agentToolingOfferedVersion = "agentToolingOfferedVersion";
inline constexpr const char* lastRunAppBuildNumber = "lastRunAppBuildNumber";
inline constexpr const char* userDefinedLanguagesArray = "languageDefaultsUserDefined";
inline constexpr const char* fileInspectorWidth = "fileInspectorWidth";
inline constexpr const char* autoSwitchSelectedProject = "autoSwitchSelectedProject";
inline constexpr const char* lastSelectedProject = "lastSelectedProjectUUID";
inline constexpr const char* previewBrowser = "previewBrowserID";
inline constexpr const char* suppressApplyDefaultOutputPathsAlert = "suppressApplyPSDefaultOutputPathsAlert";
inline constexpr const char* buildFolderActive = "buildFolderActive";
inline constexpr const char* babelPlugins = "babelPlugins";
inline constexpr const char* babel7PresetType = "babel7PresetType";

}  // namespace pelorin::DefaultsKeys
