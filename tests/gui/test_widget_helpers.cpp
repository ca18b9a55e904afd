/*
 * Tests the shared widget helpers by driving real Qt widgets, with message boxes captured rather
 * than shown. A MessageBoxRecorder in scope lists the boxes the helpers raise and answers them
 * from values queued with queueAnswer, so no test waits on a dialog. The cases cover emptiness
 * checks on three kinds of text box, comma-to-newline rewriting of number lists, the close
 * confirmation keyed on text and row count, and tray balloons posted from other threads. They also
 * cover placing one window beside another and splitting button labels over two lines.
 */
#include "gui/widgets/widget_helpers.h"

#include "tests/support/msgbox_recorder.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTextEdit>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace {

// A shown, active window holding one box, so focus can be observed.
template <typename Edit> struct EditWindow {
    QWidget window;
    // Both boxes are children of window, so they are destroyed with it at the end of each case.
    Edit* edit = new Edit(&window);
    // The second box takes focus first, so a later hasFocus() on edit shows that the helper itself
    // moved focus there.
    QLineEdit* other = new QLineEdit(&window);
    EditWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        other->setFocus();
        // Lets the show and activation events run now, before any case checks focus.
        QApplication::processEvents();
    }
};

// TextOf and SetText overloads let one templated case body read and write all three box types,
// since QLineEdit uses text() where the others use plain text.
QString TextOf(QLineEdit* e) {
    return e->text();
}
QString TextOf(QPlainTextEdit* e) {
    return e->toPlainText();
}
QString TextOf(QTextEdit* e) {
    return e->toPlainText();
}
void SetText(QLineEdit* e, const QString& t) {
    e->setText(t);
}
void SetText(QPlainTextEdit* e, const QString& t) {
    e->setPlainText(t);
}
void SetText(QTextEdit* e, const QString& t) {
    e->setPlainText(t);
}

template <typename Edit> void CheckEditNotEmptyCases() {
    struct Case {
        QString text;
        bool accepted;
    };
    // Text made only of spaces, tabs and line breaks counts as empty, while text with blanks
    // around a word is accepted.
    const Case cases[] = {{"", false}, {" \t\r\n ", false}, {"x", true}, {"  text  ", true}};
    for (const Case& c : cases) {
        // A fresh recorder and window for each case keep the boxes and focus of earlier cases from
        // counting.
        MessageBoxRecorder recorder;
        EditWindow<Edit> w;
        SetText(w.edit, c.text);
        EXPECT_EQ(CheckEditNotEmpty(w.edit), c.accepted) << c.text.toStdString();
        // Delivers the focus change before hasFocus() is checked.
        QApplication::processEvents();
        if (c.accepted) {
            EXPECT_TRUE(recorder.shown().empty());
            EXPECT_EQ(TextOf(w.edit), c.text) << "an accepted text is left as typed";
            EXPECT_FALSE(w.edit->hasFocus());
        } else {
            const auto shown = recorder.shown();
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, QString::fromUtf8("内容不能为空."));
            // The type packs icon and button flags together, so each group is masked out and
            // compared on its own.
            EXPECT_EQ(shown[0].type & mb::IconMask, mb::IconWarning);
            EXPECT_EQ(shown[0].type & mb::ButtonMask, mb::Ok);
            EXPECT_EQ(shown[0].title, MessageBoxTitle());
            EXPECT_EQ(TextOf(w.edit), "") << "blanks are cleared";
            EXPECT_TRUE(w.edit->hasFocus());
        }
    }
}

TEST(CheckEditNotEmptyTest, LineEdit) {
    CheckEditNotEmptyCases<QLineEdit>();
}
TEST(CheckEditNotEmptyTest, PlainTextEdit) {
    CheckEditNotEmptyCases<QPlainTextEdit>();
}
TEST(CheckEditNotEmptyTest, TextEdit) {
    CheckEditNotEmptyCases<QTextEdit>();
}

