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
// finds half a file (see writeAtomically.js beside this script).
const write = require(path.join(params.appNodeModulesFolderFullPath, '..', 'templates', 'writeAtomically.js'));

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
