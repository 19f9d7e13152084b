// The web page, one self-contained file, in headless Chromium and Firefox: opened from file://,
// its pictures held against the native framehash files and its text screen against the
// window's; its pacing, controls and URL parameters; embedded in a page through an <iframe>,
// its script API; and that it asks for nothing beyond itself.
//
//   node tests/browser/web_player_test.js --page build/web/index.html --golden tests/golden \
//        --text-picture build/release/tests/text_screen_picture \
//        --crt-picture build/release/tests/crt_picture --burn build/release/burn \
//        [--screenshot FILE]   (the README's docs/web.png is a copy of one)
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';
import zlib from 'node:zlib';

import { browsers } from './browsers.js';
import { find_on_path } from './find_on_path.js';

const { values: options } = parseArgs({
    options: {
        page: { type: 'string' },
        golden: { type: 'string' },
        'text-picture': { type: 'string' },
        'crt-picture': { type: 'string' },
        burn: { type: 'string' },
        screenshot: { type: 'string' },
    },
});
if (!options.page || !options.golden || !options['text-picture'] || !options['crt-picture'] ||
    !options.burn) {
    console.error('usage: web_player_test.js --page FILE.html --golden DIR --text-picture PROGRAM ' +
                  '--crt-picture PROGRAM --burn PROGRAM [--screenshot FILE]');
    process.exit(2);
}
const page_file = path.resolve(options.page);
if (!fs.existsSync(page_file)) {
    console.error(`web_player_test: no page at '${page_file}': run 'make web' first`);
    process.exit(1);
}

const refresh_hz = 70;
const rate_tolerance = 0.05;
const pacing_window_ms = 1000;
const text_hold_ms = 3000;
const wait_ms = 10000;
// Long enough for a message to arrive and be acted on, were it not ignored.
const settle_ms = 500;

let passed = 0;
let failed = 0;
let browser_name = '';
function check(name, ok, detail = '') {
    const label = `${browser_name}: ${name}`;
    if (ok) {
        ++passed;
        console.log(`ok   ${label}`);
    } else {
        ++failed;
        console.log(`FAIL ${label}${detail ? `: ${detail}` : ''}`);
    }
}

// The "N PHASE INDEX_SHA256 RGB_SHA256" lines.
function read_golden(program) {
    const boundaries = [];
    const file = path.join(options.golden, `${program}.framehash`);
    for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
        const fields = line.split(' ');
        if (fields.length === 4)
            boundaries.push({ number: Number(fields[0]), phase: fields[1], rgb_hash: fields[3] });
    }
    return boundaries;
}
const golden = { intro: read_golden('intro'), burn: read_golden('burn') };
const boundary_of = (program, number) => golden[program][number - 1];

// The first, a middle and the last boundary of every phase, and a few more in a long single one.
function sample_boundaries(boundaries) {
    const phases = new Map();
    for (const boundary of boundaries) {
        if (!phases.has(boundary.phase)) phases.set(boundary.phase, []);
        phases.get(boundary.phase).push(boundary);
    }
    const fractions = phases.size === 1 ? [0, 0.25, 0.5, 0.75, 1] : [0, 0.5, 1];
    const chosen = [];
    for (const members of phases.values())
        for (const fraction of fractions)
            chosen.push(members[Math.round(fraction * (members.length - 1))]);
    return chosen;
}

// The window's text screen, as text_screen_picture paints it: 720 x 400 RGB.
function window_text_picture(program, cursor) {
    const ppm = execFileSync(options['text-picture'], [program, cursor]);
    const header = ppm.subarray(0, 32).toString('latin1').match(/^P6\n(\d+) (\d+)\n255\n/);
    return { width: Number(header[1]), height: Number(header[2]),
             rgb: ppm.subarray(header[0].length) };
}

// The monitor's picture as the CPU reference draws it (crt_picture): WIDTH x HEIGHT RGB.
function reference_crt_picture(program, which, width, height) {
    const ppm = execFileSync(options['crt-picture'], [program, String(which), String(width),
                                                      String(height)],
                             { maxBuffer: 64 * 1024 * 1024 });
    const header = ppm.subarray(0, 32).toString('latin1').match(/^P6\n(\d+) (\d+)\n255\n/);
    return { width: Number(header[1]), height: Number(header[2]),
             rgb: ppm.subarray(header[0].length) };
}

// The WebGL2 canvas of the monitor's picture read back as RGB, through a 2D canvas.
async function read_crt_canvas(frame) {
    const { width, height, base64 } = await frame.evaluate(() => {
        const source = document.getElementById('crt-picture');
        const copy = document.createElement('canvas');
        copy.width = source.width;
        copy.height = source.height;
        const context = copy.getContext('2d');
        context.drawImage(source, 0, 0);
        const { data } = context.getImageData(0, 0, copy.width, copy.height);
        const rgb = new Uint8Array((data.length / 4) * 3);
        for (let i = 0, j = 0; i < data.length; i += 4) {
            rgb[j++] = data[i];
            rgb[j++] = data[i + 1];
            rgb[j++] = data[i + 2];
        }
        let binary = '';
        for (let i = 0; i < rgb.length; i += 0x8000)
            binary += String.fromCharCode(...rgb.subarray(i, i + 0x8000));
        return { width: copy.width, height: copy.height, base64: btoa(binary) };
    });
    return { width, height, rgb: Buffer.from(base64, 'base64') };
}

// The largest difference of one channel between two pictures of the same size, and where.
function largest_difference(actual, expected) {
    if (actual.width !== expected.width || actual.height !== expected.height)
        return { most: Infinity, where: `${actual.width} x ${actual.height}` };
    let most = 0;
    let where = '';
    for (let i = 0; i < expected.rgb.length; ++i) {
        const difference = Math.abs(actual.rgb[i] - expected.rgb[i]);
        if (difference > most) {
            most = difference;
            const pixel = Math.floor(i / 3);
            where = `x ${pixel % actual.width}, y ${Math.floor(pixel / actual.width)}`;
        }
    }
    return { most, where };
}

// A canvas read back: SHA-256 of its pixels as 6-bit triples, and how many channels are not
// of the form (v << 2) | (v >> 4) or not opaque.
function read_canvas(frame, id = 'picture') {
    return frame.evaluate(async id => {
        const canvas = document.getElementById(id);
        const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
        const rgb = new Uint8Array((data.length / 4) * 3);
        let malformed = 0;
        for (let i = 0, j = 0; i < data.length; i += 4) {
            for (let channel = 0; channel < 3; ++channel) {
                const value = data[i + channel];
                const intensity = value >> 2;
                if (((intensity << 2) | (intensity >> 4)) !== value) ++malformed;
                rgb[j++] = intensity;
            }
            if (data[i + 3] !== 255) ++malformed;
        }
        const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', rgb));
        return {
            width: canvas.width,
            height: canvas.height,
            rgb_hash: [...digest].map(byte => byte.toString(16).padStart(2, '0')).join(''),
            malformed,
        };
    }, id);
}

