/*
 * Runs the effects in a fixed order as a state machine that the caller steps with advance. Each
 * call draws one frame or pass and returns its phase and running number, or nothing once the
 * program has ended. When an effect reports that it is done, the loop sets up the next one and
 * draws its first frame in the same call, so no call returns without a picture in between. The
 * code path picks the plain or fast drawing, while both work on the same effect objects.
 */
#include "intro/intro.h"

#include "intro/rotozoom_fast.h"
#include "intro/sort_wipe_fast.h"
#include "intro/tables.h"

namespace intro {

constexpr int credits_column = 20;
constexpr int cursor_row = 12;

std::optional<vga::FrameInfo> Intro::boundary(vga::Phase phase) {
    // The count rises before it is returned, so the first boundary is number 1, and it runs on
    // across phases.
    return vga::FrameInfo{phase, ++boundaries_};
}

std::optional<vga::FrameInfo> Intro::advance(vga::Machine& machine) {
    for (;;) {
        switch (stage_) {
        case Stage::start:
            // Before any display operation.
            if (code_path_ == vga::CodePath::plain) {
                tables_.emplace();
            } else {
                // Only one of tables_ and ring_rows_ is filled, and draw_circles dereferences the
                // one for its path without a check, so this stage must come first. A clone copies
                // the pointer and shares the rows.
                ring_rows_ = &shared_ring_rows();
            }
            machine.enter_graphics_mode();
            machine.mask_interrupts();
            stage_ = Stage::circles;
            break;
        case Stage::circles:
            if (draw_circles(machine)) return boundary(vga::Phase::circles);
            smear_.set_up(machine);
            stage_ = Stage::smear;
            break;
        case Stage::smear:
            if (draw_smear(machine)) return boundary(vga::Phase::smear);
            rotozoom_.set_up(machine);
            stage_ = Stage::rotozoom;
            break;
        case Stage::rotozoom:
            if (draw_rotozoom(machine)) return boundary(vga::Phase::rotozoom);
            sort_wipe_.set_up(machine);
            stage_ = Stage::sort_wipe;
            break;
        case Stage::sort_wipe:
            if (draw_sort_wipe(machine)) return boundary(vga::Phase::sort_wipe);
            machine.unmask_interrupts();
            machine.enter_text_mode();
            machine.place_cursor(cursor_row, 0);
            write_credits(machine);
            machine.end_program(0);
            // The loop goes round once more and returns nothing from the ended stage, so the
            // credits come with no boundary of their own.
            stage_ = Stage::ended;
            break;
        case Stage::ended:
            return std::nullopt;
        }
    }
}

bool Intro::draw_circles(vga::Machine& machine) {
    if (code_path_ == vga::CodePath::plain) return circles_.draw_frame(machine, *tables_);
    return draw_frame_fast(circles_, machine, *ring_rows_, code_path_);
}

bool Intro::draw_smear(vga::Machine& machine) {
    if (code_path_ == vga::CodePath::plain) return smear_.draw_pass(machine);
    return draw_pass_fast(smear_, smear_blocks_, machine, code_path_);
}

bool Intro::draw_rotozoom(vga::Machine& machine) {
    if (code_path_ == vga::CodePath::plain) return rotozoom_.draw_frame(machine);
    return draw_frame_fast(rotozoom_, machine, code_path_);
}

bool Intro::draw_sort_wipe(vga::Machine& machine) {
    if (code_path_ == vga::CodePath::plain) return sort_wipe_.draw_pass(machine);
    return draw_pass_fast(sort_wipe_, machine, code_path_);
}

void Intro::write_credits(vga::Machine& machine) const {
    // Only character bytes are written: the attributes keep 07h from the mode switch.
    for (int line = 0; line < credits_lines; ++line) {
        for (int p = 0; p < credits_line_length; ++p) {
            machine.text_character(line, credits_column + p) = static_cast<uint8_t>(
                credits_text[static_cast<std::size_t>(credits_line_length * line + p)]);
        }
    }
}

} // namespace intro
