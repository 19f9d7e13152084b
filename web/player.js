// The page's player: runs a program in WebAssembly and chooses which computed boundary is on
// screen. Nothing here changes what the program computes. create_demo comes from demo.js, the
// core's glue, and demo_wasm from demo_wasm.js, the core itself, gzipped: scripts of their own
// in the page.

// As the native players accept: 1 to 1000, or max for one boundary per display refresh.
const largest_fps = 1000;

const element = id => document.getElementById(id);
const canvas = element('picture');
const text_mode = element('text-mode');
const text_canvas = element('text-picture');
const crt_canvas = element('crt-picture');
const text_screen = element('text-screen');
const program_choice = element('program');
const play_button = element('play');
const scrubber = element('scrubber');
const status = element('status');
const fullscreen_button = element('fullscreen');
const notice = element('notice');

// The core, inflated by the browser and started with what the glue hands it.
async function core_instance(imports) {
    const packed = Uint8Array.from(atob(demo_wasm), c => c.charCodeAt(0));
    const inflated = new Blob([packed]).stream().pipeThrough(new DecompressionStream('gzip'));
    return WebAssembly.instantiate(await new Response(inflated).arrayBuffer(), imports);
}
const demo = await create_demo({
    instantiateWasm(imports, receive) {
        core_instance(imports).then(({ instance, module }) => receive(instance, module));
        return {};
    },
});
const api = {
    open: demo.cwrap('demo_open', 'number', ['string']),
    close: demo._demo_close,
    boundary_count: demo._demo_boundary_count,
    advance: demo._demo_advance,
    boundary: demo._demo_boundary,
    phase: session => demo.UTF8ToString(demo._demo_phase(session)),
    ended: session => demo._demo_ended(session) !== 0,
    picture: demo._demo_picture,
    text_screen: demo._demo_text_screen,
    text_picture: demo._demo_text_picture,
    next_blink: demo._demo_next_blink,
    seek: demo._demo_seek,
    phase_start: demo._demo_phase_start,
    picture_indices: demo._demo_picture_indices,
    picture_palette: demo._demo_picture_palette,
    text_indices: demo._demo_text_indices,
    text_palette: demo._demo_text_palette,
};
// The one table of keys the native players use too: each key's action, and for the phase keys
// which phase.
const controls = demo.UTF8ToString(demo._demo_controls()).trimEnd().split('\n').map(row => {
    const [keys, label, action, description] = row.split('\t');
    return { keys: keys.split('\x1f'), label, action, description };
});
const key_actions = new Map(controls.flatMap(
    control => control.keys.map((key, index) => [key, { action: control.action, index }])));
// The character each byte of the text screen shows.
const characters = Array.from(demo.UTF8ToString(demo._demo_code_page_437()));
const programs = [...program_choice.options].map(option => option.value);

const screen_width = demo._demo_screen_width();
const screen_height = demo._demo_screen_height();
const text_columns = demo._demo_text_columns();
const text_rows = demo._demo_text_rows();
// The VGA's own refresh rates: mode 13h's paces the boundaries, mode 03h's the cursor's blink.
const refresh_hz = demo._demo_refresh_frames() / demo._demo_refresh_seconds();
const text_refresh_hz = demo._demo_text_refresh_frames() / demo._demo_text_refresh_seconds();
// Boundaries in one second, for the one-second steps.
const second = 70;
const text_hold_ms = demo._demo_text_hold_seconds() * 1000;
const context = canvas.getContext('2d');
canvas.width = screen_width;
canvas.height = screen_height;
const text_context = text_canvas.getContext('2d');
text_canvas.width = demo._demo_text_picture_width();
text_canvas.height = demo._demo_text_picture_height();

// A position in the run: boundaries 1 to count, then count + 1 for the text screen left at the end.
const run = {
    name: '',
    session: 0,
    count: 0,
    get text_position() {
        return this.count + 1;
    },
    get position() {
        return api.ended(this.session) ? this.text_position : api.boundary(this.session);
    },
};