TEST(CheckEditNotEmptyTest, NullBoxIsRefusedQuietly) {
    MessageBoxRecorder recorder;
    // The cast picks the QLineEdit overload. A null box is rejected without showing any message.
    EXPECT_FALSE(CheckEditNotEmpty(static_cast<QLineEdit*>(nullptr)));
    EXPECT_TRUE(recorder.shown().empty());
}

// ---- CheckNumberListEdit -----------------------------------------------------

template <typename Edit> void CheckNumberListCases() {
    struct Case {
        QString text;
        QString after;
        bool valid;
    };
    // Commas become line breaks even when the text is then rejected: "1,a" becomes "1\na" and
    // fails on the letter. Empty fields stay as blank lines, "138,,139," giving "138\n\n139\n",
    // and empty text is valid. Spaces pass, but tabs, hyphens, letters, full-width digits and the
    // full-width comma do not.
    const Case cases[] = {
        {"13800138000,13900139000", "13800138000\n13900139000", true},
        {"138,,139,", "138\n\n139\n", true},
        {"138 \r\n139\n", "138 \n139\n", true}, // the editor itself keeps LF only
        {"", "", true},
        {"138a", "138a", false},
        {"1,a", "1\na", false},
        {"138-0013", "138-0013", false},
        {"138\t139", "138\t139", false},
        {QString::fromUtf8("１３８"), QString::fromUtf8("１３８"), false},     // full-width digits
        {QString::fromUtf8("138，139"), QString::fromUtf8("138，139"), false}, // full-width comma
    };
    for (const Case& c : cases) {
        // A bare editor is enough here, because these cases check neither focus nor message boxes.
        Edit edit;
        edit.setPlainText(c.text);
        EXPECT_EQ(CheckNumberListEdit(&edit), c.valid) << c.text.toStdString();
        EXPECT_EQ(edit.toPlainText(), c.after) << c.text.toStdString();
        // The caret is only checked when a comma was there to replace, because only then is the
        // text written back.
        if (c.text.contains(',')) {
            EXPECT_EQ(edit.textCursor().position(), c.after.size()) << "caret at the end";
        }
    }
}

TEST(CheckNumberListEditTest, PlainTextEdit) {
    CheckNumberListCases<QPlainTextEdit>();
}
TEST(CheckNumberListEditTest, TextEdit) {
    CheckNumberListCases<QTextEdit>();
}

// Dialogs run the check on every change of the box; writing the text back
// must not keep re-triggering it, and typing without a comma must not move
// the caret away from where the user is typing.
TEST(CheckNumberListEditTest, SafeAsAChangeHandler) {
    QPlainTextEdit edit;
    int calls = 0;
    // The guard stops the handler after 99 calls, so a handler that keeps re-firing fails the
    // count below instead of recursing without end.
    QObject::connect(&edit, &QPlainTextEdit::textChanged, [&] {
        ++calls;
        if (calls < 100)
            CheckNumberListEdit(&edit);
    });
    edit.setPlainText("1,2,3");
    EXPECT_EQ(edit.toPlainText(), "1\n2\n3");
    // The first setPlainText fires once and the rewrite fires once more. The rewritten text has no
    // comma, so it is not written again.
    EXPECT_LE(calls, 3);

    edit.setPlainText("12345");
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(2);
    edit.setTextCursor(cursor);
    calls = 0;
    // "12345" has no comma, so the check changes nothing: no signal fires and the caret stays at
    // 2.
    EXPECT_TRUE(CheckNumberListEdit(&edit));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(edit.textCursor().position(), 2);
}

// ---- ConfirmCloseIfEdited ----------------------------------------------------

