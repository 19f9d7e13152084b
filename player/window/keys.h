#pragma once

#include <SDL.h>
#include <string>

namespace player {

// A key press as the table of controls names keys ("ArrowLeft", "Shift+ArrowLeft", "Alt+Enter",
// "F12"), "Other" for a key with no name there, empty for a modifier alone and for a key that
// types a character: that comes as text input, so that "+" and "?" are what the keyboard's
// layout types.
std::string named_key(const SDL_Keysym& key);

// Text input as a key name: the one character typed, or empty for text that is no one key.
std::string typed_key(const char* text);

} // namespace player