// Pacing on the display's refresh clock: the boundary due at a refresh is the one whose slot
// holds the refresh's timestamp, counted from the refresh that showed the first of them.
const pacing = {
    fps: refresh_hz, // null: the next boundary at every refresh
    speed: 0, // the rate times 2^speed, from -4 to 4
    loop: false, // after the text screen's hold, play again from the first boundary
    playing: false,
    start_time: null,
    start_position: 1,
    request: 0,
    resume_when_visible: false,
};

// The text screen's cursor blinks on its own clock of text-mode refreshes, as in the window.
const text_blink = {
    shown_since: null, // null while graphics are shown
    timer: 0,
};

// What the page shows, told to the page that embeds it. The events hold nothing the page does
// not show, so they go to whatever page that is.
function tell_parent(event) {
    if (window.parent === window) return;
    const { program, frame, phase, playing } = document.body.dataset;
    const shown = { program, frame: frame === 'text' ? frame : Number(frame), phase };
    window.parent.postMessage({ event, ...shown, playing: playing === 'true' }, '*');
}

function say(message) {
    notice.textContent = message;
    notice.hidden = !message;
}

function open_program(name) {
    if (run.session) api.close(run.session);
    run.session = api.open(name);
    run.name = name;
    run.count = api.boundary_count(run.session);
    program_choice.value = name;
    scrubber.max = String(run.text_position);
}

// A boundary's number, or 'text' for the text screen, as a position in the run; null otherwise.
function position_of(frame) {
    if (frame === 'text') return run.text_position;
    return Number.isInteger(frame) && frame >= 1 && frame <= run.count ? frame : null;
}

// Any position, backwards too: the core goes on from the nearest state it kept.
function go_to(position) {
    api.seek(run.session, Math.min(Math.max(position, 1), run.text_position));
    show();
}

// While playing, the words that follow the boundary change only this often: each change lays
// out the page again, and nobody reads 70 numbers a second.
const labels_every_ms = 250;
const shown = {
    at_text: null,
    picture: null, // an ImageData over the core's picture, while its memory stays where it is
    labels_at: -Infinity,
};

function show() {
    const at_text = api.ended(run.session);
    const frame = at_text ? 'text' : String(api.boundary(run.session));
    const phase = at_text ? 'text' : api.phase(run.session);
    if (at_text) {
        if (text_blink.shown_since === null) show_text_screen();
    } else {
        leave_text_screen();
        if (crt.on) {
            draw_crt();
        } else {
            const address = api.picture(run.session);
            const { picture } = shown;
            if (picture === null || picture.data.buffer !== demo.HEAPU8.buffer ||
                picture.data.byteOffset !== address) {
                const rgba = new Uint8ClampedArray(demo.HEAPU8.buffer, address,
                                                   4 * screen_width * screen_height);
                shown.picture = new ImageData(rgba, screen_width, screen_height);
            }
            context.putImageData(shown.picture, 0, 0);
        }
    }
    if (shown.at_text !== at_text) {
        canvas.hidden = at_text || crt.on;
        text_mode.hidden = !at_text;
        shown.at_text = at_text;
    }
    if (!pacing.playing || at_text || performance.now() >= shown.labels_at + labels_every_ms)
        show_labels();
    // The attributes follow every boundary: no style rule reads them, so they cost no layout.
    const { dataset } = document.body;
    const changed = dataset.frame !== frame || dataset.program !== run.name;
    if (dataset.program !== run.name) dataset.program = run.name;
    if (dataset.frame !== frame) dataset.frame = frame;
    if (dataset.phase !== phase) dataset.phase = phase;
    if (changed) tell_parent('boundary');
}

// The status line, the scrubber and the info line, for the position now.
function show_labels() {
    const at_text = run.position === run.text_position;
    const description = at_text ? `Text screen, after boundary ${run.count}`
                                : `Boundary ${run.position} of ${run.count}, ` +
                                      api.phase(run.session);
    status.textContent = description;
    scrubber.value = String(run.position);
    scrubber.setAttribute('aria-valuetext', description);
    show_info();
    shown.labels_at = performance.now();
}

