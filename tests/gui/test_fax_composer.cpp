// The fax composer driven as a user would, against the loopback messaging
// service: the list and its count line, typed numbers, the document check,
// a send seen from the window (busy, then closed), drafts and closing.
#include "core/app_globals.h"
#include "core/database.h"
#include "core/sql.h"
#include "gui/channels/send_fax_dialog.h"
#include "gui/contacts/entry_dialogs.h"
#include "gui/shell/app_control.h"
#include "gui/sms/time_send_dialog.h"
#include "gui/widgets/modal_runner.h"
#include "platform/msgbox.h"
#include "platform/worker_thread.h"
#include "sms/sms_submission.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/service_fixture.h"
#include "tests/support/test_helpers.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include <memory>

namespace {

// Upper bound for waiting on a send's sendFinished signal, passed through TimeBoundMs.
const auto kFaxSendBound = std::chrono::milliseconds(TimeBoundMs(15000));

class FaxSendDialog : public ServiceTest {
protected:
    // Writes fax.DOC into the test folder, an 8-byte header then 3000 filler bytes. The tests use
    // it as the document the composer accepts.
    void SetUp() override {
        ServiceTest::SetUp();
        m_doc = m_folder->file(QStringLiteral("fax.DOC"));
        QFile f(m_doc);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(3000, 'w'));
    }
    // The dialog is destroyed first, then the modal-runner and file-name hooks are reset, before
    // the base fixture tears down. This keeps anything set here from reaching the next test.
    void TearDown() override {
        m_dialog.reset();
        SetModalRunner({});
        SetNextFileName(std::nullopt);
        ServiceTest::TearDown();
    }

    // Replaces m_dialog, destroying any earlier dialog, and runs setup before show so the window
    // first appears with its data.
    CDlgSendFax& Open(const std::function<void(CDlgSendFax&)>& setup = {}) {
        m_dialog = std::make_unique<CDlgSendFax>();
        if (setup)
            setup(*m_dialog);
        m_dialog->show();
        return *m_dialog;
    }
    QString CountLine() { return Child<QLabel>(*m_dialog, "1024")->text(); }
    // Returns one column's text for every row, top to bottom.
    QStringList Column(int column) {
        QStringList out;
        for (int i = 0; i < m_dialog->Rows().Count(); ++i)
            out << m_dialog->CellText(i, column);
        return out;
    }
    std::vector<std::string> rows(const std::string& sql) { return QueryRows(g_pDB, sql); }
    // Answers the add-numbers box with `typed`.
    static void TypeNumbers(const QString& typed) {
        SetModalRunner([typed](QDialog& dialog) {
            Child<QTextEdit>(dialog, "textBox")->setPlainText(typed);
            Click(dialog, "1");
            return dialog.result();
        });
    }

    QString m_doc;
    std::unique_ptr<CDlgSendFax> m_dialog;
};

