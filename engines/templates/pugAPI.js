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
