// Exported lossy video played in Debian's Chromium: an MP4 (H.264) and a WebM (VP9) of the
// intro at the default 1600 x 1200, each frame drawn from a <video> onto a canvas, its colours
// read at the centres of pixels inside areas of one colour and held against the exact colours of
// the boundary it shows. A player that honours the files' tags (BT.709, limited range) shows
// each palette colour within a few levels; one that guesses the matrix is 10 or more off.
//
//   node tests/browser/video_colours_test.js --intro build/release/intro
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { chromium } from 'playwright-core';

import { find_on_path } from './find_on_path.js';

const { values: options } = parseArgs({ options: { intro: { type: 'string' } } });
if (!options.intro) {
    console.error('usage: video_colours_test.js --intro PROGRAM');
    process.exit(2);
}

const first = 330; // boundaries of the intro with large areas of several colours
const last = 345;
// The video goes on past the last boundary looked at: a seek into a video's last frame may show
// the one before it while the player marks the end.
const exported_last = last + 5;
const fps = 70;
const width = 1600;
const height = 1200;
const columns = width / 320; // screen pixels per pixel
const rows = height / 200;
// The matrix keeps each colour within 2 levels; the encoder's loss adds a little at most.
const median_tolerance = 2;
const colour_tolerance = 4;
const wait_ms = 20000;
const redraw_ms = 3000;

