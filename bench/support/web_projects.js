// The projects the save benchmarks serve (bench/save_to_browser and
// bench/interleaved_saves), and the three edits they time: a plain
// stylesheet, a Sass entry and a partial that Sass entries use. Every edit
// sets the colour of one element of the page, which starts as rgb(0, 0, 1).
//
// small: a project of ordinary size. A stylesheet of 30 rules, one Sass entry
// of 30 rules pulling in a partial of 30 more, beside a partial of variables
// that three more entries use too; Autoprefixer has something to do in every
// rule.
//
// large: Bootstrap's own sources, as a project that builds Bootstrap holds
// them: its scss/ folder whole (four entries and all their partials) and its
// compiled bootstrap.css as the plain stylesheet. The edited rules are added
// to the copies: a `.plain` rule first in the stylesheet, `.sass` and
// `.partial` rules at the end of bootstrap.scss, and the variable `.partial`
// uses near the top of _variables.scss.
//
// The peers the benchmarks compare Pelorin with, and Bootstrap, are installed
// with npm at pinned versions into a folder of their own (installPeers), never
// into engines/; the large project copies Bootstrap from there. Each peer runs
// the Sass its users run: Vite compiles with `sass-embedded` (which it takes
// before `sass` when both are there, as its documentation advises), and
// `sass --watch` is that package's `sass` program, the native Dart Sass, not
// Sass compiled to JavaScript. The version is the engines' Dart Sass's, so
// that every tool compiles with the same Sass (peerSass says what each used).

const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');

const PEERS = {
    vite: '8.4.3',
    'browser-sync': '3.0.4',
    'sass-embedded': '1.108.2',
    bootstrap: '5.3.8',
    // The whole build's second peer: Sass's output through Autoprefixer with
    // postcss-cli, the same versions as the engines' PostCSS and Autoprefixer.
    'postcss-cli': '12.0.0',
    postcss: '8.5.35',
    autoprefixer: '10.7.1'
};
const checkout = path.resolve(__dirname, '../..');

// Installs PEERS into `folder` with the engines' npm, unless they are there.
function installPeers(folder) {
    const installed = Object.entries(PEERS).every(([name, version]) => {
        try {
            return JSON.parse(fs.readFileSync(path.join(folder, 'node_modules', name, 'package.json'))).version === version;
        } catch {
            return false;
        }
    });
    if (installed) return;
    fs.mkdirSync(folder, { recursive: true });
    fs.writeFileSync(path.join(folder, 'package.json'), JSON.stringify({ private: true, dependencies: PEERS }, null, 2) + '\n');
    console.log('installing ' + Object.entries(PEERS).map(([n, v]) => n + '@' + v).join(' ') + ' into ' + folder);
    const npm = path.join(checkout, 'engines/node_modules/npm/bin/npm-cli.js');
    const result = spawnSync(process.execPath, [npm, 'install', '--no-audit', '--no-fund', '--save-exact'], {
        cwd: folder,
        stdio: 'inherit',
        env: { ...process.env, PATH: path.dirname(process.execPath) + ':' + process.env.PATH },
    });
    if (result.status !== 0) throw new Error('npm install of the peers failed');
}

// The program and arguments of `sass --watch` over a project's scss folder:
// the sass-embedded package's `sass`, which runs its native Dart Sass.
function sassWatchCommand(peers) {
    return [
        process.execPath,
        [path.join(peers, 'node_modules/sass-embedded/dist/bin/sass.js'), '--watch', 'scss:scss']
    ];
}

