// The page's player: runs a program in WebAssembly and chooses which computed boundary is on
// screen. Nothing here changes what the program computes. create_demo comes from demo.js, the
// core, which the page holds in a script of its own.

// As the native players accept: 1 to 1000, or max for one boundary per display refresh.
const largest_fps = 1000;

const element = id => document.getElementById(id);
const canvas = element('picture');
const text_mode = element('text-mode');
const text_canvas = element('text-picture');
const text_screen = element('text-screen');
const program_choice = element('program');
const play_button = element('play');
const scrubber = element('scrubber');
const status = element('status');
const fullscreen_button = element('fullscreen');
const notice = element('notice');

const demo = await create_demo();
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
};
// The character each byte of the text screen shows.
const characters = Array.from(demo.UTF8ToString(demo._demo_code_page_437()));
const programs = [...program_choice.options].map(option => option.value);

const screen_width = demo._demo_screen_width();
const screen_height = demo._demo_screen_height();
const text_columns = demo._demo_text_columns();
const text_rows = demo._demo_text_rows();
const refresh_hz = demo._demo_refresh_hz();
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

// Seeking backward is replay from the start: the whole run computes in milliseconds.
function go_to(position) {
    const target = Math.min(Math.max(position, 1), run.text_position);
    if (target < run.position) open_program(run.name);
    while (run.position < target) api.advance(run.session);
    show();
}

function show() {
    const at_text = api.ended(run.session);
    const frame = at_text ? 'text' : String(api.boundary(run.session));
    const phase = at_text ? 'text' : api.phase(run.session);
    if (at_text) {
        if (text_blink.shown_since === null) show_text_screen();
    } else {
        leave_text_screen();
        const rgba = new Uint8ClampedArray(demo.HEAPU8.buffer, api.picture(run.session),
                                           4 * screen_width * screen_height);
        context.putImageData(new ImageData(rgba, screen_width, screen_height), 0, 0);
    }
    canvas.hidden = at_text;
    text_mode.hidden = !at_text;

    const description = at_text ? `Text screen, after boundary ${run.count}`
                                : `Boundary ${frame} of ${run.count}, ${phase}`;
    status.textContent = description;
    scrubber.value = String(run.position);
    scrubber.setAttribute('aria-valuetext', description);
    const changed = document.body.dataset.frame !== frame ||
                    document.body.dataset.program !== run.name;
    Object.assign(document.body.dataset, { program: run.name, frame, phase });
    if (changed) tell_parent('boundary');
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
    const refreshes = Math.floor(((performance.now() - since) * refresh_hz) / 1000);
    const { width, height } = text_canvas;
    const rgba = new Uint8ClampedArray(demo.HEAPU8.buffer,
                                       api.text_picture(run.session, refreshes), 4 * width * height);
    text_context.putImageData(new ImageData(rgba, width, height), 0, 0);
    const next_ms = since + (api.next_blink(refreshes) * 1000) / refresh_hz;
    text_blink.timer = setTimeout(paint_text_screen, Math.ceil(next_ms - performance.now()));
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
    if (was_playing && !playing) tell_parent('paused');
}

function refresh(timestamp) {
    if (!pacing.playing) return;
    if (pacing.start_time === null) pacing.start_time = timestamp;
    const elapsed_ms = timestamp - pacing.start_time;
    if (run.position < run.text_position) {
        const due = pacing.fps === null
                        ? run.position + 1
                        : pacing.start_position + Math.floor((elapsed_ms * pacing.fps) / 1000);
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
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    // The scrubber and the program choice keep their own arrow keys.
    const own_arrows = event.target === scrubber || event.target === program_choice;
    const actions = {
        ' ': toggle_play,
        ArrowRight: own_arrows ? null : () => step(1),
        ArrowLeft: own_arrows ? null : () => step(-1),
        Home: own_arrows ? null : restart,
        f: toggle_fullscreen,
    };
    const action = actions[event.key];
    if (!action) return;
    event.preventDefault();
    action();
});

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

    say(problems.join('; '));
    go_to(stop_at ?? 1);
    set_playing(stop_at === null && autoplay);
}

start_from_url();
element('loading').remove();
