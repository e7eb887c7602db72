// The LightningCSS step's script. Its parameters arrive as one JSON object in
// process.argv[1]; nothing is pasted into this text. It minifies the CSS at
// inputFullPath for the project's browsers, writes the output (and its
// source map when asked) atomically, reports warnings on standard error and
// exits non-zero on failure.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const params = JSON.parse(process.argv[1]);
const require = createRequire(path.join(params.appBundleNodeModulesPath, 'index.js'));
const { transform, browserslistToTargets } = require('lightningcss');
const browserslist = require('browserslist');

const write = (target, content) => {
    const temporary = path.join(path.dirname(target), '.' + path.basename(target) + '.' + process.pid + '.tmp');
    fs.writeFileSync(temporary, content);
    fs.renameSync(temporary, target);
};

try {
    const code = fs.readFileSync(params.inputFullPath);
    const result = transform({
        filename: params.inputFullPath,
        code,
        minify: true,
        sourceMap: !!params.writeSourceMapBool,
        targets: browserslistToTargets(browserslist(params.browsersListString)),
    });
    for (const warning of result.warnings || []) {
        const where = warning.loc ? `${warning.loc.filename}:${warning.loc.line}:${warning.loc.column}: ` : '';
        console.error(where + warning.message);
    }
    let css = result.code.toString();
    fs.mkdirSync(path.dirname(params.outputFullPath), { recursive: true });
    if (params.writeSourceMapBool && result.map) {
        const map = JSON.parse(result.map.toString());
        map.file = params.outputFilename;
        // lightningcss names a source by its path without the leading "/";
        // the map names it relative to the output's folder.
        const located = (s) =>
            [path.isAbsolute(s) ? s : '/' + s, path.resolve(path.dirname(params.inputFullPath), s)].find((c) =>
                fs.existsSync(c)) || params.inputFullPath;
        map.sources = (map.sources || []).map((s) => path.relative(path.dirname(params.outputFullPath), located(s)));
        write(params.outputFullPath + '.map', JSON.stringify(map));
        css += `\n/*# sourceMappingURL=${encodeURIComponent(params.outputFilename)}.map */`;
    }
    write(params.outputFullPath, css);
} catch (error) {
    const where = error && error.loc ? `${error.fileName || params.inputFullPath}:${error.loc.line}:${error.loc.column}: ` : '';
    console.error(where + ((error && error.message) || String(error)));
    process.exitCode = 1;
}
