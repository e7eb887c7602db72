// A long-lived node that runs the step scripts one after another, so that the
// tool packages they load stay loaded between runs. The application talks to
// it over the socket on descriptor 3: frames of a 4-byte big-endian length
// and that many bytes of JSON.
//
// A request is { script, argv, cwd, env }: what `node -e script -- ...argv`
// would run in the folder cwd with the environment env. The script runs with
// that folder, environment and process.argv, its standard output and error
// are collected, and it is over when nothing of it is left to do, as a node
// of its own would end. The reply is { status, stdout, stderr } (both outputs
// in Base64), and `retire: true` when this worker must not run another script
// (it loaded code from outside the engines' node_modules, which must be read
// afresh next time, or it called process.exit). When the script threw where
// nothing caught it, the reply is { fallback: true } and the application runs
// the script in a node of its own, which reports the error as node does.
//
// A script that knows it has done all its work may call
// `globalThis.pelorinScriptDone?.()` (a node of its own has no such function):
// the worker then answers as soon as nothing keeps the event loop alive,
// instead of at 'beforeExit', which node emits only once it has waited for
// its own background threads' tasks (optimising compiles, garbage
// collection), a few milliseconds on a busy machine.
'use strict';
const Module = require('module');
const fs = require('fs');
const net = require('net');
const path = require('path');
const vm = require('vm');

// Node knows a loaded module by its real path.
const enginesModules = (() => {
    const given = path.resolve(process.argv[1] || '');
    try {
        return fs.realpathSync(given) + path.sep;
    } catch {
        return given + path.sep;
    }
})();
const keptModules = new Set(Object.keys(require.cache));
const channel = new net.Socket({ fd: 3, readable: true, writable: true });

const realWrite = { stdout: process.stdout.write, stderr: process.stderr.write };
const realExit = process.exit;
const startCwd = process.cwd();

let job = null;
let buffered = Buffer.alloc(0);

function send(reply, then) {
    const body = Buffer.from(JSON.stringify(reply), 'utf8');
    const head = Buffer.alloc(4);
    head.writeUInt32BE(body.length, 0);
    channel.write(Buffer.concat([head, body]), then);
}

// Setting a variable writes the process's own environment, which costs far
// more than reading it: nothing is written when it already holds `env`.
function replaceEnvironment(env) {
    const keys = Object.keys(process.env);
    const wanted = Object.keys(env);
    if (keys.length === wanted.length && wanted.every((key) => process.env[key] === String(env[key]))) return;
    for (const key of keys) delete process.env[key];
    Object.assign(process.env, env);
}

// A script's text is compiled once; each run calls the compiled body afresh
// with a module of its own, so nothing of one run's own code is left to the
// next, and the code of a script run many times stays optimised.
const compiledScripts = new Map();
function compiled(script) {
    let body = compiledScripts.get(script);
    if (!body) {
        body = vm.compileFunction(script, ['exports', 'require', 'module', '__filename', '__dirname'], {
            filename: '[eval]',
        });
        if (compiledScripts.size >= 16) compiledScripts.clear();
        compiledScripts.set(script, body);
    }
    return body;
}

// Code loaded from anywhere but the engines' packages is the project's, and
// may change before the next run.
function loadedProjectCode() {
    let found = false;
    for (const key of Object.keys(require.cache)) {
        if (keptModules.has(key) || key.startsWith(enginesModules)) continue;
        delete require.cache[key];
        found = true;
    }
    return found;
}

function finish(reply) {
    if (!job) return;
    const finished = job;
    job = null;
    process.stdout.write = realWrite.stdout;
    process.stderr.write = realWrite.stderr;
    process.exit = realExit;
    try {
        process.chdir(startCwd);
    } catch {}
    process.exitCode = undefined;
    // Output beyond what the application keeps of it is cut there, as it
    // is read from a node of the script's own: that node runs it instead.
    if (finished.overflowed) reply = { fallback: true };
    if (!reply.fallback) {
        reply.stdout = Buffer.concat(finished.stdout).toString('base64');
        reply.stderr = Buffer.concat(finished.stderr).toString('base64');
    }
    // A run that left a rehearsal was itself one: a worker given many
    // files in a row (a whole build) spends no time rehearsing them.
    if (!reply.fallback && typeof globalThis.pelorinRehearsal === 'function') ++rehearsalsDone;
    const retire = !!(reply.fallback || reply.retire || finished.exited || loadedProjectCode());
    if (retire) reply.retire = true;
    send(reply, () => {
        if (retire) realExit.call(process, 0);
        channel.ref();
        channel.resume();
        rehearseWhileIdle();
    });
}

