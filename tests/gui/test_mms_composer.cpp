// The MMS composer driven as a user would, against the loopback messaging
// service: the number list as shown, the frame tabs and their commands, the
// checks before a send, a send seen from the window and the files.
#include "channels/mms_file.h"
#include "channels/mobile_news.h"
#include "contacts/contact_selection.h"
#include "core/account.h"
#include "core/app_globals.h"
#include "core/database.h"
#include "core/helpers.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "core/virtual_list.h"
#include "gui/channels/edit_pic_dialog.h"
#include "gui/channels/mms_frame_dialog.h"
#include "gui/channels/mms_preview_dialog.h"
#include "gui/channels/send_mms_dialog.h"
#include "gui/contacts/contact_base_page.h"
#include "gui/contacts/contact_info_dialog.h"
#include "gui/shell/app_control.h"
#include "gui/sms/msg_record_view.h"
#include "gui/widgets/modal_runner.h"
#include "platform/ini.h"
#include "platform/worker_thread.h"
#include "sms/sms_submission.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/failed_record_resend.h"
#include "tests/support/service_fixture.h"
#include "tests/support/test_helpers.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>

#include <memory>
#include <set>

namespace {

// Time bound, passed through TimeBoundMs, that every wait on a send's end uses: SendNowAndWait,
// the held sends after release, and the auto-preview cases that do send.
const auto kMmsSendBound = std::chrono::milliseconds(TimeBoundMs(15000));

// Each test starts logged in as "AD" with all twenty rights. m_dialog owns the composer that Open
// builds. TearDown drops that composer before it clears the modal runner, the next file name and
// the login rights, so none of them carries over into the next test.
class MmsComposer : public ServiceTest {
protected:
    void SetUp() override {
        // The base SetUp runs before the rights are written, so the login below lands on a fixture
        // that is already set up.
        ServiceTest::SetUp();
        LoginAs(QStringLiteral("AD"), false);
    }
    void TearDown() override {
        // The composer is destroyed first, while the runner hook and the login rights it was built
        // under still exist; the hooks and globals are cleared after it.
        m_dialog.reset();
        SetModalRunner({});
        SetNextFileName(std::nullopt);
        g_pLoginRights.reset();
        ServiceTest::TearDown();
    }

    // An administrator, or an operator with or without right 16.
    static void LoginAs(const QString& account, bool right16) {
        // Element 0 is the account name, followed by one "1"/"0" flag for each right from 1 to 20.
        // For example, LoginAs("OP", false) gives "OP", fifteen "1"s, "0" at index 16 and four
        // more "1"s. Right 16 is the only flag that can be "0".
        auto rights = std::make_unique<QStringList>();
        *rights << account;
        for (int i = 1; i <= 20; ++i)
            *rights << (i == 16 && !right16 ? QStringLiteral("0") : QStringLiteral("1"));
        // Ownership moves into the global g_pLoginRights. TearDown resets it. Calling LoginAs
        // again replaces the whole list, which is how the masking cases switch accounts between
        // passes.
        g_pLoginRights = std::move(rights);
    }

    // Builds the composer, lets the opener's setters run, shows it and waits
    // for the deferred loading.
    CDlgSendMMS& Open(const std::function<void(CDlgSendMMS&)>& setup = {}) {
        // Assigning a new composer destroys any earlier one, so tests that call Open in a loop
        // always hold exactly one.
        m_dialog = std::make_unique<CDlgSendMMS>();
        // The setters run on the unshown dialog, so whatever show() starts already sees the title,
        // frames and numbers they set.
        if (setup)
            setup(*m_dialog);
        m_dialog->show();
        bool loaded = false;
        // The wait needs both the 150 ms to pass and the intake to be idle. A check made before
        // the deferred loading has begun therefore cannot pass early. EXPECT rather than ASSERT: a
        // timeout is recorded, but the dialog is still returned.
        QTimer::singleShot(150, [&] { loaded = true; });
        EXPECT_TRUE(WaitUntil([&] { return loaded && !m_dialog->IntakeRunning(); }));
        return *m_dialog;
    }

    QPushButton* Button(const char* id) { return Child<QPushButton>(*m_dialog, id); }
    QTabWidget* Tabs() { return Child<QTabWidget>(*m_dialog, "1099"); }
    // Tab texts in tab order, for comparison with Labels(n) after frames are added or deleted.
    QStringList TabLabels() {
        QStringList labels;
        for (int i = 0; i < Tabs()->count(); ++i)
            labels << Tabs()->tabText(i);
        return labels;
    }
    // Labels(3) gives "第1帧", "第2帧", "第3帧". The expected labels always run from 1 to n with no
    // gaps, whatever frames were deleted before.
    static QStringList Labels(int n) {
        QStringList labels;
        for (int i = 1; i <= n; ++i)
            labels << QStringLiteral("第%1帧").arg(i);
        return labels;
    }
    // Writes straight into the title edit, the way typing would, after the dialog is shown. The
    // dialog's own SetTitle is the opener's setter, used before show.
    void SetTitle(const QString& title) { Child<QLineEdit>(*m_dialog, "21020")->setText(title); }
    // The frame index is 0-based and must already exist.
    void SetFrameText(int frame, const QString& text) {
        m_dialog->FrameEditor(frame)->TextBox()->setPlainText(text);
    }

    // Writes a 40x30 solid-colour JPEG into the test folder and returns its path. A failed save is
    // recorded, but the path is still returned. The picture editor test relies on this size when
    // it halves it to 20x15.
    QString Jpeg(const QString& name) {
        const QString path = m_folder->file(name);
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        EXPECT_TRUE(image.save(path, "JPG"));
        return path;
    }
    // Returns -1 when there is no row, so a missing row cannot pass as a count of zero. A lookup
    // such as "SELECT sendID ... WHERE isDraft=1" with no draft gives -1 and fails ASSERT_GT(…,
    // 0).
    static qint64 Scalar(const std::string& sql) {
        SqlStatement st(g_pDB, sql);
        return st.step() == SQLITE_ROW ? st.int64(0) : -1;
    }
    // Returns an empty string when there is no row.
    static QString Text(const std::string& sql) {
        SqlStatement st(g_pDB, sql);
        return st.step() == SQLITE_ROW ? st.qtext(0) : QString();
    }
    // Waits for a .mms import or export to be done and its result applied.
    void WaitForFileJob() {
        // A wider bound than the send bound, because these jobs copy files as large as 96 MiB.
        EXPECT_TRUE(WaitUntil([&] { return !m_dialog->FileJobRunning(); },
                              std::chrono::milliseconds(TimeBoundMs(30000))));
    }
    // A file of `mebibytes` MiB of varied bytes.
    QString BigFile(const QString& name, int mebibytes) {
        // The chunk buffer is reused: for each MiB, the first byte of every 4096-byte block is set
        // to i + j/4096. For example, in MiB 1 the block at offset 8192 starts with 3. Successive
        // MiB therefore differ, so a misplaced block changes the MD5.
        const QString path = m_folder->file(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray chunk(1 << 20, '\0');
        for (int i = 0; i < mebibytes; ++i) {
            for (int j = 0; j < chunk.size(); j += 4096)
                chunk[j] = static_cast<char>(i + j / 4096);
            EXPECT_EQ(f.write(chunk), chunk.size());
        }
        return path;
    }
    static QByteArray Md5Of(const QString& path) {
        // The MD5 is returned as lowercase hex, so the comparisons against another file read as
        // plain strings. A file that cannot be opened is recorded as a failure.
        QFile f(path);
        QCryptographicHash hash(QCryptographicHash::Md5);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly) && hash.addData(&f));
        return hash.result().toHex();
    }
    // Every file under `folder` (hidden ones too), relative, sorted; the
    // logs under enc/ left out.
    static QStringList FilesUnder(const QString& folder) {
        // Files are taken recursively and made relative to `folder`, so a snapshot before a job
        // and one after it compare path by path.
        QStringList files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = QDir(folder).relativeFilePath(it.next());
            if (!file.startsWith(QLatin1String("enc/")))
                files << file;
        }
        // Sorting makes the comparison independent of the directory iteration order.
        files.sort();
        return files;
    }

    // Sends now, answers the question with yes and waits for the end.
    void SendNowAndWait() {
        bool finished = false;
        // The connection is made before OnSendNow, so a finish signalled during the call itself is
        // not missed. It is disconnected on return because the lambda holds a reference to the
        // local `finished`.
        auto c = QObject::connect(m_dialog.get(), &CDlgSendMMS::sendFinished, [&] { finished = true; });
        m_dialog->OnSendNow();
        EXPECT_TRUE(WaitUntil([&] { return finished; }, kMmsSendBound));
        QObject::disconnect(c);
    }

    // The composer under test. It is reset in TearDown, and by tests before they reopen one,
    // restart or move on to the next pass.
    std::unique_ptr<CDlgSendMMS> m_dialog;
};

