// The Rollup step's script. Its parameters arrive as one JSON object in
// process.argv[1]; nothing is pasted into this text. It bundles the entry
// file and what it imports (bare imports found in the project's node_modules
// folders, other imports also in the project's framework folders), applies
// the replacements, externals, globals, context and tree shaking given, runs
// Babel inside the bundling when asked, and writes the bundle (and its source
// map when asked) atomically. Warnings go to standard error; errors too, as
// "file:line:column: message", with a non-zero exit.
'use strict';
const fs = require('fs');
const path = require('path');

const params = JSON.parse(process.argv[1]);
const fromApp = (name) => require(path.join(params.appNodeModulesFolderFullPath, name));
const pluginOf = (module) => (module && module.default) || module;

// Writes beside the target and renames into place, so that a reader never
// finds half a file (see writeAtomically.js beside this script).
const writeAtomically = require(path.join(params.appNodeModulesFolderFullPath, '..', 'templates', 'writeAtomically.js'));
const write = (target, content) => {
    fs.mkdirSync(path.dirname(target), { recursive: true });
    writeAtomically(target, content);
};

function babelOptions(p) {
    if (p.nukeAllOptions) return {};
    const options = {
        presets: p.presets || [],
        plugins: p.plugins || [],
        babelrc: !!p.babelrc,
        comments: p.comments !== false,
        retainLines: !!p.retainLines,
    };
    if (!p.babelrc) options.configFile = false;
    if (p.moduleIds) {
        options.moduleIds = true;
        if (typeof p.moduleId === 'string') options.moduleId = p.moduleId;
    }
    if (typeof p.auxCommentBefore === 'string') options.auxiliaryCommentBefore = p.auxCommentBefore;
    if (typeof p.auxCommentAfter === 'string') options.auxiliaryCommentAfter = p.auxCommentAfter;
    if (p.exclude && p.exclude.length) options.exclude = p.exclude;
    if (p.targets) options.targets = p.targets;
    return options;
}

// Imports that are not relative, looked for in the framework folders.
function frameworkFolders(folders) {
    const candidates = (base) => ['', '.js', '.mjs', '.cjs', '/index.js'].map((e) => base + e);
    return {
        name: 'pelorin-framework-folders',
        resolveId(source) {
            if (source.startsWith('.') || path.isAbsolute(source) || source.startsWith('\0')) return null;
            for (const folder of folders || []) {
                for (const candidate of candidates(path.join(folder, source))) {
                    try {
                        if (fs.statSync(candidate).isFile()) return candidate;
                    } catch (error) {}
                }
            }
            return null;
        },
    };
}

// Packages come from the folders every step's node may load them from (see
// packageFolders.js): node-resolve walks the folders above each importer
// itself, so its walk is given those folders only, and a module found
// through a link into a folder left out is refused.
const packageFolders = globalThis[Symbol.for('pelorin.packageFolders')];
const resolveModulePaths = (given) =>
    packageFolders ? (request, start, walked) => packageFolders.kept(walked()).concat(given) : given;
function trustedFoldersOnly() {
    const refusalOf = (id) => {
        let real = id;
        try {
            real = fs.realpathSync.native(id);
        } catch (error) {
        }
        for (const file of [id, real]) {
            const folder = packageFolders.leftOutFolderHolding(file);
            if (folder) return packageFolders.refusal(path.relative(folder, file), folder);
        }
        return null;
    };
    return {
        name: 'pelorin-trusted-folders',
        async resolveId(source, importer, options) {
            if (!packageFolders || !importer || source.startsWith('\0') || source.startsWith('.') ||
                path.isAbsolute(source)) {
                return null;
            }
            const resolved = await this.resolve(source, importer, {...options, skipSelf: true});
            const folder = resolved ? null : packageFolders.leftOutFolderWith(source, path.dirname(importer));
            if (folder) this.error(packageFolders.refusal(source, folder));
            return resolved;
        },
        load(id) {
            if (!packageFolders || id.startsWith('\0') || !path.isAbsolute(id)) return null;
            const refusal = refusalOf(id);
            if (refusal) this.error(refusal);
            return null;
        },
    };
}

