// The dialogs and views whose functions come in a later version: each shows
// its caption and the note, stores nothing and ends with cancel however it is
// closed, in both languages.
#include "contacts/contact_selection.h"
#include "core/string_table.h"
#include "gui/automation/batch_date_msg_dialog.h"
#include "gui/automation/create_task_dialog.h"
#include "gui/automation/task_tip_dialog.h"
#include "gui/automation/task_view.h"
#include "gui/channels/email_setting_dialog.h"
#include "gui/channels/send_email_dialog.h"
#include "gui/channels/send_sound_dialog.h"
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
    // Called once per language and closing, so each closing starts from a new dialog and nothing
    // carries over between runs.
    std::function<std::unique_ptr<QDialog>()> make;
    QString chineseTitle;
    QString englishTitle;
};

// Every modal placeholder, each with the inputs its callers hand it.
std::vector<Placeholder> Placeholders() {
    // Static, so the pointer that CDlgSendSound is handed stays valid after Placeholders returns
    // and for every dialog built from it.
    static const ContactSelection ticked(QStringLiteral("SELECT name FROM ContactList ORDER BY name, rowid"));
    return {
        {"CDCreateTask1", [] { return std::make_unique<CDCreateTask1>(); }, "向导", "The wizard"},
        {"CDlgTaskTip",
         [] {
             auto d = std::make_unique<CDlgTaskTip>();
             d->SetTaskIds(QStringLiteral("12,15"));
             return d;
         },
         "任务界面提醒", "Task interface to remind"},
        {"CDlgBatchDateMSG", [] { return std::make_unique<CDlgBatchDateMSG>(); }, "批量日期短信",
         "Batch date message"},
        {"CDlgSendSound",
         [] {
             auto d = std::make_unique<CDlgSendSound>();
             d->SetRecipientSource(&ticked);
             return d;
         },
         "语音群发", "Voice mass"},
        {"CDlgSendEmail",
         [] {
             auto d = std::make_unique<CDlgSendEmail>();
             d->SetAddresses({QStringLiteral("a@example.invalid")});
             return d;
         },
         "群发邮件", "Mass Email"},
        {"DlgEmailSetting", [] { return std::make_unique<DlgEmailSetting>(); },
         "收取邮件并将其内容发送短信相关设置", "Email setting"},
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
         // sendEvent delivers the key at once, so the dialog handles Esc inside the timer
         // callback, while RunModal's loop is running.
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
    // Declared before the language loop, so its destructor runs after English was set, on any
    // exit, including an ASSERT that returns early.
    ChineseAfterwards restore;
    for (const int language : {kLangChinese, kLangEnglish}) {
        const bool english = language == kLangEnglish;
        SCOPED_TRACE(english ? "English" : "Chinese");
        // Every caption check after this depends on the language, so a failed switch stops the
        // whole test.
        ASSERT_TRUE(SetUiLanguage(language));
        for (const Placeholder& p : Placeholders()) {
            SCOPED_TRACE(p.name);
            for (const auto& closing : kClosings) {
                SCOPED_TRACE(closing.name);
                // Built after SetUiLanguage, so its captions must already be in the current
                // language.
                std::unique_ptr<QDialog> dialog = p.make();
                EXPECT_EQ(dialog->windowTitle(), english ? p.englishTitle : p.chineseTitle);
                EXPECT_EQ(Child<QLabel>(*dialog, "note")->text(), english ? kNoteEnglish : kNote);
                // Button "2" is the one the "button" closing clicks, and 2 is also the result that
                // RunModal must return.
                EXPECT_EQ(Child<QPushButton>(*dialog, "2")->text(),
                          english ? QStringLiteral("Close") : QStringLiteral("关闭"));

                bool wasShown = false;
                QDialog* raw = dialog.get();
                // A zero-delay timer fires only once RunModal's loop runs, so visibility is
                // sampled while the dialog is up. With raw as the context, the callback is dropped
                // if the dialog is gone first.
                QTimer::singleShot(0, raw, [&, raw] {
                    wasShown = raw->isVisible();
                    closing.close(*raw);
                });
                // Button, Esc and close box must each give the same result, 2.
                EXPECT_EQ(RunModal(*dialog), 2);
                // Shows that the closing came while the modal loop was running, not before the
                // dialog appeared.
                EXPECT_TRUE(wasShown);
                EXPECT_FALSE(dialog->isVisible());
            }
        }
    }
}

TEST(Placeholders, ViewsShowNoteAndWhatTheyWereAskedFor) {
    QWidget mainWindow;
    CDlgTask tasks(&mainWindow);
    tasks.LoadTasks();

    const struct {
        QWidget* view;
        QString detail;
    } views[] = {
        {&tasks, QString()},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.view->objectName().toStdString());
        EXPECT_EQ(v.view->parentWidget(), &mainWindow);
        EXPECT_EQ(Child<QLabel>(*v.view, "note")->text(), kNote);
        EXPECT_EQ(Child<QLabel>(*v.view, "detail")->text(), v.detail);
    }


    // The first half expects the Chinese note without setting the language, so it relies on
    // Chinese being current at the start. This guard brings Chinese back after the switch below.
    ChineseAfterwards restore;
    ASSERT_TRUE(SetUiLanguage(kLangEnglish));
    // A second view built after the switch; the one built earlier is not checked again.
    CDlgTask englishTasks(&mainWindow);
    EXPECT_EQ(Child<QLabel>(englishTasks, "note")->text(), kNoteEnglish);
}

} // namespace
