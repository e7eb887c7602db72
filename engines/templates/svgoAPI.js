// The SVG step's script. Its parameters arrive as one JSON object in
// process.argv[1]; nothing is pasted into this text. It reads the SVG at
// inputFullPath, runs svgo with the listed plug-ins, pretty printing and
// multiple passes as asked, and writes the result to outputFullPath (a
// temporary file the application checks before it replaces anything). On
// failure the error goes to standard error and the exit status is 1.
'use strict';
const fs = require('fs');
const path = require('path');

const params = JSON.parse(process.argv[1]);
// Plug-ins that svgo 4 knows by a newer name.
const renamed = { removeScriptElement: 'removeScripts' };

try {
    const svgo = require(require.resolve('svgo', { paths: [path.dirname(params.appNodeModulesFolderFullPath)] }));
    const source = fs.readFileSync(params.inputFullPath, 'utf8');
    const result = svgo.optimize(source, {
        path: params.inputFullPath,
        multipass: params.multipassBool === true,
        js2svg: params.prettyBool === true ? { pretty: true, indent: 2 } : { pretty: false },
        plugins: (params.plugins || []).map((name) => renamed[name] || name),
    });
    fs.writeFileSync(params.outputFullPath, result.data);
} catch (error) {
    process.stderr.write(String((error && error.message) || error) + '\n');
    process.exit(1);
}
