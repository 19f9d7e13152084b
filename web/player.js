// The page's player. The core it starts (core.js) holds the programs and the players' own
// controls and pacing: what each key does, which boundary is due, the info line, the speed, the
// screenshot's name. What is here is what only a page can do: the document and its events,
// downloads, the embedding page's messages, and the monitor's shader (crt.js).
import { start_core } from './core.js';
import { make_crt_drawing } from './crt.js';

const core = await start_core(demo_wasm);

const element = id => document.getElementById(id);
const canvas = element('picture');
const text_mode = element('text-mode');
const text_canvas = element('text-picture');
const crt_canvas = element('crt-picture');
const text_screen = element('text-screen');
const screen = element('screen');
const program_choice = element('program');
const play_button = element('play');
const scrubber = element('scrubber');
const status = element('status');
const speed_choice = element('speed');
const crt_button = element('crt');
const link = element('link');
const fullscreen_button = element('fullscreen');
const notice = element('notice');
const info = element('info');
const help = element('help');

// What the core leaves to the page after a key or a control, and what a tick found.
const known = 1;
const screenshot = 2;
const fullscreen = 4;
const crt_toggle = 8;
const quit = 16;
const new_picture = 1;
const new_text = 2;
const ended = 4;

const programs = [...program_choice.options].map(option => option.value);
const message_ms = core.demo_message_ms();

// The run on screen: its session in the core and what was last drawn of it.
const run = {
    name: '',
    session: 0,
    count: 0,
    fps: 0, // 0 the VGA's refresh, -1 each boundary in turn, else boundaries a second
    loop: false,
    has_text: false, // whether the program leaves a text screen
    at_text: null,
    image: null, // an ImageData over the core's picture, while its memory stays where it is
    labels_at: -Infinity,
    told_state: '',
    was_playing: false,
    request: 0,
    timer: 0,
    resume_when_visible: false,
};
const slot = () => core.demo_slot(run.session);
const playing = () => core.demo_playing(run.session) !== 0;

// Problems with the address or a command: in the console, and as an error event to the page
// that embeds this one.
function report(message) {
    console.warn(`vga-demos: ${message}`);
    tell_parent('error', { message });
}

let notice_timer = 0;
function say(message, for_ms = 0) {
    clearTimeout(notice_timer);
    notice.textContent = message;
    notice.hidden = !message;
    if (message && for_ms) notice_timer = setTimeout(() => say(''), for_ms);
}

// What the page shows, told to the page that embeds it. The events hold nothing the page does
// not show, so they go to whatever page that is.
function tell_parent(event, extra = {}) {
    if (window.parent === window) return;
    const { program, frame, phase } = document.body.dataset;
    window.parent.postMessage({
        event,
        program,
        frame: frame === 'text' ? frame : Number(frame),
        phase,
        playing: playing(),
        time: core.demo_time(slot()),
        duration: core.demo_time(run.count),
        boundaries: run.count,
        speed: 2 ** core.demo_speed(run.session),
        crt: crt.on,
        ...extra,
    }, '*');
}

function open_program(name, paused) {
    if (run.session) core.demo_close(run.session);
    core.put(name);
    run.session = core.demo_open(run.fps, paused, run.loop);
    run.name = name;
    run.count = core.demo_count(run.session);
    run.has_text = core.demo_boundary_of(run.session, run.count) === 0;
    run.at_text = null;
    program_choice.value = name;
    scrubber.max = String(run.count + 1);
}