// Flattens rows into three strings per recipient (number, name, "0"), the flat form that
// SetNumberTriples and OnAddNumbers take. For example, {{"1","a"}} gives "1", "a", "0".
QStringList Triples(std::initializer_list<std::pair<const char*, const char*>> rows) {
    QStringList out;
    for (const auto& [number, name] : rows)
        out << QString::fromUtf8(number) << QString::fromUtf8(name) << QStringLiteral("0");
    return out;
}

TEST_F(MmsComposer, NumbersAreTakenLastFirstAndShownDecoded) {
    CDlgSendMMS& d = Open([](CDlgSendMMS& dialog) {
        // Of the seven triples, two rows survive. The repeated 13800138000 collapses into one row,
        // and " 20000000000 " is trimmed and kept at the bound. The out-of-range, above-range,
        // empty and lettered numbers are dropped.
        dialog.SetNumberTriples(Triples({{"13800138000", "张三"},
                                         {"0755123456", "深圳"},    // keyed 20755123456: out of range
                                         {"20000000001", "超出"},   // one above the range
                                         {" 20000000000 ", "边界"}, // the upper bound itself
                                         {"13800138000", "重复"},
                                         {"", "空"},
                                         {"1380013800a", "字母"}}));
    });
    ASSERT_EQ(d.NumberList().GetCount(), 2);
    // The last triple is taken first, so a repeat keeps the later row's name.
    EXPECT_EQ(d.CellText(0, 0), "13800138000");
    // The name "重复" comes from the fifth triple, the later of the two 13800138000 rows, because
    // the list reads from the end.
    EXPECT_EQ(d.CellText(0, 1), "重复");
    // The padded number is shown trimmed.
    EXPECT_EQ(d.CellText(1, 0), "20000000000");
    EXPECT_EQ(d.CellText(1, 1), "边界");
    EXPECT_EQ(Child<QLabel>(d, "1024")->text(), "号码列表 共 2 条记录");
    EXPECT_EQ(Child<QLabel>(d, "61028")->text(), "本次按 6 条扣费.");
    // The dropped numbers are discarded without any box.
    EXPECT_TRUE(m_boxes->texts().isEmpty());

    // The picker's contacts go the same way.
    d.ReceivePickedContacts({{QStringLiteral("13900139000"), QStringLiteral("李四"), 7},
                             {QStringLiteral("13800138000"), QStringLiteral("又一个"), 8}});
    // Of the two picked contacts, only 13900139000 is new. The repeat of 13800138000 adds no row,
    // so the count goes from 2 to 3 and the new row is appended at index 2.
    ASSERT_EQ(d.NumberList().GetCount(), 3);
    EXPECT_EQ(d.CellText(2, 1), "李四");
    EXPECT_EQ(Child<QLabel>(d, "1024")->text(), "号码列表 共 3 条记录");
}

TEST_F(MmsComposer, TickedContactsAndTypedNumbersJoinTheList) {
    // The three contacts sort by mobileNum in descending order as 甲 (…003), 乙 (…002), 丙 (…001),
    // which is the order the selection query uses.
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "INSERT INTO ContactList (name,mobileNum,groupID,perNO,isDeleted) VALUES "
                      "('甲','13800000003',1,1,0),('乙','13800000002',1,2,0),('丙','13800000001',1,3,0)"),
              SQLITE_OK);
    // The rows keep the query's order, so the list below shows 甲 then 丙 once 乙 is unticked.
    ContactSelection ticked(QStringLiteral("SELECT name FROM ContactList ORDER BY mobileNum DESC, rowid"));
    ticked.TickAll();
    ticked.Tick(2, false); // 乙
    // The composer gets a pointer to the local selection, which stays alive for the whole test.
    CDlgSendMMS& d = Open([&](CDlgSendMMS& dialog) { dialog.SetRecipientSource(&ticked); });
    ASSERT_EQ(d.NumberList().GetCount(), 2);
    EXPECT_EQ(d.CellText(0, 1), "甲");
    EXPECT_EQ(d.CellText(1, 1), "丙");
    EXPECT_EQ(Child<QLabel>(d, "1024")->text(), "号码列表 共 2 条记录");

    // "添加新号码" adds to the list itself; an international number keeps
    // both its zeros on screen.
    SetModalRunner([](QDialog& dialog) {
        // Stands in for the number-entry dialog: it types two numbers, one per line, presses "1"
        // and returns the dialog's result.
        Child<QTextEdit>(dialog, "21021")->setPlainText(QStringLiteral("0085212345678\n13800000004"));
        Click(dialog, "1");
        return dialog.result();
    });
    // The typed numbers are appended after the two ticked contacts, at indices 2 and 3, in the
    // order they were typed.
    d.OnAddNumber();
    ASSERT_EQ(d.NumberList().GetCount(), 4);
    EXPECT_EQ(d.CellText(2, 0), "0085212345678");
    EXPECT_EQ(d.CellText(3, 0), "13800000004");
    EXPECT_EQ(Child<QLabel>(d, "1024")->text(), "号码列表 共 4 条记录");
}

