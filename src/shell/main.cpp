// The executable: all of the game is in its library, which this starts.
#include "program.h"

int main(int argc, char** argv) {
    return kelvaro::RunTheGame(argc, argv);
}
