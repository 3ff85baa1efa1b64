// Benchmarks of the rules: laying a field, a flood over nearly all of it, and a loss reveal.
#include <benchmark/benchmark.h>

#include "random.h"
#include "rules.h"

namespace kelvaro {
namespace {

// A screen that does nothing, so only the rules are measured.
class NullScreen final : public GameScreen {
public:
    explicit NullScreen(Minefield& field) : Field(field) {}
    void SetCellMark(int, int, std::uint8_t) override {}
    void PaintOpenedCell(int, int, std::uint8_t power) override { benchmark::DoNotOptimize(power); }
    void TintMineBackground(int, int, std::uint16_t) override {}
    void CrossOutCell(int, int) override {}
    void RefreshField() override {}
    void PrintBombs() override { RecountBombsLeft(Field); }
    void ShowResultBanner(Banner) override {}
    void SetCaption(const std::string&) override {}
    void StartTimer() override {}
    void StopTimer() override {}
    bool TimerRunning() const override { return false; }
    void RepaintNow() override {}
    void CheckNewRecord() override {}
    void MinimiseApplication() override {}
    Minefield& Field;
};

struct Largest {
    Largest() {
        Field.FieldWidth = kMaxWidth;
        Field.FieldHeight = kMaxHeight;
    }
    Minefield Field;
    NullScreen Screen{Field};
    SeededRandom Random{1};
    Rules Play{Field, Screen, Random};
};

void BM_NewMineField(benchmark::State& state) {
    Largest g;
    for (auto _ : state) {
        g.Play.NewMineField();
        benchmark::DoNotOptimize(g.Field.MineGrid.Bytes.data());
    }
}
BENCHMARK(BM_NewMineField);

// One mine in a corner: the flood from the far corner opens 699 - 3 cells.
void BM_FloodNearlyWholeField(benchmark::State& state) {
    Largest g;
    for (auto _ : state) {
        g.Field.MineGrid.Bytes.fill(0);
        g.Field.StateGrid.Bytes.fill(0);
        g.Field.MineGrid(1, 1) = kBig;
        g.Play.OpenCell(kMaxWidth, kMaxHeight);
        benchmark::DoNotOptimize(g.Field.StateGrid.Bytes.data());
    }
}
BENCHMARK(BM_FloodNearlyWholeField);

void BM_LossReveal(benchmark::State& state) {
    Largest g;
    g.Play.NewMineField();
    const Grid laid = g.Field.StateGrid;
    for (auto _ : state) {
        g.Field.StateGrid = laid;
        g.Field.GameOver = false;
        g.Play.ShowLoss(1, 1);
        benchmark::DoNotOptimize(g.Field.StateGrid.Bytes.data());
    }
}
BENCHMARK(BM_LossReveal);

}  // namespace
}  // namespace kelvaro