TEST_F(MmsComposer, MaskedForRightSixteenButSavedWhole) {
    const struct {
        const char* account;
        bool right16;
        const char* shown;
    } cases[] = {{"OP", true, "138****8000"}, {"OP", false, "13800138000"}, {"AD", true, "13800138000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.account);
        // The rights are set before Open, so each composer is built under that pass's account.
        LoginAs(QString::fromLatin1(c.account), c.right16);
        CDlgSendMMS& d = Open([](CDlgSendMMS& dialog) {
            dialog.SetNumberTriples(Triples({{"13800138000", ""}}));
        });
        EXPECT_EQ(d.CellText(0, 0), c.shown);
        // An operator may not type numbers in.
        EXPECT_EQ(Button("1003")->isHidden(), QString::fromLatin1(c.account) == "OP");
    }

    // The contact editor gets the number itself, never the masked text.
    LoginAs(QStringLiteral("OP"), true);
    // With two triples taken last first, row 0 is 13900139000 and row 1 is 13800138000, both shown
    // masked.
    CDlgSendMMS& d = Open([](CDlgSendMMS& dialog) {
        dialog.SetNumberTriples(Triples({{"13800138000", ""}, {"13900139000", ""}}));
    });
    QStringList editorNumbers;
    // Records the number the contact editor would save, and cancels so nothing is written. Any
    // other dialog is cancelled too.
    SetModalRunner([&](QDialog& dialog) {
        if (auto* editor = qobject_cast<CDlgContactInfo*>(&dialog))
            editorNumbers << editor->BasePage()->MobileToSave();
        return int(IDCANCEL);
    });
    // With no row selected, the command only shows the box and opens no editor, so editorNumbers
    // stays empty until row 1 is selected.
    d.OnListMenuCommand(10002);
    EXPECT_EQ(m_boxes->texts(), QStringList{LoadStr(179)});
    auto* list = Child<CVirtualListCtrl>(d, "1034");
    list->selectRow(1);
    d.OnListMenuCommand(10002);
    EXPECT_EQ(editorNumbers, QStringList{"13800138000"});

    // Remove, then clear.
    list->selectRow(0);
    // Removing row 0 (13900139000) leaves 13800138000. That is checked through the list's stored
    // key, not the masked cell.
    d.OnListMenuCommand(10001);
    ASSERT_EQ(d.NumberList().GetCount(), 1);
    EXPECT_EQ(NumberFromKey(d.NumberList().GetKey(0)), "13800138000");
    // Clearing also brings the count label back to zero.
    d.OnListMenuCommand(10003);
    EXPECT_EQ(d.NumberList().GetCount(), 0);
    EXPECT_EQ(Child<QLabel>(d, "1024")->text(), "号码列表 共 0 条记录");
}

TEST_F(MmsComposer, FrameCommandsKeepTwentyAtMostAndLabelsWithoutGaps) {
    // A fresh composer has one frame. 41031 is off and 21026 is on until the loop below reaches
    // twenty frames, which reverses them.
    CDlgSendMMS& d = Open();
    ASSERT_EQ(d.FrameCount(), 1);
    EXPECT_FALSE(Button("41031")->isEnabled());
    EXPECT_TRUE(Button("21026")->isEnabled());

    // Each pass names the current frame and then adds one after it. Frames 0 to 18 end up holding
    // 帧1 to 帧19, and frame 19, added last, stays empty.
    for (int i = 1; i < 20; ++i) {
        SetFrameText(d.CurrentFrame(), QStringLiteral("帧%1").arg(i));
        d.OnAddFrame();
    }
    EXPECT_EQ(d.FrameCount(), 20);
    EXPECT_FALSE(Button("21026")->isEnabled());
    EXPECT_TRUE(Button("41031")->isEnabled());
    // A twenty-first add is refused without a box: the count stays at 20 and the labels stay
    // intact.
    d.OnAddFrame();
    EXPECT_EQ(d.FrameCount(), 20);
    EXPECT_EQ(TabLabels(), Labels(20));

    // Deleting the last frame makes the previous one current.
    SetFrameText(19, QStringLiteral("最后"));
    // Selecting a tab is enough for CurrentFrame to follow it.
    Tabs()->setCurrentIndex(19);
    EXPECT_EQ(d.CurrentFrame(), 19);
    // Deleting frame 19 ("最后") leaves 帧19 in frame 18, which becomes current.
    d.OnDeleteFrame();
    EXPECT_EQ(d.FrameCount(), 19);
    EXPECT_EQ(d.CurrentFrame(), 18);
    EXPECT_EQ(Tabs()->currentIndex(), 18);
    EXPECT_EQ(d.FrameEditor(18)->TextBox()->toPlainText(), "帧19");
    EXPECT_TRUE(Button("21026")->isEnabled());

    // Deleting in the middle: the next frame takes the place, labels close up.
    Tabs()->setCurrentIndex(4);
    // Frame 4 held 帧5. After the delete, 帧6 slides into index 4 and stays the current tab.
    d.OnDeleteFrame();
    EXPECT_EQ(d.CurrentFrame(), 4);
    EXPECT_EQ(d.FrameEditor(4)->TextBox()->toPlainText(), "帧6");
    EXPECT_EQ(TabLabels(), Labels(18));
    EXPECT_EQ(Tabs()->currentWidget(), d.FrameEditor(4));

    // A new frame goes right after the current one.
    d.OnAddFrame();
    EXPECT_EQ(d.CurrentFrame(), 5);
    EXPECT_TRUE(d.FrameEditor(5)->TextBox()->toPlainText().isEmpty());
    EXPECT_EQ(d.FrameEditor(6)->TextBox()->toPlainText(), "帧7");
    EXPECT_EQ(TabLabels(), Labels(19));

    // Deleting down to one frame turns 41031 off. The extra delete after that is refused, so one
    // frame always remains.
    while (d.FrameCount() > 1)
        d.OnDeleteFrame();
    EXPECT_FALSE(Button("41031")->isEnabled());
    d.OnDeleteFrame();
    EXPECT_EQ(d.FrameCount(), 1);
}

TEST_F(MmsComposer, SeveralPicturesOpenFramesOfTheirOwnUnlessOneIsNotJpegOrGif) {
    const QString a = Jpeg("a.jpg"), b = Jpeg("b.jpg"), c = Jpeg("c.jpg");
    CDlgSendMMS& d = Open();
    // Newline-joined names stand for a multiple selection in the file dialog.
    SetNextFileName(QStringList{a, b, c}.join(QLatin1Char('\n')));
    // Picture a fills frame 0, and b and c each open a new frame after it, in the order they were
    // selected.
    d.FrameEditor(0)->OnAddPicture();
    ASSERT_EQ(d.FrameCount(), 3);
    const QString pictures[] = {a, b, c};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(d.FrameEditor(i)->Content().picturePath, pictures[i]);
    EXPECT_EQ(TabLabels(), Labels(3));
    EXPECT_TRUE(m_boxes->texts().isEmpty());
    // The size line counts the three files.
    const qint64 bytes = QFileInfo(a).size() + QFileInfo(b).size() + QFileInfo(c).size();
    EXPECT_TRUE(Child<QLabel>(d, "1183")->text().startsWith(QString::number(bytes) + QStringLiteral("字节")));

    const QString png = m_folder->file(QStringLiteral("d.png"));
    ASSERT_TRUE(QImage(10, 10, QImage::Format_RGB32).save(png, "PNG"));
    // The second batch goes to frame 1. a replaces b there, the PNG stops the batch with box 212,
    // and b is not placed, so the count stays at 3.
    SetNextFileName(QStringList{a, png, b}.join(QLatin1Char('\n')));
    Tabs()->setCurrentIndex(1);
    d.FrameEditor(1)->OnAddPicture();
    EXPECT_EQ(m_boxes->texts(), QStringList{LoadStr(212)});
    // The picture before the PNG was taken, nothing after it.
    EXPECT_EQ(d.FrameCount(), 3);
    EXPECT_EQ(d.FrameEditor(1)->Content().picturePath, a);
}

TEST_F(MmsComposer, ChecksBeforeSendAndDraft) {
    // With no numbers at all, sending is refused first with box 274, before the title or frames
    // are looked at.
    CDlgSendMMS& d = Open();
    d.OnSendNow();
    EXPECT_EQ(m_boxes->texts(), QStringList{LoadStr(274)});

    // One number is added so the checks below reach the title.
    d.OnAddNumbers(Triples({{"13800138000", ""}}));
    const struct {
        const char* name;
        QString title;
        QString box; // the message, none when the checks pass
    } titles[] = {
        {"empty", QStringLiteral("   "), LoadStr(275)},
        {"31 characters", QString(31, QChar(0x5B57)), LoadStr(290)},
        {"30 characters", QString(30, QChar(0x5B57)), QString()},
    };
    SetFrameText(0, QStringLiteral("第一帧"));
    for (const auto& t : titles) {
        SCOPED_TRACE(t.name);
        m_boxes->clear();
        SetTitle(t.title);
        // CheckBeforeSend returns true when it refuses and shows a box, and false when everything
        // passes: a title of only spaces counts as empty, 31 characters is refused, and 30 passes.
        EXPECT_EQ(d.CheckBeforeSend(), !t.box.isEmpty());
        EXPECT_EQ(m_boxes->texts(), t.box.isEmpty() ? QStringList{} : QStringList{t.box});
    }

    // A frame with nothing in it is refused by send and draft alike, by its number.
    d.OnAddFrame();
    d.OnAddFrame();
    SetFrameText(2, QStringLiteral("第三帧"));
    // The refusal names the empty frame by its number counted from 1, so index 1 appears as "第2帧".
    const QString empty2 = QStringLiteral("第2帧的文件及文本内容不能全为空");
    m_boxes->clear();
    d.OnSendNow();
    EXPECT_EQ(m_boxes->texts(), QStringList{empty2});
    m_boxes->clear();
    d.OnSaveDraft();
    EXPECT_EQ(m_boxes->texts(), QStringList{empty2});
    m_boxes->clear();
    d.OnTimingSend();
    EXPECT_EQ(m_boxes->texts(), QStringList{empty2});
    // None of the three refusals writes a record or calls the service.
    EXPECT_EQ(Scalar("SELECT count(*) FROM sendInfo"), 0);
    EXPECT_TRUE(m_main->calls("qxMmsSend").empty());
}

TEST_F(MmsComposer, MobileNewspaperWithTwoSeparatorLinesIsRefused) {
    std::vector<MMSCONTENT> frames;
    // The two separator lines leave an empty piece between them. That gives three frames with the
    // middle one empty, which the send refuses by its number.
    for (const QString& piece : SplitNewsFrames(QStringLiteral("头条\n**\n**\n股市"))) {
        MMSCONTENT frame;
        frame.text = piece;
        frames.push_back(frame);
    }
    CDlgSendMMS& d = Open([&](CDlgSendMMS& dialog) {
        dialog.SetTitle(QStringLiteral("快讯"));
        dialog.SetPresetFrames(frames);
        dialog.SetNumberTriples(Triples({{"13800138000", ""}}));
    });
    EXPECT_EQ(Child<QLineEdit>(d, "21020")->text(), "快讯");
    ASSERT_EQ(d.FrameCount(), 3);
    EXPECT_EQ(d.CurrentFrame(), 0);
    EXPECT_EQ(TabLabels(), Labels(3));
    d.OnSendNow();
    EXPECT_EQ(m_boxes->texts(), QStringList{QStringLiteral("第2帧的文件及文本内容不能全为空")});
    EXPECT_TRUE(m_main->calls("qxMmsSend").empty());
}

TEST_F(MmsComposer, WhileTheServiceHoldsTheWindowLivesButWillNotClose) {
    // The service holds the qxMmsSend call until release(), then answers with the scripted text.
    m_main->script("qxMmsSend", LoopbackAnswer::Held(LoopbackAnswer::Text("1234567")));
    CDlgSendMMS& d = Open([](CDlgSendMMS& dialog) {
        dialog.SetTitle(QStringLiteral("周末特惠"));
        dialog.SetNumberTriples(Triples({{"13800138000", "张三"}, {"13900139000", ""}}));
    });
    SetFrameText(0, QStringLiteral("全场八折"));
    bool finished = false;
    QObject::connect(&d, &CDlgSendMMS::sendFinished, [&] { finished = true; });
    d.OnSendNow();
    // Once the call is held, the composer reports busy and hides 1019, 1018 and 51029 until the
    // batch ends.
    ASSERT_TRUE(m_main->waitForHeld(TimeBoundMs(10000)));
    EXPECT_TRUE(d.IsBusy());
    EXPECT_TRUE(Button("1019")->isHidden());
    EXPECT_TRUE(Button("1018")->isHidden());
    EXPECT_TRUE(Button("51029")->isHidden());

    // The GUI thread goes on: a timer fires while the call is held.
    bool fired = false;
    // A timer firing during the held call shows that the GUI thread is not blocked by it.
    QTimer::singleShot(20, [&] { fired = true; });
    EXPECT_TRUE(WaitUntil([&] { return fired; }));
    // Closing waits for the batch, by the close box and by Esc, and says so once.
    d.close();
    SendKey(&d, Qt::Key_Escape);
    d.reject();
    // All three ways of closing are refused: the window stays visible, the result stays
    // kStayedOpen, and the batch has not finished.
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.result(), kStayedOpen);
    EXPECT_FALSE(finished);

    m_main->release();
    ASSERT_TRUE(WaitUntil([&] { return finished; }, kMmsSendBound));
    EXPECT_EQ(d.result(), 1003);
    // Although closing was attempted three times, StopAfterBatchText appears only once, between
    // 276 from the start and 280 from the end.
    EXPECT_EQ(m_boxes->texts(), (QStringList{LoadStr(276), StopAfterBatchText(), LoadStr(280)}));
    // One sent record (sendType 4) is kept. The title becomes its content, and the frame text goes
    // to attachmentContent.
    EXPECT_EQ(Scalar("SELECT count(*) FROM sendInfo WHERE sendType=4 AND isFail=0 AND isDraft=0"), 1);
    EXPECT_EQ(Text("SELECT content FROM sendInfo"), "周末特惠");
    // The numbers are stored in list order, last triple first. 13900139000 has no name, so it
    // shows an empty name after the colon.
    EXPECT_EQ(Text("SELECT group_concat(numOrMailAddr || ':' || ifnull(name, ''), ' ') FROM sendNums"),
              "13900139000: 13800138000:张三");
    EXPECT_EQ(Text("SELECT txtContent FROM attachmentContent"), "全场八折");
}

