// The Babel step's script. Its parameters arrive as one JSON object in
// process.argv[1]; nothing is pasted into this text. It reads the source
// files in the order given, joins them, transpiles the result with the
// presets and plug-ins named, and writes the output (and a source map that
// leads back to each source file's lines when asked) atomically. Errors go to
// standard error as "file:line:column: message", with a non-zero exit.
'use strict';
const fs = require('fs');
const path = require('path');

const params = JSON.parse(process.argv[1]);
const fromApp = (name) => require(path.join(params.appNodeModulesFolderFullPath, name));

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
    if (p.exclude && p.exclude.length) options.ignore = p.exclude;
    if (p.targets) options.targets = p.targets;
    return options;
}

// The joined sources, and where each one's lines begin in the joined text.
function joinSources(paths) {
    const parts = [];
    let first = 1;
    for (const file of paths) {
        const text = fs.readFileSync(file, 'utf8');
        const breaks = text.split('\n').length - 1;
        parts.push({ file, text, first, lines: breaks + 1 });
        first += breaks + 1;
    }
    return { code: parts.map((p) => p.text).join('\n'), parts };
}

function locate(parts, line) {
    for (let i = parts.length - 1; i >= 0; i--) if (line >= parts[i].first) return { file: parts[i].file, line: line - parts[i].first + 1 };
    return { file: parts[0].file, line };
}

// A line-by-line map of the joined text back to its files.
function joinedMap(parts, outputFolder) {
    const { GenMapping, addMapping, toEncodedMap, setSourceContent } = fromApp('@jridgewell/gen-mapping');
    const map = new GenMapping({ file: 'joined.js' });
    for (const part of parts) {
        const source = path.relative(outputFolder, part.file);
        setSourceContent(map, source, fs.readFileSync(part.file, 'utf8'));
        for (let l = 0; l < part.lines; l++)
            addMapping(map, { generated: { line: part.first + l, column: 0 }, source, original: { line: l + 1, column: 0 } });
    }
    return toEncodedMap(map);
}

try {
    // The .babelrc files Babel may read are the project's own.
    globalThis[Symbol.for('pelorin.keepBabelConfigurationToTheProject')]?.(
        params.projectFullPath || process.cwd());
    const babel = fromApp('@babel/core');
    const sources = params.inputFilePaths || [];
    const output = params.outputFullPath;
    const outputFolder = path.dirname(output);
    const { code, parts } = joinSources(sources);
    const single = sources.length === 1;
    const options = Object.assign(babelOptions(params), {
        filename: params.baseFilePath || (single ? sources[0] : output),
        cwd: params.projectFullPath || process.cwd(),
        sourceMaps: !!params.sourcemapsBool,
        sourceFileName: single ? path.relative(outputFolder, params.originFileFullPath || sources[0]) : undefined,
    });
    if (params.sourcemapsBool && !single) options.inputSourceMap = joinedMap(parts, outputFolder);
    let result;
    try {
        result = babel.transformSync(code, options);
    } catch (error) {
        if (error && error.loc) {
            const where = single ? { file: sources[0], line: error.loc.line } : locate(parts, error.loc.line);
            const reason = String(error.message).split('\n')[0].replace(/^[^:]*: /, '').replace(/ \(\d+:\d+\)$/, '');
            const frame = single ? String(error.message).split('\n').slice(1).join('\n') : '';
            console.error(`${where.file}:${where.line}:${error.loc.column + 1}: ${reason}${frame ? '\n' + frame : ''}`);
        } else {
            console.error((error && error.message) || String(error));
        }
        process.exit(1);
    }
    // A file Babel is told to leave alone is written as it was.
    let js = result ? result.code : code;
    if (params.sourcemapsBool && result && result.map) {
        const name = path.basename(output);
        const map = Object.assign({}, result.map, { file: name });
        map.sources = (map.sources || []).map((s) => (path.isAbsolute(s) ? path.relative(outputFolder, s) : s));
        write(output + '.map', JSON.stringify(map));
        js += `\n//# sourceMappingURL=${encodeURIComponent(name)}.map\n`;
    }
    write(output, js);
} catch (error) {
    console.error((error && error.message) || String(error));
    process.exit(1);
}
