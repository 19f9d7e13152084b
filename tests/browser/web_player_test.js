// The web page in headless Chromium: its pictures held against the native framehash files,
// its text screen, pacing, controls, and that it asks for nothing beyond its own files.
//
//   node tests/browser/web_player_test.js --page build/web --golden tests/golden \
//        [--screenshot docs/web.png]
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { chromium } from 'playwright-core';


const { values: options } = parseArgs({
    options: {
        page: { type: 'string' },
        golden: { type: 'string' },
        screenshot: { type: 'string' },
    },
});
if (!options.page || !options.golden) {
    console.error('usage: web_player_test.js --page DIR --golden DIR [--screenshot FILE]');
    process.exit(2);
}
const page_root = path.resolve(options.page);
if (!fs.existsSync(path.join(page_root, 'index.html'))) {
    console.error(`web_player_test: no page in '${page_root}': run 'make web' first`);
    process.exit(1);
}

const refresh_hz = 70;
const rate_tolerance = 0.05;
const pacing_window_ms = 1000;
const text_attribute = 0x07;

let passed = 0;
let failed = 0;
function check(name, ok, detail = '') {
    if (ok) {
        ++passed;
        console.log(`ok   ${name}`);
    } else {
        ++failed;
        console.log(`FAIL ${name}${detail ? `: ${detail}` : ''}`);
    }
}

// "N PHASE INDEX_SHA256 RGB_SHA256" lines, then "text TEXT_SHA256".
function read_golden(program) {
    const boundaries = [];
    let text_hash = null;
    const file = path.join(options.golden, `${program}.framehash`);
    for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
        const fields = line.split(' ');
        if (fields[0] === 'text') text_hash = fields[1];
        else if (fields.length === 4)
            boundaries.push({ number: Number(fields[0]), phase: fields[1], rgb_hash: fields[3] });
    }
    return { boundaries, text_hash };
}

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

const content_types = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.wasm': 'application/wasm',
};

// A static file server for the page folder alone.
function serve(root) {
    const server = http.createServer((request, response) => {
        const { pathname } = new URL(request.url, 'http://127.0.0.1');
        const file = path.resolve(root, '.' + decodeURIComponent(pathname));
        const target = file === root ? path.join(root, 'index.html') : file;
        const is_file = fs.statSync(target, { throwIfNoEntry: false })?.isFile();
        if (!target.startsWith(root + path.sep) || !is_file) {
            response.writeHead(404).end();
            return;
        }
        const type = content_types[path.extname(target)] ?? 'application/octet-stream';
        response.writeHead(200, { 'content-type': type, 'cache-control': 'no-store' });
        fs.createReadStream(target).pipe(response);
    });
    return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}

function find_on_path(name) {
    for (const folder of (process.env.PATH ?? '').split(path.delimiter)) {
        const candidate = path.join(folder, name);
        try {
            fs.accessSync(candidate, fs.constants.X_OK);
            return candidate;
        } catch {
            // not in this folder
        }
    }
    return null;
}

// The canvas read back: SHA-256 of its pixels as 6-bit triples, and how many channels are not
// of the form (v << 2) | (v >> 4) or not opaque.
function read_canvas(page) {
    return page.evaluate(async () => {
        const canvas = document.getElementById('picture');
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
    });
}

function frame_shown(page) {
    return page.evaluate(() => ({ ...document.body.dataset }));
}

async function wait_for_frame(page, frame) {
    await page.waitForFunction(f => document.body.dataset.frame === f, String(frame),
                               { timeout: 10000 });
}