TEST_F(MmsComposer, AQuitWhileSendingLetsTheBatchFinishWithoutABox) {
    m_main->script("qxMmsSend", LoopbackAnswer::Held(LoopbackAnswer::Text("7654321")));
    CDlgSendMMS& d = Open([](CDlgSendMMS& dialog) {
        dialog.SetTitle(QStringLiteral("通知"));
        dialog.SetNumberTriples(Triples({{"13800138000", ""}}));
    });
    SetFrameText(0, QStringLiteral("明日休息"));
    d.OnSendNow();
    ASSERT_TRUE(m_main->waitForHeld(TimeBoundMs(10000)));
    // The composer marks itself with kFinishingWorkProperty while the held call is in progress.
    EXPECT_TRUE(d.property(kFinishingWorkProperty).toBool());
    RequestQuit();
    // Even with a quit requested, the reject leaves the window open until the batch is done.
    d.reject();
    EXPECT_TRUE(d.isVisible());
    m_main->release();
    // After release, the window closes by itself with IDCANCEL instead of showing the end box.
    const bool ended = WaitUntil([&] { return !d.isVisible(); }, kMmsSendBound);
    // The quit request is cleared before the ASSERT, so a failed wait cannot leave it set for the
    // tests that follow.
    ClearQuitRequest();
    ASSERT_TRUE(ended);
    EXPECT_EQ(d.result(), int(IDCANCEL));
    // Nobody is there to read the end box: the record tells.
    EXPECT_EQ(m_boxes->texts(), QStringList{LoadStr(276)});
    EXPECT_EQ(Scalar("SELECT count(*) FROM sendInfo WHERE isFail=0 AND count=3"), 1);
}