// The text screen as the window paints it, and over it the same characters as transparent text
// in the same cells, to select, copy and read aloud.
function show_text_screen() {
    const cells = demo.HEAPU8.subarray(api.text_screen(run.session));
    const lines = [];
    for (let row = 0; row < text_rows; ++row) {
        let line = '';
        for (let column = 0; column < text_columns; ++column)
            line += characters[cells[2 * (row * text_columns + column)]];
        lines.push(line);
    }
    text_screen.textContent = lines.join('\n');
    text_blink.shown_since = performance.now();
    paint_text_screen();
}

function paint_text_screen() {
    const since = text_blink.shown_since;
    const refreshes = Math.floor(((performance.now() - since) * text_refresh_hz) / 1000);
    const { width, height } = text_canvas;
    const rgba = new Uint8ClampedArray(demo.HEAPU8.buffer,
                                       api.text_picture(run.session, refreshes), 4 * width * height);
    text_context.putImageData(new ImageData(rgba, width, height), 0, 0);
    if (crt.on) draw_crt();
    const next_ms = since + (api.next_blink(refreshes) * 1000) / text_refresh_hz;
    text_blink.timer = setTimeout(paint_text_screen, Math.ceil(next_ms - performance.now()));
}

// The monitor's picture (c, crt=1) where the browser has WebGL2; else the exact one.
const crt = { on: false, draw: undefined };

function crt_drawing() {
    if (crt.draw === undefined) {
        try {
            crt.draw = make_crt_drawing(crt_canvas, demo);
        } catch (error) {
            console.error(error);
            crt.draw = null;
        }
    }
    return crt.draw;
}

function set_crt(on) {
    if (on && !crt_drawing()) {
        say("The monitor's picture needs WebGL2, which this browser does not offer.");
        return;
    }
    crt.on = on;
    document.body.dataset.crt = String(on);
    crt_canvas.hidden = !on;
    text_canvas.style.visibility = on ? 'hidden' : '';
    shown.at_text = null; // which canvas shows is chosen again
    redraw();
}

function draw_crt() {
    if (crt_canvas.width === 0 || crt_canvas.height === 0) return;
    if (api.ended(run.session)) {
        crt.draw(api.text_indices(run.session), api.text_palette(run.session),
                        text_canvas.width, text_canvas.height);
    } else {
        crt.draw(api.picture_indices(run.session), api.picture_palette(run.session),
                        screen_width, screen_height);
    }
    const size = `${crt_canvas.width}x${crt_canvas.height}`;
    if (document.body.dataset.crtDrawn !== size) document.body.dataset.crtDrawn = size;
}

function redraw() {
    if (text_blink.shown_since !== null) {
        clearTimeout(text_blink.timer);
        paint_text_screen();
    } else {
        show();
    }
}

// At the canvas's size in device pixels.
const crt_resized = new ResizeObserver(([entry]) => {
    const box = entry.devicePixelContentBoxSize?.[0];
    const width = box ? box.inlineSize : Math.round(entry.contentRect.width * devicePixelRatio);
    const height = box ? box.blockSize : Math.round(entry.contentRect.height * devicePixelRatio);
    if (width === crt_canvas.width && height === crt_canvas.height) return;
    crt_canvas.width = width;
    crt_canvas.height = height;
    if (crt.on) redraw();
});
try {
    crt_resized.observe(crt_canvas, { box: 'device-pixel-content-box' });
} catch {
    crt_resized.observe(crt_canvas);
}

function leave_text_screen() {
    clearTimeout(text_blink.timer);
    text_blink.shown_since = null;
}

// 80 x 25 cells stretched over the 4:3 screen, as a monitor shows mode 03h.
const glyph_width_per_em = (() => {
    const probe = document.createElement('span');
    probe.textContent = '0'.repeat(100);
    probe.style.cssText = 'position:absolute;visibility:hidden;white-space:pre;font-size:100px';
    probe.style.fontFamily = getComputedStyle(text_screen).fontFamily;
    document.body.append(probe);
    const ratio = probe.getBoundingClientRect().width / 100 / 100;
    probe.remove();
    return ratio;
})();

