// Exported lossy video as people play it: MP4 (H.264) and WebM (VP9) of both programs, a few
// boundaries from every phase at the default 1600 x 1200, in Debian's Chromium and Firefox
// (each frame drawn from a <video> onto a canvas) and in mpv (its window under the X server
// that DISPLAY names, as its screenshot of the window holds it). The colours at the centres of
// pixels inside areas of one colour are held against the exact colours of the boundary shown,
// one palette colour at a time:
// - against the same file decoded by ffmpeg as its tags say (BT.601, limited range): what the
//   player adds is at most 2 levels, so it honours the tags;
// - against the exact colour: the matrix and the encoder's loss together stay within a few
//   levels (a player or file that takes BT.709 for BT.601 is 10 or more off in blue).
//
//   node tests/browser/video_colours_test.js --intro build/release/intro --burn build/release/burn
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { browsers } from './browsers.js';
import { find_on_path } from './find_on_path.js';

const { values: options } = parseArgs({
    options: { intro: { type: 'string' }, burn: { type: 'string' } },
});
if (!options.intro || !options.burn) {
    console.error('usage: video_colours_test.js --intro PROGRAM --burn PROGRAM');
    process.exit(2);
}

// Boundaries from each phase, a short run each: circles, smear, rotozoom and sort wipe, and
// the burn's brown, white, yellow and red. The video goes on past the boundaries looked at: a
// seek into a video's last frame may show the one before it while the player marks the end.
const clips = [
    { program: 'intro', first: 100, sought: [102, 105] },
    { program: 'intro', first: 380, sought: [382, 385] },
    { program: 'intro', first: 560, sought: [562, 565] },
    { program: 'intro', first: 800, sought: [802, 805] },
    { program: 'burn', first: 300, sought: [302, 305] },
    { program: 'burn', first: 700, sought: [702, 705] },
    { program: 'burn', first: 1000, sought: [1002, 1005] },
];
const clip_length = 11;
const formats = ['mp4', 'webm'];
const fps = 70;
const width = 1600;
const height = 1200;
const frame_bytes = 320 * 200 * 3;
// What the player adds to the file's own colours, and what the file loses with them.
const player_tolerance = 2;
const colour_tolerance = 6;
const wait_ms = 20000;
const redraw_ms = 3000;

let failed = 0;
let passed = 0;
function check(name, ok, detail = '') {
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${ok || !detail ? '' : `: ${detail}`}`);
    if (ok) ++passed;
    else ++failed;
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'video-colours-test-'));
for (const clip of clips) {
    clip.range = `${clip.first}-${clip.first + clip_length - 1}`;
    clip.name = `${clip.program}-${clip.first}`;
    const program = options[clip.program];
    for (const format of formats) {
        execFileSync(program, ['--export', path.join(scratch, `${clip.name}.${format}`),
                               '--frames', clip.range]);
    }
    // The exact pictures, 320 x 200 RGB each.
    clip.exact = execFileSync(program, ['--export', '-', '--frames', clip.range],
                              { maxBuffer: 1 << 26 });
}
const frame_of = (pictures, index) => pictures.subarray(index * frame_bytes, (index + 1) * frame_bytes);

// The centre of every pixel of a file's frames decoded by ffmpeg as its tags say, 320 x 200 RGB
// each.
function decoded_centres(file) {
    const frames = execFileSync('ffmpeg', ['-v', 'error', '-nostdin', '-i', file, '-fps_mode',
                                           'passthrough', '-vf', 'scale=flags=accurate_rnd+full_chroma_int',
                                           '-f', 'rawvideo', '-pix_fmt', 'rgb24', 'pipe:1'],
                                { maxBuffer: 1 << 30 });
    const count = frames.length / (width * height * 3);
    const centres = Buffer.alloc(count * frame_bytes);
    for (let i = 0; i < count; ++i) {
        const frame = frames.subarray(i * width * height * 3);
        centres_of(frame, width, height, width / 320, height / 200, 3).copy(centres, i * frame_bytes);
    }
    return centres;
}

// The colour at the centre of each of the 320 x 200 pixels in an image of `channels` bytes a
// pixel, each pixel `columns` x `rows` of it.
function centres_of(data, image_width, image_height, columns, rows, channels) {
    const centres = Buffer.alloc(frame_bytes);
    for (let y = 0; y < 200; ++y) {
        for (let x = 0; x < 320; ++x) {
            const at = channels * (Math.floor(y * rows + rows / 2) * image_width + Math.floor(x * columns + columns / 2));
            for (let c = 0; c < 3; ++c) centres[3 * (y * 320 + x) + c] = data[at + c];
        }
    }
    return centres;
}

// How far apart two 320 x 200 RGB pictures are: the sum of their differences, one per channel.
function distance(a, b) {
    let sum = 0;
    for (let i = 0; i < a.length; ++i) sum += Math.abs(a[i] - b[i]);
    return sum;
}

// The exported boundary nearest to a picture shown, as an index from the first.
function nearest_boundary(clip, shown, sought) {
    let nearest = sought;
    let least = distance(shown, frame_of(clip.exact, sought));
    for (let candidate = 0; candidate < clip_length; ++candidate) {
        const apart = distance(shown, frame_of(clip.exact, candidate));
        if (apart < least) [nearest, least] = [candidate, apart];
    }
    return nearest;
}

// The centres of pixels whose eight neighbours are of their colour: away from any edge, where
// 4:2:0 chroma and the encoder's blocks change least.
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

// The differences of every palette colour, one list per colour, from the exact colour and from
// the file's own, over the pictures a player showed.
class Differences {
    constructor() {
        this.from_exact = new Map();
        this.from_file = new Map();
    }

    add(exact, decoded, shown) {
        for (const [x, y, colour] of inner_pixels(exact)) {
            const at = 3 * (y * 320 + x);
            let worst_exact = 0;
            let worst_file = 0;
            for (let c = 0; c < 3; ++c) {
                worst_exact = Math.max(worst_exact, Math.abs(exact[at + c] - shown[at + c]));
                worst_file = Math.max(worst_file, Math.abs(decoded[at + c] - shown[at + c]));
            }
            for (const [map, worst] of [[this.from_exact, worst_exact], [this.from_file, worst_file]]) {
                if (!map.has(colour)) map.set(colour, []);
                map.get(colour).push(worst);
            }
        }
    }

    // Each colour whose median is over `tolerance`, as '#rrggbb by N'.
    static over(map, tolerance) {
        const median = values => values.slice().sort((a, b) => a - b)[values.length >> 1];
        return [...map].filter(([, values]) => median(values) > tolerance)
            .map(([colour, values]) => `#${colour.toString(16).padStart(6, '0')} by ${median(values)}`);
    }

    report(player) {
        check(`${player}: each of ${this.from_file.size} palette colours within ${player_tolerance} of ` +
              'the files as their tags say', this.from_file.size > 50 &&
              Differences.over(this.from_file, player_tolerance).length === 0,
              Differences.over(this.from_file, player_tolerance).join(', '));
        check(`${player}: each palette colour within ${colour_tolerance} of its exact colour`,
              Differences.over(this.from_exact, colour_tolerance).length === 0,
              Differences.over(this.from_exact, colour_tolerance).join(', '));
    }
}