// The modules an earlier step of the chain wrote into its intermediate
// folder (TypeScript compiled to JavaScript) come with maps to their own
// sources: each is read with its map, so that the bundle's map leads back to
// those sources, not to the intermediate files, which are gone once the
// build has ended.
function intermediateMaps(folder) {
    const inside = (file) => !!folder && file.startsWith(folder + path.sep);
    return {
        name: 'pelorin-intermediate-maps',
        load(id) {
            if (!inside(id)) return null;
            let code;
            try {
                code = fs.readFileSync(id, 'utf8');
            } catch (error) {
                return null;
            }
            const comment = /\/\/# sourceMappingURL=([^\s'"]+)\s*$/.exec(code);
            if (!comment || comment[1].startsWith('data:')) return null;
            let mapFile;
            try {
                mapFile = path.resolve(path.dirname(id), decodeURIComponent(comment[1]));
            } catch (error) {
                return null;
            }
            if (!inside(mapFile)) return null;
            let map;
            try {
                map = JSON.parse(fs.readFileSync(mapFile, 'utf8'));
            } catch (error) {
                return null;
            }
            if (!map || !Array.isArray(map.sources)) return null;
            // The sources by their whole paths: the bundle's map names them
            // from its own folder.
            const base = path.resolve(path.dirname(mapFile), map.sourceRoot || '');
            map.sources = map.sources.map((source) => path.resolve(base, source));
            delete map.sourceRoot;
            return {code, map};
        },
    };
}

function describe(error) {
    const loc = error.loc;
    const file = (loc && loc.file) || error.id;
    const where = file && loc ? `${file}:${loc.line}:${loc.column + 1}: ` : file ? `${file}: ` : '';
    const message = String(error.message || error).replace(/^[^\n]*?\(\d+:\d+\): /, '');
    return where + message + (error.frame ? '\n' + error.frame : '');
}

async function main() {
    const { rollup } = fromApp('rollup');
    const plugins = [trustedFoldersOnly(), frameworkFolders(params.includePaths)];
    if (params.sourcemapsBool) plugins.push(intermediateMaps(params.intermediateFolder));
    const replacements = params.replacements || {};
    if (Object.keys(replacements).length) {
        const values = {};
        for (const [target, value] of Object.entries(replacements)) values[target] = JSON.stringify(value);
        plugins.push(pluginOf(fromApp('@rollup/plugin-replace'))({ preventAssignment: true, values }));
    }
    plugins.push(pluginOf(fromApp('@rollup/plugin-node-resolve'))({
        modulePaths: resolveModulePaths(params.resolveModulePaths || []),
        browser: true,
    }));
    plugins.push(pluginOf(fromApp('@rollup/plugin-commonjs'))());
    if (params.useBabel) {
        // The .babelrc files Babel may read are the project's own.
        globalThis[Symbol.for('pelorin.keepBabelConfigurationToTheProject')]?.(
            params.projectFullPath || process.cwd());
        plugins.push(
            pluginOf(fromApp('@rollup/plugin-babel'))(
                Object.assign(babelOptions(params), {
                    babelHelpers: 'bundled',
                    cwd: params.projectFullPath || process.cwd(),
                    extensions: ['.js', '.jsx', '.es6', '.es', '.mjs', '.ts', '.tsx'],
                })
            )
        );
    }
    const warnings = [];
    const bundle = await rollup({
        input: params.inputFullPath,
        plugins,
        external: params.externals || [],
        context: typeof params.context === 'string' ? params.context : undefined,
        treeshake: params.treeshake === undefined ? true : params.treeshake,
        onwarn: (warning) => warnings.push(describe(warning)),
    });
    const output = params.outputFullPath;
    const name = path.basename(output);
    const { output: chunks } = await bundle.generate({
        file: output,
        format: params.outputFormat,
        name: params.outputName,
        globals: params.globals || {},
        sourcemap: !!params.sourcemapsBool,
    });
    await bundle.close();
    const chunk = chunks.find((c) => c.type === 'chunk' && c.isEntry) || chunks[0];
    let code = chunk.code;
    if (params.sourcemapsBool && chunk.map) {
        write(output + '.map', chunk.map.toString());
        if (!code.includes('//# sourceMappingURL=')) code += `//# sourceMappingURL=${encodeURIComponent(name)}.map\n`;
    }
    write(output, code);
    for (const warning of warnings) console.error(warning);
}

main().catch((error) => {
    console.error(describe(error));
    process.exit(1);
});