async function check_boundary(page, program, boundary, how) {
    const shown = await frame_shown(page);
    const canvas = await read_canvas(page);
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

// The character set of the text screen as the core gives it to the page, one character a byte.
function character_set(page) {
    return page.evaluate(async () => {
        const { default: create_demo } = await import('./demo.js');
        const demo = await create_demo();
        return Array.from(demo.UTF8ToString(demo._demo_code_page_437()));
    });
}

// The 4,000 bytes of the text screen as the page shows it: each character back to its code
// page 437 byte, with the attribute every cell of both programs' text screens carries.
function text_screen_hash(lines, characters) {
    const byte_of = new Map();
    for (let byte = 255; byte >= 1; --byte) byte_of.set(characters[byte], byte);
    const cells = [];
    for (const line of lines)
        for (const character of line) cells.push(byte_of.get(character) ?? -1, text_attribute);
    return crypto.createHash('sha256').update(Uint8Array.from(cells)).digest('hex');
}

const server = await serve(page_root);
const origin = `http://127.0.0.1:${server.address().port}`;
const executable = find_on_path('chromium');
if (!executable) {
    console.error('web_player_test: no chromium on PATH: run tools/install-deps');
    process.exit(1);
}
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'web-player-test-'));
const context = await chromium.launchPersistentContext(profile, {
    executablePath: executable,
    headless: true,
    viewport: { width: 960, height: 780 },
    args: [
        '--headless',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
    ],
});

const foreign_requests = [];
const page_errors = [];
await context.route(
    url => !url.href.startsWith(origin + '/'),
    route => {
        foreign_requests.push(route.request().url());
        return route.abort();
    });
const page = context.pages()[0] ?? (await context.newPage());
const missing_files = [];
page.on('response', response => {
    if (response.status() >= 400) missing_files.push(`${response.url()} (${response.status()})`);
});
page.on('pageerror', error => page_errors.push(String(error)));
page.on('console', message => {
    if (message.type() === 'error') page_errors.push(message.text());
});

async function open(query) {
    await page.goto(`${origin}/?${query}`);
}

