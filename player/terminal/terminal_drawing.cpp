#include "player/terminal/terminal_drawing.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string_view>

namespace player {

namespace {

// How long a terminal may take to answer what it can do; one that never answers gets half
// blocks after this. Nearly every terminal answers within milliseconds, but one that has just
// opened its window on a busy machine can take a few hundred.
constexpr auto answer_patience = std::chrono::milliseconds(500);

std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

TerminalSetting setting_of(const Options& options) {
    TerminalSetting setting;
    setting.requested = options.graphics;
    setting.aspect = options.aspect;
    const std::string_view term = environment("TERM");
    if (std::getenv("TMUX") != nullptr) {
        setting.multiplexer = Multiplexer::tmux;
    } else if (std::getenv("STY") != nullptr) {
        setting.multiplexer = Multiplexer::screen;
    } else if (term.starts_with("screen") || term.starts_with("tmux")) {
        setting.multiplexer = Multiplexer::unnamed;
    }
    const std::string_view colours = environment("COLORTERM");
    setting.true_colour_announced = colours == "truecolor" || colours == "24bit";
    const TerminalSize size = terminal_size();
    const Size cell = cell_pixels(size.columns, size.rows, size.pixels, {});
    setting.cell_from_size = cell.width > 0 && cell.height > 0;
    return setting;
}

} // namespace

TerminalGeometry current_geometry(const TerminalAbilities& abilities) {
    const TerminalSize size = terminal_size();
    return {size.columns, size.rows, cell_pixels(size.columns, size.rows, size.pixels, abilities)};
}

TerminalDrawing::TerminalDrawing(const Options& options, TerminalSession& session,
                                 TerminalKeys& keys)
    : setting_(setting_of(options)), charset_(locale_charset()), session_(&session) {
    // The text screen alone draws no picture.
    const std::vector<Question> questions =
        options.frames.text_only() ? std::vector<Question>{} : first_questions(setting_);
    if (!questions.empty() && session.write(asking(questions))) {
        rounds_asked_ = 1;
        const auto deadline = Clock::now() + answer_patience;
        while (session.stop_signal() == 0 && !answered() && Clock::now() < deadline) {
            session.wait_until(keys.pending() ? std::min(deadline, keys.deadline()) : deadline);
            session.take_resize(); // the size is read once the answers are in
            const Clock::time_point now = Clock::now();
            TerminalInput input = keys.feed(session.read_input(), now);
            TerminalInput waited = keys.idle(now);
            typed_.insert(typed_.end(), input.keys.begin(), input.keys.end());
            typed_.insert(typed_.end(), waited.keys.begin(), waited.keys.end());
            take(input.answers);
        }
    }
    refusal_ = choose().refusal;
}

void TerminalDrawing::take(std::string_view answers) {
    if (answers.empty()) return;
    answers_ += answers;
    abilities_ = read_abilities(answers_);
    if (rounds_asked_ == 1 && abilities_.device_attributes >= 1) {
        const std::vector<Question> further = further_questions(setting_, abilities_);
        if (!further.empty() && session_->write(asking(further))) rounds_asked_ = 2;
    }
}

bool TerminalDrawing::take_answers(std::string_view answers) {
    if (answers.empty() || answered()) return false;
    take(answers);
    if (!answered()) return false;
    // What the old way of drawing left (a kitty image) goes before the new one draws.
    const std::string left = encoder_->leave();
    choose();
    return session_->write(left);
}

GraphicsChoice TerminalDrawing::choose() {
    GraphicsChoice choice = choose_graphics(setting_, abilities_, current_geometry(abilities_));
    encoder_ = make_picture_encoder(choice.graphics, abilities_, setting_.aspect,
                                    choose_colour_depth(setting_, abilities_), charset_);
    session_->set_leaving(encoder_->leave());
    return choice;
}

} // namespace player
