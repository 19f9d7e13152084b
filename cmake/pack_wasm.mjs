// Writes OUTPUT, a classic script defining demo_wasm: the WebAssembly file WASM gzipped by
// zopfli (the densest deflate it finds, the same every build) and written in the page's packed
// text (web/core.js): its byte count, a comma, then two characters for every 13 bits.
//   node cmake/pack_wasm.mjs ZOPFLI WASM OUTPUT
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';

import { packed_digits } from '../web/core.js';

const [zopfli, wasm, output] = process.argv.slice(2);
const gzipped = execFileSync(zopfli, ['-c', wasm], { maxBuffer: 1 << 26 });
const base = packed_digits.length;
let text = '';
let bits = 0;
let count = 0;
const put = value => (text += packed_digits[Math.floor(value / base)] + packed_digits[value % base]);
for (const byte of gzipped) {
    bits = (bits << 8) | byte;
    count += 8;
    if (count >= 13) {
        count -= 13;
        put(bits >> count);
        bits &= (1 << count) - 1;
    }
}
if (count > 0) put(bits << (13 - count));
fs.writeFileSync(`${output}.tmp`, `var demo_wasm='${gzipped.length},${text}'\n`);
fs.renameSync(`${output}.tmp`, output);