// Which Sass each peer compiles with, as lines to print: the package Vite
// loads (Vite takes sass-embedded first) and the version `sass --watch`
// reports of the compiler it runs.
function peerSass(peers) {
    const modules = path.join(peers, 'node_modules');
    const version = (name) => {
        try {
            return JSON.parse(fs.readFileSync(path.join(modules, name, 'package.json'))).version;
        } catch {
            return null;
        }
    };
    const vite = version('sass-embedded') ? `sass-embedded ${version('sass-embedded')}` :
        version('sass') ? `sass ${version('sass')} (Sass compiled to JavaScript)` :
                          'none';
    const [program, args] = sassWatchCommand(peers);
    const reported = spawnSync(program, [args[0], '--version'], {encoding: 'utf8'});
    const native = fs.readdirSync(modules).filter((n) => /^sass-embedded-linux-/.test(n));
    const watch = reported.status === 0 ?
        `sass-embedded's sass ${reported.stdout.trim()}, native Dart Sass (${
            native.join(', ') || 'no native package'})` :
        'sass-embedded\'s sass does not run: ' + (reported.stderr || '').trim();
    return [`Vite's Sass: ${vite}`, `sass --watch: ${watch}`];
}

const INITIAL = 'rgb(0, 0, 1)';

// Pelorin's default browsers for Autoprefixer.
const DEFAULT_BROWSERS = ['>0.2%', 'last 2 versions', 'Firefox ESR', 'not dead'];

// Makes a Vite project do the work Pelorin's defaults do besides compiling
// Sass, as a Vite user who wants it writes it: Autoprefixer for the same
// browsers in the project's PostCSS configuration, and the CSS's source maps
// in Vite's.
function configureViteForTheSameWork(folder) {
    fs.writeFileSync(
        path.join(folder, 'postcss.config.cjs'),
        `module.exports = { plugins: [require('autoprefixer')({ overrideBrowserslist: ${
            JSON.stringify(DEFAULT_BROWSERS)} })] };\n`);
    fs.writeFileSync(
        path.join(folder, 'vite.config.mjs'), 'export default { css: { devSourcemap: true } };\n');
}

function writeSmall(folder) {
    fs.mkdirSync(path.join(folder, 'styles'), { recursive: true });
    fs.mkdirSync(path.join(folder, 'scss'), { recursive: true });
    let plain = `.plain { color: ${INITIAL}; }\n`;
    for (let i = 0; i < 30; ++i)
        plain += `.plain-${i} { margin: ${i % 13}px ${i % 7}px; display: flex; user-select: none; }\n`;
    fs.writeFileSync(path.join(folder, 'styles/plain.css'), plain);
    fs.writeFileSync(path.join(folder, 'scss/_vars.scss'), `$accent: ${INITIAL};\n$gap: 4px;\n`);
    let part = `@use 'vars';\n@mixin box($n) { padding: vars.$gap * $n; margin: vars.$gap * ($n + 1); }\n`;
    for (let i = 0; i < 30; ++i)
        part += `.p0-${i} { @include box(${i % 5}); user-select: none; &:hover { color: rgb(${i % 250}, 10, 20); } .x { width: ${i % 100}%; } }\n`;
    fs.writeFileSync(path.join(folder, 'scss/_part0.scss'), part);
    let main = `@use 'vars';\n@use 'part0';\n`;
    main += `.sass { color: ${INITIAL}; }\n.partial { color: vars.$accent; padding: vars.$gap; }\n`;
    for (let i = 0; i < 30; ++i)
        main += `.m-${i} { display: flex; user-select: none; &:hover { margin: vars.$gap * ${i % 4}; } }\n`;
    fs.writeFileSync(path.join(folder, 'scss/main.scss'), main);
    for (let i = 1; i <= 3; ++i)
        fs.writeFileSync(path.join(folder, `scss/other${i}.scss`), `@use 'vars';\n.other${i} { color: vars.$accent; }\n`);
    return { entry: 'scss/main.scss', partial: 'scss/_vars.scss', variable: '$accent' };
}

