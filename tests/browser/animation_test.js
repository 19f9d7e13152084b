// Exported animated pictures played in Debian's Chromium and Firefox: a WebP and a GIF of each
// program, decoded by the browser's own image decoder (ImageDecoder, the decoder <img> uses)
// frame by frame, every pixel held against the exact pictures of the boundaries each frame
// shows, and each frame's duration and the loop count against what the export means.
//
//   node tests/browser/animation_test.js --intro build/release/intro --burn build/release/burn
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { browsers } from './browsers.js';
import { find_on_path } from './find_on_path.js';

const { values: options } = parseArgs({
    options: { intro: { type: 'string' }, burn: { type: 'string' } },
});
if (!options.intro || !options.burn) {
    console.error('usage: animation_test.js --intro PROGRAM --burn PROGRAM');
    process.exit(2);
}

let failed = 0;
function check(name, ok, detail = '') {
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${ok || !detail ? '' : `: ${detail}`}`);
    if (!ok) ++failed;
}

// At 50 frames a second frame i shows the boundary the VGA's display (25,175,000 refreshes in
// 359,200 seconds) shows at i / 50 s, for 20 ms; a frame like the one before lengthens it.
const fps = 50;
const frame_bytes = 320 * 200 * 3;
function expected_frames(program, first, last) {
    const exact = execFileSync(program, ['--export', '-', '--frames', `${first}-${last}`],
                               { maxBuffer: 1 << 28, stdio: ['ignore', 'pipe', 'ignore'] });
    const count = last - first + 1;
    const frames = Math.ceil(count * 359200 * fps / 25175000);
    const shown = [];
    for (let i = 0; i < frames; ++i) {
        const boundary = Math.floor(i * 25175000 / (359200 * fps));
        const picture = exact.subarray(boundary * frame_bytes, (boundary + 1) * frame_bytes);
        if (shown.length > 0 && shown.at(-1).picture.equals(picture))
            shown.at(-1).duration_ms += 1000 / fps;
        else
            shown.push({ boundary: first + boundary, picture, duration_ms: 1000 / fps });
    }
    return shown;
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'animation-test-'));
const cases = [];
for (const [program, name, first, last] of [[options.intro, 'intro', 640, 700],
                                            [options.burn, 'burn', 1, 60]]) {
    const expected = expected_frames(program, first, last);
    for (const [extension, type] of [['webp', 'image/webp'], ['gif', 'image/gif']]) {
        for (const loop of [false, true]) {
            const file = `${name}${loop ? '-loop' : ''}.${extension}`;
            execFileSync(program, ['--export', path.join(scratch, file), '--frames', `${first}-${last}`,
                                   '--size', '320x200', '--no-aspect', ...(loop ? ['--loop'] : [])],
                         { stdio: 'ignore' });
            cases.push({ file, type, loop, expected });
        }
    }
}

// The files from a server of our own on the loopback, as a page would have them.
const server = http.createServer((request, response) => {
    const file = path.join(scratch, path.basename(new URL(request.url, 'http://x').pathname));
    if (!fs.existsSync(file)) {
        response.writeHead(404).end();
        return;
    }
    response.writeHead(200).end(fs.readFileSync(file));
});
await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;
fs.writeFileSync(path.join(scratch, 'index.html'), '<!doctype html><canvas width="320" height="200"></canvas>');

// The file opened with the browser's image decoder: its frame count and loop count.
async function open_decoder(page, file, type) {
    return page.evaluate(async ({ file, type }) => {
        const response = await fetch(file);
        window.decoder = new ImageDecoder({ data: await response.arrayBuffer(), type });
        await window.decoder.tracks.ready;
        await window.decoder.completed;
        const track = window.decoder.tracks.selectedTrack;
        return { repetitions: track.repetitionCount, count: track.frameCount };
    }, { file, type });
}

// One frame as the browser decodes it: RGBA, and its duration in milliseconds.
async function decoded_frame(page, index) {
    const { base64, duration_ms } = await page.evaluate(async index => {
        const { image } = await window.decoder.decode({ frameIndex: index });
        const context = document.querySelector('canvas').getContext('2d', { willReadFrequently: true });
        context.clearRect(0, 0, 320, 200);
        context.drawImage(image, 0, 0);
        const duration_ms = image.duration / 1000;
        image.close();
        const bytes = context.getImageData(0, 0, 320, 200).data;
        let text = '';
        for (let at = 0; at < bytes.length; at += 0x8000)
            text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
        return { base64: btoa(text), duration_ms };
    }, index);
    return { rgba: Buffer.from(base64, 'base64'), duration_ms };
}

// The first pixel whose colour differs, or null.
function first_difference(rgba, rgb) {
    for (let i = 0; i < 320 * 200; ++i) {
        if (rgba[4 * i + 3] !== 255 || rgba[4 * i] !== rgb[3 * i] || rgba[4 * i + 1] !== rgb[3 * i + 1] ||
            rgba[4 * i + 2] !== rgb[3 * i + 2])
            return `(${i % 320}, ${Math.floor(i / 320)}) is ${[...rgba.subarray(4 * i, 4 * i + 4)]}, not ${[...rgb.subarray(3 * i, 3 * i + 3)]}`;
    }
    return null;
}

const launchers = browsers();

try {
    for (const launcher of launchers) {
        const executable = find_on_path(...launcher.executables);
        if (!executable) {
            check(`${launcher.name} found`, false, `no ${launcher.executables[0]} on PATH: run tools/install-deps`);
            continue;
        }
        const browser = await launcher.launch(executable);
        try {
            const page = await browser.newPage();
            await page.goto(`${origin}/index.html`);
            for (const { file, type, loop, expected } of cases) {
                const name = `${launcher.name}: ${file}`;
                const result = await open_decoder(page, file, type).catch(error => error.message);
                if (typeof result === 'string') {
                    check(`${name} decodes`, false, result);
                    continue;
                }
                // Once: no repetition; for ever: Infinity.
                check(`${name} plays ${loop ? 'for ever' : 'once'}`,
                      result.repetitions === (loop ? Infinity : 0), String(result.repetitions));
                check(`${name} holds ${expected.length} frames`, result.count === expected.length,
                      String(result.count));
                const count = Math.min(result.count, expected.length);
                let wrong = null;
                for (let i = 0; i < count && !wrong; ++i) {
                    const frame = await decoded_frame(page, i);
                    const difference = first_difference(frame.rgba, expected[i].picture);
                    if (difference) wrong = `frame ${i} (boundary ${expected[i].boundary}): ${difference}`;
                    else if (frame.duration_ms !== expected[i].duration_ms)
                        wrong = `frame ${i} lasts ${frame.duration_ms} ms, not ${expected[i].duration_ms}`;
                }
                check(`${name}: every frame exact, each for its time`, wrong === null, wrong ?? '');
            }
        } finally {
            await browser.close();
        }
    }
} finally {
    server.close();
    fs.rmSync(scratch, { recursive: true, force: true });
}
console.log(`${failed === 0 ? 'all passed' : `${failed} failed`}`);
process.exit(failed === 0 ? 0 : 1);