new ResizeObserver(([entry]) => {
    const { width, height } = entry.contentRect;
    text_screen.style.fontSize = `${width / text_columns / glyph_width_per_em}px`;
    text_screen.style.lineHeight = `${height / text_rows}px`;
}).observe(element('screen'));

function set_playing(playing) {
    const was_playing = pacing.playing;
    pacing.playing = playing;
    pacing.start_time = null;
    pacing.start_position = run.position;
    play_button.textContent = playing ? 'Pause' : 'Play';
    status.setAttribute('aria-live', playing ? 'off' : 'polite');
    document.body.dataset.playing = String(playing);
    cancelAnimationFrame(pacing.request);
    if (playing) pacing.request = requestAnimationFrame(refresh);
    if (was_playing && !playing) {
        show_labels();
        tell_parent('paused');
    }
}

function refresh(timestamp) {
    if (!pacing.playing) return;
    if (pacing.start_time === null) pacing.start_time = timestamp;
    const elapsed_ms = timestamp - pacing.start_time;
    if (run.position < run.text_position) {
        const fps = pacing.fps === null ? null : pacing.fps * 2 ** pacing.speed;
        const due = fps === null ? run.position + 1
                                 : pacing.start_position + Math.floor((elapsed_ms * fps) / 1000);
        if (due > run.position) go_to(due);
        if (run.position === run.text_position) {
            tell_parent('ended');
            // The text screen's hold starts now.
            pacing.start_time = timestamp;
        }
    } else if (pacing.loop && elapsed_ms >= text_hold_ms) {
        go_to(1);
        pacing.start_time = timestamp;
        pacing.start_position = 1;
    }
    if (run.position === run.text_position && !pacing.loop) {
        set_playing(false);
        return;
    }
    pacing.request = requestAnimationFrame(refresh);
}

function play() {
    if (run.position === run.text_position) go_to(1);
    set_playing(true);
}

function toggle_play() {
    if (pacing.playing) {
        set_playing(false);
    } else {
        play();
    }
}

function step(by) {
    set_playing(false);
    go_to(run.position + by);
}

function restart() {
    go_to(1);
    set_playing(true);
}

// Keeps playing or paused as it was.
function seek(position) {
    go_to(position);
    if (pacing.playing) set_playing(true);
}

function set_speed(speed) {
    pacing.speed = Math.min(Math.max(speed, -4), 4);
    if (pacing.playing) set_playing(true); // the clock goes on from here at the new speed
    show_info();
}

// The picture on screen as an exact 8-bit indexed PNG, named after the program and boundary.
async function save_picture() {
    const at_text = run.position === run.text_position;
    const width = at_text ? text_canvas.width : screen_width;
    const height = at_text ? text_canvas.height : screen_height;
    const indices = demo.HEAPU8.slice(
        at_text ? api.text_indices(run.session) : api.picture_indices(run.session),
        (at_text ? api.text_indices(run.session) : api.picture_indices(run.session)) +
            width * height);
    const palette_at = at_text ? api.text_palette(run.session) : api.picture_palette(run.session);
    const palette = demo.HEAPU8.slice(palette_at, palette_at + 768);
    const name = `${run.name}-${at_text ? 'text' : String(run.position).padStart(4, '0')}.png`;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(await indexed_png(width, height, indices, palette));
    link.download = name;
    // Firefox follows only a link in the document, and reads the blob after click() returns.
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    say(`saved ${name}`);
    setTimeout(() => say(''), 3000);
}

