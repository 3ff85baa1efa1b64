// The counters and the result as named objects over the counter strip, for a screen reader.
#include "counter_texts.h"

#include <QAccessible>

#include "accessible_factory.h"
#include "cell_words.h"

namespace kelvaro {

CounterTexts::CounterTexts(QWidget* parent)
    : Big(new QLabel(parent)),
      Mid(new QLabel(parent)),
      Mini(new QLabel(parent)),
      Result(new QLabel(parent)) {
    for (QLabel* label : {Big, Mid, Mini, Result}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->hide();
    }
    // A screen reader speaks a notification as it shows.
    SetAccessibleRole(*Result, QAccessible::Notification);
}

void CounterTexts::Update(const Minefield& field, const CounterStrip& strip) {
    // Each over its icon and two digits: 15 + 1 + 13 + 2 + 13 pixels, from the icon's top.
    const auto follow = [](QLabel* label, const PictureControl& icon, const QString& name) {
        label->setGeometry(icon.Left, icon.Top, 44, 15);
        if (label->accessibleName() != name) {
            label->setAccessibleName(name);
        }
        label->setVisible(icon.Visible);
    };
    follow(Big, strip.OriginalBigBomb, BigCounterName(field.BigBombsLeft));
    follow(Mid, strip.OriginalMidBomb, MidCounterName(field.MidBombsLeft));
    follow(Mini, strip.OriginalMiniBomb, MiniCounterName(field.MiniBombsLeft));

    const PictureControl* banner = strip.WinImage.Visible    ? &strip.WinImage
                                   : strip.LoseImage.Visible ? &strip.LoseImage
                                                             : nullptr;
    if (banner == nullptr) {
        Result->hide();
        return;
    }
    Result->setGeometry(banner->Left, banner->Top, banner->Picture.width(),
                        banner->Picture.height());
}

void CounterTexts::ShowResult(bool won, const QString& description) {
    Result->hide();
    Result->setAccessibleName(won ? QStringLiteral("ВЫ ПОБЕДИЛИ") : QStringLiteral("ВЫ ПРОИГРАЛИ"));
    Result->setAccessibleDescription(description);
    Result->show();
}

}  // namespace kelvaro