// SHA-256 of the text screen's canvas as 8-bit RGB.
function text_canvas_hash(frame) {
    return frame.evaluate(async () => {
        const canvas = document.getElementById('text-picture');
        const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
        const rgb = data.filter((_, i) => i % 4 !== 3);
        const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', rgb));
        return [...digest].map(byte => byte.toString(16).padStart(2, '0')).join('');
    });
}

// The text screen's canvas as 8-bit RGB.
async function read_text_canvas(frame) {
    const { width, height, base64 } = await frame.evaluate(() => {
        const canvas = document.getElementById('text-picture');
        const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
        let binary = '';
        for (let i = 0; i < data.length; i += 4)
            binary += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
        return { width: canvas.width, height: canvas.height, base64: btoa(binary) };
    });
    return { width, height, rgb: Buffer.from(base64, 'base64') };
}

function first_difference(actual, expected) {
    if (actual.width !== expected.width || actual.height !== expected.height)
        return `${actual.width} x ${actual.height}, expected ${expected.width} x ${expected.height}`;
    for (let i = 0; i < expected.rgb.length; ++i) {
        if (actual.rgb[i] !== expected.rgb[i]) {
            const pixel = Math.floor(i / 3);
            return `first difference at x ${pixel % actual.width}, y ${Math.floor(pixel / actual.width)}`;
        }
    }
    return null;
}

// Whether `condition` holds in the frame within the usual wait.
function becomes(frame, condition, argument) {
    return frame.waitForFunction(condition, argument, { timeout: wait_ms })
                .then(() => true, () => false);
}

function frame_shown(frame) {
    return frame.evaluate(() => ({ ...document.body.dataset }));
}

async function wait_for_frame(frame, number) {
    await frame.waitForFunction(f => document.body.dataset.frame === f, String(number),
                                { timeout: wait_ms });
}

async function check_boundary(frame, program, boundary, how) {
    const shown = await frame_shown(frame);
    const canvas = await read_canvas(frame);
    const name = `${program} boundary ${boundary.number} (${boundary.phase}) ${how}`;
    check(`${name}: picture matches framehash`, canvas.rgb_hash === boundary.rgb_hash,
          `canvas ${canvas.rgb_hash}, framehash ${boundary.rgb_hash}`);
    check(`${name}: 8-bit colours`, canvas.malformed === 0,
          `${canvas.malformed} channels malformed`);
    check(`${name}: data attributes`,
          shown.program === program && shown.frame === String(boundary.number) &&
              shown.phase === boundary.phase,
          JSON.stringify(shown));
}

// Boundaries advanced and display refreshes per second of requestAnimationFrame time while playing.
function measure_rate(page, window_ms) {
    return page.evaluate(
        window_ms =>
            new Promise(resolve => {
                let first = null;
                let refreshes = 0;
                const tick = timestamp => {
                    const frame = Number(document.body.dataset.frame);
                    if (first === null) {
                        first = { timestamp, frame };
                    } else {
                        ++refreshes;
                        const seconds = (timestamp - first.timestamp) / 1000;
                        if (seconds * 1000 >= window_ms)
                            return resolve({
                                boundaries: (frame - first.frame) / seconds,
                                refreshes: refreshes / seconds,
                            });
                    }
                    requestAnimationFrame(tick);
                };
                requestAnimationFrame(tick);
            }),
        window_ms);
}

