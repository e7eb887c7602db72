// Checks scripts with ESLint's Node API. Run as: node -e <this script> -- <parameters>
// where <parameters> is one JSON object:
//   eslintPackagePath, levnPackagePath: the engines' eslint and levn packages
//   stdin: true to check the text on standard input (one text), false to
//          check `files`
//   files: full paths, each checked as its own module
//   options: null to leave everything to ESLint's defaults; otherwise
//     sourceType: "module" or "script"
//     ecmaVersion: "latest" or a number
//     globals: { name: "readonly" | "writable" }
//     rules: rule texts as ESLint's --rule option takes them
//            ("quotes: [2, 'single']"), read the same way
// No configuration file is looked up and nothing is ignored. The results go
// to standard output in ESLint's JSON format; a problem that stops ESLint
// itself goes to standard error, with exit status 2.
'use strict';

const parameters = JSON.parse(process.argv[1]);

function readStandardInput() {
    return new Promise((resolve, reject) => {
        const chunks = [];
        process.stdin.on('data', chunk => chunks.push(chunk));
        process.stdin.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
        process.stdin.on('error', reject);
    });
}

async function main() {
    const { ESLint } = require(parameters.eslintPackagePath);
    const config = { files: ['**/*.js', '**/*.jsx', '**/*.es6', '**/*.mjs', '**/*.cjs'] };
    const options = parameters.options;
    if (options) {
        const levn = require(parameters.levnPackagePath);
        const rules = {};
        for (const text of options.rules || []) Object.assign(rules, levn.parse('Object', text));
        config.languageOptions = {
            sourceType: options.sourceType,
            ecmaVersion: options.ecmaVersion,
            globals: options.globals || {},
        };
        config.rules = rules;
    }
    // The file system's root as ESLint's base folder, so that a checked file
    // anywhere (a framework's, say) is inside it.
    const eslint = new ESLint({
        cwd: '/',
        overrideConfigFile: true,
        overrideConfig: [config],
        ignore: false,
        errorOnUnmatchedPattern: false,
    });
    const results = parameters.stdin
        ? await eslint.lintText(await readStandardInput())
        : await eslint.lintFiles(parameters.files);
    const formatter = await eslint.loadFormatter('json');
    process.stdout.write(await formatter.format(results));
}

main().catch(error => {
    process.stderr.write(String((error && error.message) || error) + '\n');
    process.exitCode = 2;
});