function writeBootstrap(folder, peers) {
    const bootstrap = path.join(peers, 'node_modules/bootstrap');
    if (!fs.existsSync(path.join(bootstrap, 'scss/bootstrap.scss')))
        throw new Error('Bootstrap is not installed in ' + peers);
    fs.mkdirSync(path.join(folder, 'styles'), { recursive: true });
    fs.cpSync(path.join(bootstrap, 'scss'), path.join(folder, 'scss'), { recursive: true });

    // The compiled framework as the plain stylesheet, the edited rule first
    // (after the charset, which has to stay the first thing in the file), and
    // without the reference to a source map that is not copied.
    let css = fs.readFileSync(path.join(bootstrap, 'dist/css/bootstrap.css'), 'utf8');
    css = css.replace(/\n?\/\*# sourceMappingURL=[^*]*\*\/\s*$/, '\n');
    const charset = css.match(/^@charset "[^"]*";\n/);
    const head = charset ? charset[0] : '';
    fs.writeFileSync(path.join(folder, 'styles/plain.css'), head + `.plain { color: ${INITIAL}; }\n` + css.slice(head.length));

    const variables = path.join(folder, 'scss/_variables.scss');
    let text = fs.readFileSync(variables, 'utf8');
    const line = `$bench-accent: ${INITIAL} !default;\n\n`;
    const at = text.indexOf('// Color system');
    text = at >= 0 ? text.slice(0, at) + line + text.slice(at) : line + text;
    fs.writeFileSync(variables, text);

    const entry = path.join(folder, 'scss/bootstrap.scss');
    fs.appendFileSync(entry, `\n.sass { color: ${INITIAL}; }\n.partial { color: $bench-accent; }\n`);
    return { entry: 'scss/bootstrap.scss', partial: 'scss/_variables.scss', variable: '$bench-accent', flag: ' !default' };
}

// Writes the project of `size` into `folder`, with the page every tool but
// Vite serves (index.html, linking the plain stylesheet and the entry's CSS)
// and Vite's (vite.html, whose module imports the same sources). Returns
// what the edits need: the entry, its CSS, and the edits themselves.
function writeProject(folder, size, peers) {
    const layout = size === 'large' ? writeBootstrap(folder, peers) : writeSmall(folder);
    const css = layout.entry.replace(/\.scss$/, '.css');
    const body = '<div class="plain">plain</div><div class="sass">sass</div><div class="partial">partial</div>';
    fs.writeFileSync(path.join(folder, 'index.html'),
        '<!doctype html>\n<html><head><meta charset="utf-8"><title>bench</title>\n' +
        `<link rel="stylesheet" href="styles/plain.css">\n<link rel="stylesheet" href="${css}">\n` +
        `</head><body>${body}</body></html>\n`);
    fs.writeFileSync(path.join(folder, 'vite.html'),
        '<!doctype html>\n<html><head><meta charset="utf-8"><title>bench</title>\n' +
        '<script type="module" src="/vite-entry.js"></script>\n' + `</head><body>${body}</body></html>\n`);
    fs.writeFileSync(path.join(folder, 'vite-entry.js'), `import './styles/plain.css';\nimport './${layout.entry}';\n`);
    return { entry: path.join(folder, layout.entry), css: path.join(folder, css), edits: edits(folder, layout) };
}

// The three edits of a project: the file each writes, the element whose
// colour it sets, and the file's text with that colour.
function edits(folder, layout) {
    const plain = path.join(folder, 'styles/plain.css');
    const entry = path.join(folder, layout.entry);
    const partial = path.join(folder, layout.partial);
    const variable = new RegExp('^' + layout.variable.replace('$', '\\$') + ': [^;]*;', 'm');
    const flag = layout.flag || '';
    return [
        {
            name: 'stylesheet', file: plain, selector: '.plain',
            text: (color) => fs.readFileSync(plain, 'utf8').replace(/^\.plain \{ color: [^;]*;/m, `.plain { color: ${color};`),
        },
        {
            name: 'sass file', file: entry, selector: '.sass',
            text: (color) => fs.readFileSync(entry, 'utf8').replace(/^\.sass \{ color: [^;]*;/m, `.sass { color: ${color};`),
        },
        {
            name: 'partial', file: partial, selector: '.partial',
            text: (color) => fs.readFileSync(partial, 'utf8').replace(variable, `${layout.variable}: ${color}${flag};`),
        },
    ];
}

module.exports = {
    PEERS,
    installPeers,
    writeProject,
    configureViteForTheSameWork,
    DEFAULT_BROWSERS,
    sassWatchCommand,
    peerSass,
    INITIAL
};