TEST_F(MmsComposer, AFirstRecordThatCannotBeWrittenKeepsTheMmsHere) {
    // A temporary trigger aborts every insert into sendInfo, so the first record of the send
    // cannot be written.
    ASSERT_EQ(
        ExecSql(
            nullptr, g_pDB,
            "CREATE TEMP TRIGGER refuse BEFORE INSERT ON sendInfo BEGIN SELECT RAISE(ABORT, 'full'); END"),
        SQLITE_OK);
    CDlgSendMMS& d = Open([](CDlgSendMMS& dialog) {
        dialog.SetTitle(QStringLiteral("通知"));
        dialog.SetNumberTriples(Triples({{"13800138000", ""}}));
    });
    SetFrameText(0, QStringLiteral("明日休息"));
    SendNowAndWait();
    // After the start box, 291 reports the refused write. The service is never called, and the
    // window comes back with its frame text and 1019 visible again.
    EXPECT_EQ(m_boxes->texts(), (QStringList{LoadStr(276), LoadStr(291)}));
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(d.IsBusy());
    EXPECT_FALSE(Button("1019")->isHidden());
    EXPECT_EQ(d.FrameEditor(0)->TextBox()->toPlainText(), "明日休息");
    EXPECT_TRUE(m_main->calls("qxMmsSend").empty());
    // The trigger is dropped so later inserts in this connection work again.
    ASSERT_EQ(ExecSql(nullptr, g_pDB, "DROP TRIGGER refuse"), SQLITE_OK);
}

