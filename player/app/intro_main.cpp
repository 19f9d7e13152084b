/*
 * Runs the player on the intro demo and returns its status.
 */
#include "player/app/run.h"

int main(int argc, char** argv) {
    return player::run(player::intro_demo, argc, argv);
}
