'use strict';
// Loaded first (through NODE_OPTIONS) by a node tool that writes its output
// by path into a folder the application opened for it: the folder is this
// process's descriptor `fd`, and `path` is what the tool's arguments call it
// (PELORIN_OUTPUT_FOLDER, as JSON). A file the tool writes, makes, renames
// or removes directly in that folder is reached through the descriptor
// (/proc/self/fd/<fd>/<name>), so that a folder swapped for a link leading
// elsewhere while the tool runs gets nothing, and the tool writes only where
// the folder opened is. The tool itself sees its own paths everywhere else:
// what it derives from them (a source map's names, its messages) is what it
// would be without this.
const fs = require('fs');
const path = require('path');
const { fileURLToPath } = require('url');

const given = process.env.PELORIN_OUTPUT_FOLDER;
// Not for what the tool starts in turn: it holds no such folder.
delete process.env.PELORIN_OUTPUT_FOLDER;

let folder = null;
try {
  const parsed = JSON.parse(given || 'null');
  if (parsed && typeof parsed.path === 'string' && Number.isInteger(parsed.fd))
    folder = { path: path.resolve(parsed.path), through: '/proc/self/fd/' + parsed.fd };
} catch (error) {
  folder = null;
}

// The path to use for `target`: through the descriptor when it names the
// folder or a file directly in it, else `target` as given.
function reached(target) {
  let text = target;
  if (target instanceof URL) {
    if (target.protocol !== 'file:') return target;
    text = fileURLToPath(target);
  } else if (Buffer.isBuffer(target)) {
    text = target.toString();
  }
  if (typeof text !== 'string') return target;
  const full = path.resolve(text);
  if (full === folder.path) return folder.through;
  if (path.dirname(full) === folder.path) return folder.through + '/' + path.basename(full);
  return target;
}

// Whether an open's flags may change the file.
function writes(flags) {
  if (typeof flags === 'number')
    return (flags & (fs.constants.O_WRONLY | fs.constants.O_RDWR | fs.constants.O_CREAT | fs.constants.O_TRUNC)) !== 0;
  return typeof flags === 'string' && /[wa+]/.test(flags);
}

// Replaces `object[name]` by a function that reaches the paths at
// `positions` of its arguments as above; `when` decides from the arguments
// whether to.
function route(object, name, positions, when) {
  const original = object[name];
  if (typeof original !== 'function') return;
  object[name] = function routed(...args) {
    if (!when || when(args)) for (const at of positions) if (at < args.length) args[at] = reached(args[at]);
    return original.apply(this, args);
  };
}

if (folder) {
  const opening = (args) => writes(args[1]);
  const writingStream = (args) => {
    const options = args[1];
    const flags = typeof options === 'string' ? 'w' : options && options.flags !== undefined ? options.flags : 'w';
    return writes(flags);
  };
  for (const object of [fs, fs.promises]) {
    for (const name of ['writeFile', 'appendFile', 'mkdir', 'unlink', 'rm', 'rmdir', 'truncate', 'chmod',
                        'utimes'])
      route(object, name, [0]);
    route(object, 'open', [0], opening);
    route(object, 'rename', [0, 1]);
    route(object, 'copyFile', [1]);
  }
  for (const name of ['writeFileSync', 'appendFileSync', 'mkdirSync', 'unlinkSync', 'rmSync', 'rmdirSync',
                      'truncateSync', 'chmodSync', 'utimesSync'])
    route(fs, name, [0]);
  route(fs, 'openSync', [0], opening);
  route(fs, 'renameSync', [0, 1]);
  route(fs, 'copyFileSync', [1]);
  route(fs, 'createWriteStream', [0], writingStream);
  // Modules that import the file-system functions by name see these too.
  require('module').syncBuiltinESMExports();
}
