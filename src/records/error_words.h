// The system's errors of reading and writing files in the game's own words, Russian.
#pragma once

#include <string>

namespace kelvaro {

// What the error number error (an errno value) means, in Russian (UTF-8), for the errors a
// records file or its folder can meet; any other one in the C library's own words.
std::string ErrorWords(int error);

}  // namespace kelvaro