// Shows each clip's sought boundaries through `show(file, time)`, which gives the centres of
// the frame the player shows then, and holds what it showed. A browser shows the frame of a
// moment (sought in the middle of the frame), mpv the first frame at or after it (sought just
// before the frame).
async function hold_player(player, show, offset = 0.5) {
    const differences = new Differences();
    for (const clip of clips) {
        for (const format of formats) {
            const file = path.join(scratch, `${clip.name}.${format}`);
            clip.decoded ??= {};
            clip.decoded[format] ??= decoded_centres(file);
            for (const boundary of clip.sought) {
                const index = boundary - clip.first;
                const time = (index + offset) / fps;
                // The player may present the sought frame a little after it says the seek is
                // done, as a loaded machine decodes late: the picture is taken again until it is
                // that frame.
                let shown;
                let nearest;
                for (const deadline = Date.now() + redraw_ms; ;) {
                    shown = await show(file, time);
                    nearest = nearest_boundary(clip, shown, index);
                    if (nearest === index || Date.now() > deadline) break;
                    await new Promise(resolve => setTimeout(resolve, 50));
                }
                check(`${player}: ${path.basename(file)} at ${time.toFixed(3)} s shows boundary ${boundary}`,
                      nearest === index, `it shows ${clip.first + nearest}`);
                differences.add(frame_of(clip.exact, index), frame_of(clip.decoded[format], index), shown);
            }
        }
    }
    differences.report(player);
}

// The files from a server of our own on the loopback: a canvas that drew a video from file://
// may not be read. It answers ranges, as a player seeking asks for them.
fs.writeFileSync(path.join(scratch, 'index.html'),
                 '<!doctype html><video muted preload="auto"></video><canvas></canvas>');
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

const players = browsers(['--autoplay-policy=no-user-gesture-required']);

async function hold_browser(browser_name, browser) {
    const page = await browser.newPage();
    page.setDefaultTimeout(wait_ms);
    await page.goto(`${origin}/index.html`);
    let loaded_file = null;
    await hold_player(browser_name, async (file, time) => {
        const name = path.basename(file);
        if (loaded_file !== name) {
            const size = await page.evaluate(async ({ name, width, height }) => {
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
            }, { name, width, height });
            if (size[0] !== width || size[1] !== height)
                throw new Error(`${name} plays at ${size[0]} x ${size[1]}`);
            loaded_file = name;
        }
        await page.evaluate(async time => {
            const video = document.querySelector('video');
            await new Promise(resolve => {
                video.onseeked = resolve;
                video.currentTime = time;
            });
        }, time);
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
        }, { columns: width / 320, rows: height / 200 }));
    });
}

