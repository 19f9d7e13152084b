// The page's player: runs a program in WebAssembly and chooses which computed boundary is on
// screen. Nothing here changes what the program computes.
import create_demo from './demo.js';
import { text_lines } from './text_screen.js';

// Neither program writes attributes: every cell keeps light grey on black from the mode set.
const text_foreground = 7;
const text_background = 0;
// As the native players accept: 1 to 1000, or max for one boundary per display refresh.
const largest_fps = 1000;

const element = id => document.getElementById(id);
const canvas = element('picture');
const text_mode = element('text-mode');
const text_screen = element('text-screen');
const cursor = element('cursor');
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
    cursor_row: demo._demo_cursor_row,
    cursor_column: demo._demo_cursor_column,
};
// The character each byte of the text screen shows.
const characters = Array.from(demo.UTF8ToString(demo._demo_code_page_437()));

const screen_width = demo._demo_screen_width();
const screen_height = demo._demo_screen_height();
const text_columns = demo._demo_text_columns();
const text_rows = demo._demo_text_rows();
const context = canvas.getContext('2d');
canvas.width = screen_width;
canvas.height = screen_height;

const css_colour = index => '#' + demo._demo_standard_colour(index).toString(16).padStart(6, '0');
text_mode.style.setProperty('--foreground', css_colour(text_foreground));
text_mode.style.setProperty('--background', css_colour(text_background));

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
    fps: demo._demo_refresh_hz(), // null: the next boundary at every refresh
    playing: false,
    start_time: null,
    start_position: 1,
    request: 0,
    resume_when_visible: false,
};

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
        show_text_screen();
    } else {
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
    Object.assign(document.body.dataset, { program: run.name, frame, phase });
}

function show_text_screen() {
    const cells = demo.HEAPU8.subarray(api.text_screen(run.session));
    text_screen.textContent = text_lines(cells, text_columns, text_rows, characters).join('\n');
    cursor.dataset.row = String(api.cursor_row(run.session));
    cursor.dataset.column = String(api.cursor_column(run.session));
    cursor.style.setProperty('--row', cursor.dataset.row);
    cursor.style.setProperty('--column', cursor.dataset.column);
}

// 80 x 25 cells stretched over the 4:3 screen, as a monitor shows mode 03h.
const glyph_width_per_em = (() => {
    const probe = document.createElement('span');
    probe.textContent = '0'.repeat(100);
    probe.style.cssText = 'position:absolute;visibility:hidden;white-space:pre;font-size:100px';
    probe.style.fontFamily = getComputedStyle(text_mode).fontFamily;
    document.body.append(probe);
    const ratio = probe.getBoundingClientRect().width / 100 / 100;
    probe.remove();
    return ratio;
})();

new ResizeObserver(([entry]) => {
    const { width, height } = entry.contentRect;
    const cell_width = width / text_columns;
    text_mode.style.fontSize = `${cell_width / glyph_width_per_em}px`;
    text_mode.style.setProperty('--cell-width', `${cell_width}px`);
    text_mode.style.setProperty('--cell-height', `${height / text_rows}px`);
}).observe(element('screen'));

function set_playing(playing) {
    pacing.playing = playing;
    pacing.start_time = null;
    pacing.start_position = run.position;
    play_button.textContent = playing ? 'Pause' : 'Play';
    status.setAttribute('aria-live', playing ? 'off' : 'polite');
    document.body.dataset.playing = String(playing);
    cancelAnimationFrame(pacing.request);
    if (playing) pacing.request = requestAnimationFrame(refresh);
}

function refresh(timestamp) {
    if (!pacing.playing) return;
    if (pacing.start_time === null) pacing.start_time = timestamp;
    const elapsed_ms = timestamp - pacing.start_time;
    const due = pacing.fps === null
                    ? run.position + 1
                    : pacing.start_position + Math.floor((elapsed_ms * pacing.fps) / 1000);
    if (due > run.position) go_to(due);
    if (run.position === run.text_position) {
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

function choose_program(name) {
    set_playing(false);
    open_program(name);
    go_to(1);
    const url = new URL(location.href);
    url.searchParams.set('program', name);
    url.searchParams.delete('frame');
    history.replaceState(null, '', url);
    set_playing(true);
}

function toggle_fullscreen() {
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

scrubber.addEventListener('input', () => {
    go_to(Number(scrubber.value));
    if (pacing.playing) set_playing(true);
});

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

function start_from_url() {
    const parameters = new URL(location.href).searchParams;
    const problems = [];

    let name = parameters.get('program') ?? 'intro';
    if (![...program_choice.options].some(option => option.value === name)) {
        problems.push(`unknown program '${name}' (intro or burn)`);
        name = 'intro';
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
    let stop_at = null;
    if (frame === 'text') {
        stop_at = run.text_position;
    } else if (frame !== null) {
        const value = Number(frame);
        if (Number.isInteger(value) && value >= 1 && value <= run.count) {
            stop_at = value;
        } else {
            problems.push(`frame must be 1 to ${run.count} or 'text', not '${frame}'`);
        }
    }

    say(problems.join('; '));
    go_to(stop_at ?? 1);
    set_playing(stop_at === null);
}

start_from_url();
element('loading').remove();
