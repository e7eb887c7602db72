// The resolve hook that packageFolders.js registers before a step imports
// code of the project as ES modules (a postcss.config.mjs, Tailwind's
// plug-ins): a module that would be loaded from a node_modules folder left
// out of the lookups (above the project, and others may write to it) is
// not, and the error names the package and the folder.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

let above = new Set();
let trusted = new Set();

export function initialize(data) {
    above = new Set((data && data.above) || []);
    trusted = new Set((data && data.trusted) || []);
}

const leftOut = (modules) =>
    path.basename(modules) === 'node_modules' && above.has(path.dirname(modules)) && !trusted.has(modules);

// The folder left out that holds the file, and the package's name in it.
function leftOutPlaceOf(file) {
    const marker = path.sep + 'node_modules';
    for (let at = file.indexOf(marker); at >= 0; at = file.indexOf(marker, at + 1)) {
        const end = at + marker.length;
        if (end !== file.length && file[end] !== path.sep) continue;
        const modules = file.slice(0, end);
        if (!leftOut(modules)) continue;
        const parts = file.slice(end + 1).split(path.sep);
        return { modules, name: parts[0].startsWith('@') ? parts.slice(0, 2).join('/') : parts[0] };
    }
    return null;
}

export async function resolve(specifier, context, nextResolve) {
    const resolved = await nextResolve(specifier, context);
    if (resolved && typeof resolved.url === 'string' && resolved.url.startsWith('file:')) {
        const place = leftOutPlaceOf(fileURLToPath(resolved.url));
        if (place) {
            const error = new Error(
                `The package "${place.name}" was not loaded from ${place.modules}: that folder is above the project ` +
                    "and other users may write to it. Install the package in the project's own node_modules.");
            error.code = 'ERR_MODULE_NOT_FOUND';
            throw error;
        }
    }
    return resolved;
}
