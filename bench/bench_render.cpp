// Benchmarks of the rendering: rebuilding the tile set, painting a whole field and handing it over.
#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "desktop_palettes.h"
#include "field_surface.h"
#include "painted_screen.h"
#include "tile_set.h"

namespace kelvaro {
namespace {

// A screen that paints and ignores the window's part.
class BenchScreen final : public PaintedScreen {
public:
    using PaintedScreen::PaintedScreen;
    void SetCaption(const std::string&) override {}
    void StartTimer() override {}
    void StopTimer() override {}
    bool TimerRunning() const override { return false; }
    void RepaintNow() override {}
    void CheckNewRecord() override {}
    void MinimiseApplication() override {}
};

void BM_ReColorInterface(benchmark::State& state) {
    TileSet tiles(LoadSourcePictures(), test::ClassicColours());
    for (auto _ : state) {
        tiles.ReColorInterface(test::ClassicColours());
        benchmark::DoNotOptimize(tiles.BigBombImage.constBits());
    }
}
BENCHMARK(BM_ReColorInterface);

void BM_ReColorInterfaceDark(benchmark::State& state) {
    TileSet tiles(LoadSourcePictures(), test::DarkerColours());
    for (auto _ : state) {
        tiles.ReColorInterface(test::DarkerColours());
        benchmark::DoNotOptimize(tiles.BigBombImage.constBits());
    }
}
BENCHMARK(BM_ReColorInterfaceDark);

// The closed-tile fill of a new 35 x 20 field: 54 block copies.
void BM_FillClosedField(benchmark::State& state) {
    const TileSet tiles(LoadSourcePictures(), test::ClassicColours());
    QImage surface;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FillClosedField(surface, tiles.ClosedTile, 35, 20));
    }
}
BENCHMARK(BM_FillClosedField);

// Every cell of a 35 x 20 field opened with a number, as a flood over the whole field paints it.
void BM_PaintWholeFieldOpened(benchmark::State& state) {
    const TileSet tiles(LoadSourcePictures(), test::ClassicColours());
    QImage surface;
    FillClosedField(surface, tiles.ClosedTile, 35, 20);
    for (auto _ : state) {
        for (int x = 1; x <= 35; ++x) {
            for (int y = 1; y <= 20; ++y) {
                PaintOpenedCell(surface, tiles, x, y, static_cast<std::uint8_t>((x + y) % 25));
            }
        }
        benchmark::DoNotOptimize(surface.constBits());
    }
    state.SetItemsProcessed(state.iterations() * 700);
}
BENCHMARK(BM_PaintWholeFieldOpened);

// A loss reveal of a whole 35 x 20 field: every cell a mine picture, tinted.
void BM_PaintWholeFieldMarkedAndTinted(benchmark::State& state) {
    const TileSet tiles(LoadSourcePictures(), test::ClassicColours());
    QImage surface;
    FillClosedField(surface, tiles.ClosedTile, 35, 20);
    for (auto _ : state) {
        for (int x = 1; x <= 35; ++x) {
            for (int y = 1; y <= 20; ++y) {
                PaintCellMark(surface, tiles, x, y, static_cast<std::uint8_t>(1 + (x + y) % 3));
                TintMineBackground(surface, x, y, 0x8000);
            }
        }
        benchmark::DoNotOptimize(surface.constBits());
    }
    state.SetItemsProcessed(state.iterations() * 700);
}
BENCHMARK(BM_PaintWholeFieldMarkedAndTinted);

struct Largest {
    Largest() {
        Field.FieldWidth = 35;
        Field.FieldHeight = 20;
        Screen.NewField(35, 20);
    }
    Minefield Field;
    BenchScreen Screen{Field, LoadSourcePictures()};
};

// The hand-over alone: a share of the surface, no pixels copied.
void BM_RefreshField(benchmark::State& state) {
    Largest g;
    for (auto _ : state) {
        g.Screen.RefreshField();
        benchmark::DoNotOptimize(g.Screen.FieldPicture.constBits());
    }
    state.counters["shares_pixels"] =
        g.Screen.FieldPicture.constBits() == g.Screen.FieldBitmap.constBits();
}
BENCHMARK(BM_RefreshField);

// One action: a cell painted, then handed over; the paint after a hand-over detaches the surface.
void BM_PaintCellAndRefresh(benchmark::State& state) {
    Largest g;
    for (auto _ : state) {
        g.Screen.PaintOpenedCell(18, 10, 3);
        g.Screen.RefreshField();
    }
}
BENCHMARK(BM_PaintCellAndRefresh);

// For comparison: a full copy of the 700 x 400 surface, what a hand-over must not cost.
void BM_DeepCopyOfSurface(benchmark::State& state) {
    Largest g;
    for (auto _ : state) {
        QImage copy = g.Screen.FieldBitmap.copy();
        benchmark::DoNotOptimize(copy.constBits());
    }
}
BENCHMARK(BM_DeepCopyOfSurface);

}  // namespace
}  // namespace kelvaro

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
