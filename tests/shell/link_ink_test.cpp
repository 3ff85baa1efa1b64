// The About window's links stand out from the window on the palettes of real desktops.
#include <QImage>
#include <QMap>
#include <QTimer>

#include <optional>
#include <vector>

#include "../render/desktop_palettes.h"
#include "help_windows.h"
#include "shell_support.h"

namespace kelvaro::test {
namespace {

// The colour most of the place shows, leaving one colour out: what lies behind a label's text,
// or, leaving that out, the text's own colour, in which its underline runs its whole length.
QRgb MostCommon(const QImage& shot, QRect place, std::optional<QRgb> except = std::nullopt) {
    QMap<QRgb, int> counts;
    for (int y = place.top(); y <= place.bottom(); ++y) {
        for (int x = place.left(); x <= place.right(); ++x) {
            if (shot.pixel(x, y) != except) {
                ++counts[shot.pixel(x, y)];
            }
        }
    }
    QRgb most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > counts.value(most)) {
            most = it.key();
        }
    }
    return most;
}

TEST(LinkInk, LinksStandOutFromTheAboutWindowOnEveryDesktop) {
    const QPalette before = QApplication::palette();
    for (const DesktopPalette& desktop : DesktopPalettes()) {
        SCOPED_TRACE(desktop.Name);
        UsePalette(desktop.Colours);
        SettingsPlace settings;
        Window w;
        QImage shot;
        std::vector<QRect> links;
        QTimer::singleShot(0, [&] {
            TAbout& about = *w.Form->About;
            shot = about.grab().toImage().convertToFormat(QImage::Format_RGB32);
            for (const LinkLabel* link : {about.URL, about.Email}) {
                links.emplace_back(link->mapTo(&about, QPoint(0, 0)), link->size());
            }
            about.OkButton->click();
        });
        w.Form->AboutItem->trigger();
        ASSERT_EQ(links.size(), 2u);
        for (const QRect& link : links) {
            const QRgb background = MostCommon(shot, link);
            EXPECT_EQ(background, *desktop.Colours.Window);
            const QRgb text = MostCommon(shot, link, background);
            EXPECT_GE(ContrastRatio(text, background), kTextContrast);
            if (desktop.Light) {
                EXPECT_EQ(text, qRgb(0, 0, 255)) << "a light desktop keeps the links blue";
            }
        }
    }
    QApplication::setPalette(before);
}

}  // namespace
}  // namespace kelvaro::test
