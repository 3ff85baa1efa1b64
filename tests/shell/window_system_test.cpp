// Which window system the game runs on, and the platform it starts on.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "window_system.h"

namespace kelvaro::test {
namespace {

TEST(WindowSystem, EachPlatformHasItsKind) {
    EXPECT_EQ(WindowSystemOf("xcb"), WindowSystem::X11);
    EXPECT_EQ(WindowSystemOf("wayland"), WindowSystem::Wayland);
    EXPECT_EQ(WindowSystemOf("wayland-egl"), WindowSystem::Wayland);
    EXPECT_EQ(WindowSystemOf("offscreen"), WindowSystem::Other);
    EXPECT_EQ(WindowSystemOf(""), WindowSystem::Other);
}

std::optional<CompositorOffers> DrawsTitleBars() {
    return CompositorOffers{true};
}
std::optional<CompositorOffers> DrawsNone() {
    return CompositorOffers{false};
}
std::optional<CompositorOffers> Silent() {
    return std::nullopt;
}
int asked = 0;
std::optional<CompositorOffers> NeverToBeAsked() {
    ++asked;
    return CompositorOffers{false};
}

// The game goes through XWayland only where the compositor draws no title bars, XWayland is there
// and the user chose no platform; the compositor is asked only then.
TEST(WindowSystem, TheGameStartsOnXWaylandOnlyWhereTheCompositorDrawsNoTitleBars) {
    struct Case {
        const char* Name;
        StartingEnvironment Environment;
        std::optional<CompositorOffers> (*Offers)();
        std::optional<std::string> Platform;
    };
    const Case cases[] = {
        {"no title bars from the compositor", {false, true, true}, DrawsNone, "xcb"},
        {"the compositor's own title bars", {false, true, true}, DrawsTitleBars, std::nullopt},
        {"no compositor answers", {false, true, true}, Silent, std::nullopt},
        {"no XWayland", {false, true, false}, NeverToBeAsked, std::nullopt},
        {"a platform the user chose", {true, true, true}, NeverToBeAsked, std::nullopt},
        {"an X11 session", {false, false, true}, NeverToBeAsked, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        asked = 0;
        EXPECT_EQ(StartingPlatform(c.Environment, c.Offers), c.Platform);
        EXPECT_EQ(asked, 0);
    }
}

}  // namespace
}  // namespace kelvaro::test