try {
    for (const program of ['intro', 'burn']) {
        const golden = read_golden(program);

        for (const boundary of sample_boundaries(golden.boundaries)) {
            await open(`program=${program}&frame=${boundary.number}`);
            await wait_for_frame(page, boundary.number);
            await check_boundary(page, program, boundary, 'from the URL');
        }

        await open(`program=${program}&frame=text`);
        await wait_for_frame(page, 'text');
        const text = await page.evaluate(() => {
            const screen = document.getElementById('screen').getBoundingClientRect();
            const pre = document.getElementById('text-screen');
            const text_mode = document.getElementById('text-mode');
            const cursor = document.getElementById('cursor');
            const box = cursor.getBoundingClientRect();
            return {
                lines: pre.textContent.split('\n'),
                phase: document.body.dataset.phase,
                canvas_hidden: getComputedStyle(document.getElementById('picture')).display === 'none',
                colour: getComputedStyle(pre).color,
                background: getComputedStyle(text_mode).backgroundColor,
                selectable: getComputedStyle(pre).userSelect !== 'none',
                fits: pre.scrollWidth <= screen.width + 1 && pre.scrollHeight <= screen.height + 1,
                cursor: { row: Number(cursor.dataset.row), column: Number(cursor.dataset.column) },
                cursor_cell: {
                    row: Math.floor(((box.top - screen.top) / screen.height) * 25),
                    column: Math.floor(((box.left - screen.left) / screen.width) * 80),
                },
                blinking: getComputedStyle(cursor).animationName !== 'none',
            };
        });
        const region = page.getByRole('region', { name: 'Text screen' });
        check(`${program} text screen: a named region a screen reader reads`,
              (await region.count()) === 1 &&
                  (await region.textContent()).includes(text.lines.join('\n')));
        const expected_cursor = program === 'intro' ? { row: 12, column: 0 }
                                                    : { row: 0, column: 0 };
        check(`${program} text screen: 80 x 25 cells`,
              text.lines.length === 25 && text.lines.every(line => [...line].length === 80),
              `${text.lines.length} lines`);
        check(`${program} text screen: text matches framehash`,
              text_screen_hash(text.lines, await character_set(page)) === golden.text_hash);
        check(`${program} text screen: shown instead of the canvas`,
              text.canvas_hidden && text.phase === 'text');
        check(`${program} text screen: light grey on black, selectable, fits the screen`,
              text.colour === 'rgb(170, 170, 170)' && text.background === 'rgb(0, 0, 0)' &&
                  text.selectable && text.fits,
              JSON.stringify(text));
        const cursor_place = `row ${expected_cursor.row}, column ${expected_cursor.column}`;
        check(`${program} text screen: blinking cursor at ${cursor_place}`,
              JSON.stringify(text.cursor) === JSON.stringify(expected_cursor) &&
                  JSON.stringify(text.cursor_cell) === JSON.stringify(expected_cursor) &&
                  text.blinking,
              JSON.stringify({ cursor: text.cursor, cell: text.cursor_cell }));

        for (const fps of program === 'intro' ? [refresh_hz, 35] : [refresh_hz]) {
            await open(`program=${program}` + (fps === refresh_hz ? '' : `&fps=${fps}`));
            await page.waitForFunction(() => document.body.dataset.playing === 'true');
            const { boundaries } = await measure_rate(page, pacing_window_ms);
            check(`${program} plays at ${fps} boundaries a second`,
                  Math.abs(boundaries - fps) <= fps * rate_tolerance,
                  `${boundaries.toFixed(2)} a second`);
            console.log(`     measured ${boundaries.toFixed(2)} a second`);
        }
    }

    await open('program=burn&fps=max');
    await page.waitForFunction(() => document.body.dataset.playing === 'true');
    const fastest = await measure_rate(page, pacing_window_ms);
    check('fps=max shows the next boundary at every display refresh',
          Math.abs(fastest.boundaries - fastest.refreshes) <= fastest.refreshes * rate_tolerance,
          JSON.stringify(fastest));

    const intro = read_golden('intro').boundaries;
    const boundary = number => intro[number - 1];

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
    await check_boundary(page, 'intro', boundary(599), 'after ArrowLeft (replay)');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await wait_for_frame(page, 601);
    await check_boundary(page, 'intro', boundary(601), 'after ArrowRight twice');
    await page.getByRole('button', { name: 'Step one boundary' }).click();
    await wait_for_frame(page, 602);
    await page.getByRole('button', { name: 'Step back one boundary' }).click();
    await wait_for_frame(page, 601);
    await check_boundary(page, 'intro', boundary(601), 'after the step buttons');

    await page.locator('#scrubber').evaluate(scrubber => {
        scrubber.value = '341';
        scrubber.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await wait_for_frame(page, 341);
    await check_boundary(page, 'intro', boundary(341), 'after scrubbing back');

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
        return { ...document.body.dataset };
    });
    check('choosing burn plays it from its first boundary',
          switched.program === 'burn' && switched.frame === '1' && switched.playing === 'true',
          JSON.stringify(switched));

    await open('program=nonsense&frame=99999&fps=0');
    await page.waitForFunction(() => document.body.dataset.playing === 'true');
    const notice = await page.getByRole('alert').textContent();
    check('bad URL parameters are named in a notice and the intro plays',
          /unknown program 'nonsense'/.test(notice) && /frame must be/.test(notice) &&
              /fps must be/.test(notice) && (await frame_shown(page)).program === 'intro',
          notice);

    if (options.screenshot) {
        await open('program=intro&frame=560');
        await wait_for_frame(page, 560);
        fs.mkdirSync(path.dirname(options.screenshot), { recursive: true });
        await page.screenshot({ path: options.screenshot });
        console.log(`screenshot: ${options.screenshot}`);
    }
} catch (error) {
    check('browser session', false, error.stack ?? String(error));
} finally {
    await context.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
}

check("no request beyond the page's own files", foreign_requests.length === 0,
      foreign_requests.join(' '));
check('every file the page asks for is in the page folder', missing_files.length === 0,
      missing_files.join(' '));
check('no errors on the page', page_errors.length === 0, page_errors.join(' | '));

console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
