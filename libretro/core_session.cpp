/*
 * Plays a demo one refresh at a time for a libretro front end. run() turns newly pressed buttons
 * into commands, asks the pacer which slot is due and paints if the slot, the look or the text
 * cursor differs from what the pixels hold. Time is computed from the refresh counter, so the same
 * calls give the same pictures at whatever pace they come. start() builds playback, pacer and
 * controls afresh for a program, while the pixel buffers stay. Changes to the pacer are noted in
 * anchor_, from which restore() sets the pacer up again.
 */
#include "libretro/core_session.h"

#include "player/session/pacing.h"
#include "player/text/console_font.h"
#include "player/text/psf_font.h"

#include <algorithm>
#include <array>
#include <utility>

namespace retro_core {

namespace {

using player::Action;
using player::Clock;
using retro::Button;

// When several buttons go down in one refresh, run() carries out their commands in this order, not
// in the order of their bits.
constexpr std::array<PadControl, 14> pad_table{{
    {Button::start, PadCommand::pause, "Pause or play on"},
    {Button::left, PadCommand::step_back, "One boundary back"},
    {Button::right, PadCommand::step_forward, "One boundary forward"},
    {Button::l, PadCommand::second_back, "One second back"},
    {Button::r, PadCommand::second_forward, "One second forward"},
    {Button::up, PadCommand::previous_phase, "The phase before"},
    {Button::down, PadCommand::next_phase, "The next phase, then the end"},
    {Button::b, PadCommand::first, "The first boundary"},
    {Button::l2, PadCommand::slower, "Half the speed"},
    {Button::r2, PadCommand::faster, "Double the speed"},
    {Button::x, PadCommand::real_speed, "The VGA's own pace"},
    {Button::y, PadCommand::crt, "The monitor's look, or the exact picture"},
    {Button::a, PadCommand::info, "Where the run is"},
    {Button::select, PadCommand::other_program, "The other program"},
}};

// The monitor's picture at a 4:3 size with the 800 output lines its scan lines need.
constexpr player::Size crt_size{1200, 900};

// The console font's painter, made once.
const player::TextPainter& text_painter() {
    // Lives until the program ends, so the pointer a session keeps to it stays valid.
    static const player::TextPainter painter(player::parse_built_in_psf(console_font_psf()));
    return painter;
}

// Keeps the top 5, 6 and 5 bits of red, green and blue: 0x00FF8040 gives 0xF800, 0x0400 and
// 0x0008, together 0xFC08.
uint16_t rgb565(uint32_t pixel) {
    return static_cast<uint16_t>((pixel >> 8 & 0xF800) | (pixel >> 5 & 0x07E0) |
                                 (pixel >> 3 & 0x001F));
}

// Lowest byte first whatever the host's byte order, so a state can move between machines. A value
// of -1 becomes eight 0xFF bytes and get_int64 turns them back into -1.
void put_int64(std::span<uint8_t> bytes, int64_t value) {
    for (std::size_t i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
}

int64_t get_int64(std::span<const uint8_t> bytes) {
    uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) value |= uint64_t{bytes[i]} << (8 * i);
    return static_cast<int64_t>(value);
}

constexpr std::array<uint8_t, 4> state_magic{'V', 'G', 'A', '1'};

// Numbers as save states hold them; null for an unknown one, which restore() rejects.
const player::Demo* demo_number(int number) {
    return number == 0 ? &player::intro_demo : number == 1 ? &player::burn_demo : nullptr;
}

int number_of(const player::Demo* demo) {
    return demo == &player::burn_demo ? 1 : 0;
}

} // namespace

std::span<const PadControl> pad_controls() {
    return pad_table;
}

CoreSession::CoreSession(const CoreSettings& settings, retro::PixelFormat format)
    : format_(format), text_painter_(&text_painter()) {
    const player::Size largest = largest_picture_size();
    // Sized once for the largest picture, so paint() can change between sizes without allocating.
    // XRGB is painted in either format; the RGB565 buffer is a converted copy.
    xrgb_.resize(static_cast<std::size_t>(largest.width) *
                 static_cast<std::size_t>(largest.height));
    if (format_ == retro::PixelFormat::rgb565) rgb565_.resize(xrgb_.size());
    start(settings);
}

void CoreSession::start(const CoreSettings& settings) {
    settings_ = settings;
    const player::Demo& demo = *settings.demo;
    playback_ = std::make_unique<player::Playback>(demo);
    const player::FrameSelection selection = demo.whole_run();
    pacer_ = std::make_unique<player::FramePacer>(player::mode_13h_refresh, selection.count());
    // The controls work on this pacer, so they are made after it and anew whenever it is.
    controls_ = std::make_unique<player::PlayerControls>(demo, selection, *pacer_);
    // Must come before set_speed, as now() is computed from it. held_ is left alone, so a button
    // still down after a change of program does not count as pressed again.
    refresh_ = 0;
    pacer_->set_speed(settings.speed, now());
    anchor_ = {};
    end_since_.reset();
    // With no drawn slot, the next run() paints whatever slot is due, and paints it in full.
    drawn_slot_.reset();
}

player::Size CoreSession::largest_picture_size() {
    return {std::max(crt_size.width, player::text_picture_width),
            std::max(crt_size.height, player::text_picture_height)};
}

player::Clock::time_point CoreSession::now() const {
    return Clock::time_point{} + player::mode_13h_refresh.time_of(refresh_);
}

int64_t CoreSession::choose() {
    // A refresh's time is rounded up to the clock's nanosecond, so the time from an anchor (made
    // at now()) to a later refresh can fall a fraction of a nanosecond short of whole refreshes;
    // asked a nanosecond later, the pacer counts them all.
    return pacer_->choose(now() + std::chrono::nanoseconds(1));
}

// Carries out a player action at the current refresh and notes where that left the pacer. Commands
// that move or pace the run must come through here, or a saved anchor would no longer lead to the
// slot on screen.
player::PlayerControls::Outcome CoreSession::apply(player::KeyAction action) {
    player::PlayerControls::Outcome outcome = controls_->apply(action, now());
    anchor_ = {refresh_, pacer_->chosen()};
    return outcome;
}

void CoreSession::command(PadCommand command) {
    const player::Demo& demo = *settings_.demo;
    // Boundary 0 stands for the text screen: from there the previous phase is the last one, and
    // the next is the end.
    const int boundary = controls_->boundary_of(pacer_->chosen());
    switch (command) {
    case PadCommand::pause:
        apply({Action::pause});
        message_ = pacer_->paused() ? "paused" : "playing";
        break;
    case PadCommand::step_back:
        apply({Action::step_back});
        break;
    case PadCommand::step_forward:
        apply({Action::step_forward});
        break;
    case PadCommand::second_back:
        apply({Action::second_back});
        break;
    case PadCommand::second_forward:
        apply({Action::second_forward});
        break;
    case PadCommand::first:
        apply({Action::first});
        break;
    case PadCommand::previous_phase: {
        // The latest phase that starts before the boundary on screen (the text screen is after
        // every phase).
        int phase = 0;
        // With phases starting at 1, 100 and 250, boundary 180 goes back to 100, but boundary 100
        // itself goes to 1. Before any later start the answer stays phase 0. The starts must be in
        // rising order.
        for (std::size_t i = 0; i < demo.phase_starts.size(); ++i)
            if (boundary == 0 || demo.phase_starts[i] < boundary) phase = static_cast<int>(i);
        apply({Action::phase, phase});
        break;
    }
    case PadCommand::next_phase: {
        const auto next =
            std::find_if(demo.phase_starts.begin(), demo.phase_starts.end(),
                         [&](int start) { return boundary != 0 && start > boundary; });
        if (next == demo.phase_starts.end())
            apply({Action::end});
        else
            apply({Action::phase, static_cast<int>(next - demo.phase_starts.begin())});
        break;
    }
    case PadCommand::slower:
    case PadCommand::faster:
    case PadCommand::real_speed:
        message_ = apply({command == PadCommand::slower   ? Action::slower
                          : command == PadCommand::faster ? Action::faster
                                                          : Action::real_speed})
                       .message;
        // Read back from the pacer, so that a restart or the other program keeps the speed chosen
        // on the pad.
        settings_.speed = pacer_->speed();
        break;
    case PadCommand::crt:
        // Nothing is painted here; run() sees that the look differs from drawn_crt_.
        settings_.crt = !settings_.crt;
        message_ = settings_.crt ? "the monitor's look" : "the exact picture";
        break;
    case PadCommand::info:
        message_ = controls_->info_line(*playback_);
        break;
    case PadCommand::other_program: {
        // A copy, so loop, speed and look carry over to the other program.
        CoreSettings other = settings_;
        other.demo =
            settings_.demo == &player::intro_demo ? &player::burn_demo : &player::intro_demo;
        start(other);
        message_ = std::string(other.demo->name);
        break;
    }
    }
}

void CoreSession::change(const CoreSettings& settings) {
    if (settings.demo != settings_.demo) {
        start(settings);
        return;
    }
    settings_.loop = settings.loop;
    settings_.crt = settings.crt;
    // An equal speed is left alone, so a change of some other option does not move the anchor.
    if (settings.speed != pacer_->speed()) {
        pacer_->set_speed(settings.speed, now());
        anchor_ = {refresh_, pacer_->chosen()};
    }
    settings_.speed = pacer_->speed();
}

std::optional<std::string> CoreSession::take_message() {
    // Emptied as it is taken, so a message is shown once; a newer one replaces one not yet taken.
    return std::exchange(message_, std::nullopt);
}

CoreFrame CoreSession::run(uint16_t buttons) {
    // Buttons down now that were up at the refresh before: held 0b0101 and now 0b0111 gives
    // 0b0010. Holding a button therefore does not repeat its command.
    const uint16_t pressed = buttons & static_cast<uint16_t>(~held_);
    held_ = buttons;
    for (const PadControl& control : pad_table)
        if (pressed >> static_cast<unsigned>(control.button) & 1) command(control.command);

    // Chosen after the commands, so a press already shows in this refresh.
    int64_t slot = choose();
    std::optional<Clock::duration> shown_since_end; // the time since the end was first shown
    if (slot < pacer_->count()) {
        end_since_.reset();
    } else {
        // Kept as a refresh number, not a time, so that it can be saved and the hold goes on after
        // a restore.
        if (!end_since_) end_since_ = refresh_;
        shown_since_end =
            now() - (Clock::time_point{} + player::mode_13h_refresh.time_of(*end_since_));
        if (settings_.loop && !pacer_->paused() &&
            *shown_since_end >= std::chrono::seconds(player::text_hold_seconds)) {
            // While paused the end stays up. Otherwise the run goes back to its start, and the
            // slot is chosen again so that this same refresh shows the first boundary.
            apply({Action::first});
            end_since_.reset();
            shown_since_end.reset();
            slot = choose();
        }
    }
    // Burn leaves a blank text screen: its end shows its last boundary, as in the players.
    const bool text_screen = controls_->shows_text_screen(slot);
    bool lit = false;
    // The blink is counted in the text mode's own refreshes since the end was first shown, not in
    // those of mode 13h.
    if (shown_since_end && text_screen)
        lit = player::cursor_lit(player::mode_03h_refresh.due_index(*shown_since_end));
    const bool changed =
        drawn_slot_ != slot || drawn_crt_ != settings_.crt || (text_screen && drawn_cursor_ != lit);
    if (changed) paint(slot, lit);
    // Counted after painting, so between calls refresh_ is the number of the next refresh and
    // end_since_ lies below it; restore() checks for that.
    ++refresh_;
    CoreFrame shown = frame();
    shown.changed = changed;
    return shown;
}

void CoreSession::paint(int64_t slot, bool cursor_lit) {
    // Declared outside the branch because the view taken of it is still read when the pixels are
    // drawn.
    player::IndexedImage text;
    player::IndexedPicture picture;
    if (!controls_->shows_text_screen(slot)) {
        playback_->seek(controls_->boundary_of(slot));
        picture = player::graphics_picture(playback_->machine());
    } else {
        playback_->run_to_end();
        text = text_painter_->paint(playback_->machine(), cursor_lit);
        picture = text.view();
    }
    const player::Size size =
        settings_.crt ? crt_size : player::Size{picture.width, picture.height};
    // The pixels hold the picture before where it was drawn in the same look at the same size.
    const bool kept = drawn_slot_ && drawn_crt_ == settings_.crt && size == size_;
    size_ = size;
    // Rows are packed at the present width, 4,800 bytes for 1,200 pixels, not at the width the
    // buffer was sized for. After a change of size the old pixels are thus in the wrong places and
    // cannot be kept.
    const player::PixelArea<uint32_t> area{reinterpret_cast<uint8_t*>(xrgb_.data()),
                                           static_cast<std::ptrdiff_t>(4 * size_.width),
                                           size_.width, size_.height};
    const player::Rect written = settings_.crt ? crt_painter_.draw_changes(picture, area, kept)
                                               : drawn_.draw(picture, area, kept);
    // Converts just the rectangle the painter wrote; outside it the RGB565 copy already matches. A
    // pixel has the same index in both buffers.
    if (format_ == retro::PixelFormat::rgb565) {
        for (int y = written.y; y < written.y + written.height; ++y) {
            const auto from = static_cast<std::ptrdiff_t>(y) * size_.width + written.x;
            std::transform(xrgb_.begin() + from, xrgb_.begin() + from + written.width,
                           rgb565_.begin() + from, rgb565);
        }
    }
    drawn_slot_ = slot;
    drawn_cursor_ = cursor_lit;
    drawn_crt_ = settings_.crt;
}

// The pointer leads into the session's own buffer, which a later paint() overwrites.
CoreFrame CoreSession::frame() const {
    if (format_ == retro::PixelFormat::rgb565)
        return {rgb565_.data(), size_, 2 * static_cast<std::size_t>(size_.width)};
    return {xrgb_.data(), size_, 4 * static_cast<std::size_t>(size_.width)};
}

// Writes the fixed layout that restore() reads; unused bytes are zero. The loop option is not
// stored, so a restored run follows the current one.
void CoreSession::save(std::span<uint8_t, state_size> state) const {
    std::fill(state.begin(), state.end(), uint8_t{0});
    std::copy(state_magic.begin(), state_magic.end(), state.begin());
    state[4] = static_cast<uint8_t>(number_of(settings_.demo));
    state[5] = static_cast<uint8_t>((pacer_->paused() ? 1 : 0) | (settings_.crt ? 2 : 0));
    // Counted from the slowest speed, so a negative speed fits an unsigned byte.
    state[6] = static_cast<uint8_t>(pacer_->speed() - player::FramePacer::slowest);
    put_int64(state.subspan(8, 8), refresh_);
    put_int64(state.subspan(16, 8), anchor_.refresh);
    put_int64(state.subspan(24, 8), anchor_.slot);
    put_int64(state.subspan(32, 8), pacer_->chosen());
    put_int64(state.subspan(40, 8), end_since_.value_or(-1));
    state[48] = static_cast<uint8_t>(held_);
    state[49] = static_cast<uint8_t>(held_ >> 8);
}

bool CoreSession::restore(std::span<const uint8_t> state) {
    if (state.size() < state_size ||
        !std::equal(state_magic.begin(), state_magic.end(), state.begin()))
        return false;
    const player::Demo* demo = demo_number(state[4]);
    const int speed = state[6] + player::FramePacer::slowest;
    const int64_t refresh = get_int64(state.subspan(8, 8));
    const Anchor anchor{get_int64(state.subspan(16, 8)), get_int64(state.subspan(24, 8))};
    const int64_t slot = get_int64(state.subspan(32, 8));
    const int64_t end_since = get_int64(state.subspan(40, 8));
    // Everything is checked before anything is changed, so a rejected state leaves the session
    // running as it was. The slot may not lie before the anchor's, since from its anchor the pacer
    // moves forward.
    if (demo == nullptr || (state[5] & ~3) != 0 || speed < player::FramePacer::slowest ||
        speed > player::FramePacer::fastest || refresh < 0 || anchor.refresh < 0 ||
        anchor.refresh > refresh || anchor.slot < 0 || anchor.slot > demo->boundary_count ||
        slot < anchor.slot || slot > demo->boundary_count || end_since < -1 || end_since >= refresh)
        return false;

    CoreSettings settings = settings_;
    settings.demo = demo;
    settings.speed = speed;
    settings.crt = (state[5] & 2) != 0;
    start(settings);
    // Before the first refresh there is no pacing to replay; start() has done enough.
    if (refresh == 0) return true;
    // The pacer as it stood: anchored where it was, then choosing as it did at the refresh
    // before, so that the refreshes after this one show what they showed before.
    refresh_ = anchor.refresh;
    pacer_->set_speed(speed, now());
    pacer_->seek(anchor.slot, now());
    // A state saved with refresh 171 last ran refresh 170, so the pacer is asked at 170. If it was
    // paused, or answers with another slot, it is put on the saved slot directly.
    refresh_ = refresh - 1;
    if ((state[5] & 1) != 0 || choose() != slot) pacer_->seek(slot, now());
    if ((state[5] & 1) != 0) pacer_->pause();
    refresh_ = refresh;
    // The steps above went past apply(), so the anchor is set by hand; saving again then stores
    // the same one.
    anchor_ = anchor;
    if (end_since >= 0) end_since_ = end_since;
    // A button held since the save is not taken for a new press.
    held_ = static_cast<uint16_t>(state[48] | state[49] << 8);
    return true;
}

} // namespace retro_core
