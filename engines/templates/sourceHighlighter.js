// The source preview's highlighter. A long-lived helper: it loads
// highlight.js once from the node_modules folder named in process.argv[2]
// (or the one beside this script), then reads requests from standard input,
// one JSON object a line: {"id": n, "code": "...", "language": "scss"}, and
// answers each on standard output with one line: {"id": n, "html": "..."}
// for the highlighted HTML, or {"id": n, "error": "..."} when the language is
// unknown or highlighting failed. The first line it writes is
// {"ready": true}, or {"ready": false, "error": "..."} when highlight.js
// cannot be loaded (it then exits with status 1).
'use strict';
const path = require('path');
const readline = require('readline');

let hljs;
try {
    const modules = process.argv[2] || path.join(__dirname, '..', 'node_modules');
    hljs = require(require.resolve('highlight.js', { paths: [modules] }));
} catch (error) {
    process.stdout.write(JSON.stringify({ ready: false, error: String((error && error.message) || error) }) + '\n');
    process.exit(1);
}
process.stdout.write(JSON.stringify({ ready: true }) + '\n');

const lines = readline.createInterface({ input: process.stdin, crlfDelay: Infinity });
lines.on('line', (line) => {
    let request;
    try {
        request = JSON.parse(line);
    } catch (error) {
        return;
    }
    let answer;
    try {
        if (typeof request.language !== 'string' || !hljs.getLanguage(request.language)) {
            throw new Error('unknown language');
        }
        const result = hljs.highlight(String(request.code), { language: request.language, ignoreIllegals: true });
        answer = { id: request.id, html: String(result.value) };
    } catch (error) {
        answer = { id: request.id, error: String((error && error.message) || error) };
    }
    process.stdout.write(JSON.stringify(answer) + '\n');
});
lines.on('close', () => process.exit(0));