// A step's code runs slowly its first few dozen times, until node has
// compiled it well. A script may leave a rehearsal of its run in
// `globalThis.pelorinRehearsal` (a function that repeats the run's work in
// memory and writes nothing): while the worker waits for the next script it
// calls it, one call per turn of the event loop so that a request that
// arrives is run first, until it has rehearsed as often as a worker needs.
// The next script starts without it. The runs that leave a rehearsal count
// among the rehearsals.
const rehearsalsWanted = 40;
let rehearsalsDone = 0;
function rehearseWhileIdle() {
    const step = () => {
        const rehearsal = globalThis.pelorinRehearsal;
        if (job || buffered.length > 0 || typeof rehearsal !== 'function' || rehearsalsDone >= rehearsalsWanted)
            return;
        ++rehearsalsDone;
        try {
            rehearsal();
        } catch {
            globalThis.pelorinRehearsal = undefined;
            return;
        }
        setImmediate(step);
    };
    setImmediate(step);
}

const collect = (into) =>
    function (chunk, encoding, callback) {
        if (typeof encoding === 'function') {
            callback = encoding;
            encoding = undefined;
        }
        const bytes = Buffer.isBuffer(chunk) ? Buffer.from(chunk) : Buffer.from(String(chunk), encoding || 'utf8');
        if (job && !job.overflowed) {
            into.push(bytes);
            into.size = (into.size || 0) + bytes.length;
            if (into.size > 2 * job.keptTextHalf) {
                job.overflowed = true;
                job.stdout.length = 0;
                job.stderr.length = 0;
            }
        }
        if (callback) process.nextTick(callback);
        return true;
    };

// What browserslist keeps per process (the configuration files it read, the
// warning about old browser data it gives once) starts afresh for each
// script, as in a node of the script's own.
function forgetPerProcessState() {
    const browserslist = require.cache[path.join(enginesModules, 'browserslist', 'index.js')];
    if (browserslist && typeof browserslist.exports.clearCaches === 'function') browserslist.exports.clearCaches();
}

// The handles that keep the event loop alive while no script runs (a
// terminal on standard output, say): a script that said it was done is over
// once no more than those are left. A rehearsal's callback waiting for its
// turn is none of them.
let idleResources = [];
function nothingLeftOf(script) {
    if (job !== script) return false;
    const left = new Map();
    for (const resource of idleResources) left.set(resource, (left.get(resource) || 0) + 1);
    for (const resource of process.getActiveResourcesInfo()) {
        const count = left.get(resource) || 0;
        if (count === 0) return false;
        left.set(resource, count - 1);
    }
    return true;
}

// Called by the script (see above). The answer waits for the next turn of
// the loop, after the script's promise callbacks; anything the script left
// running (a timer, a file operation, another turn's callback) keeps it to
// 'beforeExit', as before.
globalThis.pelorinScriptDone = () => {
    const script = job;
    if (!script || script.done) return;
    script.done = true;
    setImmediate(() => {
        if (nothingLeftOf(script)) finish({ status: Number(process.exitCode) || 0 });
    });
};

function run(request) {
    job = {
        stdout: [],
        stderr: [],
        exited: false,
        overflowed: false,
        keptTextHalf: Number(request.keptTextHalf) || 131072,
    };
    forgetPerProcessState();
    globalThis.pelorinRehearsal = undefined;
    // While the script runs, this socket does not keep node alive: node
    // becomes idle exactly when a node of the script's own would end.
    channel.pause();
    channel.unref();
    idleResources = process.getActiveResourcesInfo().filter((kind) => kind !== 'Immediate' && kind !== 'Timeout');
    try {
        replaceEnvironment(request.env || {});
        process.chdir(request.cwd || startCwd);
        process.argv = [process.argv0, ...(request.argv || [])];
        process.exitCode = undefined;
        process.stdout.write = collect(job.stdout);
        process.stderr.write = collect(job.stderr);
        process.exit = (code) => {
            job.exited = true;
            if (code !== undefined) process.exitCode = code;
            finish({ status: Number(process.exitCode) || 0, retire: true });
            throw new Error('process.exit');
        };
        const filename = path.join(process.cwd(), '[eval]');
        const evalModule = new Module(filename, null);
        evalModule.filename = filename;
        evalModule.paths = Module._nodeModulePaths(process.cwd());
        const scriptRequire = Module.createRequire(filename);
        const body = compiled(request.script);
        body.call(evalModule.exports, evalModule.exports, scriptRequire, evalModule, '[eval]', '.');
    } catch (error) {
        if (job && job.exited) return;
        finish({ fallback: true });
    }
}

process.on('beforeExit', () => {
    if (job) finish({ status: Number(process.exitCode) || 0 });
});
const failed = () => {
    if (job && job.exited) return;
    if (job) finish({ fallback: true });
    else realExit.call(process, 1);
};
process.on('uncaughtException', failed);
process.on('unhandledRejection', failed);

channel.on('data', (chunk) => {
    buffered = Buffer.concat([buffered, chunk]);
    while (!job && buffered.length >= 4) {
        const length = buffered.readUInt32BE(0);
        if (buffered.length < 4 + length) break;
        const request = JSON.parse(buffered.subarray(4, 4 + length).toString('utf8'));
        buffered = buffered.subarray(4 + length);
        run(request);
    }
});
channel.on('end', () => realExit.call(process, 0));
channel.on('error', () => realExit.call(process, 0));