// mpv drawing with OpenGL (Mesa's, on the processor), its window as large as the screen of
// tests/run_with_xvfb.sh holds at 4:3, driven through its JSON IPC socket: each seek exact, then
// a screenshot of the window.
const mpv_window = [1280, 960];
async function hold_mpv() {
    const socket_path = path.join(scratch, 'mpv.socket');
    const [shown_width, shown_height] = mpv_window;
    // --gpu-sw: Mesa drawing on the processor is what a machine without a graphics card has.
    const mpv = spawn('mpv', ['--no-config', '--vo=gpu', '--gpu-sw=yes', '--pause', '--idle=yes', '--force-window=yes',
                              '--no-border', `--geometry=${shown_width}x${shown_height}+0+0`,
                              '--keepaspect=no', '--hr-seek=yes', '--osd-level=0', '--no-osc',
                              '--no-audio', `--input-ipc-server=${socket_path}`],
                      { stdio: 'ignore' });
    try {
        for (const deadline = Date.now() + wait_ms; !fs.existsSync(socket_path);) {
            if (Date.now() > deadline) throw new Error('mpv made no IPC socket');
            await new Promise(resolve => setTimeout(resolve, 50));
        }
        const connection = net.connect(socket_path);
        await new Promise((resolve, reject) => connection.once('connect', resolve).once('error', reject));
        let buffered = '';
        const waiting = new Map();
        let request = 0;
        connection.on('data', data => {
            buffered += data;
            for (let end; (end = buffered.indexOf('\n')) >= 0;) {
                const reply = JSON.parse(buffered.slice(0, end));
                buffered = buffered.slice(end + 1);
                if (reply.event === 'playback-restart') waiting.get('restart')?.();
                if (reply.event === 'end-file' && reply.reason === 'error')
                    waiting.get('restart')?.(new Error(`mpv cannot play it: ${reply.file_error}`));
                if (reply.request_id !== undefined) waiting.get(reply.request_id)?.(reply);
            }
        });
        const command = (...args) => new Promise((resolve, reject) => {
            const id = ++request;
            const timer = setTimeout(() => reject(new Error(`mpv: no answer to ${args[0]}`)), wait_ms);
            waiting.set(id, reply => {
                clearTimeout(timer);
                waiting.delete(id);
                if (reply.error === 'success') resolve(reply.data);
                else reject(new Error(`mpv: ${args[0]}: ${reply.error}`));
            });
            connection.write(`${JSON.stringify({ command: args, request_id: id })}\n`);
        });
        // The next frame shown after a load or a seek.
        const restarted = () => new Promise((resolve, reject) => {
            const timer = setTimeout(() => reject(new Error('mpv showed no frame')), wait_ms);
            waiting.set('restart', error => {
                clearTimeout(timer);
                waiting.delete('restart');
                if (error) reject(error);
                else resolve();
            });
        });
        let loaded_file = null;
        const shot = path.join(scratch, 'mpv.png');
        await hold_player('mpv', async (file, time) => {
            if (loaded_file !== file) {
                const ready = restarted();
                await command('loadfile', file);
                await ready;
                loaded_file = file;
            }
            const ready = restarted();
            await command('seek', String(time), 'absolute+exact');
            await ready;
            await command('screenshot-to-file', shot, 'window');
            const image = execFileSync('ffmpeg', ['-v', 'error', '-nostdin', '-i', shot, '-f', 'rawvideo',
                                                  '-pix_fmt', 'rgb24', 'pipe:1'], { maxBuffer: 1 << 26 });
            if (image.length !== shown_width * shown_height * 3)
                throw new Error(`mpv's window is not ${shown_width} x ${shown_height}`);
            return centres_of(image, shown_width, shown_height, shown_width / 320, shown_height / 200, 3);
        }, -0.1);
        connection.end();
    } finally {
        mpv.kill();
    }
}

try {
    for (const launcher of players) {
        const executable = find_on_path(...launcher.executables);
        if (!executable) {
            check(`${launcher.name} found`, false, `no ${launcher.executables[0]} on PATH: run tools/install-deps`);
            continue;
        }
        const browser = await launcher.launch(executable);
        try {
            await hold_browser(launcher.name, browser);
        } catch (error) {
            check(`${launcher.name} plays the videos`, false, error.message);
        } finally {
            await browser.close();
        }
    }
    if (!find_on_path('mpv')) {
        check('mpv found', false, 'no mpv on PATH: run tools/install-deps');
    } else {
        await hold_mpv().catch(error => check('mpv plays the videos', false, error.message));
    }
} finally {
    server.close();
    fs.rmSync(scratch, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