// A later record that cannot be written stops the send. The numbers never
// handed to the service are then on record only (failed, or held for the
// next start): the window says so and keeps none of them, and the start and
// the resend of the failed records get each number accepted exactly once.
TEST_F(MmsComposer, ALaterRecordThatCannotBeWrittenOffersTheUnsentNumbersOnce) {
    // `what` names the pass, `releaseTrigger` is an extra refusal set up beside the main one, and
    // `held` is the state UnsubmittedOnRecordText and the restart message are checked against.
    struct Case {
        const char* what;
        const char* releaseTrigger; // also refused: the hold turning into the failed record
        bool held;
    };
    const Case cases[] = {
        {"its pending write", nullptr, false},
        {"its pending write and the failed record",
         "CREATE TEMP TRIGGER refuseRelease BEFORE UPDATE ON sendInfo WHEN OLD.isDraft=2 AND NEW.isDraft=0 "
         "BEGIN SELECT RAISE(ABORT, 'full'); END",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each pass starts from an empty loopback log, no boxes and empty send tables, so the
        // counts below see only this pass.
        m_main->clear();
        m_boxes->clear();
        ASSERT_EQ(ExecSql(nullptr, g_pDB,
                          "DELETE FROM sendNums; DELETE FROM sendInfo; DELETE FROM attachmentContent"),
                  SQLITE_OK);
        // The settings list is rebuilt with ten default entries and only entry 8 set. It is
        // cleared again at the end of the pass.
        g_sysSettings.assign(10, SYSSETTING{});
        g_sysSettings[8].flag = 1;
        g_sysSettings[8].text = QStringLiteral("1");
        CDlgSendMMS& d = Open([](CDlgSendMMS& dialog) {
            dialog.SetTitle(QStringLiteral("通知"));
            dialog.SetNumberTriples(Triples({{"13800138000", ""}, {"13900139000", ""}, {"13700137000", ""}}));
        });
        SetFrameText(0, QStringLiteral("明日休息"));
        // The number sent second cannot be recorded.
        const QString second = NumberFromKey(d.NumberList().GetKey(1));
        // The row for that number can be inserted, but the update that gives it a status is
        // aborted, so its record write fails after the send has begun.
        ASSERT_EQ(ExecSql(nullptr, g_pDB,
                          "CREATE TEMP TRIGGER refuse BEFORE UPDATE ON sendNums WHEN NEW.numOrMailAddr='" +
                              second.toStdString() +
                              "' AND NEW.status IS NOT NULL BEGIN SELECT RAISE(ABORT, 'full'); END"),
                  SQLITE_OK);
        if (c.releaseTrigger)
            ASSERT_EQ(ExecSql(nullptr, g_pDB, c.releaseTrigger), SQLITE_OK);
        SendNowAndWait();
        // Both triggers are dropped straight after the send, so the restart and the resend can
        // write their records.
        ASSERT_EQ(ExecSql(nullptr, g_pDB, "DROP TRIGGER refuse; DROP TRIGGER IF EXISTS refuseRelease"),
                  SQLITE_OK);

        // The window made exactly one service call before the write failure stopped it.
        ASSERT_EQ(m_main->calls("qxMmsSend").size(), 1u);
        EXPECT_FALSE(d.IsBusy());
        // The last box reports the two numbers that never reached the service. Its wording depends
        // on whether they are held. The full box list is printed when the check fails.
        EXPECT_EQ(m_boxes->texts().last(), UnsubmittedOnRecordText(2, c.held))
            << m_boxes->texts().join(u'|').toStdString();
        // Whatever the window still shows, it offers nothing more to send.
        if (d.isVisible() && d.NumberList().GetCount() > 0)
            SendNowAndWait();
        m_dialog.reset();

        const RestartAndResend after = RestartAndResendFailedRecords(ResendRoad::Mms);
        EXPECT_EQ(after.startMessage.isEmpty(), !c.held) << after.startMessage.toStdString();
        // The mobile field of every call, from the window and from the resend, is split on commas
        // into a multiset, so each number must appear exactly once and a duplicate or a missing
        // one fails.
        std::multiset<std::string> numbers;
        for (const LoopbackCall& call : m_main->calls("qxMmsSend"))
            for (const QString& n : QString::fromStdString(call.field("mobile").value_or("")).split(u','))
                numbers.insert(n.toStdString());
        EXPECT_EQ(numbers, (std::multiset<std::string>{"13700137000", "13800138000", "13900139000"}));
        // Every failed or held record has been turned into a sent one.
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sendInfo WHERE isFail<>0 OR isDraft<>0"), 0);
        g_sysSettings.clear();
    }
}

TEST_F(MmsComposer, DraftStaysOpenAndStoredFramesComeBackInOrder) {
    // Twelve frames, "第1段" to "第12段", so the reload has to bring the tenth to twelfth back after
    // the ninth.
    CDlgSendMMS& d = Open([](CDlgSendMMS& dialog) { dialog.SetTitle(QStringLiteral("草稿")); });
    for (int i = 0; i < 12; ++i) {
        if (i > 0)
            d.OnAddFrame();
        SetFrameText(i, QStringLiteral("第%1段").arg(i + 1));
    }
    // An empty list is allowed for a draft.
    d.OnSaveDraft();
    EXPECT_EQ(m_boxes->texts(), QStringList{LoadStr(267)});
    EXPECT_EQ(d.result(), kStayedOpen);
    // -1 from Scalar, meaning no draft row, fails the next check.
    const qint64 draftId = Scalar("SELECT sendID FROM sendInfo WHERE isDraft=1");
    ASSERT_GT(draftId, 0);

    // Finishing the draft from the record view: its frames, in frame order
    // (the tenth and later sort after the ninth), and the first save replaces it.
    m_dialog.reset();
    m_boxes->clear();
    CDlgSendMMS& again = Open([&](CDlgSendMMS& dialog) {
        dialog.SetTitle(QStringLiteral("草稿"));
        // Passing true with the draft's sendID makes the composer replace that record on its first
        // save.
        dialog.SetStoredRecord(static_cast<int>(draftId), true);
    });
    ASSERT_EQ(again.FrameCount(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(again.FrameEditor(i)->TextBox()->toPlainText(), QStringLiteral("第%1段").arg(i + 1));
    EXPECT_EQ(TabLabels(), Labels(12));
    EXPECT_TRUE(Button("41031")->isEnabled());
    again.OnSaveDraft();
    // The first save removes the old draft and the second adds another. That gives two sendInfo
    // rows and 12 × 2 = 24 frame rows.
    again.OnSaveDraft();
    EXPECT_EQ(Scalar("SELECT count(*) FROM sendInfo WHERE sendID=" + std::to_string(draftId)), 0);
    EXPECT_EQ(Scalar("SELECT count(*) FROM sendInfo"), 2);
    EXPECT_EQ(Scalar("SELECT count(*) FROM attachmentContent"), 24);
}

TEST_F(MmsComposer, ExportThenImportAndAFailedImportChangesNothing) {
    const QString picture = Jpeg("photo.jpg");
    CDlgSendMMS& d = Open([](CDlgSendMMS& dialog) { dialog.SetTitle(QStringLiteral("模板")); });
    // In the content, the second field is the picture path, the third the sound path and the
    // fourth the text, as Content() reads them back.
    d.FrameEditor(0)->FillFromContent({QString(), picture, QString(), QStringLiteral("图文")});
    d.OnAddFrame();
    SetFrameText(1, QStringLiteral("纯文字"));
    const QString file = m_folder->file(QStringLiteral("out.mms"));
    SetNextFileName(file);
    d.OnExport();
    WaitForFileJob();
    EXPECT_EQ(m_boxes->texts(), QStringList{QStringLiteral("导出本条彩信成功!")});
    // The save dialog was offered the title as its file name.
    EXPECT_EQ(LastProposedFileName(), "模板");

    m_dialog.reset();
    m_boxes->clear();
    // A fresh composer, so everything after the good import comes from the file.
    CDlgSendMMS& fresh = Open();
    const QString bad = m_folder->file(QStringLiteral("bad.mms"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\xff\xfe\xff\x02\x41\x00", 6)); // a title cut short
    }
    // Frame text set before the bad import, to show a failed import leaves the composer as it was.
    SetFrameText(0, QStringLiteral("原来的"));
    SetNextFileName(bad);
    fresh.OnImport();
    WaitForFileJob();
    EXPECT_EQ(m_boxes->texts(), QStringList{QStringLiteral("导入彩信失败!")});
    ASSERT_EQ(fresh.FrameCount(), 1);
    EXPECT_EQ(fresh.FrameEditor(0)->TextBox()->toPlainText(), "原来的");

    m_boxes->clear();
    SetNextFileName(file);
    fresh.OnImport();
    WaitForFileJob();
    EXPECT_EQ(m_boxes->texts(), QStringList{QStringLiteral("导入彩信成功!")});
    EXPECT_EQ(Child<QLineEdit>(fresh, "21020")->text(), "模板");
    ASSERT_EQ(fresh.FrameCount(), 2);
    EXPECT_EQ(TabLabels(), Labels(2));
    const MMSCONTENT first = fresh.FrameEditor(0)->Content();
    EXPECT_EQ(first.text, "图文");
    // The imported picture is its own copy at another path, holding the same bytes as the
    // original.
    EXPECT_NE(first.picturePath, picture); // a copy of its own under MMS/
    QFile copy(first.picturePath), original(picture);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), original.readAll());
    EXPECT_EQ(fresh.FrameEditor(1)->Content().text, "纯文字");
}

// A big .mms file is written and read on a worker: the window goes on
// answering with the progress shown, the composer takes no edits meanwhile,
// and the file holds the bytes the library writes.
TEST_F(MmsComposer, ABigFileIsExportedAndImportedWhileTheWindowAnswers) {
    // A 96 MiB sound makes the file job long enough for its in-progress state to be checked.
    const QString sound = BigFile(QStringLiteral("big.amr"), 96);
    CDlgSendMMS& d = Open([](CDlgSendMMS& dialog) { dialog.SetTitle(QStringLiteral("大文件")); });
    d.FrameEditor(0)->FillFromContent({QString(), QString(), sound, QStringLiteral("声音")});
    // The same content is captured here so ExportMms can write it directly for a byte-for-byte
    // comparison.
    const std::vector<MMSCONTENT> frames = d.EditorContents();

    int ticks = 0;
    qint64 largestGap = 0;
    QElapsedTimer sinceTick;
    // A 10 ms timer records the largest gap between ticks, so a stalled event loop would show up
    // as a long gap.
    QTimer beat;
    beat.setInterval(10);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        largestGap = std::max(largestGap, sinceTick.restart());
        ++ticks;
    });
    // Resets the counters, starts the beat and starts the job. It then checks the in-progress
    // state: no box yet, busy, progress shown, 1134, 1135 and 1019 off, title read-only. Then it
    // waits for the end and checks that the composer is usable again.
    const auto whileRunning = [&](const std::function<void()>& start) {
        ticks = 0;
        largestGap = 0;
        sinceTick.start();
        beat.start();
        start();
        EXPECT_TRUE(m_boxes->texts().isEmpty()) << "the result comes once the worker is done";
        EXPECT_TRUE(d.IsBusy());
        EXPECT_TRUE(Child<QProgressBar>(d, "1094")->isVisible());
        for (const char* id : {"1134", "1135", "1019"})
            EXPECT_FALSE(Button(id)->isEnabled()) << id;
        EXPECT_TRUE(Child<QLineEdit>(d, "21020")->isReadOnly());
        WaitForFileJob();
        beat.stop();
        EXPECT_GT(ticks, 0) << "the event loop turned while the file was copied";
        EXPECT_LT(largestGap, TimeBoundMs(1000));
        EXPECT_FALSE(Child<QProgressBar>(d, "1094")->isVisible());
        EXPECT_TRUE(Button("1134")->isEnabled());
    };

    const QString file = m_folder->file(QStringLiteral("big.mms"));
    SetNextFileName(file);
    whileRunning([&] { d.OnExport(); });
    EXPECT_EQ(m_boxes->texts(), QStringList{QStringLiteral("导出本条彩信成功!")});
    const QString direct = m_folder->file(QStringLiteral("direct.mms"));
    // Equal size and MD5 against a direct ExportMms show that the worker wrote the same bytes the
    // library does.
    ASSERT_TRUE(ExportMms(direct, QStringLiteral("大文件"), frames));
    EXPECT_EQ(QFileInfo(file).size(), QFileInfo(direct).size());
    EXPECT_EQ(Md5Of(file), Md5Of(direct));
    QFile::remove(direct);

    m_boxes->clear();
    // The title is changed before the import, so seeing "大文件" again proves it came from the file.
    SetTitle(QStringLiteral("别的"));
    SetNextFileName(file);
    whileRunning([&] { d.OnImport(); });
    EXPECT_EQ(m_boxes->texts(), QStringList{QStringLiteral("导入彩信成功!")});
    EXPECT_EQ(Child<QLineEdit>(d, "21020")->text(), "大文件");
    ASSERT_EQ(d.FrameCount(), 1);
    const MMSCONTENT loaded = d.FrameEditor(0)->Content();
    EXPECT_EQ(loaded.text, "声音");
    EXPECT_NE(loaded.soundPath, sound);
    // The imported sound is a copy at a new path with the same MD5.
    EXPECT_EQ(Md5Of(loaded.soundPath), Md5Of(sound));
}

