#!/usr/bin/env python3
"""Writes the round-trip fixture projects of this folder.

Each fixture is a complete configuration file in the exact text form that
Pelorin writes (two-space indent, " : ", sorted keys, "\\/" for "/", empty
containers with a blank line inside), built here independently of the C++
writer. Project settings come from resources/AppDefaults.plist, changed
where a fixture says so. Run it again after changing the shipped defaults.
"""
import os
import plistlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
BUILD = "37000"  # replaced by the running build when the tests compare
WARNING = (
    "This is a Pelorin 3 project config file. EDITING THIS FILE IS A POOR LIFE DECISION. Doing so may "
    "cause Pelorin to crash and/or corrupt your project. Several critical values in this file are 64-bit "
    "integers, which JavaScript JSON parsers do not support because JavaScript cannot handle 64-bit "
    "integers. These values will be corrupted if the file is parsed with JavaScript. This file is not "
    "backwards-compatible with Pelorin 1 or 2. For details, see https://mirrowdale.com/pelorin")

with open(os.path.join(ROOT, "resources", "AppDefaults.plist"), "rb") as f:
    CANON = plistlib.load(f)

SCALARS = """skippedFoldersString hideConfigFile buildEnvironment environmentVariableEntries buildFolderActive
buildFolderName sourceFolderName abortBuildOnError cleanBuild autoBuildNewItems gitIgnoreBuildFolder
allowInjectionReloads animateCSSInjections browserRefreshDelay previewPathAddition websiteRelativeRoot
alwaysUseExternalServer externalServerAddress overrideExternalServerCSS npmAbbreviatedPath
npmTargetDependencyListType npmSaveExactVersion npmCreatePackageLock npmInstallOptionalDependencies
browserslistString autoprefixerEnableIEGrid sassWarningStyle susyVersion esLintEnvironmentsMask
esLintConfigFileHandlingType esLintSourceType esLintECMAVersion jsCheckerReservedNamesString
uglifyDefinesString uglifyReservedNamesString uglifyMangleNames babelConfigType babelAllowRCFiles
babel7PresetType babelUseBuiltInsType babelCustomPresetsList babelCustomPluginsList babelExcludeString
babelRetainLines babelNoComments babelAuxiliaryCommentBefore babelAuxiliaryCommentAfter babelInsertModuleIDs
babelModuleID rollupTreeshakingEnabled rollupTreeshakingModuleSideEffects rollupContext rollupExternalEntries
rollupReplacementEntries tsConfigFileHandlingType tsLibString tsTypesString tsJSXFactory tsJSXFragmentFactory
tsAllowArbitraryExtensions tsAllowImportingTSExtensions tsAllowUMDGlobalAccess tsAllowUnreachableCode
tsAllowUnusedLabels tsEmitBOM tsEmitDecoratorMetadata tsExactOptionalPropertyTypes tsExperimentalDecorators
tsForceConsistentCasingInFileNames tsImportHelpers tsIsolatedModules tsNoEmitHelpers
tsNoFallthroughCasesInSwitch tsNoImplicitAny tsNoImplicitOverride tsNoImplicitReturns tsNoImplicitThis tsNoLib
tsNoPropertyAccessFromIndexSignature tsNoResolve tsNoUncheckedIndexAccess tsNoUncheckedSideEffectImports
tsNoUnusedLocals tsNoUnusedParameters tsPreserveConstEnums tsPreserveSymlinks tsResolveJsonModule
tsSkipDefaultLibCheck tsSkipLibCheck tsStrictBindCallApply tsStrictFunctionTypes tsStrictNullChecks
tsStrictPropertyInitialization tsStripInternal tsUseDefineForClassFields tsUseUnknownInCatchVariables
tsVerbatimModuleSyntax""".split()
assert len(SCALARS) == 97
LANGUAGES = ["LESS", "SASS", "STYLUS", "JS", "COFFEE", "TS", "SLIM", "HAML", "PUG", "MARKDOWN", "JSON", "CSS",
             "KIT", "SVG", "PNG", "JPG", "GIF", "OTHER", "WEBP"]
