/*
 * Hands the whole command line, program name included, to run_hack.
 */
#include "screensaver/hack.h"

#include <span>

int main(int argc, char** argv) {
    return player::run_hack(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
}