let failed = 0;
function check(name, ok, detail = '') {
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${ok || !detail ? '' : `: ${detail}`}`);
    if (!ok) ++failed;
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'video-colours-test-'));
const range = `${first}-${exported_last}`;
for (const name of ['intro.mp4', 'intro.webm'])
    execFileSync(options.intro, ['--export', path.join(scratch, name), '--frames', range]);
// The exact pictures, 320 x 200 RGB each.
const exact = execFileSync(options.intro, ['--export', '-', '--frames', range],
                           { maxBuffer: 1 << 26 });
const frame_bytes = 320 * 200 * 3;
const frame_at = index => exact.subarray(index * frame_bytes, (index + 1) * frame_bytes);
// How far apart two 320 x 200 RGB pictures are: the sum of their differences, one per channel.
function distance(a, b) {
    let sum = 0;
    for (let i = 0; i < a.length; ++i) sum += Math.abs(a[i] - b[i]);
    return sum;
}
fs.writeFileSync(path.join(scratch, 'index.html'),
                 '<!doctype html><video muted preload="auto"></video><canvas></canvas>');

// The centres of pixels whose eight neighbours are of their colour: away from any edge, where
// 4:2:0 chroma and the encoder's blocks change nothing.
function inner_pixels(frame) {
    const at = (x, y) => frame.readUIntBE(3 * (y * 320 + x), 3);
    const found = [];
    for (let y = 1; y < 199; ++y) {
        for (let x = 1; x < 319; ++x) {
            const colour = at(x, y);
            let inside = true;
            for (let dy = -1; dy <= 1 && inside; ++dy)
                for (let dx = -1; dx <= 1 && inside; ++dx) inside = at(x + dx, y + dy) === colour;
            if (inside) found.push([x, y, colour]);
        }
    }
    return found;
}

// The colour at the centre of every pixel of the video drawn on the canvas, 320 x 200 RGB.
async function centres_shown(page) {
    return Buffer.from(await page.evaluate(({ columns, rows }) => {
        const video = document.querySelector('video');
        const canvas = document.querySelector('canvas');
        const context = canvas.getContext('2d', { willReadFrequently: true });
        context.drawImage(video, 0, 0);
        const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
        const centres = [];
        for (let y = 0; y < 200; ++y) {
            for (let x = 0; x < 320; ++x) {
                const at = 4 * ((y * rows + (rows >> 1)) * canvas.width + x * columns + (columns >> 1));
                centres.push(data[at], data[at + 1], data[at + 2]);
            }
        }
        return centres;
    }, { columns, rows }));
}

// The exported boundary nearest to a picture shown, as an index from the first.
function nearest_boundary(shown, sought) {
    let nearest = sought;
    let least = distance(shown, frame_at(sought));
    for (let candidate = 0; candidate <= exported_last - first; ++candidate) {
        const apart = distance(shown, frame_at(candidate));
        if (apart < least) [nearest, least] = [candidate, apart];
    }
    return nearest;
}

// Debian's Chromium, as the web page's test drives it.
const executablePath = find_on_path('chromium');
if (!executablePath) {
    console.error('video_colours_test: no chromium on PATH: run tools/install-deps');
    process.exit(1);
}

// The files from a server of our own on the loopback: a canvas that drew a video from file://
// may not be read. It answers ranges, as a player seeking asks for them.
const server = http.createServer((request, response) => {
    const file = path.join(scratch, path.basename(new URL(request.url, 'http://x').pathname));
    if (!fs.existsSync(file)) {
        response.writeHead(404).end();
        return;
    }
    const bytes = fs.readFileSync(file);
    const type = file.endsWith('.html') ? 'text/html' : file.endsWith('.mp4') ? 'video/mp4' : 'video/webm';
    const range = /bytes=(\d*)-(\d*)/.exec(request.headers.range ?? '');
    if (!range) {
        response.writeHead(200, { 'Content-Type': type, 'Accept-Ranges': 'bytes' }).end(bytes);
        return;
    }
    const start = range[1] ? Number(range[1]) : 0;
    const end = range[2] ? Math.min(Number(range[2]), bytes.length - 1) : bytes.length - 1;
    response.writeHead(206, { 'Content-Type': type, 'Accept-Ranges': 'bytes',
                              'Content-Range': `bytes ${start}-${end}/${bytes.length}` })
        .end(bytes.subarray(start, end + 1));
});
await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

const browser = await chromium.launch({
    executablePath, headless: true,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
});
try {
    const page = await browser.newPage();
    page.setDefaultTimeout(wait_ms);
    await page.goto(`${origin}/index.html`);
    for (const name of ['intro.mp4', 'intro.webm']) {
        const loaded = await page.evaluate(async ({ name, width, height }) => {
            const video = document.querySelector('video');
            video.src = name;
            await new Promise((resolve, reject) => {
                video.onloadeddata = resolve;
                video.onerror = () => reject(new Error(`cannot play ${name}: ${video.error?.message}`));
            });
            const canvas = document.querySelector('canvas');
            canvas.width = width;
            canvas.height = height;
            return [video.videoWidth, video.videoHeight];
        }, { name, width, height }).catch(error => error.message);
        check(`${name} plays at ${width} x ${height}`,
              Array.isArray(loaded) && loaded[0] === width && loaded[1] === height,
              JSON.stringify(loaded));
        if (!Array.isArray(loaded)) continue;
        const differences = [];
        const by_colour = new Map();
        for (let boundary = first; boundary <= last; boundary += 5) {
            const index = boundary - first;
            const time = (index + 0.5) / fps;
            await page.evaluate(async time => {
                const video = document.querySelector('video');
                await new Promise(resolve => {
                    video.onseeked = resolve;
                    video.currentTime = time;
                });
            }, time);
            // The player may present the sought frame a little after it says the seek is done, as
            // a loaded machine decodes late: the picture is drawn again until it is that frame.
            let shown;
            let nearest;
            for (const deadline = Date.now() + redraw_ms; ;) {
                shown = await centres_shown(page);
                nearest = nearest_boundary(shown, index);
                if (nearest === index || Date.now() > deadline) break;
                await new Promise(resolve => setTimeout(resolve, 50));
            }
            check(`${name} at ${time.toFixed(3)} s shows boundary ${boundary}`, nearest === index,
                  `it shows ${first + nearest}`);
            inner_pixels(frame_at(index)).forEach(([x, y, colour]) => {
                const at = 3 * (y * 320 + x);
                const want = [colour >> 16, (colour >> 8) & 255, colour & 255];
                const worst = Math.max(...want.map((value, c) => Math.abs(value - shown[at + c])));
                differences.push(worst);
                if (!by_colour.has(colour)) by_colour.set(colour, []);
                by_colour.get(colour).push(worst);
            });
        }
        const median = values => values.slice().sort((a, b) => a - b)[values.length >> 1];
        check(`${name}: ${differences.length} pixel centres, median difference within ` +
              `${median_tolerance}`, differences.length > 1000 && median(differences) <= median_tolerance,
              `median ${median(differences)}`);
        const off = [...by_colour].filter(([, values]) => median(values) > colour_tolerance)
            .map(([colour, values]) => `#${colour.toString(16).padStart(6, '0')} by ${median(values)}`);
        check(`${name}: each of ${by_colour.size} palette colours within ${colour_tolerance}`,
              off.length === 0, off.join(', '));
    }
} finally {
    await browser.close();
    server.close();
    fs.rmSync(scratch, { recursive: true, force: true });
}
process.exit(failed === 0 ? 0 : 1);
