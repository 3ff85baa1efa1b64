// The settings: what each stored form of "Mode" and "Size" starts, and writing them at the close.
#include <QFileInfo>

#include "options_dialog.h"
#include "settings.h"
#include "shell_support.h"

namespace kelvaro::test {
namespace {

struct StoredCase {
    const char* Name;
    const char* Stored;  // the store's text; nullptr for no store at all
    std::int32_t Mode;
    int CustomWidth, CustomHeight;
    int FieldWidth, FieldHeight;
    using Item = QAction* TMainForm::*;  // one of the game menu's size items
    Item Checked;
};

class SettingsTest : public ::testing::TestWithParam<StoredCase> {
protected:
    SettingsPlace Settings;
};

TEST_P(SettingsTest, StartsTheGameTheStoreAsks) {
    const StoredCase& c = GetParam();
    if (c.Stored != nullptr) {
        Settings.Write(c.Stored);
    }
    Window w;
    const TMainForm& form = *w.Form;
    EXPECT_EQ(form.Field.GameMode, c.Mode);
    EXPECT_EQ(form.Field.CustomWidth, c.CustomWidth);
    EXPECT_EQ(form.Field.CustomHeight, c.CustomHeight);
    EXPECT_EQ(form.Field.FieldWidth, c.FieldWidth);
    EXPECT_EQ(form.Field.FieldHeight, c.FieldHeight);
    for (QAction* item :
         {form.NoviceItem, form.DiletantItem, form.ProfyItem, form.UserOptionsItem}) {
        // Compares in both directions, so a second item left checked fails as well as a missing
        // check.
        EXPECT_EQ(item->isChecked(), item == form.*c.Checked) << item->text().toStdString();
    }
}

// The close stores what the start made of the store, a value out of range as its replacement.
TEST_P(SettingsTest, TheCloseWritesBackWhatItStarted) {
    const StoredCase& c = GetParam();
    if (c.Stored != nullptr) {
        Settings.Write(c.Stored);
    }
    {
        Window w;
        w.Form->close();
        EXPECT_TRUE(w.Errors.empty());
    }
    const QSettings stored;
    EXPECT_EQ(stored.value(QStringLiteral("Mode")).toString(), QString::number(c.Mode));
    EXPECT_EQ(stored.value(QStringLiteral("Size")).toString(),
              QString::number(c.CustomWidth * 256 + c.CustomHeight));
}

INSTANTIATE_TEST_SUITE_P(
    Stores, SettingsTest,
    ::testing::Values(
        StoredCase{"NoStore", nullptr, 1, 21, 14, 8, 8, &TMainForm::NoviceItem},
        StoredCase{"ModeCustomWithoutSize", "[General]\nMode=0\n", 0, 21, 14, 21, 14,
                   &TMainForm::UserOptionsItem},
        StoredCase{"Diletant", "[General]\nMode=2\nSize=5390\n", 2, 21, 14, 16, 16,
                   &TMainForm::DiletantItem},
        StoredCase{"Profy", "[General]\nMode=3\n", 3, 21, 14, 30, 18, &TMainForm::ProfyItem},
        StoredCase{"Mode1", "[General]\nMode=1\nSize=4000\n", 1, 15, 20, 8, 8,
                   &TMainForm::NoviceItem},
        // Just past profy: no fixed difficulty, so a novice field that never offers a record.
        StoredCase{"Mode4", "[General]\nMode=4\n", 1, 21, 14, 8, 8, &TMainForm::NoviceItem},
        StoredCase{"Mode7", "[General]\nMode=7\n", 1, 21, 14, 8, 8, &TMainForm::NoviceItem},
        StoredCase{"ModeMinus1", "[General]\nMode=-1\n", 1, 21, 14, 8, 8, &TMainForm::NoviceItem},
        StoredCase{"Size0", "[General]\nMode=0\nSize=0\n", 0, 7, 7, 7, 7,
                   &TMainForm::UserOptionsItem},
        StoredCase{"SizeLowBytes255", "[General]\nMode=0\nSize=65535\n", 0, 35, 20, 35, 20,
                   &TMainForm::UserOptionsItem},
        // Each bound of the width and the height, just inside and just outside.
        StoredCase{"Width6Height21", "[General]\nMode=0\nSize=1557\n", 0, 7, 20, 7, 20,
                   &TMainForm::UserOptionsItem},  // 6 * 256 + 21
        StoredCase{"Width7Height20", "[General]\nMode=0\nSize=1812\n", 0, 7, 20, 7, 20,
                   &TMainForm::UserOptionsItem},  // 7 * 256 + 20
        StoredCase{"Width35Height7", "[General]\nMode=0\nSize=8967\n", 0, 35, 7, 35, 7,
                   &TMainForm::UserOptionsItem},  // 35 * 256 + 7
        StoredCase{"Width36Height6", "[General]\nMode=0\nSize=9222\n", 0, 35, 7, 35, 7,
                   &TMainForm::UserOptionsItem},  // 36 * 256 + 6
        StoredCase{"WidthByte39", "[General]\nMode=0\nSize=9999\n", 0, 35, 15, 35,
                   15,  // 39 * 256 + 15
                   &TMainForm::UserOptionsItem},
        StoredCase{"Bit16Ignored", "[General]\nMode=0\nSize=73228\n", 0, 30, 12, 30,
                   12,  // bit 16 set
                   &TMainForm::UserOptionsItem},
        // Values that are no whole 32-bit number count as absent.
        StoredCase{"ModeText", "[General]\nMode=abc\nSize=4000\n", 1, 15, 20, 8,
                   8,  // 0x0FA0: 15 x 160
                   &TMainForm::NoviceItem},
        StoredCase{"ModeFraction", "[General]\nMode=2.9\n", 1, 21, 14, 8, 8,
                   &TMainForm::NoviceItem},
        StoredCase{"ModeBeyond32Bits", "[General]\nMode=4294967298\n", 1, 21, 14, 8, 8,
                   &TMainForm::NoviceItem},
        // A 32-bit word written signed or unsigned is the same word; one past either end is no
        // word at all.
        StoredCase{"SizeMinus1", "[General]\nMode=0\nSize=-1\n", 0, 35, 20, 35, 20,
                   &TMainForm::UserOptionsItem},
        StoredCase{"SizeAll32Bits", "[General]\nMode=0\nSize=4294967295\n", 0, 35, 20, 35, 20,
                   &TMainForm::UserOptionsItem},
        StoredCase{"SizeBeyond32Bits", "[General]\nMode=0\nSize=4294967296\n", 0, 21, 14, 21, 14,
                   &TMainForm::UserOptionsItem},
        StoredCase{"SizeBelow32Bits", "[General]\nMode=0\nSize=-2147483649\n", 0, 21, 14, 21, 14,
                   &TMainForm::UserOptionsItem},
        StoredCase{"SizeHex", "[General]\nMode=0\nSize=0x0F0C\n", 0, 21, 14, 21, 14,
                   &TMainForm::UserOptionsItem},
        StoredCase{"SizeExponent", "[General]\nMode=0\nSize=1e3\n", 0, 21, 14, 21, 14,
                   &TMainForm::UserOptionsItem},
        StoredCase{"SizeList", "[General]\nMode=0\nSize=\"1, 2\"\nSize=7, 8\n", 0, 21, 14, 21, 14,
                   &TMainForm::UserOptionsItem},
        StoredCase{"Garbage", "garbage \x01\x02 without = sense\n", 1, 21, 14, 8, 8,
                   &TMainForm::NoviceItem}),
    [](const ::testing::TestParamInfo<StoredCase>& info) { return info.param.Name; });

// Ties the number in "Bit16Ignored" to its parts: 65536 + 7680 + 12. Without bit 16, 7692 is left,
// which is 30 x 12.
static_assert(0x10000 + 30 * 256 + 12 == 73228);

class SettingsWriteTest : public ::testing::Test {
protected:
    SettingsPlace Settings;
};

TEST_F(SettingsWriteTest, TheCloseCreatesTheStoreWithBothValues) {
    Window w;
    w.Form->close();
    // Made after the close, with the names set in main, so it opens the same store the form wrote.
    QSettings stored;
    EXPECT_EQ(stored.value(QStringLiteral("Mode")).toString(), QStringLiteral("1"));
    EXPECT_EQ(stored.value(QStringLiteral("Size")).toString(), QString::number(21 * 256 + 14));
    EXPECT_TRUE(w.Errors.empty());
}

// After "Н&астройка" and Cancel the game keeps its field, F2 starts one of that size, and the
// next run starts with the custom size.
TEST_F(SettingsWriteTest, CustomWithCancelCarriesToTheNextRun) {
    {
        Window w;
        w.Form->DiletantItem->trigger();
        // Queued before the trigger, because the dialog holds up trigger() until it is closed; the
        // click runs from the dialog's own event loop.
        QTimer::singleShot(0, [&] { w.Form->FormWithOptions->CancelBtn->click(); });
        w.Form->UserOptionsItem->trigger();
        EXPECT_EQ(w.Form->Field.GameMode, kCustomMode);
        EXPECT_TRUE(w.Form->UserOptionsItem->isChecked());
        QTest::keyClick(w.Form->windowHandle(), Qt::Key_F2);
        // Still the 16 of the earlier game: Cancel changed the mode but not the size that F2 uses.
        EXPECT_EQ(w.Form->Field.FieldWidth, 16);
        w.Form->close();
    }
    // The first window is gone by now, so this one can know the custom mode from the store alone.
    Window next;
    EXPECT_EQ(next.Form->Field.FieldWidth, 21);
    EXPECT_EQ(next.Form->Field.FieldHeight, 14);
    EXPECT_TRUE(next.Form->UserOptionsItem->isChecked());
}

TEST_F(SettingsWriteTest, AStoreThatCannotBeWrittenIsReportedAndTheProgramStillCloses) {
    // A file where the store's folder should be: no user, root included, can write below it.
    QFile blocker(Settings.Dir.filePath(QStringLiteral("Tovrenik")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Window w;
    w.Form->close();
    EXPECT_FALSE(w.Form->isVisible());
    // One message for the whole close, although two values were to be written. ASSERT stops here
    // on an empty list, before the next line indexes it.
    ASSERT_EQ(w.Errors.size(), 1u);
    EXPECT_EQ(w.Errors[0], QStringLiteral("Failed to set data for 'Mode'"));
}

}  // namespace
}  // namespace kelvaro::test