// Closing the composer while a .mms file is written or read stops the
// worker: the export leaves no file (nor its temporary), the import no part.
TEST_F(MmsComposer, ClosingDuringAFileJobStopsItAndLeavesNothing) {
    const QString sound = BigFile(QStringLiteral("big.amr"), 96);
    const QString source = m_folder->file(QStringLiteral("source.mms"));
    // source.mms, built from the big sound, is what the import case reads.
    ASSERT_TRUE(ExportMms(source, QStringLiteral("t"), {{QString(), QString(), sound, QStringLiteral("x")}}));
    const QString parts = MmsPartFolder();
    // The part folder is created before any snapshot, so its creation is not counted as a change.
    ASSERT_TRUE(QDir().mkpath(parts));

    const struct {
        const char* name;
        bool exporting;
        bool quit;
    } cases[] = {
        {"export, closed", true, false}, {"import, closed", false, false}, {"export, quit", true, true}};
    // Two passes close the window by reject, one on an export and one on an import. The third ends
    // an export with the "quit" instance message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes->clear();
        CDlgSendMMS& d = Open();
        d.FrameEditor(0)->FillFromContent({QString(), QString(), sound, QStringLiteral("原来的")});
        // The snapshot is taken after the frame is filled and before the job starts, so anything
        // the job leaves behind shows as a difference.
        const QStringList filesBefore = FilesUnder(m_folder->path());
        const QString target = m_folder->file(QStringLiteral("out.mms"));
        if (c.exporting) {
            SetNextFileName(target);
            d.OnExport();
        } else {
            SetNextFileName(source);
            d.OnImport();
        }
        // The job must still be running here for the close to interrupt it. The big sound makes
        // sure of that.
        ASSERT_TRUE(d.FileJobRunning());
        QElapsedTimer closing;
        closing.start();
        if (c.quit)
            HandleInstanceMessage("quit");
        else
            d.reject();
        // Closing stops the worker within the bound instead of waiting for the copy, and the
        // result is 1002.
        EXPECT_LT(closing.elapsed(), TimeBoundMs(2000));
        EXPECT_FALSE(d.FileJobRunning());
        EXPECT_EQ(d.result(), 1002);
        // Queued events run first, so a result delivered late would show up in the checks below.
        QCoreApplication::processEvents();
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_EQ(FilesUnder(m_folder->path()), filesBefore) << "no file, temporary or part is left";
        EXPECT_FALSE(m_boxes->texts().contains(QStringLiteral("导出本条彩信成功!")));
        EXPECT_FALSE(m_boxes->texts().contains(QStringLiteral("导入彩信成功!")));
        // The cancelled import applied nothing to the frame.
        EXPECT_EQ(d.FrameEditor(0)->TextBox()->toPlainText(), "原来的");
        m_dialog.reset();
        // The composer goes and any quit request is cleared before the next pass.
        ClearQuitRequest();
    }
}