// The core brings the machine to what is due now; the page draws it and says what it shows.
function tick(now = performance.now()) {
    cancelAnimationFrame(run.request);
    clearTimeout(run.timer);
    const shown = core.demo_tick(run.session, now);
    const boundary = core.demo_boundary_of(run.session, slot());
    const at_text = boundary === 0;
    if (at_text !== run.at_text) {
        if (at_text) text_screen.textContent = core.text(core.demo_text_lines(run.session));
        canvas.hidden = at_text || crt.on;
        text_mode.hidden = !at_text;
        run.at_text = at_text;
    }
    if (shown & (new_picture | new_text)) draw();
    // The attributes follow every boundary, but only those that change are set: no style rule
    // reads them, so they cost no layout.
    const { dataset } = document.body;
    const frame = at_text ? 'text' : String(boundary);
    const changed = dataset.frame !== frame || dataset.program !== run.name;
    if (changed) {
        dataset.program = run.name;
        dataset.frame = frame;
        const phase = core.text(core.demo_phase(run.session));
        if (dataset.phase !== phase) dataset.phase = phase;
    }
    const is_playing = playing();
    if (dataset.playing !== String(is_playing)) {
        dataset.playing = String(is_playing);
        play_button.textContent = is_playing ? 'Pause' : 'Play';
        status.setAttribute('aria-live', is_playing ? 'off' : 'polite');
    }
    // While playing, the words change only this often: nobody reads 70 numbers a second.
    if (!is_playing || at_text || now >= run.labels_at + 250) show_labels(now);
    const state = `${run.name} ${is_playing} ${core.demo_speed(run.session)} ${crt.on}`;
    if (state !== run.told_state) {
        run.told_state = state;
        tell_parent('state');
    }
    if (changed) tell_parent('boundary');
    if (shown & ended) tell_parent('ended');
    if (run.was_playing && !is_playing) tell_parent('paused');
    run.was_playing = is_playing;
    if (is_playing) {
        run.request = requestAnimationFrame(tick);
    } else {
        const wake = core.demo_wake(run.session);
        if (wake !== Infinity)
            run.timer = setTimeout(() => (run.request = requestAnimationFrame(tick)),
                                   wake - performance.now());
    }
}

function draw() {
    if (crt.on) {
        draw_crt();
        return;
    }
    const target = run.at_text ? text_canvas : canvas;
    const { width, height } = target;
    const address = core.demo_picture(run.session);
    const { image } = run;
    if (image === null || image.data.buffer !== core.memory.buffer ||
        image.data.byteOffset !== address || image.width !== width) {
        run.image = new ImageData(
            new Uint8ClampedArray(core.memory.buffer, address, 4 * width * height), width, height);
    }
    target.getContext('2d').putImageData(run.image, 0, 0);
}

// The status, the scrubber, the speed, the info line and the link, for what is shown now.
function show_labels(now) {
    const description = core.text(core.demo_status(run.session));
    status.textContent = description;
    scrubber.value = String(slot() + 1);
    scrubber.setAttribute('aria-valuetext', description);
    speed_choice.value = String(core.demo_speed(run.session));
    info.hidden = !core.demo_show_info(run.session);
    if (!info.hidden) info.textContent = core.text(core.demo_info(run.session));
    help.hidden = !core.demo_show_help(run.session);
    const url = moment_address();
    if (link.getAttribute('href') !== url) link.setAttribute('href', url);
    run.labels_at = now;
}

// The address of what is shown now, to come back to it.
function moment_address() {
    const url = new URL(location.href);
    url.searchParams.set('program', run.name);
    url.searchParams.set('frame', document.body.dataset.frame);
    if (crt.on) url.searchParams.set('crt', '1');
    else url.searchParams.delete('crt');
    return url.href;
}

// The monitor's picture (c, crt=1) where the browser has WebGL2; else the exact one.
const crt = { on: false, draw: undefined };

function crt_drawing() {
    if (crt.draw === undefined) {
        try {
            crt.draw = make_crt_drawing(crt_canvas, core);
        } catch (error) {
            console.error(error);
            crt.draw = null;
        }
    }
    return crt.draw;
}

const no_webgl2 = "The monitor's picture needs WebGL2, which this browser does not offer.";
// Whether the monitor's picture is on as asked.
function set_crt(on) {
    if (on && !crt_drawing()) {
        say(no_webgl2);
        return false;
    }
    crt.on = on;
    document.body.dataset.crt = String(on);
    crt_button.setAttribute('aria-pressed', String(on));
    crt_canvas.hidden = !on;
    text_canvas.style.visibility = on ? 'hidden' : '';
    run.at_text = null; // which canvas shows is chosen again
    run.image = null;
    tick();
    draw();
    return true;
}

function draw_crt() {
    if (crt_canvas.width === 0 || crt_canvas.height === 0) return;
    const picture = run.at_text ? text_canvas : canvas;
    crt.draw(core.demo_indices(run.session), core.demo_palette(run.session), picture.width,
             picture.height);
    const size = `${crt_canvas.width}x${crt_canvas.height}`;
    if (document.body.dataset.crtDrawn !== size) document.body.dataset.crtDrawn = size;
}

