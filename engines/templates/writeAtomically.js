'use strict';
// What the step scripts write their outputs with: `content` goes to a
// temporary file beside `target`, which is then renamed into place, so that
// a reader never finds half a file. When either step fails (a full disk, a
// name the folder cannot take) the temporary file goes again and the
// failure is thrown on.
const fs = require('fs');
const path = require('path');

module.exports = (target, content) => {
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
