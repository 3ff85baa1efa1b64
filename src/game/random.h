// The game's pseudo-random generator, seeded once per run by whoever creates it.
#pragma once

#include <cstdint>
#include <random>

#include "game_screen.h"

namespace kelvaro {

class SeededRandom final : public RandomSource {
public:
    explicit SeededRandom(std::uint64_t seed) : Engine(seed) {}

    int Below(int n) override { return std::uniform_int_distribution<int>(0, n - 1)(Engine); }

private:
    std::mt19937_64 Engine;
};

}  // namespace kelvaro