// The trailing incomplete triple is dropped and the spaced number is trimmed. Rows appear last
// first: 030..., 020..., 010....
TEST_F(FaxSendDialog, TriplesComeLastFirstAndTheCountLineFollows) {
    CDlgSendFax& d = Open([](CDlgSendFax& dialog) {
        dialog.SetNumberTriples({Q("01011111111"), Q("甲"), Q("1"), Q(" 02022222222 "), Q("乙"), Q("2"),
                                 Q("03033333333"), Q("丙"), Q("3"), Q("incomplete")});
        dialog.SetFilePath(Q("/tmp/old.doc"));
    });
    EXPECT_EQ(Column(0), (QStringList{Q("03033333333"), Q("02022222222"), Q("01011111111")}));
    EXPECT_EQ(Column(1), (QStringList{Q("丙"), Q("乙"), Q("甲")}));
    EXPECT_EQ(CountLine(), Q("传真号码列表 共 3 条记录"));
    EXPECT_EQ(Child<QLineEdit>(d, "21020")->text(), Q("/tmp/old.doc"));
    EXPECT_EQ(Child<QLabel>(d, "41030")->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(Child<QLabel>(d, "1022")->palette().color(QPalette::WindowText), QColor(0, 128, 128));

    // The picker's contacts, and the list menu's commands.
    d.ReceivePickedContacts({{Q("01011111111"), Q("甲"), 1}, {Q("04044444444"), Q("丁"), 4}});
    // Picked contacts are added even when already listed, 3 + 2 = 5. Command 10002 then drops the
    // repeated 01011111111 and leaves 04044444444 last. Command 10001 deletes the selected row 1
    // (02022222222), back to 3.
    EXPECT_EQ(CountLine(), Q("传真号码列表 共 5 条记录"));
    d.OnListMenuCommand(10002);
    EXPECT_EQ(Column(0),
              (QStringList{Q("03033333333"), Q("02022222222"), Q("01011111111"), Q("04044444444")}));
    Child<CVirtualListCtrl>(d, "1034")->selectRow(1);
    d.OnListMenuCommand(10001);
    EXPECT_EQ(Column(0), (QStringList{Q("03033333333"), Q("01011111111"), Q("04044444444")}));
    EXPECT_EQ(CountLine(), Q("传真号码列表 共 3 条记录"));
}

// The contact's conFax gives 01088888888 its name; the unknown number gets an empty one.
TEST_F(FaxSendDialog, TypedNumbersAndTheDocument) {
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "INSERT INTO CONTACTLIST (name,conFax,groupID) VALUES('传真人','01088888888',1)"),
              0);
    CDlgSendFax& d = Open();
    TypeNumbers(Q("01088888888\n02000000000"));
    d.OnAddNumbers();
    EXPECT_EQ(Column(0), (QStringList{Q("01088888888"), Q("02000000000")}));
    EXPECT_EQ(Column(1), (QStringList{Q("传真人"), QString()}));
    // A line of 17 characters: the box, and none of the batch.
    TypeNumbers(Q("03000000000\n01234567890123456"));
    d.OnAddNumbers();
    EXPECT_EQ(m_boxes->texts().back(), Q("有超过长度的号码，添加不成功！"));
    EXPECT_EQ(d.Rows().Count(), 2);

    struct Case {
        QString path;
        bool taken;
    };
    // The .doc is taken without a message; the .docx is refused with the format message. Order
    // matters: the first pass sets the path that the second must leave unchanged.
    const Case cases[] = {{m_doc, true}, {m_folder->file(QStringLiteral("new.docx")), false}};
    for (const Case& c : cases) {
        m_boxes->clear();
        SetNextFileName(c.path);
        d.OnBrowse();
        EXPECT_EQ(d.FilePath(), m_doc) << c.path.toStdString(); // a refused file leaves the box as it was
        EXPECT_EQ(m_boxes->texts().isEmpty(), c.taken);
        if (!c.taken) {
            EXPECT_EQ(m_boxes->texts().front(), Q("文件格式不正确,当前只支持*.doc文件"));
        }
    }
}

// Held keeps the service's answer back until release, so the window can be seen mid-send. Before
// release the row is pending: count -1, isFail 0, status 未知, and the quoted name stored as typed.
// After release the dialog ends with 1003 and the number's status is NULL.
TEST_F(FaxSendDialog, ASendIsBusyUntilItsAnswerThenTheWindowEnds) {
    m_main->script("qxFaxSend", LoopbackAnswer::Held());
    CDlgSendFax& d = Open([&](CDlgSendFax& dialog) {
        dialog.SetNumberTriples({Q("01088888888"), Q("O'Brien"), Q("0")});
        dialog.SetFilePath(m_doc);
    });
    bool finished = false;
    QObject::connect(&d, &CDlgSendFax::sendFinished, [&] { finished = true; });
    ASSERT_TRUE(d.SendFax(QString()));
    ASSERT_TRUE(m_main->waitForHeld());
    // Busy: the send buttons are gone, and neither Esc nor the close box cuts
    // the call off; the first of them says that the window closes after it.
    EXPECT_TRUE(d.IsBusy());
    for (const char* id : {"1018", "1019", "51029"})
        EXPECT_FALSE(Child<QPushButton>(d, id)->isVisible()) << id;
    EXPECT_FALSE(Child<QPushButton>(d, "1003")->isEnabled());
    SendKey(&d, Qt::Key_Escape);
    d.close();
    d.reject();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.result(), kStayedOpen);
    // The send confirmation and the stop-after-batch notice are the only messages so far.
    EXPECT_EQ(m_boxes->texts(), (QStringList{Q("确定发送?"), StopAfterBatchText()}));
    // Pending while the service holds it.
    EXPECT_EQ(rows("SELECT s.count,s.isFail,n.status,n.name FROM sendInfo s JOIN sendNums n USING(sendID)"),
              std::vector<std::string>{"-1|0|未知|O'Brien"});

    m_main->release();
    ASSERT_TRUE(WaitUntil([&] { return finished; }, kFaxSendBound));
    EXPECT_EQ(d.result(), 1003);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(m_boxes->texts(), (QStringList{Q("确定发送?"), StopAfterBatchText(), Q("发送成功")}));
    EXPECT_EQ(
        rows("SELECT s.count,s.isFail,s.sendType,IFNULL(n.status,'<null>') FROM sendInfo s JOIN sendNums n "
             "USING(sendID)"),
        std::vector<std::string>{"-1|0|2|<null>"});
}