TEST(ConfirmCloseIfEditedTest, Table) {
    struct Case {
        QString content;
        int rows;
        int answer;
        bool asked;
        bool closes;
    };
    // A prompt appears when the text is non-empty, even a single space, or when the row count is
    // above zero. Only IDYES lets the window close, so IDNO and IDCANCEL both keep it open. With
    // no text and no rows, closing goes ahead without a prompt, and the queued answer is never
    // used.
    const Case cases[] = {
        {"", 0, IDNO, false, true},          {"hello", 0, IDYES, true, true}, {"hello", 0, IDNO, true, false},
        {"", 2, IDYES, true, true},          {"", 1, IDNO, true, false},      {" ", 0, IDNO, true, false},
        {"hello", 5, IDCANCEL, true, false},
    };
    for (const Case& c : cases) {
        MessageBoxRecorder recorder;
        recorder.queueAnswer(c.answer);
        EXPECT_EQ(ConfirmCloseIfEdited(c.content, c.rows), c.closes)
            << '"' << c.content.toStdString() << "\", " << c.rows << " rows";
        const auto shown = recorder.shown();
        ASSERT_EQ(shown.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(shown[0].text, QString::fromUtf8("确定退出?"));
            EXPECT_EQ(shown[0].title, QString::fromUtf8("退出确认"));
            // The type is compared whole, so no extra flag may be set beyond Yes/No and the
            // question icon.
            EXPECT_EQ(shown[0].type, mb::YesNo | mb::IconQuestion);
        }
    }
}

TEST(ConfirmCloseIfEditedTest, ReadsTheWidgets) {
    MessageBoxRecorder recorder;
    QPlainTextEdit plain;
    QTextEdit rich;
    QLineEdit line;
    QListWidget list;
    QTableView table;
    QStandardItemModel model(3, 2);

    // Empty editors, an empty list, a view with no model and null pointers all count as nothing
    // entered, so none of these first calls asks.
    EXPECT_TRUE(ConfirmCloseIfEdited(&plain, &list));
    EXPECT_TRUE(ConfirmCloseIfEdited(&rich, &table)) << "a view without a model is empty";
    EXPECT_TRUE(ConfirmCloseIfEdited(static_cast<QTextEdit*>(nullptr), nullptr));
    EXPECT_TRUE(recorder.shown().empty());

    recorder.queueAnswer(IDNO);
    // Once the list holds one item it counts as content, and the queued IDNO keeps the window
    // open.
    list.addItem("13800138000");
    EXPECT_FALSE(ConfirmCloseIfEdited(&plain, &list));

    recorder.queueAnswer(IDNO);
    // The model has 3 rows, so the table now counts as content.
    table.setModel(&model);
    EXPECT_FALSE(ConfirmCloseIfEdited(&rich, &table));

    recorder.queueAnswer(IDYES);
    line.setText("subject");
    EXPECT_TRUE(ConfirmCloseIfEdited(&line, 0));

    recorder.queueAnswer(IDNO);
    // Formatted text counts by its content, so "<b>bold</b>" is not empty.
    rich.setHtml("<b>bold</b>");
    EXPECT_FALSE(ConfirmCloseIfEdited(&rich, 0));
    // Four prompts in total: one for each answer queued after the three silent calls.
    EXPECT_EQ(recorder.shown().size(), 4u);
}

// ---- ShowTrayBalloon ---------------------------------------------------------