TEST_F(MmsComposer, RecordViewsHandOverTitleFramesAndRecipients) {
    // Record 7 is a sent record whose frames are inserted with child '2' first and that has two
    // numbers. Record 8 is a failed record with one frame and one number.
    ASSERT_EQ(
        ExecSql(nullptr, g_pDB,
                "INSERT INTO sendInfo (content,submitTime,timingTime,count,isDraft,isFail,sendID,sendType,"
                "send_receive_Num) VALUES ('已发彩信','2024-05-02 08:00:00','',6,0,0,7,4,0),"
                "('失败彩信','2024-05-01 08:00:00','',6,0,1,8,4,0);"
                "INSERT INTO attachmentContent (soundFileFullPath,pictureFullPath,txtContent,sendID,"
                "sendIDChildID) VALUES ('','','第二帧',7,'2'),('','','第一帧',7,'1'),"
                "('','','失败帧',8,'1');"
                "INSERT INTO sendNums (sendID,numOrMailAddr,name) VALUES (7,'13800000007','甲'),"
                "(7,'13900000007',''),(8,'13800000008','乙')"),
        SQLITE_OK);
    struct Seen {
        QString title;
        QStringList frames;
        QStringList numbers;
    };
    const struct {
        const char* name;
        qint64 code; // the record view's category
        bool resend;
        Seen seen;
        bool replaced; // a draft saved from the composer takes the record's place
    } cases[] = {
        {"forward a sent record", 1000004003, false, {"已发彩信", {"第一帧", "第二帧"}, {}}, false},
        {"resend a sent record",
         1000004003,
         true,
         {"已发彩信", {"第一帧", "第二帧"}, {"13900000007", "13800000007"}},
         false},
        {"forward a failed record", 1000004002, false, {"失败彩信", {"失败帧"}, {}}, false},
        {"resend a failed record", 1000004002, true, {"失败彩信", {"失败帧"}, {"13800000008"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The total before this pass, since drafts from earlier passes stay in the table.
        const qint64 records = Scalar("SELECT count(*) FROM sendInfo");
        const qint64 sendId = c.code == 1000004003 ? 7 : 8;
        Seen seen;
        int composers = 0;
        // Stands in for the composer that the record view runs modally. It shows the composer,
        // waits for its intake as Open does, reads the title, frames and numbers, saves a draft
        // and cancels. Any other dialog is cancelled.
        SetModalRunner([&](QDialog& dialog) {
            auto* composer = qobject_cast<CDlgSendMMS*>(&dialog);
            if (!composer)
                return int(IDCANCEL);
            ++composers;
            composer->show();
            bool loaded = false;
            QTimer::singleShot(150, [&] { loaded = true; });
            WaitUntil([&] { return loaded && !composer->IntakeRunning(); });
            seen.title = Child<QLineEdit>(*composer, "21020")->text();
            for (int i = 0; i < composer->FrameCount(); ++i)
                seen.frames << composer->FrameEditor(i)->Content().text;
            for (int i = 0; i < composer->NumberList().GetCount(); ++i)
                seen.numbers << composer->CellText(i, 0);
            composer->OnSaveDraft();
            composer->hide();
            return int(IDCANCEL);
        });
        // Each category holds one record, so row 0 is record 7 or 8.
        CDlgMsgRecord page(nullptr);
        page.QueryRecords(c.code, QString(), -1);
        page.RecordList()->selectRow(0);
        if (c.resend)
            page.OnResend();
        else
            page.OnForward();
        ASSERT_EQ(composers, 1);
        EXPECT_EQ(seen.title, c.seen.title);
        EXPECT_EQ(seen.frames, c.seen.frames);
        EXPECT_EQ(seen.numbers, c.seen.numbers);
        // When the draft replaces the record, record 8 is gone and the total is unchanged.
        // Otherwise the record stays and the draft adds one row.
        EXPECT_EQ(Scalar("SELECT count(*) FROM sendInfo WHERE sendID=" + std::to_string(sendId)),
                  c.replaced ? 0 : 1);
        EXPECT_EQ(Scalar("SELECT count(*) FROM sendInfo"), c.replaced ? records : records + 1);
    }
}

TEST_F(MmsComposer, AutoPreviewSendsOnlyWhenThePreviewEndsWithZero) {
    const struct {
        const char* autoPreview;
        int previewResult; // what the preview ends with, when it runs
        bool previewed;
        bool sent;
    } cases[] = {
        {"0", 0, false, true},
        {"1", 0, true, true},   // the count-down ran out, or Yes on closing
        {"1", -1, true, false}, // No on closing
        {"1", 2, true, false},  // Esc
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.autoPreview) + " " + std::to_string(c.previewResult));
        // The AutoPreviewMMS key in the OEM ini decides whether the send opens the preview first.
        ASSERT_TRUE(ini::WriteString(OemInfoIniPath(), QStringLiteral("System"),
                                     QStringLiteral("AutoPreviewMMS"), QString::fromLatin1(c.autoPreview)));
        m_main->clear();
        int previews = 0;
        // Counts preview dialogs and ends each with the case's result. Any other dialog is
        // cancelled.
        SetModalRunner([&](QDialog& dialog) {
            if (!qobject_cast<CDlgMMSPreview*>(&dialog))
                return int(IDCANCEL);
            ++previews;
            return c.previewResult;
        });
        CDlgSendMMS& d = Open([](CDlgSendMMS& dialog) {
            dialog.SetTitle(QStringLiteral("预览"));
            dialog.SetNumberTriples(Triples({{"13800138000", ""}}));
        });
        SetFrameText(0, QStringLiteral("内容"));
        bool finished = false;
        QObject::connect(&d, &CDlgSendMMS::sendFinished, [&] { finished = true; });
        d.OnSendNow();
        // The wait happens only when a send is expected. When it is not, the checks run as soon as
        // OnSendNow returns.
        if (c.sent) {
            EXPECT_TRUE(WaitUntil([&] { return finished; }, kMmsSendBound));
        }
        EXPECT_EQ(previews, c.previewed ? 1 : 0);
        EXPECT_EQ(m_main->calls("qxMmsSend").size(), c.sent ? 1u : 0u);
        // A refused preview leaves the composer open, with no service call made.
        EXPECT_EQ(d.result(), c.sent ? 1003 : kStayedOpen);
    }
}

TEST_F(MmsComposer, EditPictureRefusesNoneAndGifThenTakesTheEditorsFile) {
    const QString jpeg = Jpeg("photo.jpg");
    CDlgSendMMS& d = Open();
    int editors = 0;
    // Counts picture editors and drives each one: resize it, press OK, return its result. Any
    // other dialog is cancelled.
    SetModalRunner([&](QDialog& dialog) {
        auto* editor = qobject_cast<CDlgEditPic*>(&dialog);
        if (!editor)
            return int(IDCANCEL);
        ++editors;
        // Half size, then "确定" without a selection saves the whole picture
        // (its question answered yes).
        EXPECT_TRUE(editor->Resize(QStringLiteral("20"), QStringLiteral("15")));
        editor->OnOK();
        return dialog.result();
    });
    const struct {
        QString picture;
        QString box; // the refusal, none when the editor runs
    } cases[] = {
        {QString(), LoadStr(295)},
        {m_folder->file(QStringLiteral("moving.GIF")), LoadStr(296)},
    };
    for (const auto& c : cases) {
        m_boxes->clear();
        d.FrameEditor(0)->FillFromContent({QString(), c.picture, QString(), QStringLiteral("文字")});
        d.OnEditPicture();
        EXPECT_EQ(m_boxes->texts(), QStringList{c.box});
    }
    EXPECT_EQ(editors, 0);

    d.FrameEditor(0)->FillFromContent({QString(), jpeg, QString(), QStringLiteral("文字")});
    // The 40x30 JPEG goes through the editor. The frame then points at a new 20x15 file and its
    // text is kept.
    d.OnEditPicture();
    EXPECT_EQ(editors, 1);
    const MMSCONTENT edited = d.FrameEditor(0)->Content();
    EXPECT_NE(edited.picturePath, jpeg);
    EXPECT_EQ(QImage(edited.picturePath).size(), QSize(20, 15));
    EXPECT_EQ(edited.text, "文字");
}

} // namespace

namespace {

TEST_F(MmsComposer, Screenshots) {
    // Runs only when the environment variable names a folder. Otherwise the test is skipped.
    const QString dir = qEnvironmentVariable("CORVELANE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVELANE_SCREENSHOT_DIR not set";
    const QString picture = m_folder->file(QStringLiteral("sale.jpg"));
    QImage image(176, 130, QImage::Format_RGB32);
    image.fill(QColor(0xE0, 0x50, 0x30));
    ASSERT_TRUE(image.save(picture, "JPG"));
    const std::vector<MMSCONTENT> frames{
        {QString(), picture, QString(), QStringLiteral("周年庆：全场八折，会员再享九五折。")},
        {QString(), QString(), QString(), QStringLiteral("活动时间：本周六上午九点至晚上九点。")},
        {QString(), QString(), QString(), QStringLiteral("地址：人民路一百号，欢迎光临！")}};
    // The callback runs once per language. Each Open replaces the composer, and the grab is saved
    // under the name that language's path builder gives.
    ShootInBothLanguages(dir, [&](const ShotPath& path) {
        CDlgSendMMS& d = Open([&](CDlgSendMMS& dialog) {
            dialog.SetTitle(QStringLiteral("周年庆活动"));
            dialog.SetPresetFrames(frames);
            dialog.SetNumberTriples(
                Triples({{"13698765432", "王五"}, {"13912345678", "李四"}, {"13800138000", "张三"}}));
        });
        ASSERT_TRUE(d.grab().save(path("mms-composer.png")));
    });
}

} // namespace
