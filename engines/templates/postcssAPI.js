// The PostCSS step's script. Its parameters arrive as one JSON object in
// process.argv[1]; nothing is pasted into this text. It reads the step's CSS,
// runs the chosen plug-ins, writes the output (and an external source map
// when asked) atomically, or directly when it is a staged output, prints the
// plug-ins it ran on standard output and reports problems on standard error,
// exiting non-zero on failure.
'use strict';
const fs = require('fs');
const path = require('path');
const url = require('url');

const params = JSON.parse(process.argv[1]);
const projectRoot = path.dirname(params.projectNodeModulesFolderFullPath);
const fromApp = (name) => require(path.join(params.appNodeModulesFolderFullPath, name));
const fromProject = (name) => require(require.resolve(name, { paths: [projectRoot] }));

// A package of the project finds the packages it needs in the project's
// node_modules only, as when the project's own tools load it: the engines'
// folder (on NODE_PATH for the steps' own tools) holds other versions, with
// native parts built for them.
function keepProjectPackagesToTheProject() {
    const Module = require('module');
    // Node knows a module by its real path.
    let realRoot = path.resolve(projectRoot);
    try {
        realRoot = fs.realpathSync.native(realRoot);
    } catch (error) {
        // A project folder that cannot be read loads no package either.
    }
    const projectModules = path.join(realRoot, 'node_modules') + path.sep;
    const engines = path.resolve(params.appNodeModulesFolderFullPath);
    const lookupPaths = Module._resolveLookupPaths;
    if (lookupPaths.keepsProjectPackagesToTheProject) return;
    Module._resolveLookupPaths = function (request, parent) {
        const paths = lookupPaths.call(this, request, parent);
        const from = parent && parent.filename;
        if (!Array.isArray(paths) || !from || !from.startsWith(projectModules)) return paths;
        return paths.filter((entry) => path.resolve(entry) !== engines);
    };
    Module._resolveLookupPaths.keepsProjectPackagesToTheProject = true;
}

// Tailwind reads the project's files for the class names they use; the
// files named are left out with "@source not" rules put at the end of the
// stylesheet for Tailwind alone. Tailwind reads a rule's path as a pattern:
// it names its file relative to the stylesheet, which leaves out the
// folders above the project, or else by its whole path; a file whose path
// has pattern characters either way gets no rule.
function excludingSources(files, stylesheet) {
    const pattern = /[[\](){}*?!\\]/;
    const added = [];
    const written = [];
    for (const file of files) {
        const relative = path.relative(path.dirname(stylesheet), file);
        if (!pattern.test(relative)) written.push(relative);
        else if (!pattern.test(file)) written.push(file);
    }
    return {
        before: {
            postcssPlugin: 'pelorin-tailwind-exclusions',
            Once(root, { AtRule }) {
                for (const file of written) {
                    const rule = new AtRule({ name: 'source', params: 'not ' + JSON.stringify(file) });
                    root.append(rule);
                    added.push(rule);
                }
            },
        },
        // Whatever Tailwind left of them goes.
        after: {
            postcssPlugin: 'pelorin-tailwind-exclusions-end',
            OnceExit() {
                for (const rule of added) if (rule.parent) rule.remove();
            },
        },
    };
}