TEST(ShowTrayBalloonTest, WorkersHandTheBalloonToTheGuiThread) {
    struct Shown {
        QSystemTrayIcon* icon;
        bool onGuiThread;
        QString text;
    };
    std::vector<Shown> shown;
    // The recording presenter replaces the real one and keeps, for each balloon, its icon, whether
    // it ran on the GUI thread, and "title|text".
    const TrayBalloonPresenter previous = SetTrayBalloonPresenter([&](QSystemTrayIcon& icon,
                                                                      const QString& title,
                                                                      const QString& text) {
        shown.push_back({&icon, QThread::currentThread() == qApp->thread(), title + QLatin1Char('|') + text});
    });

    // Relies on no earlier test leaving an icon set. With no icon, the balloon is dropped.
    ASSERT_EQ(g_trayIcon, nullptr);
    ShowTrayBalloon("title", "no icon yet");
    EXPECT_TRUE(shown.empty());

    QSystemTrayIcon icon;
    g_trayIcon = &icon;
    ShowTrayBalloon("title", "from the GUI thread");
    ASSERT_EQ(shown.size(), 1u);

    // Called from a thread that is not the GUI thread, the balloon is queued to the GUI thread and
    // only shown once events are processed there.
    std::thread worker([] { ShowTrayBalloon("title", "from a worker"); });
    worker.join();
    EXPECT_EQ(shown.size(), 1u); // not from the worker itself: it waits for the GUI thread
    QApplication::processEvents();
    ASSERT_EQ(shown.size(), 2u);

    // The window drops the icon before the queued balloon arrives.
    std::thread late([] { ShowTrayBalloon("title", "after the icon went away"); });
    late.join();
    // The icon is cleared before the queued call runs, and the check below expects that balloon to
    // be dropped, not shown on a missing icon.
    g_trayIcon = nullptr;
    QApplication::processEvents();
    // The old presenter goes back before the results are read, so the lambda holding a reference
    // to shown does not stay installed.
    SetTrayBalloonPresenter(previous);

    ASSERT_EQ(shown.size(), 2u);
    for (const Shown& s : shown) {
        EXPECT_EQ(s.icon, &icon);
        EXPECT_TRUE(s.onGuiThread) << s.text.toStdString();
    }
    EXPECT_EQ(shown[0].text, QStringLiteral("title|from the GUI thread"));
    EXPECT_EQ(shown[1].text, QStringLiteral("title|from a worker"));
}

} // namespace

// A window opened over another (the login over the start picture) goes to a
// side where it covers nothing of it and stays on the screen.
TEST(PlaceBesideTest, FirstSideWithRoom) {
    // The cases imply an 8-pixel gap and centring on the owner. For the centred picture, the
    // owner's lower edge at 480 puts y at 488. Its centre x of 511, less half of 360, gives 331.
    // Below is chosen although above would also fit, so below is tried first.
    const QRect screen(0, 0, 1024, 700);
    const QSize login(360, 210);
    const struct {
        const char* name;
        QRect owner;
        std::optional<QPoint> expected;
    } cases[] = {
        {"centred picture: below it", QRect(302, 220, 420, 260), QPoint(331, 488)},
        {"picture low on the screen: above it", QRect(302, 440, 420, 260), QPoint(331, 222)},
        {"tall picture: to its right", QRect(100, 0, 420, 700), QPoint(528, 244)},
        {"tall picture on the right: to its left", QRect(600, 0, 420, 700), QPoint(232, 244)},
        {"below, pushed back inside the screen", QRect(900, 100, 120, 100), QPoint(664, 208)},
        {"picture as big as the screen: no side", QRect(0, 0, 1024, 700), std::nullopt},
    };
    // In the pushed-back case, below gives y 208, and centring gives x 779. That would end at
    // 1139, past 1024, so x is moved to 1024 - 360 = 664.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QPoint> at = PlaceBeside(c.owner, login, screen);
        ASSERT_EQ(at.has_value(), c.expected.has_value());
        if (!at)
            continue;
        EXPECT_EQ(*at, *c.expected) << at->x() << "," << at->y();
        EXPECT_FALSE(QRect(*at, login).intersects(c.owner));
        EXPECT_TRUE(screen.contains(QRect(*at, login)));
    }
}

// Tool button labels over two lines: at the space nearest the middle, a
// Chinese text in its middle, and never inside a word.
TEST(TwoLineLabelTest, BreaksBetweenWordsOrChineseCharacters) {
    // The longest label breaks at the space nearest its middle, at position 19 of 40. "Send
    // E-mail" breaks at the space, not at the hyphen. A three-character Chinese label and the
    // mixed "Excel短信" stay whole.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Network management", "Network\nmanagement"},
        {"Net message management", "Net message\nmanagement"},
        {"Send E-mail", "Send\nE-mail"},
        {"Mobile phone number belongs to the query", "Mobile phone number\nbelongs to the query"},
        {"Balance", "Balance"},
        {"Exit", "Exit"},
        {"网络管理", "网络\n管理"},
        {"手机报", "手机报"},
        {"Excel短信", "Excel短信"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TwoLineLabel(QString::fromUtf8(c.text)).toStdString(), c.expected) << c.text;
}