USER_KEYS = ["autoOutputAction", "autoOutputPathStyle", "autoOutputPathRelativePath",
             "autoOutputPathFilenamePattern", "autoOutputPathReplace1", "autoOutputPathReplace2",
             "shouldRunCacheBuster", "htmlMinifierStyle"]

# file entity -> (ft, language, [(short key, attribute)])
FILE_KINDS = {
    "less": (0x1, "LESS", [("oS", "outputStyle"), ("eJ", "enableJavascript"), ("iI", "allowInsecureImports"),
                           ("sI", "strictImports"), ("mS", "mathStyle"), ("sU", "strictUnits"),
                           ("rwU", "rewriteURLStyle"), ("ma", "sourceMapStyle"), ("aP", "shouldRunAutoprefixer"),
                           ("pg", "purgeCSSStyle"), ("co", "cssoStyle")]),
    "sass": (0x2, "SASS", [("oS", "outputStyle"), ("ec", "emitCharset"), ("ma", "sourceMapStyle"),
                           ("aP", "shouldRunAutoprefixer"), ("co", "cssoStyle"), ("pg", "purgeCSSStyle")]),
    "scss": (0x4, "SASS", [("oS", "outputStyle"), ("ec", "emitCharset"), ("ma", "sourceMapStyle"),
                           ("aP", "shouldRunAutoprefixer"), ("co", "cssoStyle"), ("pg", "purgeCSSStyle")]),
    "styl": (0x8, "STYLUS", [("oS", "outputStyle"), ("dS", "debugStyle"), ("rrU", "resolveRelativeURLS"),
                             ("iC", "importCSS"), ("ma", "sourceMapStyle"), ("aP", "shouldRunAutoprefixer"),
                             ("co", "cssoStyle"), ("pg", "purgeCSSStyle")]),
    "css": (0x10, "CSS", [("co", "cssoStyle"), ("ci", "combineImports"), ("ma", "sourceMapStyle"),
                          ("pg", "purgeCSSStyle"), ("aP", "shouldRunAutoprefixer")]),
    "coffee": (0x20, "COFFEE", [("oS", "outputStyle"), ("tS", "transpilerStyle"), ("mi", "minifierStyle"),
                                ("ma", "sourceMapStyle")]),
    "litcoffee": (0x40000, "COFFEE", [("oS", "outputStyle"), ("tS", "transpilerStyle"), ("mi", "minifierStyle"),
                                      ("ma", "sourceMapStyle")]),
    "js": (0x40, "JS", [("bF", "bundleFormat"), ("sC", "syntaxCheckerStyle"), ("tS", "transpilerStyle"),
                        ("mi", "minifierStyle"), ("ma", "sourceMapStyle")]),
    "ts": (0x80, "TS", [("ma", "sourceMapStyle"), ("mi", "minifierStyle"), ("rC", "removeComments"),
                        ("cDF", "createDeclarationFile"), ("tEC", "targetECMAVersion"), ("moT", "moduleType"),
                        ("bF", "bundleFormat"), ("jxM", "jsxMode"), ("mDT", "moduleDetectionType"),
                        ("moR", "moduleResolutionType")]),
    "json": (0x80000, "JSON", [("oS", "outputStyle"), ("oO", "orderOutput")]),
    "md": (0x1000, "MARKDOWN", [("cS", "criticStyle"), ("eF", "enableFootnotes"), ("eL", "enableLabels"),
                                ("eSQ", "enableSmartQuotes"), ("ema", "maskEmailAddresses"), ("oFM", "outputFormat"),
                                ("oS", "outputStyle"), ("pME", "parseMetadata"), ("pHT", "processHTML"),
                                ("rFN", "randomFootnoteNumbers"), ("uCM", "useCompatibilityMode"),
                                ("cB", "shouldRunCacheBuster"), ("hM", "htmlMinifierStyle")]),
    "haml": (0x100, "HAML", [("oFM", "outputFormat"), ("uUN", "useUnixNewlines"), ("eHT", "escapeHTMLCharacters"),
                             ("nEA", "noEscapeInAttributes"), ("uDQ", "useDoubleQuotes"), ("cDA", "useCDATA"),
                             ("cB", "shouldRunCacheBuster"), ("hM", "htmlMinifierStyle")]),
    "slim": (0x400, "SLIM", [("oFM", "outputFormat"), ("oS", "outputStyle"), ("cmO", "compileOnly"),
                             ("llg", "logicless"), ("rAC", "railsCompatible"), ("cB", "shouldRunCacheBuster"),
                             ("hM", "htmlMinifierStyle")]),
    "pug": (0x200, "PUG", [("oS", "outputStyle"), ("cOD", "compileDebug"), ("cB", "shouldRunCacheBuster"),
                           ("hM", "htmlMinifierStyle")]),
    "kit": (0x800, "KIT", [("cB", "shouldRunCacheBuster"), ("hM", "htmlMinifierStyle")]),
    "other": (0x2000, "OTHER", [("cB", "shouldRunCacheBuster"), ("hM", "htmlMinifierStyle")]),
    "png": (0x8000, "PNG", [("q", "quality"), ("oT", "optimizerType"), ("ou", "webpOptimizationPresetUUID"),
                            ("rq", "webpRGBQuality")]),
    "jpg": (0x4000, "JPG", [("q", "quality"), ("jF", "outputFormat"), ("ou", "webpOptimizationPresetUUID"),
                            ("rq", "webpRGBQuality")]),
    "gif": (0x400000, "GIF", [("ou", "webpOptimizationPresetUUID"), ("rq", "webpRGBQuality")]),
    "webp": (0x800000, "WEBP", [("ou", "optimizationPresetUUID"), ("rq", "rgbQuality")]),
    "svg": (0x200000, "SVG", [("plM", "pluginMask"), ("prP", "prettyPrinted"), ("miP", "useMultipass")]),
}
IMAGE_STATE = {"png": ["iS", "opt", "oIPL"], "jpg": ["iS", "opt", "oIPL"], "gif": ["iS", "opt"],
               "webp": ["iS", "opt", "oIPL"], "svg": ["opt"]}