// The runner answers only the time picker, with a time two days ahead; any other modal dialog gets
// 0. The stored timingTime and the stime field of the single qxFaxSend call both hold that time to
// the minute, with seconds 00.
TEST_F(FaxSendDialog, ATimedSendStoresThePickedTime) {
    CDlgSendFax& d = Open([&](CDlgSendFax& dialog) {
        dialog.SetNumberTriples({Q("01088888888"), QString(), Q("0")});
        dialog.SetFilePath(m_doc);
    });
    const QDateTime when = QDateTime::currentDateTime().addDays(2);
    SetModalRunner([&](QDialog& dialog) {
        auto* picker = qobject_cast<CDlgMSGTimeSend*>(&dialog);
        if (!picker)
            return 0;
        picker->SetPickedTime(when);
        picker->OnOK();
        return picker->result();
    });
    bool finished = false;
    QObject::connect(&d, &CDlgSendFax::sendFinished, [&] { finished = true; });
    d.OnTimingSend();
    ASSERT_TRUE(WaitUntil([&] { return finished; }, kFaxSendBound));
    const std::string picked = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:00")).toStdString();
    EXPECT_EQ(rows("SELECT timingTime FROM sendInfo"), std::vector<std::string>{picked});
    ASSERT_EQ(m_main->calls("qxFaxSend").size(), 1u);
    EXPECT_EQ(m_main->calls("qxFaxSend")[0].field("stime"), std::optional<std::string>(picked));
}

// With no document the draft is refused. With a trigger aborting every insert into sendInfo, the
// save fails, leaves no row and keeps the window. After the trigger is dropped, the save succeeds
// with IDOK and a row: content is the path, count -1, isDraft 1, sendType 2, empty timingTime.
TEST_F(FaxSendDialog, DraftsAndClosing) {
    CDlgSendFax& d = Open([&](CDlgSendFax& dialog) {
        dialog.SetNumberTriples({Q("01088888888"), QString(), Q("0")});
    });
    // No document: refused, the window stays.
    d.OnSaveDraft();
    EXPECT_EQ(m_boxes->texts().back(), Q("号码列表和文件都不能为空"));
    EXPECT_EQ(d.result(), kStayedOpen);
    ASSERT_TRUE(d.TakeDocument(m_doc));

    // A failed save: its message, nothing kept, the window stays with its list.
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "CREATE TRIGGER fail BEFORE INSERT ON sendInfo BEGIN SELECT RAISE(ABORT,'no'); END;"),
              0);
    d.OnSaveDraft();
    EXPECT_EQ(m_boxes->texts().back(), Q("存入传真记录出错了"));
    EXPECT_EQ(d.result(), kStayedOpen);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendInfo"), 0);
    ASSERT_EQ(ExecSql(nullptr, g_pDB, "DROP TRIGGER fail"), 0);

    // Closing an edited window asks; No keeps it.
    m_boxes->queueAnswer(IDNO);
    d.reject();
    EXPECT_EQ(m_boxes->texts().back(), Q("确定退出?"));
    EXPECT_TRUE(d.isVisible());

    d.OnSaveDraft();
    EXPECT_EQ(m_boxes->texts().back(), Q("保存草稿成功"));
    EXPECT_EQ(d.result(), IDOK);
    EXPECT_EQ(rows("SELECT content,count,isDraft,isFail,sendType,timingTime FROM sendInfo"),
              std::vector<std::string>{m_doc.toStdString() + "|-1|1|0|2|"});

    // An empty window closes at once with 1002.
    CDlgSendFax& empty = Open();
    m_boxes->clear();
    // Return leaves this window open, and the later Esc shows no box.
    SendKey(&empty, Qt::Key_Return);
    EXPECT_TRUE(empty.isVisible());
    SendKey(&empty, Qt::Key_Escape);
    EXPECT_EQ(empty.result(), 1002);
    EXPECT_TRUE(m_boxes->texts().isEmpty());
}

TEST_F(FaxSendDialog, Screenshots) {
    // Skipped unless the screenshot folder is set. Each language's image shows three rows, one
    // without a name, and a non-ASCII document path.
    const QString dir = qEnvironmentVariable("CORVELANE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVELANE_SCREENSHOT_DIR not set";
    ShootInBothLanguages(dir, [&](const ShotPath& path) {
        CDlgSendFax& d = Open([&](CDlgSendFax& dialog) {
            dialog.SetNumberTriples({Q("01088888888-808"), Q("张三"), Q("0"), Q("02166666666"), Q("李四"),
                                     Q("0"), Q("075512345678"), QString(), Q("0")});
            dialog.SetFilePath(Q("/home/user/文档/季度报价单.doc"));
        });
        ASSERT_TRUE(d.grab().save(path("fax-composer.png")));
    });
}

} // namespace
