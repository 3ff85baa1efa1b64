// The game as a program, run by the executable's main().
#pragma once

namespace kelvaro {

// Runs the game with main()'s arguments until its main window closes; returns the exit status.
// The one name the game's library shows its executable.
[[gnu::visibility("default")]] int RunTheGame(int argc, char** argv);

}  // namespace kelvaro