def changed(value, salt=1):
    """A value of the same kind that differs from the given one."""
    if isinstance(value, bool):
        return not value
    if isinstance(value, int):
        return value + salt
    if isinstance(value, float):
        return value + 2.5
    if isinstance(value, str):
        return value + "-x/\u00e9" if value else "a/b"
    if isinstance(value, list):
        return ["A:::1/2", "\u00e9t\u00e9:::" + str(salt)] if value else []
    raise TypeError(value)


def settings(overrides=None, user_defined=(), presets=None):
    overrides = overrides or {}
    ps = {}
    for key in SCALARS:
        ps[key] = overrides.get(key, CANON[key])
    for code in LANGUAGES:
        key = "languageDefaults" + code
        ps[key] = dict(CANON[key], **overrides.get(key, {}))
    ps["purgeCSS"] = dict(CANON["purgeCSS"], **overrides.get("purgeCSS", {}))
    other = CANON["languageDefaultsOTHER"]
    users = []
    for entry in user_defined:
        users.append(dict({k: other[k] for k in USER_KEYS}, **entry))
    ps["languageDefaultsUserDefined"] = sorted(users, key=lambda e: e["fileExtension"].encode())
    flags = overrides.get("uglifyFlags2", {})
    ps["uglifyFlags2"] = {n: dict({"flagValue": e["flagValue"], "active": e["active"]}, **flags.get(n, {}))
                          for n, e in CANON["uglifyFlags"].items()}
    plugins = overrides.get("babelPlugins", {})
    ps["babelPlugins"] = {n: dict({"active": e["active"]}, **plugins.get(n, {}))
                          for n, e in CANON["babelPlugins"].items()}
    rules = overrides.get("esLintRules", {})
    ps["esLintRules"] = {}
    for n, e in CANON["esLintRules"].items():
        entry = {"active": e["active"]}
        if e["hasOptions"]:
            entry["optionString"] = e["optionString"]
        entry.update(rules.get(n, {}))
        ps["esLintRules"][n] = entry
    ps["webpPresets"] = presets or {}
    return ps