// The monitor's picture at the canvas's size in device pixels.
function device_size(entry) {
    const box = entry.devicePixelContentBoxSize?.[0];
    return box ? { width: box.inlineSize, height: box.blockSize }
               : { width: Math.round(entry.contentRect.width * devicePixelRatio),
                   height: Math.round(entry.contentRect.height * devicePixelRatio) };
}
function observe_device_pixels(target, observer) {
    try {
        observer.observe(target, { box: 'device-pixel-content-box' });
    } catch {
        observer.observe(target);
    }
}
observe_device_pixels(crt_canvas, new ResizeObserver(([entry]) => {
    const { width, height } = device_size(entry);
    if (width === crt_canvas.width && height === crt_canvas.height) return;
    crt_canvas.width = width;
    crt_canvas.height = height;
    if (crt.on) draw_crt();
}));

// fit=integer: the largest whole multiple of 320 x 240 device pixels that fits, as the window's
// --integer-scale; black around it.
function fit_whole(on) {
    if (!on) return;
    observe_device_pixels(element('stage'), new ResizeObserver(([entry]) => {
        const { width, height } = device_size(entry);
        const fit = core.demo_fit_whole(width, height) / 4;
        const [fit_width, fit_height] = core.u32().subarray(fit, fit + 2);
        screen.style.width = fit_width ? `${fit_width / devicePixelRatio}px` : '';
        screen.style.height = fit_width ? `${fit_height / devicePixelRatio}px` : '';
    }));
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
    text_screen.style.fontSize = `${width / 80 / glyph_width_per_em}px`;
    text_screen.style.lineHeight = `${height / 25}px`;
}).observe(screen);

// A key or a pointer action, named as the table names them: what it does is the core's.
function press(name) {
    core.put(name);
    return done(core.demo_key(run.session, performance.now()));
}
function act(action) {
    core.put(action);
    return done(core.demo_act(run.session, performance.now()));
}
function done(outcome) {
    if (!(outcome & known)) return false;
    if (outcome & fullscreen) toggle_fullscreen();
    if (outcome & quit && document.fullscreenElement) document.exitFullscreen();
    if (outcome & crt_toggle) set_crt(!crt.on);
    tick();
    if (outcome & screenshot) save_picture();
    return true;
}
function has_key(name) {
    core.put(name);
    return core.demo_has_key() !== 0;
}

function play() {
    core.demo_play(run.session, performance.now());
    tick();
}
function pause() {
    core.demo_pause(run.session);
    tick();
}
// Slot 0 to count - 1 a boundary, count the text screen; playing or paused as before.
function seek(to) {
    core.demo_seek(run.session, to, performance.now());
    tick();
}

// The picture on screen as an exact 8-bit indexed PNG, under the name the core gives it; the
// same name every time, as the browser keeps its downloads.
async function save_picture() {
    const { width, height } = run.at_text ? text_canvas : canvas;
    const indices_at = core.demo_indices(run.session);
    const indices = core.u8().slice(indices_at, indices_at + width * height);
    const palette_at = core.demo_palette(run.session);
    const palette = core.u8().slice(palette_at, palette_at + 768);
    const name = core.text(core.demo_screenshot_name(run.session));
    const saved = document.createElement('a');
    saved.href = URL.createObjectURL(await indexed_png(width, height, indices, palette));
    saved.download = name;
    // Firefox follows only a link in the document, and reads the blob after click() returns.
    document.body.append(saved);
    saved.click();
    saved.remove();
    setTimeout(() => URL.revokeObjectURL(saved.href), 60000);
    say(`saved ${name}`, message_ms);
}