// postcss-import's own lookup of an import (the file beside the importer,
// else a package by the "resolve" package's walk of the folders above it),
// but keeping to the folders every step's node may load packages from (see
// packageFolders.js): a stylesheet found only in a folder left out, or
// through a link into one, is refused, naming the folder.
function importResolver() {
    const folders = globalThis[Symbol.for('pelorin.packageFolders')];
    if (!folders) return undefined;
    const tool = require.resolve(path.join(params.appNodeModulesFolderFullPath, 'postcss-import'));
    const resolve = require(require.resolve('resolve', {paths: [path.dirname(tool)]}));
    const lookUp = (id, options) => new Promise(
        (found, failed) => resolve(id, options, (error, file) => (error ? failed(error) : found(file))));
    return (id, base, options, node) => {
        const paths = options.path;
        const lookup = {
            basedir: base,
            moduleDirectory: ['web_modules', 'node_modules'].concat(options.addModulesDirectories),
            paths: (request, start, walked) => folders.kept(walked()).concat(paths),
            extensions: ['.css'],
            packageFilter(pkg) {
                if (pkg.style)
                    pkg.main = pkg.style;
                else if (!pkg.main || !/\.css$/.test(pkg.main))
                    pkg.main = 'index.css';
                return pkg;
            },
            preserveSymlinks: false,
        };
        return lookUp(`./${id}`, lookup)
            .catch(() => lookUp(id, lookup))
            .then(
                (file) => {
                    const folder = folders.leftOutFolderHolding(file);
                    if (folder) throw node.error(folders.refusal(path.relative(folder, file), folder));
                    return file;
                },
                () => {
                    const folder = folders.leftOutFolderWith(id, base);
                    if (folder) throw node.error(folders.refusal(id, folder));
                    const tried = paths.indexOf(base) === -1 ? [base, ...paths] : paths;
                    throw node.error(`Failed to find '${id}'\n  in [\n    ${tried.join(',\n    ')}\n  ]`);
                });
    };
}

// Entries between slashes are patterns.
const patternsAndTexts = (entries) =>
    (entries || []).map((e) => (e && typeof e === 'object' && 'pattern' in e ? new RegExp(e.pattern) : e));

async function configuredPlugins(configPath) {
    const loaded = configPath.endsWith('.mjs')
        ? (await import(url.pathToFileURL(configPath).href)).default
        : require(configPath);
    const config = typeof loaded === 'function' ? await loaded({ env: process.env.NODE_ENV }) : loaded || {};
    const list = [];
    const names = [];
    const plugins = config.plugins || [];
    if (Array.isArray(plugins)) {
        for (const plugin of plugins) {
            if (!plugin) continue;
            list.push(plugin);
            names.push(plugin.postcssPlugin || plugin.name || 'plugin from ' + path.basename(configPath));
        }
    } else {
        for (const [name, options] of Object.entries(plugins)) {
            if (options === false) continue;
            const factory = fromProject(name);
            list.push(options === true || options == null ? factory() : factory(options));
            names.push(name);
        }
    }
    return { list, names };
}

// Autoprefixer works out the prefixes for a list of browsers once per
// instance of the plug-in: a warm node keeps one instance for each set of
// options, as long as it runs.
function autoprefixer(options) {
    const kept = (globalThis.pelorinAutoprefixers ||= new Map());
    const key = JSON.stringify(options);
    let plugin = kept.get(key);
    if (!plugin) {
        if (kept.size >= 16) kept.clear();
        plugin = fromApp('autoprefixer')(options);
        kept.set(key, plugin);
    }
    return plugin;
}

