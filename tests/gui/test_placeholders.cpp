// The dialogs whose functions come in a later version: each shows
// its caption and the note, stores nothing and ends with cancel however it is
// closed, in both languages.
#include "core/string_table.h"
#include "gui/channels/send_fax_dialog.h"
#include "gui/widgets/modal_runner.h"
#include "tests/support/dialog_driver.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace {

const QString kNote = QStringLiteral("此功能将在后续版本中提供。");
const QString kNoteEnglish = QStringLiteral("This function comes in a later version.");

struct Placeholder {
    const char* name;
    std::function<std::unique_ptr<QDialog>()> make;
    QString chineseTitle;
    QString englishTitle;
};

// Every modal placeholder, each with the inputs its callers hand it.
std::vector<Placeholder> Placeholders() {
    return {
        {"CDlgSendFax",
         [] {
             auto d = std::make_unique<CDlgSendFax>();
             d->SetNumbers({QStringLiteral("02000000000")});
             return d;
         },
         "群发传真", "Mass fax"},
    };
}

// The ways a user closes a dialog, each done from inside the dialog's own loop.
const struct {
    const char* name;
    std::function<void(QDialog&)> close;
} kClosings[] = {
    {"button", [](QDialog& d) { Click(d, "2"); }},
    {"Esc",
     [](QDialog& d) {
         QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(&d, &press);
     }},
    {"close box", [](QDialog& d) { d.close(); }},
};

// The language back to Chinese however the test ends.
struct ChineseAfterwards {
    ~ChineseAfterwards() { SetUiLanguage(kLangChinese); }
};

TEST(Placeholders, ShowCaptionAndNoteAndEndWithCancel) {
    ChineseAfterwards restore;
    for (const int language : {kLangChinese, kLangEnglish}) {
        const bool english = language == kLangEnglish;
        SCOPED_TRACE(english ? "English" : "Chinese");
        ASSERT_TRUE(SetUiLanguage(language));
        for (const Placeholder& p : Placeholders()) {
            SCOPED_TRACE(p.name);
            for (const auto& closing : kClosings) {
                SCOPED_TRACE(closing.name);
                std::unique_ptr<QDialog> dialog = p.make();
                EXPECT_EQ(dialog->windowTitle(), english ? p.englishTitle : p.chineseTitle);
                EXPECT_EQ(Child<QLabel>(*dialog, "note")->text(), english ? kNoteEnglish : kNote);
                EXPECT_EQ(Child<QPushButton>(*dialog, "2")->text(),
                          english ? QStringLiteral("Close") : QStringLiteral("关闭"));

                bool wasShown = false;
                QDialog* raw = dialog.get();
                QTimer::singleShot(0, raw, [&, raw] {
                    wasShown = raw->isVisible();
                    closing.close(*raw);
                });
                EXPECT_EQ(RunModal(*dialog), 2);
                EXPECT_TRUE(wasShown);
                EXPECT_FALSE(dialog->isVisible());
            }
        }
    }
}

} // namespace
