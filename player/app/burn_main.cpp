/*
 * Runs the shared player with burn_demo and returns its status.
 */
#include "player/app/run.h"

int main(int argc, char** argv) {
    return player::run(player::burn_demo, argc, argv);
}
