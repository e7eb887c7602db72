// Loaded before anything else into every node a build starts (NODE_OPTIONS
// --require): node looks a package up by name in the node_modules folder of
// every folder above the requiring file, up to "/". Above a project (or the
// engines folder) such a folder may be anyone's: /tmp/node_modules, for a
// project under /tmp. Node's lookups here leave those folders out, but for
// the ones the application trusts, given in $PELORIN_PACKAGE_FOLDERS as
// JSON: { "roots": [the project, the engines folder], "trusted": [the
// node_modules folders above them that only this user may write to] }. A
// package found only in a folder left out is not loaded: the error names
// the package and the folder; so is one that an ES module imports, once a
// step asks for that (see below).
'use strict';
const Module = require('module');
const fs = require('fs');
const path = require('path');

(() => {
    const nodeModulePaths = Module._nodeModulePaths;
    if (nodeModulePaths.keepsToTrustedFolders) return;
    let given = {};
    try {
        given = JSON.parse(process.env.PELORIN_PACKAGE_FOLDERS || '{}') || {};
    } catch {
        // Unreadable: every folder above the roots is left out.
    }
    const strings = (list) => (Array.isArray(list) ? list.filter((entry) => typeof entry === 'string') : []);
    // Node knows a module by its real path, the application by the path it
    // was given: both count.
    const bothForms = (folder) => {
        const forms = [path.resolve(folder)];
        try {
            const real = fs.realpathSync.native(folder);
            if (real !== forms[0]) forms.push(real);
        } catch {
            // A folder that is not there yet is known by its path.
        }
        return forms;
    };
    // The folders strictly above each root.
    const above = new Set();
    for (const root of strings(given.roots)) {
        for (const form of bothForms(root)) {
            for (let folder = form;;) {
                const parent = path.dirname(folder);
                if (parent === folder) break;
                above.add(parent);
                folder = parent;
            }
        }
    }
    const trusted = new Set();
    for (const modules of strings(given.trusted)) {
        trusted.add(path.resolve(modules));
        for (const form of bothForms(path.dirname(modules))) trusted.add(path.join(form, 'node_modules'));
    }
    const leftOut = (modules) => path.basename(modules) === 'node_modules' &&
        above.has(path.dirname(modules)) && !trusted.has(modules);

    const keptPaths = (from) => nodeModulePaths.call(Module, from).filter((modules) => !leftOut(modules));
    Module._nodeModulePaths = keptPaths;
    Module._nodeModulePaths.keepsToTrustedFolders = true;

    // The folder left out that holds the file, if any.
    const leftOutFolderHolding = (file) => {
        if (typeof file !== 'string' || !path.isAbsolute(file)) return null;
        const marker = path.sep + 'node_modules';
        for (let at = file.indexOf(marker); at >= 0; at = file.indexOf(marker, at + 1)) {
            const end = at + marker.length;
            if (end !== file.length && file[end] !== path.sep) continue;
            const modules = file.slice(0, end) || marker;
            if (leftOut(modules)) return modules;
        }
        return null;
    };
    const isBare = (request) => typeof request === 'string' && request !== '' && !request.startsWith('.') &&
        !path.isAbsolute(request);
    const packageName = (request) => {
        const parts = request.split('/');
        return request.startsWith('@') ? parts.slice(0, 2).join('/') : parts[0];
    };
    // The first folder left out, in the order node would have looked, that
    // holds the package.
    const leftOutFolderWith = (request, parent, options) => {
        const starts = options && Array.isArray(options.paths) ?
            options.paths.map((entry) => path.resolve(String(entry))) :
            [parent && parent.filename ? path.dirname(parent.filename) : process.cwd()];
        const name = packageName(request);
        for (const start of starts) {
            for (const modules of nodeModulePaths.call(Module, start)) {
                if (leftOut(modules) && fs.existsSync(path.join(modules, name))) return modules;
            }
        }
        return null;
    };
    const refusal = (request, folder) => {
        const error = new Error(
            `The package "${packageName(request)}" was not loaded from ${
                folder}: that folder is above the project ` +
            'and other users may write to it. Install the package in the project\'s own node_modules.');
        // Reads as a package that is not there to a tool that tries
        // packages it can do without.
        error.code = 'MODULE_NOT_FOUND';
        return error;
    };

    // ES modules are looked up by node's other loader: a step that is to
    // import the project's code as such calls this first (hooks cost a
    // thread of their own, so only then).
    let hooked = false;
    globalThis[Symbol.for('pelorin.keepModuleImportsToTrustedFolders')] = () => {
        if (hooked || typeof Module.register !== 'function') return;
        hooked = true;
        Module.register(require('url').pathToFileURL(path.join(__dirname, 'packageFoldersHooks.mjs')), {
            data: {above: [...above], trusted: [...trusted]},
        });
    };

    // Tools that look packages up by walks of their own (the "resolve"
    // package of postcss-import and of Rollup's node-resolve) keep to the
    // same folders: given the folders such a walk would look in, in order,
    // this gives those it may. A web_modules folder above a root (looked in
    // for stylesheets) is left out as well: nothing says who may write it.
    const leftOutOfWalks = (folder) => {
        const resolved = path.resolve(folder);
        return leftOut(resolved) ||
            (path.basename(resolved) === 'web_modules' && above.has(path.dirname(resolved)));
    };
    globalThis[Symbol.for('pelorin.packageFolders')] = {
        kept: (folders) => folders.filter((folder) => !leftOutOfWalks(folder)),
        leftOutFolderHolding,
        // The folder left out that holds the package a file in `folder` asks
        // for, when that is where node would have found it.
        leftOutFolderWith: (request, folder) =>
            (isBare(request) ? leftOutFolderWith(request, null, {paths: [folder]}) : null),
        refusal: (request, folder) => refusal(request, folder).message,
    };

    // Babel, with its .babelrc files allowed, looks for one (and for a
    // .babelignore) in each folder from the file's up to the folder that
    // holds a package.json, or up to "/" when none does: in a project
    // without one, a .babelrc.js above the project, which is code, would
    // run. A step that allows them calls this first: the folders above the
    // project then seem to hold none of those files, nor a package.json.
    globalThis[Symbol.for('pelorin.keepBabelConfigurationToTheProject')] = (project) => {
        if (typeof project !== 'string' || !path.isAbsolute(project) || fs.existsSync.keepsBabelToTheProject)
            return;
        const folders = new Set();
        for (const form of bothForms(project)) {
            for (let folder = form;;) {
                const parent = path.dirname(folder);
                if (parent === folder) break;
                folders.add(parent);
                folder = parent;
            }
        }
        const babelsName = (name) => name.startsWith('.babelrc') || name.startsWith('babel.config.') ||
            name === '.babelignore' || name === 'package.json';
        const existsSync = fs.existsSync;
        fs.existsSync = function(file) {
            if (typeof file === 'string' && babelsName(path.basename(file)) &&
                folders.has(path.dirname(path.resolve(file)))) {
                return false;
            }
            return existsSync.apply(this, arguments);
        };
        fs.existsSync.keepsBabelToTheProject = true;
    };

    const resolveFilename = Module._resolveFilename;
    Module._resolveFilename = function(request, parent, isMain, options) {
        let found;
        try {
            found = resolveFilename.call(this, request, parent, isMain, options);
        } catch (error) {
            const folder = error && error.code === 'MODULE_NOT_FOUND' && isBare(request) ?
                leftOutFolderWith(request, parent, options) :
                null;
            throw folder ? refusal(request, folder) : error;
        }
        // A link (in the project's node_modules, say) may lead into one.
        const folder = leftOutFolderHolding(found);
        if (folder) throw refusal(request, folder);
        return found;
    };
})();
