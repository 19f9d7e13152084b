/*
 * Turns SDL key events and text input into key names, with an empty string where there is nothing
 * to report. named_key takes the key event and leaves printable keys to typed_key, which takes the
 * text they produce; the space bar is named by the first and so dropped by the second.
 */
#include "player/window/keys.h"

#include <cstring>

namespace player {

namespace {

bool is_modifier(const SDL_Keysym& key) {
    // SDL numbers the left and right Ctrl, Shift, Alt and GUI keys in one unbroken run.
    return (key.scancode >= SDL_SCANCODE_LCTRL && key.scancode <= SDL_SCANCODE_RGUI) ||
           key.scancode == SDL_SCANCODE_CAPSLOCK || key.scancode == SDL_SCANCODE_NUMLOCKCLEAR ||
           key.scancode == SDL_SCANCODE_SCROLLLOCK || key.scancode == SDL_SCANCODE_MODE;
}

std::string base_name(SDL_Keycode key) {
    switch (key) {
    case SDLK_SPACE:
        return " ";
    case SDLK_LEFT:
        return "ArrowLeft";
    case SDLK_RIGHT:
        return "ArrowRight";
    case SDLK_UP:
        return "ArrowUp";
    case SDLK_DOWN:
        return "ArrowDown";
    case SDLK_PAGEUP:
        return "PageUp";
    case SDLK_PAGEDOWN:
        return "PageDown";
    case SDLK_HOME:
        return "Home";
    case SDLK_END:
        return "End";
    case SDLK_ESCAPE:
        return "Escape";
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return "Enter";
    case SDLK_F11:
        return "F11";
    case SDLK_F12:
        return "F12";
    default:
        return "";
    }
}

} // namespace

std::string named_key(const SDL_Keysym& key) {
    if (is_modifier(key)) return "";
    std::string name = base_name(key.sym);
    if (name.empty()) {
        // A key that types a character comes as text input; any other is just some key.
        const bool types = key.sym > SDLK_SPACE && key.sym < 0x7F && (key.mod & KMOD_CTRL) == 0;
        return types ? "" : "Other";
    }
    if (name == " ") return name;
    // Alt wins when both are held: Alt+Shift+F11 gives "Alt+F11".
    if ((key.mod & KMOD_ALT) != 0) return "Alt+" + name;
    if ((key.mod & KMOD_SHIFT) != 0) return "Shift+" + name;
    return name;
}

std::string typed_key(const char* text) {
    // The length is in bytes, so a character that UTF-8 encodes in several gives an empty string
    // too.
    if (std::strlen(text) != 1 || text[0] == ' ') return "";
    return text;
}

} // namespace player
