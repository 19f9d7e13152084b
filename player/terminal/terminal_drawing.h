#pragma once

#include "player/options.h"
#include "player/terminal/picture_encoder.h"
#include "player/terminal/terminal_abilities.h"
#include "player/terminal/terminal_graphics.h"
#include "player/terminal/terminal_keys.h"
#include "player/terminal/terminal_session.h"

#include <memory>
#include <string>
#include <vector>

namespace player {

// The terminal as the picture is fitted to it now.
TerminalGeometry current_geometry(const TerminalAbilities& abilities);

// How the viewer draws. Made, it asks the terminal what it can do (what the environment leaves
// unknown: first_questions, then further_questions once their answers are in) and waits for the
// answers at most half a second, then chooses; answers that come later, while it plays, choose
// again once they are all in, where the choice was left to the terminal (a way of drawing asked
// for by name keeps it; its colours may still change).
class TerminalDrawing {
  public:
    // Keys typed while it waits go to typed().
    TerminalDrawing(const Options& options, TerminalSession& session, TerminalKeys& keys);

    // Answers that came later; true when they changed how to draw, so that all is drawn anew.
    bool take_answers(std::string_view answers);

    PictureEncoder& encoder() const { return *encoder_; }
    const TerminalAbilities& abilities() const { return abilities_; }
    // Why the way asked for cannot draw here; empty when it can.
    const std::string& refusal() const { return refusal_; }
    Charset charset() const { return charset_; }
    std::vector<std::string> typed() { return std::move(typed_); }

  private:
    void take(std::string_view answers);
    GraphicsChoice choose();
    // Every round asked is answered, or more came than any terminal answers.
    bool answered() const {
        return abilities_.device_attributes >= rounds_asked_ || answers_.size() >= most_answers;
    }

    static constexpr std::size_t most_answers = 65536;

    TerminalSetting setting_;
    Charset charset_;
    TerminalSession* session_;
    int rounds_asked_ = 0; // of questions, each ending with the device attributes
    std::string answers_;
    TerminalAbilities abilities_;
    std::string refusal_;
    std::unique_ptr<PictureEncoder> encoder_;
    std::vector<std::string> typed_;
};

} // namespace player