// A PNG file of palette indices: the signature, IHDR, PLTE, IDAT (each row after filter byte 0,
// deflated) and IEND.
async function indexed_png(width, height, indices, palette) {
    const rows = new Uint8Array((width + 1) * height);
    for (let y = 0; y < height; ++y)
        rows.set(indices.subarray(y * width, (y + 1) * width), y * (width + 1) + 1);
    const deflated = await new Response(
        new Blob([rows]).stream().pipeThrough(new CompressionStream('deflate'))).arrayBuffer();
    const header = new DataView(new ArrayBuffer(13));
    header.setUint32(0, width);
    header.setUint32(4, height);
    header.setUint8(8, 8); // bits per index
    header.setUint8(9, 3); // colour type: palette
    const chunk = (type, data) => {
        const bytes = new Uint8Array(12 + data.byteLength);
        const view = new DataView(bytes.buffer);
        view.setUint32(0, data.byteLength);
        bytes.set([...type].map(c => c.charCodeAt(0)), 4);
        bytes.set(new Uint8Array(data instanceof DataView ? data.buffer : data), 8);
        view.setUint32(8 + data.byteLength, crc32(bytes.subarray(4, 8 + data.byteLength)));
        return bytes;
    };
    const signature = new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]);
    return new Blob([signature, chunk('IHDR', header), chunk('PLTE', palette),
                     chunk('IDAT', deflated), chunk('IEND', new Uint8Array(0))],
                    { type: 'image/png' });
}

