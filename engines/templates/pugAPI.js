// The Pug step's script. Its parameters arrive as one JSON object in
// process.argv[1]; nothing is pasted into this text. It renders the Pug
// template at inputFullPath (includes and extends resolve from its folder,
// absolute ones from baseDir), writes the HTML at outputFullPath atomically,
// reports problems on standard error and exits non-zero on failure.
'use strict';
const fs = require('fs');
const path = require('path');

const params = JSON.parse(process.argv[1]);
const pug = require(path.join(params.appNodeModulesFolderFullPath, 'pug'));

// Writes beside the target and renames into place, so that a reader never
// finds half a file (see writeAtomically.js beside this script).
const write = require(path.join(params.appNodeModulesFolderFullPath, '..', 'templates', 'writeAtomically.js'));

try {
    const html = pug.renderFile(params.inputFullPath, {
        filename: params.inputFullPath,
        basedir: params.baseDir,
        compileDebug: params.compileDebugBool === true,
        pretty: params.prettyBool === true,
    });
    fs.mkdirSync(path.dirname(params.outputFullPath), { recursive: true });
    write(params.outputFullPath, html);
} catch (error) {
    console.error((error && error.message) || String(error));
    process.exitCode = 1;
}