function set_visibility(page, hidden) {
    return page.evaluate(hidden => {
        Object.defineProperty(document, 'hidden', { value: hidden, configurable: true });
        Object.defineProperty(document, 'visibilityState', {
            value: hidden ? 'hidden' : 'visible',
            configurable: true,
        });
        document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
}

// The text screen's characters as the native player reads them: 25 lines of 80.
function native_text_lines(program) {
    return execFileSync(options['text-picture'], [program, 'text'], { encoding: 'utf8' })
        .split('\n').slice(0, 25);
}

// The text screen's picture and its text layer.
async function check_text_screen(page, program) {
    const text = await page.evaluate(() => {
        const screen = document.getElementById('screen').getBoundingClientRect();
        const pre = document.getElementById('text-screen');
        // Where characters of the text layer are, as fractions of a cell from the cell's corner.
        const places = [[0, 0], [12, 40], [24, 79]].map(([row, column]) => {
            const range = document.createRange();
            const line = pre.firstChild;
            range.setStart(line, row * 81 + column);
            range.setEnd(line, row * 81 + column + 1);
            const box = range.getBoundingClientRect();
            const cell_width = screen.width / 80;
            const cell_height = screen.height / 25;
            return {
                left: (box.left - screen.left) / cell_width - column,
                width: box.width / cell_width,
                middle: (box.top + box.height / 2 - screen.top) / cell_height - row,
            };
        });
        const selection = getSelection();
        selection.selectAllChildren(pre);
        const selected = selection.toString();
        selection.removeAllRanges();
        return {
            lines: pre.textContent.split('\n'),
            selected_all: selected === pre.textContent,
            phase: document.body.dataset.phase,
            picture_hidden: getComputedStyle(document.getElementById('picture')).display === 'none',
            transparent: getComputedStyle(pre).color === 'rgba(0, 0, 0, 0)',
            fits: pre.scrollWidth <= screen.width + 1 && pre.scrollHeight <= screen.height + 1,
            places,
        };
    });
    const region = page.getByRole('region', { name: 'Text screen' });
    check(`${program} text screen: a named region a screen reader reads`,
          (await region.count()) === 1 &&
              (await region.textContent()).includes(text.lines.join('\n')));
    check(`${program} text screen: 80 x 25 cells of text`,
          text.lines.length === 25 && text.lines.every(line => [...line].length === 80),
          `${text.lines.length} lines`);
    check(`${program} text screen: the characters the native player reads`,
          JSON.stringify(text.lines) === JSON.stringify(native_text_lines(program)));
    check(`${program} text screen: shown instead of the picture`,
          text.picture_hidden && text.phase === 'text');
    check(`${program} text screen: the text is transparent, selectable and fits the screen`,
          text.transparent && text.selected_all && text.fits, JSON.stringify(text));
    check(`${program} text screen: each character of the text lies on its painted cell`,
          text.places.every(place => Math.abs(place.left) < 0.1 && Math.abs(place.width - 1) < 0.1 &&
                                         place.middle > 0.25 && place.middle < 0.75),
          JSON.stringify(text.places));

    // The cursor blinks every 8 refreshes: the canvas shows both of the window's pictures in
    // turn, and nothing else.
    const pictures = { lit: window_text_picture(program, 'lit'),
                       dark: window_text_picture(program, 'dark') };
    const hash_of = picture => crypto.createHash('sha256').update(picture.rgb).digest('hex');
    const cursor_of = new Map([[hash_of(pictures.lit), 'lit'], [hash_of(pictures.dark), 'dark']]);
    const seen = new Set();
    let other = null;
    for (const until = Date.now() + 3000; Date.now() < until && seen.size < 2 && !other;) {
        const hash = await text_canvas_hash(page);
        if (cursor_of.has(hash)) seen.add(cursor_of.get(hash));
        else other = first_difference(await read_text_canvas(page), pictures.lit);
        await page.waitForTimeout(20);
    }
    check(`${program} text screen: the window's picture pixel for pixel, the cursor blinking`,
          seen.size === 2 && other === null, `seen ${[...seen]}; ${other ?? ''}`);
}

// The player page and test pages, each at its own path, from one origin.
function serve(files) {
    const server = http.createServer((request, response) => {
        const { pathname } = new URL(request.url, 'http://127.0.0.1');
        const body = files.get(pathname);
        if (body === undefined) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, { 'content-type': 'text/html; charset=utf-8',
                                  'cache-control': 'no-store' });
        response.end(body);
    });
    return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// A page embedding three players: one allowed full screen, one from another site neither
// allowed it nor given controls, and a wide one; and two windows that are not a player's parent,
// a frame of this origin and one of another. What the first player tells its parent is gathered
// in `events`.
function embedding_page(foreign_origin) {
    return `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Embedding test</title>
<link rel="icon" href="data:,">
<script>
window.events = [];
addEventListener('message', event => {
    if (event.source === document.getElementById('player').contentWindow) events.push(event.data);
});
window.send = command => document.getElementById('player').contentWindow.postMessage(command, '*');
</script></head><body style="margin: 0">
<iframe id="player" name="player" src="/player.html?autoplay=0" allow="fullscreen"
        width="640" height="560" style="border: 0"></iframe>
<iframe name="bare" src="${foreign_origin}/player.html?controls=0&autoplay=0"
        width="640" height="480" style="border: 0"></iframe>
<iframe name="wide" src="/player.html?autoplay=0" allow="fullscreen"
        width="960" height="760" style="border: 0"></iframe>
<iframe name="sibling" src="/sibling.html" width="10" height="10"></iframe>
<iframe name="foreign" src="${foreign_origin}/sibling.html" width="10" height="10"></iframe>
</body></html>`;
}

const sibling_page = '<!doctype html><html lang="en"><head><meta charset="utf-8">' +
                     '<title>Another window</title><link rel="icon" href="data:,"></head></html>';

// Everything one browser is held to, from the single file opened from file:// and embedded.
// crt=1 and c: the monitor's picture drawn by WebGL2, within 2 levels a channel of the CPU
// reference, at 1200 x 900 (450 lines a 200-row picture's 400 scan lines take 900); without
// WebGL2 the exact picture.
const crt_tolerance = 2;
async function test_crt(browser, file_url) {
    const size = { width: 1200, height: 900 };
    const context = await browser.newContext({ viewport: size, deviceScaleFactor: 1 });
    const page = await context.newPage();
    const open = query => page.goto(`${file_url}?controls=0&crt=1&${query}`);
    const drawn = () => page.waitForFunction(
        wanted => document.body.dataset.crtDrawn === wanted, `${size.width}x${size.height}`,
        { timeout: wait_ms }).then(() => true, () => false);
    try {
        await page.goto(file_url);
        const webgl2 = await page.evaluate(
            () => document.createElement('canvas').getContext('webgl2') !== null);
        // Chromium draws WebGL2 in software; headless Firefox here offers none.
        if (!webgl2 && browser_name === 'chromium') check('WebGL2 in software', false);
        if (!webgl2) console.log('     no WebGL2 in this browser: only the fallback is checked');
        for (const [program, frame] of webgl2 ? [['intro', 560], ['burn', 700], ['intro', 'text']]
                                              : []) {
            await open(`program=${program}&frame=${frame}`);
            await wait_for_frame(page, frame);
            const name = `crt=1: ${program} ${frame === 'text' ? 'text screen' : `boundary ${frame}`}`;
            if (!(await drawn())) {
                check(`${name} drawn with WebGL2`, false,
                      JSON.stringify(await frame_shown(page)) +
                          ` ${await page.locator('#notice').textContent()}`);
                continue;
            }
            const actual = await read_crt_canvas(page);
            // The cursor blinks: the text screen is either of its two pictures.
            const references = frame === 'text' ? ['lit', 'dark'] : [frame];
            const differences = references.map(which => largest_difference(
                actual, reference_crt_picture(program, which, size.width, size.height)));
            const best = differences.reduce((a, b) => (a.most <= b.most ? a : b));
            check(`${name} matches the CPU reference within ${crt_tolerance} levels`,
                  best.most <= crt_tolerance, `${best.most} levels at ${best.where}`);
        }
        if (webgl2) {
            await page.keyboard.press('c');
            const exact = await becomes(page, () => document.body.dataset.crt === 'false' &&
                                                    !document.getElementById('text-picture')
                                                         .style.visibility);
            await page.keyboard.press('c');
            check('c turns the monitor\'s picture off and on',
                  exact && (await becomes(page, () => document.body.dataset.crt === 'true')));
        }
    } finally {
        await context.close();
    }

    // Where WebGL2 is missing, the exact picture, and a word why.
    const bare = await browser.newContext({ viewport: size });
    try {
        const without = await bare.newPage();
        await without.addInitScript(() => {
            const get_context = HTMLCanvasElement.prototype.getContext;
            HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
                return kind === 'webgl2' ? null : get_context.call(this, kind, ...rest);
            };
        });
        await without.goto(`${file_url}?program=intro&frame=560&crt=1`);
        await wait_for_frame(without, 560);
        await check_boundary(without, 'intro', boundary_of('intro', 560),
                             'with crt=1 and no WebGL2');
        check('crt=1 without WebGL2 says why',
              /WebGL2/.test(await without.locator('#notice').textContent()));
    } finally {
        await bare.close();
    }
}

async function test_browser(browser, file_url, origin, foreign_origin, burn_page_url) {
    const context = await browser.newContext({ viewport: { width: 960, height: 780 } });
    const requests = [];
    const page_errors = [];
    const page = await context.newPage();
    page.on('request', request => requests.push(request.url()));
    page.on('pageerror', error => page_errors.push(String(error)));
    page.on('console', message => {
        if (message.type() === 'error') page_errors.push(message.text());
    });
    const open = query => page.goto(`${file_url}?${query}`);
    // What the page fetched, as the page itself records it.
    const resources = () => page.evaluate(() =>
        performance.getEntriesByType('resource').map(entry => entry.name));
    const fetched = [];

    try {
        for (const program of ['intro', 'burn']) {
            const boundaries = sample_boundaries(golden[program]);
            if (program === 'intro') boundaries.push(boundary_of('intro', 200), boundary_of('intro', 560));
            for (const boundary of boundaries) {
                await open(`program=${program}&frame=${boundary.number}`);
                await wait_for_frame(page, boundary.number);
                await check_boundary(page, program, boundary, 'from the URL');
                fetched.push(...(await resources()));
            }

            if (program === 'intro') {
                await open(`program=${program}&frame=text`);
                await wait_for_frame(page, 'text');
                await check_text_screen(page, program);
            }

            for (const fps of program === 'intro' ? [refresh_hz, 35] : [refresh_hz]) {
                await open(`program=${program}` + (fps === refresh_hz ? '' : `&fps=${fps}`));
                await page.waitForFunction(() => document.body.dataset.playing === 'true');
                const { boundaries: rate } = await measure_rate(page, pacing_window_ms);
                check(`${program} plays at ${fps} boundaries a second`,
                      Math.abs(rate - fps) <= fps * rate_tolerance, `${rate.toFixed(2)} a second`);
                console.log(`     measured ${rate.toFixed(2)} a second`);
            }
        }

        // Played, then paused by its key: the boundary it stops at is the computed one.
        await open('');
        await page.waitForFunction(() => Number(document.body.dataset.frame) > 100);
        await page.keyboard.press(' ');
        const stopped = await frame_shown(page);
        await check_boundary(page, 'intro', boundary_of('intro', Number(stopped.frame)),
                             'played and paused');

        await open('program=burn&fps=max');
        await page.waitForFunction(() => document.body.dataset.playing === 'true');
        const fastest = await measure_rate(page, pacing_window_ms);
        check('fps=max shows the next boundary at every display refresh',
              Math.abs(fastest.boundaries - fastest.refreshes) <= fastest.refreshes * rate_tolerance,
              JSON.stringify(fastest));

        await test_controls(page, open);
        await test_keys(page, open);
        await test_parameters(page, open);
        fetched.push(...(await resources()));
        await test_crt(browser, file_url);

        await page.goto(burn_page_url + '?frame=550');
        await wait_for_frame(page, 550);
        await check_boundary(page, 'burn', boundary_of('burn', 550),
                             'in the page burn --export wrote, which starts with burn');

        if (options.screenshot && browser_name === 'chromium') {
            await open('program=intro&frame=560');
            await wait_for_frame(page, 560);
            fs.mkdirSync(path.dirname(options.screenshot), { recursive: true });
            await page.screenshot({ path: options.screenshot });
            console.log(`screenshot: ${options.screenshot}`);
        }

        await test_embedding(page, origin, foreign_origin);

        // The page files themselves, and the test's own pages that embed one.
        const own = new Set([file_url, burn_page_url, `${origin}/embed.html`, `${origin}/player.html`,
                             `${origin}/sibling.html`, `${foreign_origin}/player.html`,
                             `${foreign_origin}/sibling.html`]);
        // blob: is the picture s saves, read back by the test.
        const foreign = [...requests, ...fetched].filter(
            url => !own.has(url.split('?')[0]) && !url.startsWith('blob:'));
        check('no request leaves the file', foreign.length === 0, foreign.join(' '));
    } catch (error) {
        check('browser session', false, error.stack ?? String(error));
    } finally {
        await context.close();
    }
    check('no errors on the page', page_errors.length === 0, page_errors.join(' | '));
}

async function test_controls(page, open) {
    await open('program=intro&frame=600');
    await wait_for_frame(page, 600);
    const screen_box = await page.locator('#picture').boundingBox();
    const rendering = await page.locator('#picture')
                                .evaluate(canvas => getComputedStyle(canvas).imageRendering);
    check('picture shown at 4:3, pixelated',
          Math.abs(screen_box.width / screen_box.height - 4 / 3) < 0.01 &&
              rendering === 'pixelated',
          `${screen_box.width} x ${screen_box.height}, ${rendering}`);

    await page.keyboard.press('ArrowLeft');
    await wait_for_frame(page, 599);
    await check_boundary(page, 'intro', boundary_of('intro', 599), 'after ArrowLeft (replay)');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await wait_for_frame(page, 601);
    await check_boundary(page, 'intro', boundary_of('intro', 601), 'after ArrowRight twice');
    await page.getByRole('button', { name: 'Step one boundary' }).click();
    await wait_for_frame(page, 602);
    await page.getByRole('button', { name: 'Step back one boundary' }).click();
    await wait_for_frame(page, 601);
    await check_boundary(page, 'intro', boundary_of('intro', 601), 'after the step buttons');

    await page.locator('#scrubber').evaluate(scrubber => {
        scrubber.value = '341';
        scrubber.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await wait_for_frame(page, 341);
    await check_boundary(page, 'intro', boundary_of('intro', 341), 'after scrubbing back');

    await page.getByRole('button', { name: 'Play' }).focus();
    await page.keyboard.press(' ');
    check('space on the focused play button plays once',
          (await frame_shown(page)).playing === 'true');
    await page.keyboard.press(' ');
    check('space pauses', (await frame_shown(page)).playing === 'false');

    await page.getByRole('button', { name: 'Play' }).click();
    await set_visibility(page, true);
    const hidden_at = (await frame_shown(page)).frame;
    await page.waitForTimeout(300);
    const after_hidden = await frame_shown(page);
    check('a hidden tab stops playback',
          after_hidden.playing === 'false' && after_hidden.frame === hidden_at,
          JSON.stringify(after_hidden));
    await set_visibility(page, false);
    await page.waitForFunction(f => Number(document.body.dataset.frame) > Number(f), hidden_at);
    check('playback resumes when the tab shows again',
          (await frame_shown(page)).playing === 'true');

    await page.getByRole('button', { name: 'Full screen' }).click();
    await page.waitForFunction(() => document.fullscreenElement?.id === 'stage');
    // The label follows the fullscreenchange event, which can come a moment after the element.
    const in_fullscreen = await page.getByRole('button', { name: 'Leave full screen' })
                              .waitFor({ timeout: 5000 })
                              .then(() => true, () => false);
    await page.keyboard.press('f');
    await page.waitForFunction(() => document.fullscreenElement === null);
    check('full screen shows the picture alone and F leaves it', in_fullscreen);
    await page.getByRole('button', { name: 'Full screen' }).click();
    await page.waitForFunction(() => document.fullscreenElement?.id === 'stage');
    await page.keyboard.press('q');
    check('q leaves full screen and pauses',
          await becomes(page, () => document.fullscreenElement === null &&
                                    document.body.dataset.playing === 'false'));

    // Clicked from the page itself, so the boundary shown at once is read before the next refresh.
    const restarted = await page.getByRole('button', { name: 'Restart' }).evaluate(button => {
        button.click();
        return { ...document.body.dataset };
    });
    check('restart plays from the first boundary',
          restarted.frame === '1' && restarted.playing === 'true', JSON.stringify(restarted));

    const switched = await page.getByLabel('Program', { exact: true }).evaluate(choice => {
        choice.value = 'burn';
        choice.dispatchEvent(new Event('change'));
        return { ...document.body.dataset, address: location.search };
    });
    check('choosing burn plays it from its first boundary and puts it in the address',
          switched.program === 'burn' && switched.frame === '1' && switched.playing === 'true' &&
              switched.address === '?program=burn',
          JSON.stringify(switched));

    // The bar's status, its speed, the monitor's look and a link back to this moment.
    await open('program=intro&frame=560');
    await wait_for_frame(page, 560);
    const bar = await page.evaluate(() => ({
        status: document.getElementById('status').textContent,
        link: document.getElementById('link').href,
    }));
    check('the status shows the boundary, its phase, its time and the run\'s length',
          bar.status === '560 of 979  rotozoom  0:08.0 / 0:14.0', bar.status);
    await page.getByLabel('Speed').selectOption({ label: '4x' });
    await page.keyboard.press('i');
    const fast = await page.locator('#info').textContent();
    await page.keyboard.press('i');
    check('the speed control sets the speed', /4x/.test(fast), fast);
    await page.getByRole('button', { name: 'CRT' }).click();
    const looked = await page.evaluate(() => ({
        crt: document.body.dataset.crt,
        pressed: document.getElementById('crt').getAttribute('aria-pressed'),
        notice: document.getElementById('notice').textContent,
    }));
    check('the CRT button shows the monitor\'s look, or says why not',
          (looked.crt === 'true' && looked.pressed === 'true') || /WebGL2/.test(looked.notice),
          JSON.stringify(looked));
    const link = new URL(await page.locator('#link').getAttribute('href'));
    check('the link names the program, the boundary and the monitor\'s look',
          link.searchParams.get('program') === 'intro' && link.searchParams.get('frame') === '560' &&
              link.searchParams.get('crt') === (looked.crt === 'true' ? '1' : null),
          link.href);
    await page.goto(link.href);
    await wait_for_frame(page, 560);
    check('the link opens the page paused at that boundary',
          (await frame_shown(page)).playing === 'false');

    // fit=integer: the largest whole multiple of 320 x 240 that fits.
    for (const [width, height, query, fit] of [[1000, 780, '', [960, 720]],
                                                [700, 600, '&controls=0', [640, 480]],
                                                [300, 200, '&controls=0', [0, 0]]]) {
        await page.setViewportSize({ width, height });
        await open(`fit=integer&autoplay=0${query}`);
        await wait_for_frame(page, 1);
        const box = await page.locator('#screen').boundingBox();
        const expected = fit[0] ? fit : null;
        check(`fit=integer in ${width} x ${height}${query} shows ${fit[0] ? fit.join(' x ') : 'the picture as it fits'}`,
              expected ? box.width === expected[0] && box.height === expected[1]
                       : Math.abs(box.width / box.height - 4 / 3) < 0.01,
              `${box.width} x ${box.height}`);
    }
    await page.setViewportSize({ width: 960, height: 780 });
}

// A PNG's width, height, 8-bit palette indices and palette, for the one kind the page writes:
// 8-bit indexed, not interlaced, every row with filter 0.
function read_indexed_png(bytes) {
    let at = 8;
    let header = null;
    let palette = null;
    let shape = null;
    const data = [];
    while (at < bytes.length) {
        const length = bytes.readUInt32BE(at);
        const type = bytes.toString('latin1', at + 4, at + 8);
        const body = bytes.subarray(at + 8, at + 8 + length);
        if (type === 'IHDR') header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4),
                                        depth: body[8], colour_type: body[9] };
        if (type === 'PLTE') palette = body;
        if (type === 'pHYs') shape = [body.readUInt32BE(0), body.readUInt32BE(4), body[8]];
        if (type === 'IDAT') data.push(body);
        at += 12 + length;
    }
    const rows = zlib.inflateSync(Buffer.concat(data));
    const stride = header.width + 1;
    const indices = Buffer.alloc(header.width * header.height);
    let filters_zero = true;
    for (let y = 0; y < header.height; ++y) {
        filters_zero = filters_zero && rows[y * stride] === 0;
        rows.copy(indices, y * header.width, y * stride + 1, (y + 1) * stride);
    }
    return { ...header, indices, palette, shape, filters_zero };
}

// The table of keys the native players use, pressed in the page: each sequence ends at the
// boundary it says; s saves an exact indexed PNG of it.
async function test_keys(page, open) {
    const cases = [
        { keys: ['ArrowRight', 'ArrowRight', 'ArrowRight'], frame: '4' },
        { keys: ['3', 'ArrowRight', 'ArrowRight', 'ArrowLeft'], frame: '406' },
        { keys: ['4', 'PageUp'], frame: '589' },
        { keys: ['2', 'Shift+ArrowRight', 'PageDown', 'Home', 'ArrowRight'], frame: '2' },
        { keys: ['End'], frame: 'text' },
        { keys: ['End', 'ArrowLeft', 'ArrowLeft'], frame: '978' },
    ];
    for (const { keys, frame } of cases) {
        await open('program=intro&autoplay=0');
        await wait_for_frame(page, 1);
        for (const key of keys) await page.keyboard.press(key);
        const reached = await becomes(page, f => document.body.dataset.frame === f, frame);
        check(`keys ${keys.join(' ')} lead to ${frame}`, reached,
              JSON.stringify(await frame_shown(page)));
        if (frame !== 'text' && reached)
            await check_boundary(page, 'intro', boundary_of('intro', Number(frame)),
                                 `after ${keys.join(' ')}`);
    }

    await open('program=intro&autoplay=0&frame=560');
    await wait_for_frame(page, 560);
    // Playwright hears of no download from a Firefox driven over WebDriver BiDi, so the file is
    // taken where the page hands it to the browser: the link it follows.
    await page.evaluate(() => {
        window.saved_links = [];
        const follow = HTMLAnchorElement.prototype.click;
        HTMLAnchorElement.prototype.click = function () {
            if (this.download) window.saved_links.push({ name: this.download, href: this.href });
            follow.call(this);
        };
    });
    await page.keyboard.press('s');
    await page.keyboard.press('s');
    await page.waitForFunction(() => window.saved_links.length === 2, null, { timeout: wait_ms });
    const saved = await page.evaluate(async () => ({
        name: window.saved_links[0].name,
        again: window.saved_links[1].name,
        bytes: [...new Uint8Array(await (await fetch(window.saved_links[0].href)).arrayBuffer())],
    }));
    const png = read_indexed_png(Buffer.from(saved.bytes));
    const six_bit = Buffer.alloc(3 * png.indices.length);
    png.indices.forEach((index, i) => {
        for (let c = 0; c < 3; ++c) six_bit[3 * i + c] = png.palette[3 * index + c] >> 2;
    });
    const rgb_hash = crypto.createHash('sha256').update(six_bit).digest('hex');
    check('s saves boundary 560 as an exact indexed PNG named after it',
          saved.name === 'intro-0560.png' && png.width === 320 &&
              png.height === 200 && png.depth === 8 && png.colour_type === 3 &&
              png.filters_zero && rgb_hash === boundary_of('intro', 560).rgb_hash,
          `${saved.name} ${png.width} x ${png.height}, ${rgb_hash}`);
    check('the saved PNG says its pixels are 1.2 times as tall (pHYs 6:5)',
          String(png.shape) === '6,5,0', String(png.shape));
    check('a second s downloads the same name', saved.again === saved.name, saved.again);
    // F12 opens the browser's developer tools: the page leaves it alone.
    const f12 = await page.evaluate(() => {
        const event = new KeyboardEvent('keydown', { key: 'F12', cancelable: true, bubbles: true });
        document.dispatchEvent(event);
        return { taken: event.defaultPrevented, saved: window.saved_links.length };
    });
    check('F12 is left to the browser', !f12.taken && f12.saved === 2, JSON.stringify(f12));

    await page.keyboard.press('i');
    await page.keyboard.press('+');
    await page.keyboard.press('+');
    const info = await page.locator('#info').textContent();
    check('i shows the program, boundary, phase, speed and state; + doubles the speed',
          info.includes('intro') && info.includes('560') && info.includes('rotozoom') &&
              info.includes('4x') && info.includes('paused'),
          info);
    await page.keyboard.press('0');
    await page.keyboard.press('h');
    const help = await page.locator('#help').textContent();
    const help_lines = help.split('\n');
    check('h lists the keys of the table as they work in a page',
          help.includes('pause or play on') &&
              help_lines.some(line => /^s\t.*download/.test(line)) &&
              help_lines.some(line => /^Escape, q\tpause/.test(line)) && !help.includes('F12') &&
              !help.includes('quit'),
          help);
    await page.keyboard.press('q');
    const after_quit = await page.evaluate(() => ({
        playing: document.body.dataset.playing,
        info: document.getElementById('info').hidden,
        help: document.getElementById('help').hidden,
    }));
    check('q stops the page and puts away what is over the picture',
          after_quit.playing === 'false' && after_quit.info && after_quit.help,
          JSON.stringify(after_quit));
}

async function test_parameters(page, open) {
    await open('autoplay=0');
    await wait_for_frame(page, 1);
    await page.waitForTimeout(settle_ms);
    const paused = await frame_shown(page);
    check('autoplay=0 starts paused on the first boundary',
          paused.frame === '1' && paused.playing === 'false', JSON.stringify(paused));
    await page.keyboard.press(' ');
    await page.waitForFunction(() => Number(document.body.dataset.frame) > 1);
    check('autoplay=0 plays when asked', (await frame_shown(page)).playing === 'true');

    // The last boundary, played on to the text screen: held, then the run again.
    await open('program=intro&loop=1&frame=979');
    await wait_for_frame(page, 979);
    const loop = await page.evaluate(
        ({ wait_ms }) =>
            new Promise((resolve, reject) => {
                const seen = [];
                const observer = new MutationObserver(() => {
                    const { frame, playing } = document.body.dataset;
                    const last = seen.at(-1);
                    if (!last || last.frame !== frame || last.playing !== playing)
                        seen.push({ frame, playing, at: performance.now() });
                    if (seen.some(state => state.frame === 'text') && Number(frame) > 10) {
                        observer.disconnect();
                        resolve(seen);
                    }
                });
                observer.observe(document.body, { attributes: true });
                document.getElementById('play').click();
                setTimeout(() => reject(new Error(`no loop: ${JSON.stringify(seen)}`)),
                           wait_ms + 3000);
            }),
        { wait_ms });
    const text = loop.find(state => state.frame === 'text');
    const again = loop.find(state => state.frame === '1');
    const held_ms = again && text ? again.at - text.at : NaN;
    check('loop=1 holds the text screen 3 seconds, then plays from the first boundary',
          text && again && Math.abs(held_ms - text_hold_ms) < 250 &&
              loop.every(state => state.playing === 'true'),
          `held ${held_ms.toFixed(0)} ms: ${JSON.stringify(loop.map(state => state.frame))}`);

    await open('program=intro&frame=979');
    await wait_for_frame(page, 979);
    await page.keyboard.press(' ');
    check('without loop=1 the run stops on the text screen',
          await becomes(page, () => document.body.dataset.frame === 'text' &&
                                    document.body.dataset.playing === 'false'));
    // Burn leaves a blank text screen: its end is its last boundary, and frame=text is refused.
    await open('program=burn&frame=1099');
    await wait_for_frame(page, 1099);
    await page.keyboard.press(' ');
    check('burn stops on its last boundary',
          await becomes(page, () => document.body.dataset.frame === '1100' &&
                                    document.body.dataset.phase === 'burn' &&
                                    document.body.dataset.playing === 'false'));

    await open('controls=0');
    await page.waitForFunction(() => document.body.dataset.playing === 'true');
    const bare = await page.evaluate(() => ({
        controls_shown: getComputedStyle(document.getElementById('controls')).display !== 'none',
        stage_height: document.getElementById('stage').getBoundingClientRect().height,
    }));
    await page.keyboard.press(' ');
    const after_space = await frame_shown(page);
    await page.keyboard.press('ArrowRight');
    await wait_for_frame(page, Number(after_space.frame) + 1);
    check('controls=0 shows the picture alone and the keys still work',
          !bare.controls_shown && bare.stage_height === 780 && after_space.playing === 'false',
          JSON.stringify({ bare, after_space }));

    const warnings = [];
    const listen = message => message.type() === 'warning' && warnings.push(message.text());
    page.on('console', listen);
    await open('program=nonsense&frame=99999&fps=0&autoplay=2&loop=yes&controls=&fit=4&speed=2');
    await page.waitForFunction(() => document.body.dataset.playing === 'true');
    const notice = await page.getByRole('alert').textContent();
    const problems = [/unknown program 'nonsense'/, /frame must be/, /fps must be/,
                      /autoplay must be 0 or 1/, /loop must be 0 or 1/, /controls must be 0 or 1/,
                      /fit must be integer/, /unknown parameter 'speed'/];
    check('bad and unknown URL parameters are named in a notice and the console, and the intro ' +
          'plays',
          problems.every(problem => problem.test(notice) &&
                                    warnings.some(warning => problem.test(warning))) &&
              (await frame_shown(page)).program === 'intro',
          `${notice} | ${warnings.join(' | ')}`);
    page.off('console', listen);

    // A page that is not embedded takes no commands, not even from itself.
    await open('autoplay=0');
    await wait_for_frame(page, 1);
    await page.evaluate(() => window.postMessage({ command: 'seek', frame: 500 }, '*'));
    await page.waitForTimeout(settle_ms);
    check('a page that is not embedded ignores commands', (await frame_shown(page)).frame === '1');
}

// The page in an <iframe>: commands from its parent, events to it, and nothing from elsewhere.
async function test_embedding(page, origin, foreign_origin) {
    await page.goto(`${origin}/embed.html`);
    const player = page.frame({ name: 'player' });
    const bare = page.frame({ name: 'bare' });
    await wait_for_frame(player, 1);
    await wait_for_frame(bare, 1);
    const events = () => page.evaluate(() => window.events);
    const send = command => page.evaluate(command => window.send(command), command);
    // Waits for an event matching `expected` after the first `since` events, and returns it.
    const wait_for_event = async (expected, since) => {
        const handle = await page.waitForFunction(
            ({ expected, since }) => window.events.slice(since).find(
                event => Object.entries(expected).every(([key, value]) => event[key] === value)),
            { expected, since }, { timeout: wait_ms });
        return handle.jsonValue();
    };

    check('embedded: the first boundary is told to the parent',
          (await events()).some(event => event.event === 'boundary' && event.frame === 1 &&
                                         event.program === 'intro' && event.playing === false),
          JSON.stringify((await events()).slice(0, 3)));

    let since = (await events()).length;
    await send({ command: 'seek', frame: 600 });
    await wait_for_event({ event: 'boundary', frame: 600 }, since);
    await check_boundary(player, 'intro', boundary_of('intro', 600), 'embedded, after seek');

    since = (await events()).length;
    await send({ command: 'play' });
    const playing = await wait_for_event({ event: 'boundary', playing: true }, since);
    since = (await events()).length;
    await send({ command: 'pause' });
    const paused = await wait_for_event({ event: 'paused' }, since);
    check('embedded: play and pause, told as boundaries shown and paused',
          playing.frame > 600 && playing.phase === 'rotozoom' && paused.playing === false &&
              paused.frame === Number((await frame_shown(player)).frame),
          JSON.stringify({ playing, paused }));

    since = (await events()).length;
    await send({ command: 'choose', program: 'burn' });
    const chosen = await wait_for_event({ event: 'boundary', program: 'burn' }, since);
    await becomes(player, () => Number(document.body.dataset.frame) > 1);
    const burning = (await events()).slice(since).find(
        event => event.program === 'burn' && event.frame > 1 && event.playing);
    check('embedded: choose plays the other program from its first boundary',
          chosen.frame === 1 && burning !== undefined, JSON.stringify({ chosen, burning }));

    since = (await events()).length;
    await send({ command: 'seek', frame: 1099 });
    const ended = await wait_for_event({ event: 'ended' }, since);
    const stopped = await wait_for_event({ event: 'paused', frame: 1100 }, since);
    check('embedded: the end is told, then the pause it makes (burn\'s end its last boundary)',
          ended.frame === 1100 && ended.phase === 'burn' && stopped.playing === false,
          JSON.stringify({ ended, stopped }));
    since = (await events()).length;
    await send({ command: 'seek', frame: 'text' });
    const no_text = await wait_for_event({ event: 'error' }, since);
    check('embedded: burn has no text screen to seek to',
          /: frame must be 1 to 1100$/.test(no_text.message),
          JSON.stringify(no_text));
    await send({ command: 'seek', frame: 7 });
    await wait_for_frame(player, 7);

    // None of these may do anything: messages from other windows, told nothing; unknown or
    // malformed commands and code from the parent, told as errors.
    since = (await events()).length;
    await page.frame({ name: 'sibling' }).evaluate(() => {
        parent.frames.player.postMessage({ command: 'seek', frame: 100 }, '*');
    });
    await page.frame({ name: 'foreign' }).evaluate(() => {
        parent.frames[0].postMessage({ command: 'seek', frame: 200 }, '*');
        parent.frames[0].postMessage({ command: 'play' }, '*');
    });
    await player.evaluate(() => window.postMessage({ command: 'seek', frame: 300 }, '*'));
    const refused = [
        'play',
        { command: 'seek', frame: 'window.evaluated = true' },
        { command: 'seek', frame: '400' },
        { command: 'seek', frame: 0 },
        { command: 'seek', frame: 2.5 },
        { command: 'seek', frame: 5000 },
        { command: 'choose', program: 'toString' },
        { command: 'speed', speed: 3 },
        { command: 'speed', speed: '2' },
        { command: 'speed', speed: 32 },
        { command: 'crt', on: 1 },
        { command: 'constructor' },
        { command: '__proto__' },
        { command: 'eval', code: 'window.evaluated = true' },
        { command: ['play'] },
        null,
    ];
    for (const command of refused) await send(command);
    await page.waitForTimeout(settle_ms);
    const untouched = await frame_shown(player);
    const told = (await events()).slice(since);
    const evaluated = await player.evaluate(() => window.evaluated);
    check('embedded: messages from other windows, of this origin or another, are ignored, and ' +
          'each refused command is told as an error',
          untouched.frame === '7' && untouched.playing === 'false' && evaluated === undefined &&
              told.length === refused.length &&
              told.every(event => event.event === 'error' && /^refused /.test(event.message)),
          JSON.stringify({ untouched, told }));
    // Messages from one window arrive in order, so the ignored ones were all handled before this.
    await send({ command: 'seek', frame: 8 });
    check('embedded: commands still work after them',
          await becomes(player, () => document.body.dataset.frame === '8'));

    // The run's length, the speed and the monitor's look, told in a state event.
    since = (await events()).length;
    await send({ command: 'speed', speed: 0.25 });
    const slower = await wait_for_event({ event: 'state', speed: 0.25 }, since);
    check('embedded: speed, told in a state event with the run\'s length',
          slower.boundaries === 1100 && Math.abs(slower.duration - 1100 / 70.0863) < 0.001 &&
              slower.program === 'burn' && slower.crt === false &&
              (await player.locator('#speed').inputValue()) === '-2',
          JSON.stringify(slower));
    await send({ command: 'speed', speed: 1 });
    since = (await events()).length;
    await send({ command: 'crt', on: true });
    const crt_told = await Promise.race([
        wait_for_event({ event: 'state', crt: true }, since),
        wait_for_event({ event: 'error' }, since),
    ]);
    // Without WebGL2 the page says why and keeps the exact picture.
    check('embedded: crt turns the monitor\'s look on, or says why not',
          crt_told.event === 'state' || /WebGL2/.test(crt_told.message), JSON.stringify(crt_told));
    await send({ command: 'crt', on: false });

    const fullscreen_shown = frame => frame.evaluate(
        () => getComputedStyle(document.getElementById('fullscreen')).display !== 'none');
    check('embedded: the Full screen button only where the frame allows full screen',
          (await fullscreen_shown(player)) && !(await fullscreen_shown(bare)));
    // The sizes the README gives: the picture alone, or with one or two 40 px rows of controls.
    const sizes = [];
    for (const [frame, controls] of [[bare, 0], [player, 2], [page.frame({ name: 'wide' }), 1]]) {
        const screen = await frame.locator('#screen').boundingBox();
        const bar = await frame.locator('#controls').boundingBox();
        sizes.push({ screen: [screen.width, screen.height], bar: bar && bar.height,
                     playing_bar: controls ? await frame.evaluate(() => {
                         document.getElementById('play').textContent = 'Pause';
                         return document.getElementById('controls').getBoundingClientRect().height;
                     }) : null });
    }
    check('embedded: 640 x 480 with controls=0, 640 x 560 and 960 x 760 each show a 4:3 picture ' +
          'filling the frame\'s width',
          JSON.stringify(sizes) === JSON.stringify([
              { screen: [640, 480], bar: null, playing_bar: null },
              { screen: [640, 480], bar: 80, playing_bar: 80 },
              { screen: [960, 720], bar: 40, playing_bar: 40 },
          ]),
          JSON.stringify(sizes));

    // Played through at 16 times the speed, with a message over the picture on the way: at each
    // size the picture stays where it is, at its size.
    const boxes = [];
    for (const frame of [bare, player, page.frame({ name: 'wide' })]) {
        boxes.push(await frame.evaluate(() => new Promise(resolve => {
            const screen = document.getElementById('screen');
            const seen = new Set();
            let saved = false;
            const look = () => {
                const box = screen.getBoundingClientRect();
                seen.add([box.x, box.y, box.width, box.height].join(' '));
                if (!saved && Number(document.body.dataset.frame) > 400) {
                    saved = true;
                    document.dispatchEvent(new KeyboardEvent('keydown', { key: 's' }));
                }
                // The end: the intro's text screen, or burn's last boundary.
                if (['text', '1100'].includes(document.body.dataset.frame)) resolve([...seen]);
                else requestAnimationFrame(look);
            };
            const speed = document.getElementById('speed');
            speed.value = '4';
            speed.dispatchEvent(new Event('change'));
            document.getElementById('restart').click();
            requestAnimationFrame(look);
        })));
    }
    check('embedded: the picture never moves or changes size while playing',
          boxes.every(seen => seen.length === 1), JSON.stringify(boxes));
}

// The README's <iframe> snippet, from a file and from a server: the page plays in it with its
// Full screen button.
async function test_readme_snippet(browser, snippet_urls) {
    const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
    try {
        const page = await context.newPage();
        for (const url of snippet_urls) {
            await page.goto(url);
            const frame = page.frames().find(frame => frame !== page.mainFrame());
            const shown = frame &&
                await becomes(frame, () => Number(document.body.dataset.frame) > 1) &&
                await frame.evaluate(() => document.fullscreenEnabled &&
                    getComputedStyle(document.getElementById('fullscreen')).display !== 'none');
            check(`the README's snippet from ${url.split(':')[0]} plays, full screen allowed`,
                  shown === true);
        }
    } finally {
        await context.close();
    }
}

const launchers = browsers(['--disable-quic']);

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'web-player-test-'));
const burn_page = path.join(scratch, 'burn.html');
execFileSync(options.burn, ['--export', burn_page]);
const page_html = fs.readFileSync(page_file);
// The README's first snippet for embedding the page, beside the page under the name it gives.
const readme = fs.readFileSync(new URL('../../README.md', import.meta.url), 'utf8');
const snippet = readme.split('### Embedding it in a page')[1].match(/```html\n([^]*?)```/)[1];
const snippet_page = '<!doctype html><html lang="en"><head><meta charset="utf-8">' +
                     '<title>The README\'s snippet</title><link rel="icon" href="data:,"></head>' +
                     `<body>${snippet}</body></html>`;