// A PNG file of palette indices: the signature, IHDR, pHYs, PLTE, IDAT (each row after filter
// byte 0, deflated) and IEND.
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
    // The pixels' shape on screen, which viewers that honour pHYs show.
    const shape_at = core.demo_pixel_shape(width, height) / 4;
    const shape = new DataView(new ArrayBuffer(9)); // the unit byte 0: a shape, not a size
    shape.setUint32(0, core.u32()[shape_at]);
    shape.setUint32(4, core.u32()[shape_at + 1]);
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
    return new Blob([signature, chunk('IHDR', header), chunk('pHYs', shape),
                     chunk('PLTE', palette), chunk('IDAT', deflated),
                     chunk('IEND', new Uint8Array(0))],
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

function choose_program(name) {
    open_program(name, false);
    const url = new URL(location.href);
    url.searchParams.set('program', name);
    url.searchParams.delete('frame');
    history.replaceState(null, '', url);
    tick();
}

function toggle_fullscreen() {
    if (!document.fullscreenEnabled) return;
    if (document.fullscreenElement) {
        document.exitFullscreen();
    } else {
        element('stage').requestFullscreen();
    }
}

// The key as the table names keys: "ArrowLeft", "Shift+ArrowLeft", "Alt+Enter", or the
// character a printable key types.
function key_name(event) {
    if (event.key.length === 1) return event.key;
    return `${event.altKey ? 'Alt+' : ''}${event.shiftKey ? 'Shift+' : ''}${event.key}`;
}

document.addEventListener('keydown', event => {
    if (event.ctrlKey || event.metaKey) return;
    // The scrubber and the choices keep their own arrows, Home, End and pages.
    if ([scrubber, program_choice, speed_choice].includes(event.target) &&
        /^(Arrow|Home|End|Page)/.test(event.key))
        return;
    if (press(key_name(event))) event.preventDefault();
});

// The pointer's actions as the table names them: Click, DoubleClick, WheelUp, WheelDown. The
// text screen's characters are left to be selected.
const on_picture = event => event.target !== text_screen;
screen.addEventListener('click', event => on_picture(event) && press('Click'));
screen.addEventListener('dblclick', event => on_picture(event) && press('DoubleClick'));
// A wheel's notch, or a touchpad's travel of about as far, is one step.
const wheel = { travel: 0, step: 50 };
screen.addEventListener('wheel', event => {
    const name = event.deltaY < 0 ? 'WheelUp' : 'WheelDown';
    if (event.deltaY === 0 || !has_key(name)) return;
    event.preventDefault();
    const pixels = [1, 16, screen.clientHeight][event.deltaMode] ?? 1;
    if (Math.sign(wheel.travel) !== Math.sign(event.deltaY)) wheel.travel = 0;
    wheel.travel += event.deltaY * pixels;
    for (; Math.abs(wheel.travel) >= wheel.step; wheel.travel -= Math.sign(wheel.travel) * wheel.step)
        press(name);
}, { passive: false });

play_button.addEventListener('click', () => act('pause'));
element('step').addEventListener('click', () => act('step_forward'));
element('step-back').addEventListener('click', () => act('step_back'));
element('restart').addEventListener('click', () => {
    core.demo_seek(run.session, 0, performance.now());
    play();
});
program_choice.addEventListener('change', () => choose_program(program_choice.value));
scrubber.addEventListener('input', () => seek(Number(scrubber.value) - 1));
for (let exponent = core.demo_slowest(); exponent <= core.demo_fastest(); ++exponent)
    speed_choice.add(new Option(core.text(core.demo_speed_text(exponent)), String(exponent)));
speed_choice.addEventListener('change', () => {
    core.demo_set_speed(run.session, Number(speed_choice.value), performance.now());
    tick();
});
crt_button.addEventListener('click', () => set_crt(!crt.on));
fullscreen_button.addEventListener('click', toggle_fullscreen);
// Where full screen is not allowed (an <iframe> without allow="fullscreen"), there is no button.
fullscreen_button.hidden = !document.fullscreenEnabled;

document.addEventListener('fullscreenchange', () => {
    fullscreen_button.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
});

document.addEventListener('visibilitychange', () => {
    if (document.hidden) {
        run.resume_when_visible = playing();
        if (playing()) pause();
    } else if (run.resume_when_visible) {
        run.resume_when_visible = false;
        play();
    }
});

help.textContent = core.text(core.demo_help());
// Each control says what it does and its keys, from the table.
for (const [id, action] of [['play', 'pause'], ['step', 'step_forward'],
                            ['step-back', 'step_back'], ['fullscreen', 'fullscreen'],
                            ['crt', 'crt']]) {
    core.put(action);
    element(id).title = core.text(core.demo_action_title());
}
element('restart').title = 'the first boundary, playing';
link.title = 'a link to the boundary on screen';

// What the embedding page may ask, as {command: NAME, ...}. Only the names here are looked up,
// and their arguments are checked as values; nothing received is ever run. Each returns why it
// refused, or nothing.
const commands = new Map([
    ['play', () => play()],
    ['pause', () => pause()],
    ['seek', ({ frame }) => {
        const to = slot_of(frame);
        if (to === null) return `frame must be ${frames_allowed()}`;
        seek(to);
    }],
    ['choose', ({ program }) => {
        if (!programs.includes(program)) return `program must be ${programs.join(' or ')}`;
        choose_program(program);
    }],
    ['speed', ({ speed }) => {
        const exponent = typeof speed === 'number' ? Math.log2(speed) : NaN;
        if (!Number.isInteger(exponent) || exponent < core.demo_slowest() ||
            exponent > core.demo_fastest())
            return `speed must be a power of two from ${2 ** core.demo_slowest()} to ` +
                   `${2 ** core.demo_fastest()}`;
        core.demo_set_speed(run.session, exponent, performance.now());
        tick();
    }],
    ['crt', ({ on }) => {
        if (typeof on !== 'boolean') return 'on must be true or false';
        if (!set_crt(on)) return no_webgl2;
    }],
]);

// A boundary's number, or 'text' for the text screen where the program leaves one, as a slot;
// null otherwise.
function slot_of(frame) {
    if (frame === 'text') return run.has_text ? run.count : null;
    return Number.isInteger(frame) && frame >= 1 && frame <= run.count ? frame - 1 : null;
}
function frames_allowed() {
    return `1 to ${run.count}` + (run.has_text ? " or 'text'" : '');
}

// Commands come from the page that embeds this one and from no other window.
window.addEventListener('message', event => {
    if (window.parent === window || event.source !== window.parent) return;
    const message = event.data;
    const name = typeof message === 'object' && message !== null ? message.command : undefined;
    const command = typeof name === 'string' ? commands.get(name) : undefined;
    const refusal = command ? command(message) : 'no such command';
    if (refusal) report(`refused ${quoted(message)}: ${refusal}`);
});

// A message as the embedding page may read it back: short, and whatever it holds.
function quoted(message) {
    let text;
    try {
        text = JSON.stringify(message);
    } catch {
        text = undefined;
    }
    text ??= String(message);
    return text.length > 200 ? `${text.slice(0, 200)}...` : text;
}

// A parameter that is 0 or 1, or absent for `otherwise`.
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
    const names = ['program', 'frame', 'fps', 'autoplay', 'loop', 'controls', 'crt', 'fit'];
    for (const name of new Set(parameters.keys()))
        if (!names.includes(name)) problems.push(`unknown parameter '${name}'`);

    const default_program = document.documentElement.dataset.defaultProgram;
    let name = parameters.get('program') ?? default_program;
    if (!programs.includes(name)) {
        problems.push(`unknown program '${name}' (${programs.join(' or ')})`);
        name = default_program;
    }

    const fps = parameters.get('fps');
    const largest_fps = core.demo_largest_fps();
    if (fps === 'max') {
        run.fps = -1;
    } else if (fps !== null) {
        const value = Number(fps);
        if (Number.isInteger(value) && value >= 1 && value <= largest_fps) run.fps = value;
        else problems.push(`fps must be 1 to ${largest_fps} or max, not '${fps}'`);
    }
    const autoplay = switch_parameter(parameters, 'autoplay', true, problems);
    run.loop = switch_parameter(parameters, 'loop', false, problems);
    element('controls').hidden = !switch_parameter(parameters, 'controls', true, problems);
    const crt_asked = switch_parameter(parameters, 'crt', false, problems);
    const fit = parameters.get('fit');
    if (fit !== null && fit !== 'integer') problems.push(`fit must be integer, not '${fit}'`);
    fit_whole(fit === 'integer');

    const frame = parameters.get('frame');
    open_program(name, frame !== null || !autoplay);
    const stop_at = frame === null ? null : slot_of(frame === 'text' ? frame : Number(frame));
    if (frame !== null && stop_at === null)
        problems.push(`frame must be ${frames_allowed()}, not '${frame}'`);
    if (stop_at === null && frame !== null && autoplay) core.demo_play(run.session, performance.now());

    if (stop_at !== null) core.demo_seek(run.session, stop_at, performance.now());
    if (crt_asked && !set_crt(true)) problems.push(no_webgl2);
    tick();
    say(problems.join('; '));
    for (const problem of problems) report(problem);
}

start_from_url();
element('loading').remove();