const crc_table = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});
function crc32(bytes) {
    let c = 0xffffffff;
    for (const byte of bytes) c = crc_table[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}

// The line 'i' shows over the picture: program, boundary, phase, speed and state.
const info = element('info');
function show_info() {
    if (info.hidden) return;
    const at_text = run.position === run.text_position;
    const speed = pacing.speed >= 0 ? `${2 ** pacing.speed}x` : `1/${2 ** -pacing.speed}x`;
    info.textContent = `${run.name}  ${at_text ? 'text screen'
                                                : `boundary ${run.position} of ${run.count}  ` +
                                                      api.phase(run.session)}  ${speed}  ` +
                       (pacing.playing ? 'playing' : 'paused');
}

const help = element('help');
help.textContent = controls.map(control => `${control.label.padEnd(20)}${control.description}`)
                       .join('\n');

// What each action of the table does here; quitting a page stops it and puts away what is
// drawn over the picture.
const actions = {
    pause: toggle_play,
    step_back: () => step(-1),
    step_forward: () => step(1),
    second_back: () => seek(run.position - second),
    second_forward: () => seek(run.position + second),
    first: () => seek(1),
    end: () => seek(run.text_position),
    phase: index => {
        const start = api.phase_start(run.session, index);
        if (start > 0) seek(start);
    },
    slower: () => set_speed(pacing.speed - 1),
    faster: () => set_speed(pacing.speed + 1),
    real_speed: () => set_speed(0),
    screenshot: save_picture,
    info: () => {
        info.hidden = !info.hidden;
        show_info();
    },
    help: () => {
        help.hidden = !help.hidden;
    },
    quit: () => {
        set_playing(false);
        info.hidden = true;
        help.hidden = true;
        if (document.fullscreenElement) document.exitFullscreen();
    },
    fullscreen: () => toggle_fullscreen(),
    crt: () => set_crt(!crt.on),
};

// The key as the table names keys: "ArrowLeft", "Shift+ArrowLeft", "Alt+Enter", or the
// character a printable key types.
function key_name(event) {
    if (event.key.length === 1) return event.key;
    return `${event.altKey ? 'Alt+' : ''}${event.shiftKey ? 'Shift+' : ''}${event.key}`;
}

function choose_program(name) {
    open_program(name);
    go_to(1);
    const url = new URL(location.href);
    url.searchParams.set('program', name);
    url.searchParams.delete('frame');
    history.replaceState(null, '', url);
    set_playing(true);
}

function toggle_fullscreen() {
    if (!document.fullscreenEnabled) return;
    if (document.fullscreenElement) {
        document.exitFullscreen();
    } else {
        element('stage').requestFullscreen();
    }
}

play_button.addEventListener('click', toggle_play);
element('step').addEventListener('click', () => step(1));
element('step-back').addEventListener('click', () => step(-1));
element('restart').addEventListener('click', restart);
program_choice.addEventListener('change', () => choose_program(program_choice.value));
fullscreen_button.addEventListener('click', toggle_fullscreen);
// Where full screen is not allowed (an <iframe> without allow="fullscreen"), there is no button.
fullscreen_button.hidden = !document.fullscreenEnabled;

scrubber.addEventListener('input', () => seek(Number(scrubber.value)));

document.addEventListener('fullscreenchange', () => {
    const full = document.fullscreenElement !== null;
    fullscreen_button.textContent = full ? 'Leave full screen' : 'Full screen';
});

document.addEventListener('visibilitychange', () => {
    if (document.hidden) {
        pacing.resume_when_visible = pacing.playing;
        set_playing(false);
    } else if (pacing.resume_when_visible) {
        pacing.resume_when_visible = false;
        set_playing(true);
    }
});

document.addEventListener('keydown', event => {
    if (event.ctrlKey || event.metaKey) return;
    // The scrubber and the program choice keep their own arrows, Home, End and pages.
    const own_keys = (event.target === scrubber || event.target === program_choice) &&
                     /^(Arrow|Home|End|Page)/.test(event.key);
    const bound = own_keys ? undefined : key_actions.get(key_name(event));
    if (!bound) return;
    event.preventDefault();
    actions[bound.action](bound.index);
});

canvas.addEventListener('click', () => actions[key_actions.get('Click').action]());
text_canvas.addEventListener('click', () => actions[key_actions.get('Click').action]());
crt_canvas.addEventListener('click', () => actions[key_actions.get('Click').action]());

// Each button says its keys, from the table.
for (const [id, action] of [['play', 'pause'], ['step', 'step_forward'],
                            ['step-back', 'step_back'], ['fullscreen', 'fullscreen']]) {
    const control = controls.find(row => row.action === action);
    element(id).title = `${control.description} (${control.label})`;
}
element('restart').title = 'the first boundary, playing (Home: without playing)';

// What the embedding page may ask, as {command: NAME, ...}. Only the names here are looked up,
// and their arguments are checked as values; nothing received is ever run.
const commands = new Map([
    ['play', () => play()],
    ['pause', () => set_playing(false)],
    ['seek', ({ frame }) => {
        const position = position_of(frame);
        if (position !== null) seek(position);
    }],
    ['choose', ({ program }) => {
        if (programs.includes(program)) choose_program(program);
    }],
]);

// Commands come from the page that embeds this one and from no other window.
window.addEventListener('message', event => {
    if (window.parent === window || event.source !== window.parent) return;
    const message = event.data;
    if (typeof message !== 'object' || message === null) return;
    commands.get(message.command)?.(message);
});

// A parameter that is 0 or 1, or absent for `otherwise`; null when it is something else.
function switch_parameter(parameters, name, otherwise, problems) {
    const value = parameters.get(name);
    if (value === null) return otherwise;
    if (value === '0' || value === '1') return value === '1';
    problems.push(`${name} must be 0 or 1, not '${value}'`);
    return otherwise;
}

function start_from_url() {
    const parameters = new URL(location.href).searchParams;
    const problems = [];

    const default_program = document.documentElement.dataset.defaultProgram;
    let name = parameters.get('program') ?? default_program;
    if (!programs.includes(name)) {
        problems.push(`unknown program '${name}' (${programs.join(' or ')})`);
        name = default_program;
    }
    open_program(name);

    const fps = parameters.get('fps');
    if (fps === 'max') {
        pacing.fps = null;
    } else if (fps !== null) {
        const value = Number(fps);
        if (Number.isInteger(value) && value >= 1 && value <= largest_fps) {
            pacing.fps = value;
        } else {
            problems.push(`fps must be 1 to ${largest_fps} or max, not '${fps}'`);
        }
    }

    const frame = parameters.get('frame');
    const stop_at = frame === null ? null : position_of(frame === 'text' ? frame : Number(frame));
    if (frame !== null && stop_at === null)
        problems.push(`frame must be 1 to ${run.count} or 'text', not '${frame}'`);

    const autoplay = switch_parameter(parameters, 'autoplay', true, problems);
    pacing.loop = switch_parameter(parameters, 'loop', false, problems);
    element('controls').hidden = !switch_parameter(parameters, 'controls', true, problems);
    const crt_asked = switch_parameter(parameters, 'crt', false, problems);

    say(problems.join('; '));
    if (crt_asked) set_crt(true);
    go_to(stop_at ?? 1);
    set_playing(stop_at === null && autoplay);
}

start_from_url();
element('loading').remove();
