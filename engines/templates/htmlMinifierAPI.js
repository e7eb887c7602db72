// The HTML minifier step's script. Its parameters arrive as one JSON object
// in process.argv[1]; nothing is pasted into this text. It minifies the HTML
// at inputFullPath, writes it at outputFullPath atomically, reports problems
// on standard error and exits non-zero on failure.
'use strict';
const fs = require('fs');
const path = require('path');

const params = JSON.parse(process.argv[1]);
const { minify } = require(path.join(params.appNodeModulesFolderFullPath, 'html-minifier'));

// Safe for any page: nothing that changes how a browser reads the document.
const options = {
    collapseWhitespace: true,
    collapseBooleanAttributes: true,
    removeComments: true,
    removeScriptTypeAttributes: true,
    removeStyleLinkTypeAttributes: true,
    useShortDoctype: true,
    minifyCSS: true,
    minifyJS: true,
};

// Writes beside the target and renames into place, so that a reader never
// finds half a file; the temporary file goes again when either step fails
// (a full disk, a name the folder cannot take).
const write = (target, content) => {
    const temporary = path.join(path.dirname(target), '.' + path.basename(target) + '.' + process.pid + '.tmp');
    try {
        fs.writeFileSync(temporary, content);
        fs.renameSync(temporary, target);
    } catch (error) {
        try {
            fs.rmSync(temporary, { force: true });
        } catch (ignored) {
            // The failure that matters is the one thrown below.
        }
        throw error;
    }
};

(async () => {
    try {
        const html = await minify(fs.readFileSync(params.inputFullPath, 'utf8'), options);
        fs.mkdirSync(path.dirname(params.outputFullPath), { recursive: true });
        write(params.outputFullPath, html);
    } catch (error) {
        console.error((error && error.message) || String(error));
        process.exitCode = 1;
    }
})();