def project(settings_dict, files=None, links=None, attributes=None, hooks=None, steps=None):
    return {
        "AAInfo": WARNING,
        "buildSteps": steps or [],
        "creatorBuild": BUILD,
        "files": files or {},
        "hooks": hooks or [],
        "manualImportLinks": links or {},
        "projectAttributes": attributes or {},
        "projectSettings": settings_dict,
        "settingsFileVersion": "3",
    }


def file_entry(kind, index, oap):
    ft, language, options = FILE_KINDS[kind]
    lang = CANON["languageDefaults" + language]
    entry = {"ft": ft, "oA": index % 3, "oF": index % 8, "oAP": oap}
    for short, attribute in options:
        entry[short] = changed(lang[attribute], index)
    for short in IMAGE_STATE.get(kind, []):
        entry[short] = 1000 * (index + 1) if short == "iS" else (index % 2 == 0)
    return entry


def text(value, level=0):
    pad = "  " * level
    if value is None:
        return "null"
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, float):
        return repr(value)
    if isinstance(value, str):
        out = []
        for ch in value:
            if ch == '"':
                out.append('\\"')
            elif ch == "\\":
                out.append("\\\\")
            elif ch == "/":
                out.append("\\/")
            elif ch == "\n":
                out.append("\\n")
            elif ch == "\t":
                out.append("\\t")
            elif ord(ch) < 0x20:
                out.append("\\u%04x" % ord(ch))
            else:
                out.append(ch)
        return '"' + "".join(out) + '"'
    if isinstance(value, list):
        if not value:
            return "[\n\n" + pad + "]"
        return "[\n" + ",\n".join(pad + "  " + text(v, level + 1) for v in value) + "\n" + pad + "]"
    if isinstance(value, dict):
        if not value:
            return "{\n\n" + pad + "}"
        keys = sorted(value, key=lambda k: k.encode())
        return "{\n" + ",\n".join(pad + "  " + text(k) + " : " + text(value[k], level + 1) for k in keys) + \
            "\n" + pad + "}"
    raise TypeError(value)


def write(name, value):
    with open(os.path.join(HERE, name), "w", encoding="utf-8") as f:
        f.write(text(value))


# An empty project: settings from the shipped defaults only.
write("empty.pelorin3", project(settings()))

# Every setting changed from its shipped default.
overrides = {key: changed(CANON[key]) for key in SCALARS}
overrides["browserRefreshDelay"] = 2.5
for code in LANGUAGES:
    key = "languageDefaults" + code
    overrides[key] = {k: changed(v) for k, v in CANON[key].items()}
overrides["purgeCSS"] = {k: changed(v) for k, v in CANON["purgeCSS"].items()}
overrides["uglifyFlags2"] = {n: {"active": not e["active"], "flagValue": e["flagValue"] + 7}
                             for n, e in CANON["uglifyFlags"].items()}
overrides["babelPlugins"] = {n: {"active": not e["active"]} for n, e in CANON["babelPlugins"].items()}
overrides["esLintRules"] = {n: dict({"active": not e["active"]},
                                    **({"optionString": "[\"error\", 3]"} if e["hasOptions"] else {}))
                            for n, e in CANON["esLintRules"].items()}
template = CANON["webpPresetCanonicalTemplate"]
presets = {
    "0B5D3E1C-8A6F-4B7E-9C2D-1E3F5A7B9C0D": dict({k: changed(v) for k, v in template.items()}, name="Photos"),
    "F00DCAFE-0000-4000-8000-000000000001": dict(template, name="Icons \u2014 \"tiny\""),
}
user_defined = [
    {"fileExtension": "php", "shouldRunCacheBuster": True, "htmlMinifierStyle": 2, "autoOutputAction": 2,
     "autoOutputPathFilenamePattern": "*.php", "autoOutputPathStyle": 1, "autoOutputPathRelativePath": "../dist",
     "autoOutputPathReplace1": "", "autoOutputPathReplace2": ""},
    {"fileExtension": "Twig", "htmlMinifierStyle": 3, "shouldRunCacheBuster": False},
    {"fileExtension": "twig"},
]
attributes = {"displayValue": "Caf\u00e9 / site", "displayValueWasSetByUser": True,
              "iconImageName": "brackets_gray", "iconImageWasSetByUser": True,
              "creationDate": 787654321.25, "lastBuiltDate": 787700000.5}
