// The first of the named programs found on PATH, as a shell would run it; null if none.
import fs from 'node:fs';
import path from 'node:path';

export function find_on_path(...names) {
    for (const name of names) {
        for (const folder of (process.env.PATH ?? '').split(path.delimiter)) {
            const candidate = path.join(folder, name);
            try {
                fs.accessSync(candidate, fs.constants.X_OK);
                return candidate;
            } catch {
                // not in this folder
            }
        }
    }
    return null;
}