async function main() {
    const postcss = fromApp('postcss');
    const plugins = [];
    const names = [];
    const named = params.outputNamedFullPath || params.outputFullPath;
    const source = params.inputFullPath === params.outputFullPath ? named : params.inputFullPath;
    // Only a node of its own loads the project's code (never a warm one).
    if (params.tailwindMajorVersion || params.postCSSConfigFilePath) {
        keepProjectPackagesToTheProject();
        // What it imports as ES modules is looked up where its requires are.
        globalThis[Symbol.for('pelorin.keepModuleImportsToTrustedFolders')]?.();
    }

    if (params.shouldCSSImport) {
        const resolve = importResolver();
        plugins.push(
            fromApp('postcss-import')({path: params.cssImportPaths || [], ...(resolve ? {resolve} : {})}));
        names.push('postcss-import');
    }
    if (params.postCSSConfigFilePath) {
        const configured = await configuredPlugins(params.postCSSConfigFilePath);
        plugins.push(...configured.list);
        names.push(...configured.names);
    }
    if (params.tailwindMajorVersion === 4) {
        const exclusions = excludingSources(params.tailwindExcludedSources || [], source);
        plugins.push(exclusions.before);
        plugins.push(fromProject('@tailwindcss/postcss')({ base: projectRoot }));
        plugins.push(exclusions.after);
        names.push('@tailwindcss/postcss');
    } else if (params.tailwindMajorVersion === 3 || params.tailwindMajorVersion === 2) {
        plugins.push(fromProject('tailwindcss')(params.twConfigFileFullPath || undefined));
        names.push('tailwindcss');
    }
    if (params.shouldPurgeCSS) {
        plugins.push(
            fromApp('@fullhuman/postcss-purgecss')({
                content: params.purgeCSSContent || [],
                safelist: patternsAndTexts(params.purgeCSSSafelistContent),
                blocklist: patternsAndTexts(params.purgeCSSBlocklistContent),
                skippedContentGlobs: params.purgeCSSSkippedEntriesContent || [],
                keyframes: !!params.purgeCSSKeyframes,
                fontFace: !!params.purgeCSSFonts,
                variables: !!params.purgeCSSVariables,
            })
        );
        names.push('purgecss');
    }
    if (params.shouldAutoprefix) {
        plugins.push(
            autoprefixer({
                overrideBrowserslist: params.apBrowserslistValue,
                grid: params.apGridValue ? 'autoplace' : false,
                cascade: !!params.apCascadeBool,
            })
        );
        names.push('autoprefixer');
    }

    // A staged output (a hidden name that becomes the output once the whole
    // chain has succeeded) is mapped under the name it will have, and so is
    // the staged output of an earlier step when this step reads it. The
    // earlier step's CSS and map may come in the parameters instead of its
    // files: the map is then handed over as it would have been read.
    const given = typeof params.inputCSS === 'string';
    const css = given ? params.inputCSS : fs.readFileSync(params.inputFullPath, 'utf8');
    const previous = given && typeof params.inputMap === 'string' ? {prev: params.inputMap} : {};
    const processing = postcss(plugins).process(css, {
        from: source,
        to: named,
        map: params.writeSourceMap ? {inline: false, ...previous} : false,
    });
    // Autoprefixer alone works synchronously: its result is taken at once,
    // without waiting a turn for each of PostCSS's asynchronous steps.
    const synchronous = !params.shouldCSSImport && !params.postCSSConfigFilePath && !params.tailwindMajorVersion &&
        !params.shouldPurgeCSS;
    const result = synchronous ? processing.stringify() : await processing;
    // A warm worker may repeat Autoprefixer's work on a small stylesheet in
    // memory while it waits, so that the next saves find its code compiled.
    // The rehearsal reads nothing from disk: the source map this run found is
    // handed to it.
    if (synchronous && css.length <= 65536) {
        const found = result.root.source && result.root.source.input.map;
        const map = params.writeSourceMap ? { inline: false, prev: (found && found.text) || false } : false;
        globalThis.pelorinRehearsal = () => postcss(plugins).process(css, { from: source, to: named, map }).stringify();
    }
    for (const warning of result.warnings()) console.error(warning.toString());

    // Nothing reads a staged output before it is put in place, so it is
    // written directly, as a new file: replacing or emptying a file that
    // holds data makes the file system write it out at once.
    const write = params.outputNamedFullPath
        ? (target, text) => {
              fs.rmSync(target, { force: true });
              fs.writeFileSync(target, text);
          }
        : require(path.join(params.appNodeModulesFolderFullPath, '..', 'templates', 'writeAtomically.js'));
    fs.mkdirSync(path.dirname(params.outputFullPath), { recursive: true });
    if (params.writeSourceMap && result.map) write(params.outputFullPath + '.map', result.map.toString());
    write(params.outputFullPath, result.css);
    process.stdout.write(names.length ? names.join('\n') : 'none');
    // Autoprefixer's run leaves nothing at work: a warm worker may answer
    // at once.
    if (synchronous) globalThis.pelorinScriptDone?.();
}

main().catch((error) => {
    const text = error && error.name === 'CssSyntaxError' ? error.toString() : (error && error.message) || String(error);
    console.error(text);
    process.exitCode = 1;
});