hooks = [{"name": "Deploy", "scriptSourceString": "#!/bin/sh\necho \"done\" > /tmp/x\n", "runOrder": 0,
          "scriptType": 1, "enabled": False, "uuidString": "6A1C0F2E-1111-4222-8333-444455556666"}]
steps = [
    {"stepType": 1, "name": "Process Remaining Files and Folders", "uuidString": "7A1C0F2E-1111-4222-8333-444455556666"},
    {"stepType": 2, "name": "Run Script", "uuidString": "8A1C0F2E-1111-4222-8333-444455556666",
     "scriptSourceString": "npm run lint", "scriptType": 2, "scriptUUIDString": "9A1C0F2E-1111-4222-8333-444455556666"},
]
write("every-setting.pelorin3", project(settings(overrides, user_defined, presets), attributes=attributes,
                                        hooks=hooks, steps=steps))

# One fixture per group of file kinds, every option of every file set.
write("stylesheets.pelorin3", project(settings(), files={
    "/less/site.less": file_entry("less", 1, "/css/site.css"),
    "/sass/a.sass": file_entry("sass", 2, "/css/a.css"),
    "/scss/main.scss": file_entry("scss", 3, "/css/main.css"),
    "/styl/b.styl": file_entry("styl", 4, "/css/b.css"),
    "/css/plain.css": file_entry("css", 5, "/css/plain.min.css"),
}))

write("scripts.pelorin3", project(settings(), files={
    "/js/app.js": file_entry("js", 1, "/min/app.min.js"),
    "/js/lib.js": file_entry("js", 2, "/min/lib.min.js"),
    "/js/vendor.js": file_entry("js", 3, "/min/vendor.min.js"),
    "/ts/main.ts": file_entry("ts", 4, "/js/main.js"),
    "/coffee/a.coffee": file_entry("coffee", 5, "/js/a.js"),
    "/coffee/b.litcoffee": file_entry("litcoffee", 6, "/js/b.js"),
    "/data/x.json": file_entry("json", 7, "/data/x.min.json"),
}, links={
    "/js/app.js": [
        {"linkedFileAbbreviatedPath": "/js/vendor.js", "followForSyntaxChecking": False, "type": 0, "position": 0},
        {"linkedFileAbbreviatedPath": "/js/lib.js", "followForSyntaxChecking": True, "type": 1, "position": 1},
    ],
    "/ts/main.ts": [
        {"linkedFileAbbreviatedPath": "/js/lib.js", "followForSyntaxChecking": True, "type": 2, "position": 0},
    ],
}))

write("pages.pelorin3", project(settings(user_defined=[{"fileExtension": "php"}]), files={
    "/index.md": file_entry("md", 1, "/index.html"),
    "/a.haml": file_entry("haml", 2, "/a.html"),
    "/b.slim": file_entry("slim", 3, "/b.html"),
    "/c.pug": file_entry("pug", 4, "/c.html"),
    "/d.kit": file_entry("kit", 5, "/d.html"),
    "/e.html": file_entry("other", 6, "/e.html"),
    "/f.php": file_entry("other", 7, "/f.php"),
}))

write("images.pelorin3", project(settings(), files={
    "/img/a.png": file_entry("png", 1, "/img/a.png"),
    "/img/b.jpg": file_entry("jpg", 2, "/img/b.jpg"),
    "/img/c.gif": file_entry("gif", 3, "/img/c.gif"),
    "/img/d.webp": file_entry("webp", 4, "/img/d.webp"),
    "/img/e.svg": file_entry("svg", 5, "/img/e.svg"),
    "/node_modules": {"ft": 0x10000, "oA": 2, "oF": 0, "oAP": "/node_modules"},
    "/vendor": {"ft": 0x10000, "oA": 1, "oF": 1},
}))