const snippet_file = path.join(scratch, 'snippet.html');
fs.writeFileSync(snippet_file, snippet_page);
fs.writeFileSync(path.join(scratch, 'vga-demos.html'), page_html);
const foreign_server = await serve(new Map([['/player.html', page_html],
                                            ['/sibling.html', sibling_page]]));
const foreign_origin = `http://127.0.0.1:${foreign_server.address().port}`;
const server = await serve(new Map([['/player.html', page_html], ['/sibling.html', sibling_page],
                                    ['/embed.html', embedding_page(foreign_origin)],
                                    ['/snippet.html', snippet_page],
                                    ['/vga-demos.html', page_html]]));
const origin = `http://127.0.0.1:${server.address().port}`;

try {
    for (const launcher of launchers) {
        browser_name = launcher.name;
        const executable = find_on_path(...launcher.executables);
        if (!executable) {
            check('browser found', false, `no ${launcher.executables[0]} on PATH: run tools/install-deps`);
            continue;
        }
        const browser = await launcher.launch(executable);
        try {
            await test_browser(browser, pathToFileURL(page_file).href, origin, foreign_origin,
                               pathToFileURL(burn_page).href);
            await test_readme_snippet(browser, [pathToFileURL(snippet_file).href,
                                                `${origin}/snippet.html`]);
        } finally {
            await browser.close();
        }
    }
} finally {
    server.close();
    foreign_server.close();
    fs.rmSync(scratch, { recursive: true, force: true });
}

console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
