// The record page of the main window: what each record node shows, sorting
// and dates, selections named by rowid, deletes and their rights, masked
// numbers, exports read back by another program, the hand-overs to the
// composers, and the cache bound while a long list is scrolled and exported.
#include "core/app_globals.h"
#include "core/database.h"
#include "core/helpers.h"
#include "core/row_source.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "core/virtual_list.h"
#include "gui/channels/send_email_dialog.h"
#include "gui/channels/send_fax_dialog.h"
#include "gui/channels/send_sound_dialog.h"
#include "gui/sms/msg_record_view.h"
#include "gui/sms/per_msg_dialog.h"
#include "gui/sms/record_export_job.h"
#include "gui/sms/relevant_reply_dialog.h"
#include "gui/sms/seek_num_dialog.h"
#include "gui/sms/send_sms_dialog.h"
#include "gui/sms/senior_query_dialog.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/zsplitter.h"
#include "platform/encoding.h"
#include "sms/record_export.h"
#include "sms/sent_records.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/program_folder.h"
#include "tests/support/record_generator.h"
#include "tests/support/test_helpers.h"
#include "tests/support/xlsx_reader.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace {

// The message every command refused for lack of a right shows; the rights test expects it as the
// only box, with no confirmation before it.
const QString kRightsText = QStringLiteral("您没有相应权限进行此操作.");

// Inserts one sendInfo row; the fields, in the order the tests fill them, are sendID, sendType,
// isDraft, isFail, content, submit time, then the message count and the timed-send time where
// given. The ASSERT inside a void helper leaves only this helper on failure, so the calling test
// goes on.
void Insert(const SentRecordRow& r) {
    ASSERT_TRUE(InsertSentRecord(r, 3));
}

// Adds one recipient to record `sendId`; an empty `status` stores no outcome, and the record page
// then shows a blank status cell.
void InsertNumber(qint64 sendId, const QString& number, const QString& name, const QString& status = {}) {
    ASSERT_TRUE(InsertSendNumber(sendId, number, name, status));
}

// The two packages hold the same parts with the same bytes, but for the
// time of writing in docProps/core.xml.
void ExpectSameXlsx(const QString& actual, const QString& expected) {
    // Both packages are read into maps from part name to bytes, so erasing a part below touches
    // only these copies.
    std::map<QString, QByteArray> a = XlsxParts(actual);
    std::map<QString, QByteArray> e = XlsxParts(expected);
    // A missing or unreadable expected file must fail here, or two empty maps would compare equal.
    ASSERT_FALSE(e.empty());
    // core.xml holds the time of writing, which always differs between two runs, so it is left out
    // on both sides.
    a.erase(QStringLiteral("docProps/core.xml"));
    e.erase(QStringLiteral("docProps/core.xml"));
    // Equal sizes plus every expected name found once in `a` means both packages hold exactly the
    // same set of parts.
    ASSERT_EQ(a.size(), e.size());
    for (const auto& [name, bytes] : e) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_EQ(a.count(name), 1u);
        // Byte-for-byte comparison of one part; the trace names the part when it differs.
        EXPECT_TRUE(a.at(name) == bytes);
    }
}

// An export runs on its worker: wait until it (and a CSV fallback it starts) is done.
void WaitForExport(CDlgMsgRecord& page) {
    // qWaitFor keeps processing events while it polls, so the worker's completion can reach the
    // page and clear ExportBusy; the bound is scaled by TimeBoundMs for slow machines.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.ExportBusy(); }, TimeBoundMs(60000)));
}

// Names in `folder` other than `keep` (a temporary file left behind shows here).
QStringList OtherFiles(const QString& folder, const QStringList& keep = {}) {
    // Hidden is included so a dot-named temporary file is listed too; NoDotAndDotDot keeps "." and
    // ".." out.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& k : keep)
        names.removeAll(k);
    return names;
}

QString SendIds() {
    // The inner ORDER BY makes group_concat list the ids in ascending order, so a table holding
    // records 1, 2, 3 and 6 reads back as "1,2,3,6" whatever order they were inserted in.
    SqlStatement st(g_pDB, "SELECT group_concat(sendID) FROM (SELECT sendID FROM sendInfo ORDER BY sendID)");
    return st.step() == SQLITE_ROW ? st.qtext(0) : QString();
}

// Builds a rights list of 17 entries: entry 0 is "OP" instead of the "AD" the fixture logs in
// with, and every other entry is "1" unless its index is in `denied`. Example: Rights({14}) gives
// "OP" followed by sixteen "1" with index 14 set to "0". The masking tests show this list sees
// masked numbers while {"AD"} sees whole ones.
QStringList Rights(std::initializer_list<int> denied) {
    QStringList rights(17, QStringLiteral("1"));
    rights[0] = QStringLiteral("OP");
    for (int r : denied)
        rights[r] = QStringLiteral("0");
    return rights;
}

// Code page 936 bytes as another program decodes them.
QString IconvFromGbk(const QByteArray& bytes) {
    // The CSV bytes are decoded by the external iconv tool from CP936 to UTF-8, so the check does
    // not lean on the program's own encoder to read back what it wrote.
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("CP936"), QStringLiteral("-t"),
                                          QStringLiteral("UTF-8")});
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(iconv.waitForStarted());
    iconv.write(bytes);
    // Closing the write channel sends end of input, without which iconv would wait for more bytes
    // and never finish.
    iconv.closeWriteChannel();
    EXPECT_TRUE(iconv.waitForFinished());
    return QString::fromUtf8(iconv.readAllStandardOutput());
}

// Each test gets a fresh program folder, logs in with the rights list {"AD"}, and has every modal
// dialog recorded and cancelled instead of run, with the composer's state captured at the moment
// it would have been shown.
class RecordViewPage : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        // With {"AD"} the page shows whole numbers; tests that want masking or denied rights
        // replace this list.
        g_pLoginRights = std::make_unique<QStringList>(QStringList{QStringLiteral("AD")});
        // The runner stands in for every exec(): it logs the dialog's class name, copies what the
        // SMS composer or the personalised resend dialog was given, and returns IDCANCEL, so no
        // event loop of a real dialog ever starts.
        SetModalRunner([this](QDialog& dialog) {
            m_modals << QString::fromLatin1(dialog.metaObject()->className());
            if (auto* sms = qobject_cast<CDlgSendSMS*>(&dialog)) {
                m_triples = sms->NumberTriples();
                m_survey = sms->SurveyMode();
                m_keep = sms->KeepRecord();
                m_loaded = sms->LoadedRecordId();
                m_prefill = sms->content();
                // Child "1004" is the survey's reply window field, read as text so the test sees
                // what the composer shows.
                m_minutes = Child<QLineEdit>(*sms, "1004")->text();
            }
            if (auto* per = qobject_cast<CDlgPerMSG*>(&dialog))
                m_perIds = per->ResendRecords();
            // Every dialog ends as cancelled unless a test installs a runner of its own.
            return int(IDCANCEL);
        });
        // The page is built only after the rights and the runner are in place.
        m_page = std::make_unique<CDlgMsgRecord>(nullptr);
    }
    void TearDown() override {
        // The page goes first, while the runner, the file-name queue and the rights it was built
        // with still exist; the globals are reset after it.
        m_page.reset();
        // An empty runner puts back the default way of running dialogs.
        SetModalRunner({});
        SetNextFileName(std::nullopt);
        g_pLoginRights.reset();
        // The category test sets g_nCustomize to 1; it is put back to 0 so the next test starts in
        // the plain edition.
        g_nCustomize = 0;
        ProgramFolderTest::TearDown();
    }

    CDlgMsgRecord& Page() { return *m_page; }
    QString Label(RecordControl id) { return Child<QLabel>(*m_page, id)->text(); }
    // isHidden rather than isVisible: most tests never show the page, and isVisible is false for
    // every child of an unshown window even when the child itself is not hidden.
    bool Shown(RecordControl id) { return !Child<QWidget>(*m_page, id)->isHidden(); }
    // Selects rows `first` to `last` across every column; ClearAndSelect drops any earlier
    // selection, so each call stands alone.
    void Select(int first, int last) {
        auto* model = m_page->RecordList()->model();
        m_page->RecordList()->selectionModel()->select(
            QItemSelection(model->index(first, 0), model->index(last, model->columnCount() - 1)),
            QItemSelectionModel::ClearAndSelect);
    }
    // Reads column `column` of every listed record through RecordCellText, in the order the list
    // shows them.
    QStringList RecordColumn(int column) {
        QStringList texts;
        for (int row = 0; row < m_page->RecordList()->ItemCount(); ++row)
            texts << m_page->RecordCellText(row, column);
        return texts;
    }
    // Reads every column of recipient row `row`; with three columns that is name, number and
    // status.
    QStringList RecipientRow(int row) {
        QStringList texts;
        for (int c = 0; c < m_page->RecipientList()->ColumnCount(); ++c)
            texts << m_page->RecipientCellText(row, c);
        return texts;
    }

    // Owned through a unique_ptr so TearDown can destroy the page before the globals it uses are
    // reset.
    std::unique_ptr<CDlgMsgRecord> m_page;
    MessageBoxRecorder m_boxes;
    // Class names of the dialogs the runner was handed, in the order they were opened.
    QStringList m_modals;
    QStringList m_triples;
    bool m_survey = false;
    bool m_keep = false;
    // -1 until an SMS composer is handed a record.
    int m_loaded = -1;
    QString m_prefill;
    QString m_minutes; // the survey's reply window as the composer shows it
    std::vector<qint64> m_perIds;
};

// ---- what each node shows -----------------------------------------------------------

TEST_F(RecordViewPage, EachCategoryShowsItsButtonsLabelsAndColumns) {
    // The customised edition: only with this set does the sent-SMS category show its statistics
    // button.
    g_nCustomize = 1;
    // One row of the table below: the code of a category, the caption of its kind label and remove
    // button, which buttons and the total label are shown, and the column counts of the record and
    // recipient lists.
    struct Case {
        qint64 code;
        const char* kindLabel;
        const char* removeCaption;
        bool advanced, perResend, statistics, total;
        int columns, recipientColumns;
    };
    // The codes follow 1000000000 + 1000 × sendType + kind, with kind 1 draft, 2 failed, 3 sent;
    // 1000000005 is the survey page, whose remove button sends a survey instead of deleting.
    const Case cases[] = {
        {1000000001, "草稿记录条数:", "删除", false, false, false, false, 3, 2},
        {1000000002, "发送失败记录条数:", "删除", false, true, false, false, 4, 2},
        {1000000003, "发送成功记录条数:", "删除", true, false, true, true, 4, 3},
        {1000000005, "调查记录条数:", "发送调查记录", true, false, false, true, 3, 4},
        {1000002003, "发送成功记录条数:", "删除", true, false, false, false, 3, 3},
        {1000004003, "发送成功记录条数:", "删除", true, false, false, true, 4, 3},
        {1000005001, "草稿记录条数:", "删除", false, false, false, false, 2, 2},
    };
    // The database is empty here, so every category is also checked for how it looks with nothing
    // in it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // An empty condition and -1 for the third argument, the default order; passing 0 instead
        // sorts by the text column.
        Page().QueryRecords(c.code, QString(), -1);
        EXPECT_EQ(Label(RecordControl::KindLabel), QString::fromUtf8(c.kindLabel));
        EXPECT_EQ(Child<QPushButton>(Page(), RecordControl::RemoveButton)->text(),
                  QString::fromUtf8(c.removeCaption));
        EXPECT_EQ(Shown(RecordControl::AdvancedQueryButton), c.advanced);
        EXPECT_EQ(Shown(RecordControl::PerResendButton), c.perResend);
        EXPECT_EQ(Shown(RecordControl::StatisticsButton), c.statistics);
        EXPECT_EQ(Shown(RecordControl::TotalLabel), c.total);
        EXPECT_EQ(Page().RecordList()->ColumnCount(), c.columns);
        EXPECT_EQ(Page().RecipientList()->ColumnCount(), c.recipientColumns);
        // An empty category: nothing listed, both counts 0, no record text.
        EXPECT_EQ(Label(RecordControl::RecordCount), QStringLiteral("0"));
        EXPECT_EQ(Label(RecordControl::RecipientCount), QStringLiteral("0"));
        EXPECT_EQ(Page().RecipientList()->ItemCount(), 0);
        EXPECT_TRUE(Child<QPlainTextEdit>(Page(), RecordControl::RecordText)->toPlainText().isEmpty());
        EXPECT_TRUE(Child<QPlainTextEdit>(Page(), RecordControl::RecordText)->isReadOnly());
    }
    // Without the customised edition the statistics stay hidden.
    g_nCustomize = 0;
    // Querying another category first and then the sent one again shows the buttons are set on
    // each query rather than left from the previous one.
    Page().QueryRecords(1000000002, QString(), -1);
    Page().QueryRecords(1000000003, QString(), -1);
    EXPECT_FALSE(Shown(RecordControl::StatisticsButton));
}

TEST_F(RecordViewPage, TheFirstRecordIsShownWithItsRecipientsAndTotal) {
    // Two sent SMS records with message counts 2 and 5; only record 2 gets the first two
    // recipients.
    Insert({1, 1, 0, 0, "旧的", "2024-05-01 08:00:00", 2});
    Insert({2, 1, 0, 0, "新的", "2024-05-02 08:00:00", 5});
    InsertNumber(2, "13812345678", "张三", "未知");
    InsertNumber(2, "13800000002", "李四", "成功");
    InsertNumber(1, "13800000009", "王五");
    // Newest first, so record 2 is row 0 and is the one shown.
    Page().QueryRecords(1000000003, QString(), -1);
    EXPECT_EQ(Label(RecordControl::RecordCount), QStringLiteral("2"));
    EXPECT_EQ(Label(RecordControl::RecipientCount), QStringLiteral("2"));
    // The total adds the message counts of all listed records: 2 + 5 = 7.
    EXPECT_EQ(Label(RecordControl::TotalLabel), QStringLiteral("    条数合计: 7"));
    EXPECT_EQ(Child<QPlainTextEdit>(Page(), RecordControl::RecordText)->toPlainText(),
              QStringLiteral("新的"));
    // The outcome the service never reported shows as such.
    EXPECT_EQ(RecipientRow(0), (QStringList{"张三", "13812345678", "未知"}));

    // Another row becomes current: its recipients follow, with the status
    // text written while they load.
    Page().RecordList()->setCurrentIndex(Page().RecordList()->model()->index(1, 0));
    // Called by hand after moving the current index, so the recipients and text of the new current
    // row load now.
    Page().ShowCurrentRecord();
    EXPECT_EQ(Page().CurrentSendId(), 1);
    // Record 1's recipient was stored with no status, so its status cell is empty.
    EXPECT_EQ(RecipientRow(0), (QStringList{"王五", "13800000009", ""}));
    EXPECT_EQ(Child<QPlainTextEdit>(Page(), RecordControl::RecordText)->toPlainText(),
              QStringLiteral("旧的"));
}

// The header says what each of its numbers counts (the records, the
// messages in total, the recipients of the selected record), and the
// recipients' number column shows whole numbers, in either language.
TEST_F(RecordViewPage, TheHeaderNamesItsNumbersAndNumbersAreShownWhole) {
    // A destructor on scope exit puts the language back even when an ASSERT leaves the test early.
    struct ChineseAfterwards {
        ~ChineseAfterwards() { SetUiLanguage(kLangChinese); }
    } restore;
    // Message counts 9 and 6, so the header's total reads 15.
    Insert({1, 1, 0, 0, "早", "2024-05-01 08:00:00", 9});
    Insert({2, 1, 0, 0, "晚", "2024-05-02 08:00:00", 6});
    InsertNumber(2, "008613812345678", "张三", "成功");
    InsertNumber(2, "13800000002", "李四", "成功");
    const struct {
        int language;
        QString recipients;
    } cases[] = {
        {kLangChinese, "    当前记录接收人数:"},
        {kLangEnglish, "    Recipients of the selected record:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_TRUE(SetUiLanguage(c.language));
        // A new page for each language, so its captions are built in that language.
        CDlgMsgRecord page(nullptr);
        page.resize(800, 500);
        // Shown so the labels' isVisible below reflects whether each is really on screen.
        page.show();
        page.QueryRecords(1000000003, QString(), -1);
        QStringList header;
        const auto* row = page.findChild<QHBoxLayout*>(QStringLiteral("countRow"));
        ASSERT_NE(row, nullptr);
        // Collects the visible labels of the count row in layout order; a hidden label, such as
        // one for a count that does not apply, is skipped.
        for (int i = 0; i < row->count(); ++i)
            if (auto* label = qobject_cast<QLabel*>(row->itemAt(i)->widget()); label && label->isVisible())
                header << label->text();
        // The expected captions come from the category itself, so the check holds in either
        // language.
        const RecordCategory& category = *page.Category();
        EXPECT_EQ(header,
                  (QStringList{category.countLabel, "2", category.totalCaption + ": 15", c.recipients, "2"}));

        CVirtualListCtrl* recipients = page.RecipientList();
        // The number column must be at least as wide as its contents, its header and the longest
        // number, the 15-digit one with a country prefix, so none is cut.
        EXPECT_GE(recipients->columnWidth(1),
                  static_cast<const QAbstractItemView*>(recipients)->sizeHintForColumn(1));
        EXPECT_GE(recipients->columnWidth(1), recipients->horizontalHeader()->sectionSizeHint(1));
        EXPECT_GE(recipients->columnWidth(1),
                  recipients->fontMetrics().horizontalAdvance(QStringLiteral("008613812345678")));
    }
}

// The statuses the program writes are its words and show in English; the
// one the service reported stays as it came.
TEST_F(RecordViewPage, TheProgramsOwnStatusesShowInEnglish) {
    struct ChineseAfterwards {
        ~ChineseAfterwards() { SetUiLanguage(kLangChinese); }
    } restore;
    // The fixture's page was built in Chinese before this switch, so the status words are
    // translated when rows are shown, not when the page is built.
    ASSERT_TRUE(SetUiLanguage(kLangEnglish));
    Insert({2, 1, 0, 0, "x", "2024-05-02 08:00:00", 3});
    InsertNumber(2, "13812345678", "张三", "未知");
    InsertNumber(2, "13800000002", "李四", "待发送");
    InsertNumber(2, "13800000003", "王五", "成功");
    Page().QueryRecords(1000000003, QString(), -1);
    // The stored outcome words the program writes itself are shown in English, while a status the
    // service reported is shown as stored.
    EXPECT_EQ(RecipientRow(0), (QStringList{"张三", "13812345678", "Unknown"}));
    EXPECT_EQ(RecipientRow(1), (QStringList{"李四", "13800000002", "Waiting"}));
    EXPECT_EQ(RecipientRow(2), (QStringList{"王五", "13800000003", "成功"}));
    // The database keeps the stored words; only what the list shows changes with the language.
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendNums WHERE status IN ('未知', '待发送')"), 2);
}

// A pending record of any channel (recorded before its call, outcome never
// read) shows its recipients as "未知"; a settled one shows no status.
using MmsRecordsInViews = RecordViewPage;
// Covers sendType 2 to 5 with the sent code of each; a pending recipient shows its stored status
// and a settled one shows none.
TEST_F(MmsRecordsInViews, EveryChannelsSentRecordsShowTheSendStatus) {
    const struct {
        qint64 code;
        int sendType;
    } cases[] = {{1000002003, 2}, {1000003003, 3}, {1000004003, 4}, {1000005003, 5}};
    // Each case adds a new record under a new id; earlier records stay, but each query only lists
    // its own sendType.
    qint64 id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Insert({id, c.sendType, 0, 0, QStringLiteral("r"), QStringLiteral("2024-05-02 08:00:00"), 0});
        InsertNumber(id, QStringLiteral("13812345678"), QStringLiteral("张三"), QStringLiteral("未知"));
        InsertNumber(id, QStringLiteral("13800000002"), QStringLiteral("李四"));
        Page().QueryRecords(c.code, QString(), -1);
        // Name, number and status for every channel.
        ASSERT_EQ(Page().RecipientList()->ColumnCount(), 3);
        EXPECT_EQ(RecipientRow(0), (QStringList{"张三", "13812345678", "未知"}));
        EXPECT_EQ(RecipientRow(1), (QStringList{"李四", "13800000002", ""}));
        ++id;
    }
}

TEST_F(RecordViewPage, HeaderClicksAndDateQueries) {
    // Times on either side of midnight, so the to-day check below can tell a whole day from a
    // cut-off one.
    Insert({1, 1, 0, 0, "b", "2024-05-01 23:59:59"});
    Insert({2, 1, 0, 0, "a", "2024-05-02 00:00:00"});
    Insert({3, 1, 0, 0, "c", "2024-04-30 10:00:00"});
    Page().QueryRecords(1000000003, QString(), -1);
    // The default order is newest submit time first, with rowid breaking ties so equal times keep
    // a fixed order.
    EXPECT_TRUE(Page().ListStatement().endsWith(QLatin1String(" ORDER BY submitTime DESC, rowid")));
    EXPECT_EQ(RecordColumn(0), (QStringList{"a", "b", "c"}));
    struct Click {
        int column;
        QStringList contents;
        int arrow;
    };
    // Clicking column 0 sorts ascending (arrow 1), clicking it again reverses it (-1), and
    // clicking column 1, the time, starts ascending again, which lists the oldest, "c", first.
    const Click clicks[] = {{0, {"a", "b", "c"}, 1}, {0, {"c", "b", "a"}, -1}, {1, {"c", "b", "a"}, 1}};
    for (const Click& c : clicks) {
        Page().OnHeaderClicked(c.column);
        EXPECT_EQ(RecordColumn(0), c.contents) << c.column;
        EXPECT_EQ(Page().RecordList()->SortColumn(), c.column);
        EXPECT_EQ(Page().RecordList()->SortDirection(), c.arrow);
    }
    // A date query returns to the default order; the to-day counts whole.
    Child<QCheckBox>(Page(), "toTick")->setChecked(true);
    Child<QDateEdit>(Page(), RecordControl::ToDate)->setDate(QDate(2024, 5, 1));
    // The record at 23:59:59 on the to-day is listed, the one at midnight after it is not, and a
    // date query drops the header sort (SortColumn -1).
    Page().OnDateQuery();
    EXPECT_TRUE(Page().ListStatement().endsWith(QLatin1String(" ORDER BY submitTime DESC, rowid")));
    EXPECT_EQ(RecordColumn(0), (QStringList{"b", "c"}));
    EXPECT_EQ(Page().RecordList()->SortColumn(), -1);
}

TEST_F(RecordViewPage, AnAdvancedConditionNarrowsTheListAndAHostileOneRunsNothing) {
    Insert({1, 1, 0, 0, "it's mine", "2024-05-01 08:00:00"});
    Insert({2, 1, 0, 0, "other", "2024-05-02 08:00:00"});
    Page().QueryRecords(1000000003, QString(), -1);
    struct Case {
        const char* condition;
        QStringList listed;
        bool logged;
    };
    // The first condition, with its quote doubled inside the literal, narrows the list; the other
    // two add statements after a semicolon, so nothing is listed, the load error is logged, and
    // the table is left as it was.
    const Case cases[] = {
        {" AND content LIKE '%it''s%'", {"it's mine"}, false},
        {" AND 1=1; DELETE FROM sendInfo", {}, true},
        {" AND 1=1; DELETE FROM sendInfo; SELECT 1 FROM sendInfo WHERE 1=1", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        // The advanced query hands its condition back through its signal.
        SetModalRunner([&](QDialog& dialog) {
            QMetaObject::invokeMethod(&dialog, "ConditionChosen",
                                      Q_ARG(QString, QString::fromUtf8(c.condition)));
            return 1003;
        });
        Page().OnAdvancedQuery();
        EXPECT_EQ(RecordColumn(0), c.listed);
        EXPECT_EQ(runLog().contains(QStringLiteral("加载记录列表出错了")), c.logged);
        // Both records are still there after each case, so the DELETE after the semicolon never
        // ran.
        EXPECT_EQ(SendIds(), QStringLiteral("1,2"));
    }
}

TEST_F(RecordViewPage, TheRealAdvancedQueryFiltersSentAndSurveyRecords) {
    Insert({1, 1, 0, 0, "it's sent", "2024-05-01 08:00:00"});
    Insert({2, 1, 0, 0, "other", "2024-05-01 09:00:00"});
    // A survey whose send failed is listed among the survey records.
    Insert({3, 6, 0, 1, "it's a failed survey", "2024-05-01 10:00:00"});
    Insert({4, 6, 0, 0, "it's a survey", "2024-05-01 11:00:00"});
    struct Case {
        qint64 code;
        QStringList listed;
    };
    const Case cases[] = {
        {1000000003, {"it's sent"}},
        {1000000005, {"it's a survey", "it's a failed survey"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Page().QueryRecords(c.code, QString(), -1);
        // This runner drives the real advanced-query dialog: OnInitDialog is called by hand since
        // no modal run takes place, then the field, the operator and the value are set, and OnAdd
        // and OnQuery build and hand back the condition.
        SetModalRunner([](QDialog& dialog) {
            auto* query = qobject_cast<CDlgSeniorQuery*>(&dialog);
            EXPECT_NE(query, nullptr);
            if (!query)
                return int(IDCANCEL);
            query->OnInitDialog();
            // Index 0 of combo "1042" is the record text column.
            Child<QComboBox>(dialog, "1042")->setCurrentIndex(0); // the text
            Child<QComboBox>(dialog, "21040")->setCurrentText(QStringLiteral("包含"));
            Child<QLineEdit>(dialog, "1014")->setText(QStringLiteral("it's"));
            query->OnAdd();
            query->OnQuery();
            // OnQuery sets the dialog's result, which is returned as if its modal run had ended.
            return dialog.result();
        });
        Page().OnAdvancedQuery();
        // Sent records match only "it's sent"; on the survey page both surveys match, newest
        // first.
        EXPECT_EQ(RecordColumn(0), c.listed);
    }
}

// ---- selections, deletes, rights ------------------------------------------------------

TEST_F(RecordViewPage, RecordsWrittenAfterTheQueryAreNeitherShiftedNorDeleted) {
    // Five records, one per day, so record i is listed at row 5 - i.
    for (int i = 1; i <= 5; ++i)
        Insert({i, 1, 0, 0, QString::number(i), QStringLiteral("2024-05-0%1 08:00:00").arg(i)});
    Page().QueryRecords(1000000003, QString(), -1);
    // Rows 0 and 1 in newest-first order are records 5 and 4.
    Select(0, 1); // records 5 and 4
    // A record sent meanwhile would be row 0 of a query run now.
    Insert({6, 1, 0, 0, "6", "2030-01-01 08:00:00"});
    // The selection is named by the rowids the query read, so it still gives 5 and 4.
    EXPECT_EQ(Page().GetDbIDofSelected(), (std::vector<qint64>{5, 4}));
    // The queued IDYES answers the confirmation box.
    m_boxes.queueAnswer(IDYES);
    Page().OnDeleteOrSurvey();
    EXPECT_EQ(SendIds(), QStringLiteral("1,2,3,6"));
    // The confirmation carries the count, "2", before its text, and a second box follows once the
    // records are gone.
    EXPECT_EQ(m_boxes.texts(), (QStringList{QStringLiteral("2") + LoadStr(159), LoadStr(227)}));
    EXPECT_TRUE(runLog().contains(QStringLiteral("删除了短信发送成功记录 2 条")));

    // Delete all asks nothing and leaves what came after the query.
    Page().QueryRecords(1000000003, QString(), -1);
    Insert({7, 1, 0, 0, "7", "2030-01-02 08:00:00"});
    Insert({8, 1, 0, 1, "failed", "2024-01-01 08:00:00"});
    m_boxes.clear();
    // Delete all shows no confirmation, only the box that follows the delete.
    Page().OnMenuCommand(RecordCommand::DeleteAll);
    // Record 7 came after the query and record 8 is a failed record, not in this category, so both
    // stay.
    EXPECT_EQ(SendIds(), QStringLiteral("7,8"));
    ASSERT_EQ(m_boxes.shown().size(), 1u);
    EXPECT_EQ(m_boxes.texts(), QStringList{LoadStr(227)});
    // The list shows what is left.
    EXPECT_EQ(RecordColumn(0), QStringList{"7"});
}

// Each entry is an action's data id with "-" marking a greyed one; the table gives the record menu
// of each category on an empty list.
TEST_F(RecordViewPage, DeleteMenusExistWhereTheyBelong) {
    struct Case {
        qint64 code;
        QStringList entries; // in menu order; "-" marks a greyed one
    };
    const Case cases[] = {
        {1000000001, {"10002-", "10003-", "10004", "10005-"}},
        {1000000002, {"10002-", "10003-", "10004", "10001-", "10005-", "10006-"}},
        {1000000003, {"10002-", "10003-", "10004", "10001-", "10005-", "10006-"}},
        {1000000005, {"10002-", "10003-", "10004"}},
        {1000004003, {"10002-", "10003-", "10004", "10005-"}},
    };
    for (const Case& c : cases) {
        Page().QueryRecords(c.code, QString(), -1);
        QStringList entries;
        const std::unique_ptr<QMenu> menu = Page().BuildRecordMenu(false);
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                entries << QString::number(a->data().toInt()) + (a->isEnabled() ? "" : "-");
        EXPECT_EQ(entries, c.entries) << c.code;
        // Delete all on any other category does nothing.
        if (!c.entries.contains(QStringLiteral("10006-"))) {
            Insert({1, 1, 0, 0, "x", "2024-01-01 08:00:00"});
            Page().OnMenuCommand(RecordCommand::DeleteAll);
            EXPECT_EQ(SendIds(), QStringLiteral("1")) << c.code;
            // Emptied again so the next category starts with no records.
            ASSERT_EQ(ExecSql(nullptr, g_pDB, "DELETE FROM sendInfo"), SQLITE_OK);
        }
    }
    Page().QueryRecords(1000000003, QString(), -1);
    // The recipient menu has two actions for sent SMS and none for sent faxes.
    EXPECT_EQ(Page().BuildRecipientMenu()->actions().size(), 2);
    Page().QueryRecords(1000002003, QString(), -1);
    EXPECT_TRUE(Page().BuildRecipientMenu()->actions().isEmpty());
}

TEST_F(RecordViewPage, AFailedBatchDeletesNothingAndSays160) {
    // Three failed records with one recipient each.
    for (int i = 1; i <= 3; ++i) {
        Insert({i, 1, 0, 1, QString::number(i), QStringLiteral("2024-05-0%1 08:00:00").arg(i)});
        InsertNumber(i, QStringLiteral("1380000000%1").arg(i), QString());
    }
    // The trigger refuses the delete of record 2 only, so the batch fails part of the way through.
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "CREATE TRIGGER refuse BEFORE DELETE ON sendInfo WHEN old.sendID=2 "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_OK);
    Page().QueryRecords(1000000002, QString(), -1);
    Select(0, 2);
    m_boxes.queueAnswer(IDYES);
    Page().OnDeleteOrSurvey();
    // Records 1 and 3 are still there too, and so are all three recipient rows: the batch is all
    // or nothing.
    EXPECT_EQ(SendIds(), QStringLiteral("1,2,3"));
    SqlStatement numbers(g_pDB, "SELECT COUNT(*) FROM sendNums");
    ASSERT_EQ(numbers.step(), SQLITE_ROW);
    EXPECT_EQ(numbers.int64(0), 3);
    // Two boxes: the confirmation, then LoadStr(160) with the error icon.
    ASSERT_EQ(m_boxes.shown().size(), 2u);
    EXPECT_EQ(m_boxes.shown()[1].text, LoadStr(160));
    EXPECT_TRUE(m_boxes.shown()[1].type & mb::IconError);
}

TEST_F(RecordViewPage, RightsFourteenAndFifteenAreAsked) {
    Insert({1, 1, 0, 0, "x", "2024-05-01 08:00:00"});
    InsertNumber(1, "13800000001", "n");
    struct Case {
        int denied;
        RecordCommand command;
    };
    // Right 14 guards both delete commands, right 15 both export commands.
    const Case cases[] = {{14, RecordCommand::Delete},
                          {14, RecordCommand::DeleteAll},
                          {15, RecordCommand::Export},
                          {15, RecordCommand::ExportNumbers}};
    for (const Case& c : cases) {
        // The masked operator's rights, with just one right denied.
        g_pLoginRights = std::make_unique<QStringList>(Rights({c.denied}));
        Page().QueryRecords(1000000003, QString(), -1);
        m_boxes.clear();
        // A file name is queued so an export that got past the rights check would write out.xlsx
        // without opening a dialog; the missing file proves it stopped.
        SetNextFileName(m_folder->file(QStringLiteral("out.xlsx")));
        Page().OnMenuCommand(c.command);
        // The rights message is the only box: the check comes before any confirmation.
        EXPECT_EQ(m_boxes.texts(), QStringList{kRightsText}) << int(c.command);
        EXPECT_EQ(SendIds(), QStringLiteral("1")) << int(c.command);
        EXPECT_FALSE(QFile::exists(m_folder->file(QStringLiteral("out.xlsx")))) << int(c.command);
        SetNextFileName(std::nullopt);
    }
}

// ---- numbers as the operator may see them --------------------------------------------------

TEST_F(RecordViewPage, NumbersAreMaskedForTheMaskedOperatorOnly) {
    Insert({1, 1, 0, 0, "x", "2024-05-01 08:00:00"});
    InsertNumber(1, "13812345678", "甲", "未知");
    InsertNumber(1, "12345", "乙", "成功");
    struct Case {
        QStringList rights;
        QStringList first, second;
    };
    // Masking keeps the first three characters, and for an 11-digit number also the last four:
    // "13812345678" becomes "138****5678", while the 5-digit "12345" becomes "123**".
    const Case cases[] = {
        {Rights({}), {"甲", "138****5678", "未知"}, {"乙", "123**", "成功"}},
        {QStringList{"AD"}, {"甲", "13812345678", "未知"}, {"乙", "12345", "成功"}},
    };
    for (const Case& c : cases) {
        g_pLoginRights = std::make_unique<QStringList>(c.rights);
        Page().QueryRecords(1000000003, QString(), -1);
        EXPECT_EQ(RecipientRow(0), c.first);
        EXPECT_EQ(RecipientRow(1), c.second);
    }
}

// ---- exports ---------------------------------------------------------------------------------

using RecordExportPage = RecordViewPage;

TEST_F(RecordExportPage, EachCategoryExportsItsOwnHeader) {
    struct Case {
        qint64 code;
        int sendType, isDraft, isFail;
        QStringList header;
        QStringList row;
    };
    // One listed record per category; each category has its own header, only the sent SMS one has
    // a timed-send column, the fax record's text is its file path, and the draft's quote checks
    // that a quote reaches the sheet as typed.
    const Case cases[] = {
        {1000000001, 1, 1, 0, {"短信内容", "发送时间", "条数"}, {"草稿'1", "2024-05-01 08:00:00", "2"}},
        {1000000003,
         1,
         0,
         0,
         {"短信内容", "发送时间", "定时发送时间", "条数"},
         {"成功", "2024-05-01 08:00:00", "2024-05-02 09:00:00", "2"}},
        {1000000005, 6, 0, 0, {"短信内容", "发送时间", "条数"}, {"调查", "2024-05-01 08:00:00", "2"}},
        {1000002002,
         2,
         0,
         1,
         {"传真文件", "发送时间", "定时发送时间"},
         {"/tmp/a.tif", "2024-05-01 08:00:00", "2024-05-02 09:00:00"}},
        {1000003001, 3, 1, 0, {"主题", "发送时间"}, {"主题一", "2024-05-01 08:00:00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Emptied first, so each export holds exactly one record.
        ASSERT_EQ(ExecSql(nullptr, g_pDB, "DELETE FROM sendInfo"), SQLITE_OK);
        Insert({1, c.sendType, c.isDraft, c.isFail, c.row.at(0), "2024-05-01 08:00:00", 2,
                "2024-05-02 09:00:00"});
        Page().QueryRecords(c.code, QString(), -1);
        const QString title = Page().Category()->title;
        // A name chosen with the old extension gets the new one.
        const QString chosen = m_folder->file(QStringLiteral("export%1.xls").arg(c.code));
        SetNextFileName(chosen);
        m_boxes.clear();
        Page().OnExport();
        WaitForExport(Page());
        // The save dialog proposes the category's title as the file name.
        EXPECT_EQ(LastProposedFileName(), title);
        EXPECT_EQ(m_boxes.texts(), QStringList{LoadStr(228)});
        const auto sheets = ReadXlsx(chosen + QLatin1Char('x'));
        ASSERT_EQ(sheets.size(), 1u);
        // The only sheet is named after the category title as well.
        EXPECT_EQ(sheets.begin()->first, title);
        const std::vector<QStringList>& rows = sheets.begin()->second;
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0], c.header);
        EXPECT_EQ(rows[1], c.row);
    }
}

TEST_F(RecordExportPage, AnUnwritableFileFallsBackToCsv) {
    // The first record's text holds a line break and an ASCII comma, both of which a CSV field
    // would otherwise split on; it also has no timed-send time.
    Insert({1, 1, 0, 0, "第一行\r\n第二,行", "2024-05-01 08:00:00", 2, ""});
    Insert({2, 1, 0, 0, "plain", "2024-05-02 08:00:00", 1, "2024-05-03 00:00:00"});
    Page().QueryRecords(1000000003, QString(), -1);
    const QString csv = m_folder->file(QStringLiteral("records.csv"));
    // Two answers queued in order: the first, in a folder that does not exist, makes the xlsx
    // write fail; the second answers the CSV save dialog that follows.
    SetNextFileName(m_folder->file(QStringLiteral("missing/dir/records.xlsx")));
    SetNextFileName(csv);
    Page().OnExport();
    WaitForExport(Page());
    // The box saying the Excel write failed and a CSV will be written, then the usual success box.
    EXPECT_EQ(m_boxes.texts(),
              (QStringList{QStringLiteral("Excel组件存在问题，导出失败。将导出csv格式文件"), LoadStr(228)}));
    // The CSV dialog also proposes the category title.
    EXPECT_EQ(LastProposedFileName(), QStringLiteral("短信成功记录"));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // CRLF becomes a space and the ASCII comma a full-width one, so each row keeps four fields;
    // the empty timed-send time stays an empty field; rows come newest first, as listed.
    EXPECT_EQ(IconvFromGbk(file.readAll()), QStringLiteral("短信内容,发送时间,定时发送时间,条数\n"
                                                           "plain,2024-05-02 08:00:00,2024-05-03 00:00:00,1\n"
                                                           "第一行 第二，行,2024-05-01 08:00:00,,2\n"));
}

TEST_F(RecordExportPage, TheNumbersCsvIsMasked) {
    Insert({1, 1, 0, 0, "x", "2024-05-01 08:00:00"});
    InsertNumber(1, "13812345678", "甲");
    InsertNumber(1, "12345", "乙");
    // A masked operator exports, so the numbers file must be masked too.
    g_pLoginRights = std::make_unique<QStringList>(Rights({}));
    Page().QueryRecords(1000000003, QString(), -1);
    const QString csv = m_folder->file(QStringLiteral("numbers.csv"));
    SetNextFileName(csv);
    // Exports the numbers of the current record, here its two recipients.
    Page().OnMenuCommand(RecordCommand::ExportNumbers);
    EXPECT_EQ(LastProposedFileName(), QStringLiteral("号码列表"));
    EXPECT_EQ(m_boxes.texts(), QStringList{LoadStr(228)});
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Header name, number, then one row per recipient with the number masked as on screen.
    EXPECT_EQ(IconvFromGbk(file.readAll()), QStringLiteral("姓名,号码\n甲,138****5678\n乙,123**\n"));
}

// A long list is exported on a worker: the file holds the rows the list
// shows in its order (the same rows as the list read on the window's thread
// gives), and the window's event loop keeps turning meanwhile.
TEST_F(RecordExportPage, ALongExportRunsOffTheWindowAndWritesTheListInItsOrder) {
    RecordGeneratorOptions options;
    // 20,000 records with one number each, enough for the export to outlast several heartbeat
    // ticks.
    options.records = 20'000;
    options.numbersPerRecord = 1;
    options.received = 0;
    options.smsSentOnly = true;
    ASSERT_TRUE(GenerateRecords(options, g_pDB, nullptr).ok);
    // Sorted by the text (pinyin), so the order is not the rowids'.
    Page().QueryRecords(1000000003, QString(), 0);
    ASSERT_EQ(Page().Rows().Count(), 20'000);

    // What the list gives on the window's thread, written as before.
    const QString expectedXlsx = m_folder->file(QStringLiteral("expected.xlsx"));
    const QString expectedCsv = m_folder->file(QStringLiteral("expected.csv"));
    std::vector<int> columns;
    // Every column of the category, in order, as the page's own export writes them.
    for (int i = 0; i < static_cast<int>(Page().Category()->columns.size()); ++i)
        columns.push_back(i);
    const QString title = Page().Category()->title;
    const QStringList header = Page().Category()->exportNames;
    // The expected files are written on this thread straight from the page's row source, so they
    // hold the list's order; the worker's output must match them.
    ASSERT_TRUE(ExportRecordsXlsx(expectedXlsx, title, header, RowSourceReader(Page().Rows(), columns)).ok);
    ASSERT_TRUE(ExportRecordsCsv(expectedCsv, header, RowSourceReader(Page().Rows(), columns)).ok);

    int ticks = 0;
    int ticksWhileExporting = 0;
    QTimer heartbeat;
    // A 10 ms heartbeat; ticks counted while ExportBusy is true prove the window's event loop ran
    // during the export.
    heartbeat.setInterval(10);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        ++ticks;
        if (Page().ExportBusy())
            ++ticksWhileExporting;
    });
    heartbeat.start();
    const QString xlsx = m_folder->file(QStringLiteral("all.xlsx"));
    SetNextFileName(xlsx);
    Page().OnExport();
    // OnExport returns with the worker still running, not after the file is written.
    EXPECT_TRUE(Page().ExportBusy()) << "the export runs after the click has returned";
    // Export and remove are disabled while the worker runs, so neither can start against the same
    // rows meanwhile.
    EXPECT_FALSE(Child<QWidget>(Page(), RecordControl::ExportButton)->isEnabled());
    EXPECT_FALSE(Child<QWidget>(Page(), RecordControl::RemoveButton)->isEnabled());
    WaitForExport(Page());
    heartbeat.stop();
    // At least three ticks, about 30 ms of the event loop turning while rows were written.
    EXPECT_GE(ticksWhileExporting, 3) << "the event loop turned while the rows were written";
    EXPECT_TRUE(Child<QWidget>(Page(), RecordControl::ExportButton)->isEnabled());
    EXPECT_EQ(m_boxes.texts(), QStringList{LoadStr(228)});

    ExpectSameXlsx(xlsx, expectedXlsx);
    // 20,001 rows: the header plus 20,000 records.
    EXPECT_EQ(XlsxParts(xlsx)[QStringLiteral("xl/worksheets/sheet1.xml")].count("<row "), 20'001);

    // The CSV written on the worker is byte for byte the one written before.
    const QString csv = m_folder->file(QStringLiteral("fallback.csv"));
    // As in the CSV fallback test: an unwritable xlsx target, then the CSV name for the fallback
    // dialog.
    SetNextFileName(m_folder->file(QStringLiteral("missing/dir/all.xlsx")));
    SetNextFileName(csv);
    m_boxes.clear();
    Page().OnExport();
    WaitForExport(Page());
    QFile before(expectedCsv), after(csv);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // Compared as bytes, so encoding, quoting and line ends must all match.
    EXPECT_TRUE(before.readAll() == after.readAll());
}

// "取消" and closing the page both stop the export: no file (not even a
// temporary one), a file already there untouched, no message, no crash.
TEST_F(RecordExportPage, ACancelledOrClosedExportLeavesNoFile) {
    RecordGeneratorOptions options;
    // 50,000 records, so the export is still running when it is cancelled.
    options.records = 50'000;
    options.numbersPerRecord = 1;
    options.received = 0;
    options.smsSentOnly = true;
    ASSERT_TRUE(GenerateRecords(options, g_pDB, nullptr).ok);
    const QString folder = m_folder->file(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/records.xlsx");
    {
        // A file already at the target, which a cancelled export must leave untouched.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older export");
    }

    Page().QueryRecords(1000000003, QString(), -1);
    SetNextFileName(target);
    Page().OnExport();
    ASSERT_TRUE(Page().ExportBusy());
    // The progress dialog exists as long as the export runs.
    ASSERT_NE(Page().Export().ProgressDialog(), nullptr);
    // The dialog's own button, as the user presses it.
    Page().Export().ProgressDialog()->findChild<QPushButton*>()->click();
    WaitForExport(Page());
    // A cancel shows no message at all.
    EXPECT_TRUE(m_boxes.texts().isEmpty());
    // Only the old file remains: no temporary file was left behind.
    EXPECT_EQ(OtherFiles(folder), QStringList{QStringLiteral("records.xlsx")});
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("older export"));
    // Removed, so the second part can check that nothing at all is written.
    ASSERT_TRUE(QFile::remove(target));

    // Closing the page mid-export stops and joins the worker.
    auto page = std::make_unique<CDlgMsgRecord>(nullptr);
    page->QueryRecords(1000000003, QString(), -1);
    SetNextFileName(target);
    page->OnExport();
    ASSERT_TRUE(page->ExportBusy());
    QElapsedTimer closing;
    closing.start();
    // The destructor stops and joins the worker; it must return within the scaled 5 s bound.
    page.reset();
    EXPECT_LT(closing.elapsed(), TimeBoundMs(5000));
    // Events the worker queued before it stopped are delivered now; none of them may write a file
    // or show a box.
    QApplication::processEvents();
    EXPECT_TRUE(OtherFiles(folder).isEmpty()) << OtherFiles(folder).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(m_boxes.texts().isEmpty());
}

// The rows of an export are read in one read transaction; when it cannot
// begin the work does not run, and when it cannot end the export is no
// success either. Both are logged.
using RecordExportJobTest = ProgramFolderTest;
TEST_F(RecordExportJobTest, AReadTransactionThatCannotBeginOrEndFailsTheExport) {
    struct Case {
        const char* what;
        const char* beforeTheWork; // run on the job's connection while the work is prepared
        const char* inTheWork;
        bool workRuns;
        const char* error;
        const char* logged;
    };
    // First case: a BEGIN already open on the job's connection makes the job's own BEGIN fail, so
    // the work never runs. Second case: the work's COMMIT ends the transaction under the job, so
    // its closing COMMIT fails and the work's ok result is overridden.
    const Case cases[] = {
        {"a transaction is open already", "BEGIN", nullptr, false, "the read transaction could not begin",
         "cannot start a transaction within a transaction"},
        {"the transaction ended under the work", nullptr, "COMMIT", true,
         "the read transaction could not end", "cannot commit - no transaction is active"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        // The job is parented to a window of its own, which it has for the length of the case.
        RecordExportJob job(&window);
        std::atomic<bool> ran{false};
        std::optional<RecordExportResult> outcome;
        // The preparing callback runs on the job's connection and returns the work; the second
        // callback gets the result once the job ends.
        ASSERT_TRUE(job.Start(
            1,
            [&](sqlite3* db) -> RecordExportJob::Work {
                if (c.beforeTheWork)
                    EXPECT_EQ(ExecSql(nullptr, db, c.beforeTheWork), SQLITE_OK);
                // The work runs on the worker's thread, so `ran` is atomic; `db` and the statement
                // pointer are captured by value for use there.
                return [&ran, db, inTheWork = c.inTheWork](const RecordExportWatch&) {
                    ran = true;
                    if (inTheWork)
                        ExecSql(nullptr, db, inTheWork);
                    RecordExportResult done;
                    done.ok = true;
                    done.rows = 1;
                    return done;
                };
            },
            [&](const RecordExportResult& result) { outcome = result; }));
        // Waits until the result callback has fired, with events processed meanwhile.
        ASSERT_TRUE(WaitUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(ran.load(), c.workRuns);
        EXPECT_FALSE(outcome->ok);
        // A failed transaction is an error, not a stop, so `stopped` stays false.
        EXPECT_FALSE(outcome->stopped);
        EXPECT_TRUE(outcome->error.startsWith(QLatin1String(c.error))) << outcome->error.toStdString();
        EXPECT_TRUE(runLog().contains(QLatin1String(c.logged))) << runLog().toStdString();
    }
}

// ---- hand-overs ---------------------------------------------------------------------------------

TEST_F(RecordViewPage, ResendAndForwardHandTheRecordToTheComposer) {
    // Record 7 is sent and record 8 failed; each gets a named and an unnamed recipient.
    Insert({7, 1, 0, 0, "已发送", "2024-05-02 08:00:00"});
    Insert({8, 1, 0, 1, "失败了", "2024-05-01 08:00:00"});
    for (qint64 id : {7, 8}) {
        InsertNumber(id, QStringLiteral("1380000000%1").arg(id), QStringLiteral("甲"));
        InsertNumber(id, QStringLiteral("1390000000%1").arg(id), QString());
    }
    struct Case {
        qint64 code;
        RecordCommand command;
        QStringList triples;
        int loaded;
        bool keep;
        const char* prefill;
    };
    // Each recipient goes to the composer as number, name and "0"; a forward gives no numbers. A
    // resent failed record is not kept (it is replaced), while a sent record, and any forward,
    // keeps the record it came from.
    const Case cases[] = {
        {1000000003,
         RecordCommand::Resend,
         {"13800000007", "甲", "0", "13900000007", "", "0"},
         7,
         true,
         "已发送"},
        {1000000003, RecordCommand::Forward, {}, 7, true, "已发送"},
        {1000000002,
         RecordCommand::Resend,
         {"13800000008", "甲", "0", "13900000008", "", "0"},
         8,
         false,
         "失败了"},
        // A forwarded failed record stays: its numbers were never resent.
        {1000000002, RecordCommand::Forward, {}, 8, true, "失败了"},
    };
    // The real numbers go to the composer, also for a masked operator.
    g_pLoginRights = std::make_unique<QStringList>(Rights({}));
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.command));
        Page().QueryRecords(c.code, QString(), -1);
        m_modals.clear();
        Page().OnMenuCommand(c.command);
        EXPECT_EQ(m_modals, QStringList{"CDlgSendSMS"});
        EXPECT_EQ(m_triples, c.triples);
        EXPECT_EQ(m_loaded, c.loaded);
        EXPECT_EQ(m_keep, c.keep);
        EXPECT_EQ(m_prefill, QString::fromUtf8(c.prefill));
        EXPECT_FALSE(m_survey);
    }
    // Two records selected: neither is handed over.
    Insert({9, 1, 0, 0, "又一条", "2024-05-03 08:00:00"});
    Page().QueryRecords(1000000003, QString(), -1);
    Select(0, 1);
    m_modals.clear();
    m_boxes.clear();
    // Two records selected: no composer opens, only the box LoadStr(179).
    Page().OnResend();
    EXPECT_TRUE(m_modals.isEmpty());
    EXPECT_EQ(m_boxes.texts(), QStringList{LoadStr(179)});
}

// A resend from the failed records replaces the record it came from; the
// SMS composer stays open after its send and is closed with Cancel. The list
// is read again all the same, so the resent row is not offered once more.
TEST_F(RecordViewPage, AResentRecordLeavesTheFailedList) {
    Insert({8, 1, 0, 1, "失败了", "2024-05-01 08:00:00"});
    Insert({9, 1, 0, 1, "也失败了", "2024-05-02 08:00:00"});
    InsertNumber(8, QStringLiteral("13800000008"), QString());
    InsertNumber(9, QStringLiteral("13800000009"), QString());
    Page().QueryRecords(1000000002, QString(), -1);
    ASSERT_EQ(Page().RecordList()->ItemCount(), 2);
    // Row 0 is record 9, the newer of the two, which is the one resent.
    const QString resent = Page().RecordCellText(0, 0);
    // The runner deletes the record the composer was loaded from, as its send does, and then
    // cancels.
    SetModalRunner([](QDialog& dialog) {
        // What the composer's send does to the record it was loaded from.
        if (auto* sms = qobject_cast<CDlgSendSMS*>(&dialog))
            ExecSql(nullptr, g_pDB,
                    "DELETE FROM sendInfo WHERE sendID=" + std::to_string(sms->LoadedRecordId()));
        return int(IDCANCEL);
    });
    Select(0, 0);
    Page().OnResend();
    // Even with Cancel returned the list is read again: one row is left and it is not the resent
    // one.
    ASSERT_EQ(Page().RecordList()->ItemCount(), 1);
    EXPECT_NE(Page().RecordCellText(0, 0), resent);
}

// The fax, e-mail and voice records go to their own composers: the record's
// text (the document, the subject) and its stored body, its sendID, and its
// recipients on resend only. What the composer then saves after a resend
// overwrites a draft or failed record in place, under its sendID; a forward,
// and anything done with a sent record, leaves the record as it was and makes
// a new one beside it. The view reads the records again afterwards.
TEST_F(RecordViewPage, FaxMailAndVoiceRecordsOpenTheirComposersOnThemselves) {
    // One channel: its sendType, the composer class it must open, the stored text and body, the
    // stored recipients, the rows its composer shows on resend, and the contact added to a
    // forwarded record.
    struct Channel {
        int sendType;
        const char* composer;
        const char* text;                                            // the record's text column
        const char* body;                                            // its stored body ("" for fax: none)
        std::vector<std::pair<const char*, const char*>> recipients; // number, name as stored
        QStringList shown; // the composer's rows (number|name) on resend
        const char* added; // a recipient the runner adds to a forwarded record
    };
    const Channel channels[] = {
        {2,
         "CDlgSendFax",
         "/home/u/报价.doc",
         "",
         {{"01011111111", "甲"}, {"02022222222", ""}},
         {"02022222222|", "01011111111|甲"},
         "03033333333"},
        {3,
         "CDlgSendEmail",
         "五月报价",
         "Tom's offer",
         {{"tom@example.com", "汤姆"}, {"o'brien@example.com", ""}},
         {"o'brien@example.com|", "tom@example.com|汤姆"},
         "new@example.com"},
        {5,
         "CDlgSendSound",
         "语音通知",
         "明天开会",
         {{"13800138000", "甲"}, {"02012345678", "广州"}},
         {"02012345678|广州", "13800138000|甲"},
         "13900139000"},
    };
    // kind: 1 draft, 2 failed, 3 sent.
    const struct {
        // Kind 1 draft, 2 failed, 3 sent, with the flags stored for each.
        int kind;
        bool isDraft, isFail;
    } kinds[] = {{1, true, false}, {2, false, true}, {3, false, false}};

    // The e-mail composer reads and writes its reply address there.
    struct AccountIni {
        // The account file name is restored on scope exit, even when an ASSERT leaves the test
        // early.
        QString saved = g_strAccountIni;
        ~AccountIni() { g_strAccountIni = saved; }
    } accountIni;
    g_strAccountIni = m_folder->file(QStringLiteral("SN-TEST-01.ini"));
    // What the composer held when it came up, reset at the start of every run.
    struct Seen {
        QString composer, text, body;
        qint64 sendId = -1;
        QStringList rows;
        bool saved = false;
    } seen;
    QString added;
    // The runner drives each composer as a user would: shows it, reads what it was given, adds a
    // recipient when there is none, keeps a draft, and reports whether that closed it.
    SetModalRunner([&](QDialog& dialog) {
        seen = Seen{};
        seen.composer = QString::fromLatin1(dialog.metaObject()->className());
        auto* composer = dynamic_cast<ChannelComposer*>(&dialog);
        auto* fax = qobject_cast<CDlgSendFax*>(&dialog);
        auto* mail = qobject_cast<CDlgSendEmail*>(&dialog);
        auto* voice = qobject_cast<CDlgSendSound*>(&dialog);
        // Any other dialog is cancelled and leaves `seen` with only its class name.
        if (!composer || (!fax && !mail && !voice))
            return int(IDCANCEL);
        // Shown as a modal run shows it; the voice list loads once it is up.
        dialog.show();
        if (voice) {
            // Its start timer is due 50 ms after the show: only an event pass
            // that began later than that is sure to have run it, however
            // slowly the machine answers.
            QElapsedTimer up;
            up.start();
            bool passedDue = false;
            // `ready` uses the `passedDue` of the previous pass, so it can only become true on a
            // pass that began after 100 ms, twice the timer's 50 ms, and once intake has finished.
            EXPECT_TRUE(WaitUntil([&] {
                const bool ready = passedDue && !voice->IntakeRunning();
                passedDue = up.elapsed() > 100;
                return ready;
            }));
        }
        // Child "21020" holds the record's text; the fax composer has no body field "1012".
        seen.text = Child<QLineEdit>(dialog, "21020")->text();
        if (!fax)
            seen.body = Child<QTextEdit>(dialog, "1012")->toPlainText();
        // Only the fax and voice composers expose a send id here; the e-mail composer stays at -1.
        seen.sendId = fax ? fax->SendId() : voice ? voice->SendId() : -1;
        // Each composer counts its recipient rows its own way; rows are read as number|name.
        const int count = fax    ? fax->Rows().Count()
                          : mail ? mail->RowCount()
                                 : voice->NumberList().GetCount();
        for (int row = 0; row < count; ++row)
            seen.rows << composer->CellText(row, 0) + QLatin1Char('|') + composer->CellText(row, 1);

        // A forwarded record comes without recipients: one is picked. Then
        // the user keeps a draft.
        if (count == 0)
            dynamic_cast<PickedContactsReceiver&>(dialog).ReceivePickedContacts(
                {{added, QStringLiteral("新")}});
        // Child "51029" is the button that keeps a draft; `saved` is true when that closed the
        // composer.
        Click(dialog, "51029");
        seen.saved = !dialog.isVisible();
        // The e-mail composer stays open after its sends and the user closes
        // it with Cancel: its result tells the view nothing.
        return mail ? int(IDCANCEL) : dialog.result();
    });

    // Each round takes the next id from 41 up, so no two records share a sendID.
    qint64 id = 40;
    for (const Channel& ch : channels) {
        added = QString::fromUtf8(ch.added);
        for (const auto& k : kinds) {
            for (RecordCommand command : {RecordCommand::Forward, RecordCommand::Resend}) {
                // For example the fax channel (sendType 2) with kind 2 gives 1000002002, its
                // failed records.
                const qint64 code = 1000000000 + 1000 * ch.sendType + k.kind;
                SCOPED_TRACE(testing::Message() << code << " " << int(command));
                // Every round starts from empty tables, so what the composer wrote can be read
                // back alone.
                ASSERT_EQ(
                    ExecSql(nullptr, g_pDB,
                            "DELETE FROM sendInfo; DELETE FROM sendNums; DELETE FROM attachmentContent;"),
                    SQLITE_OK);
                ++id;
                const QString text = QString::fromUtf8(ch.text);
                Insert({id, ch.sendType, k.isDraft, k.isFail, text, "2024-05-02 08:00:00"});
                for (const auto& [number, name] : ch.recipients)
                    InsertNumber(id, QString::fromUtf8(number), QString::fromUtf8(name));
                // A body is stored in attachmentContent only when the channel has one; the fax
                // channel has none.
                if (*ch.body) {
                    SqlStatement st(g_pDB,
                                    "INSERT INTO attachmentContent (soundFileFullPath,txtContent,sendID) "
                                    "VALUES ('',?1,?2)");
                    st.bind(1, QString::fromUtf8(ch.body)).bind(2, static_cast<int64_t>(id));
                    ASSERT_EQ(st.exec(), SQLITE_OK);
                }
                Page().QueryRecords(code, QString(), -1);
                ASSERT_EQ(Page().RecordList()->ItemCount(), 1);

                Page().OnMenuCommand(command);
                EXPECT_EQ(seen.composer, QString::fromLatin1(ch.composer));
                EXPECT_EQ(seen.text, text);
                EXPECT_EQ(seen.body, QString::fromUtf8(ch.body));
                // Only the fax and voice composers report the send id checked here.
                if (ch.sendType != 3) { // the e-mail composer's shows in its body and its draft
                    EXPECT_EQ(seen.sendId, id);
                }
                const bool resend = command == RecordCommand::Resend;
                // Recipients come over on resend only, in the composer's own row order.
                EXPECT_EQ(seen.rows, resend ? ch.shown : QStringList{});
                ASSERT_TRUE(seen.saved);

                // The draft written: over the record, or beside it.
                const bool replaced = resend && k.kind != 3;
                const std::string sid = std::to_string(id);
                // The first column is 1 for the record handed over and 0 for any other, and the
                // DESC order lists the handed-over record first.
                const std::string sql = "SELECT sendID=" + sid +
                                        ",isDraft,isFail,content FROM sendInfo ORDER BY sendID=" + sid +
                                        " DESC";
                const std::string t = ch.text;
                const std::string old =
                    "1|" + std::to_string(int(k.isDraft)) + "|" + std::to_string(int(k.isFail)) + "|" + t;
                // Replaced: one row, the same sendID now a draft with its text. Otherwise the old
                // row unchanged, then a new draft "0|1|0|text" beside it.
                const std::vector<std::string> records = replaced
                                                             ? std::vector<std::string>{"1|1|0|" + t}
                                                             : std::vector<std::string>{old, "0|1|0|" + t};
                EXPECT_EQ(QueryRows(g_pDB, sql), records);
                // The record handed over keeps its numbers.
                if (!replaced) {
                    // Unless replaced, the handed-over record keeps all its stored recipients.
                    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendNums WHERE sendID=" + sid),
                              static_cast<int64_t>(ch.recipients.size()));
                }
                QStringList draftNumbers;
                // Ascending ORDER BY puts a sendID other than `sid` first, so when the old record
                // is itself a draft the new draft's numbers are the ones read.
                SqlStatement st(g_pDB, "SELECT numOrMailAddr FROM sendNums WHERE sendID=(SELECT sendID FROM "
                                       "sendInfo WHERE isDraft=1 ORDER BY sendID=" +
                                           sid + " LIMIT 1) ORDER BY numOrMailAddr");
                while (st.step() == SQLITE_ROW)
                    draftNumbers << st.qtext(0);
                // A resend's draft holds the stored recipients; a forward's holds only the added
                // contact.
                QStringList expected;
                if (resend) {
                    for (const auto& r : ch.recipients)
                        expected << QString::fromUtf8(r.first);
                } else {
                    expected << QString::fromUtf8(ch.added);
                }
                expected.sort();
                EXPECT_EQ(draftNumbers.join(QLatin1Char(',')), expected.join(QLatin1Char(',')));
                // The list was read again: a failed record that became a draft
                // has left it, a forwarded draft has a new one beside it.
                const int listed = k.kind == 1 ? (replaced ? 1 : 2) : k.kind == 2 ? (replaced ? 0 : 1) : 1;
                EXPECT_EQ(Page().RecordList()->ItemCount(), listed);
            }
        }
    }
}

TEST_F(RecordViewPage, SurveyAndPersonalisedResend) {
    // A survey record (sendType 6) with a count of 1 and a timed-send time.
    Insert({3, 6, 0, 0, "调查问题", "2024-05-01 08:00:00", 1, "2024-05-01 09:00:00"});
    Page().QueryRecords(1000000005, QString(), -1);
    // The record text shows the question at its end, after whatever the page puts before it.
    EXPECT_TRUE(Child<QPlainTextEdit>(Page(), RecordControl::RecordText)
                    ->toPlainText()
                    .endsWith(QStringLiteral("调查问题")));
    // On the survey page the remove button sends the survey again: the SMS composer opens in
    // survey mode and no record is deleted.
    Page().OnDeleteOrSurvey();
    EXPECT_EQ(m_modals, QStringList{"CDlgSendSMS"});
    EXPECT_TRUE(m_survey);
    EXPECT_EQ(SendIds(), QStringLiteral("3"));
    m_modals.clear();
    // Forwarding a survey keeps survey mode and hands over its question.
    Page().OnForward();
    EXPECT_TRUE(m_survey);
    EXPECT_EQ(m_prefill, QStringLiteral("调查问题"));

    // Three failed records, ids 11 to 13, listed newest first as 13, 12, 11.
    for (int i = 1; i <= 3; ++i)
        Insert({10 + i, 1, 0, 1, "f", QStringLiteral("2024-05-0%1 08:00:00").arg(i)});
    Page().QueryRecords(1000000002, QString(), -1);
    // With no selection the personalised resend opens nothing and says LoadStr(229).
    Page().RecordList()->clearSelection();
    m_modals.clear();
    Page().OnPerResend();
    EXPECT_TRUE(m_modals.isEmpty());
    EXPECT_EQ(m_boxes.texts().last(), LoadStr(229));
    // Rows 1 and 2 are records 12 and 11, handed over in list order.
    Select(1, 2);
    Page().OnPerResend();
    EXPECT_EQ(m_modals, QStringList{"CDlgPerMSG"});
    EXPECT_EQ(m_perIds, (std::vector<qint64>{12, 11}));

    // "统计" opens the statistics window.
    m_modals.clear();
    // The click goes through the button's signal, and the runner sees the statistics dialog it
    // opens.
    Child<QPushButton>(Page(), RecordControl::StatisticsButton)->click();
    EXPECT_EQ(m_modals, QStringList{"DlgTJRecord"});
}

// A survey kept as a draft is found with the SMS drafts, not on the survey
// page (which lists surveys that went out), and opens again as it was saved:
// in survey mode with its reply window, its text and its numbers, in place
// of the draft.
TEST_F(RecordViewPage, ASurveyDraftIsListedWithTheDraftsAndOpensAsSaved) {
    // The composer reads its settings there.
    struct AccountIni {
        QString saved = g_strAccountIni;
        ~AccountIni() { g_strAccountIni = saved; }
    } accountIni;
    // The composer reads its settings from this file, so it must exist within the test's own
    // folder.
    g_strAccountIni = m_folder->file(QStringLiteral("SN-TEST-01.ini"));
    {
        // A real composer, shown and saved directly, writes the draft the page will read.
        CDlgSendSMS composer(nullptr, 1);
        composer.SetSurveyMode(true);
        composer.SetNumberTriples({"13800000001", "甲", "0", "13800000002", "", "0"});
        composer.show();
        // The numbers come in on the composer's first timer.
        ASSERT_TRUE(
            WaitUntil([&] { return composer.NumberList().GetCount() == 2 && !composer.IntakeRunning(); }));
        Child<QTextEdit>(composer, "21021")->setPlainText(QStringLiteral("满意吗"));
        // A reply window of 45, which the composer must show again when the draft is reopened.
        Child<QLineEdit>(composer, "1004")->setText(QStringLiteral("45"));
        composer.OnSaveDraft();
        EXPECT_EQ(m_boxes.texts(), QStringList{LoadStr(267)});
    }
    // The saved draft is the only record, so its id can be read without a condition.
    const qint64 draftId = QueryScalar(g_pDB, "SELECT sendID FROM sendInfo");

    Page().QueryRecords(1000000005, QString(), -1);
    // The survey page lists only surveys that went out, so the draft is not there.
    EXPECT_EQ(Page().RecordList()->ItemCount(), 0);
    Page().QueryRecords(1000000001, QString(), -1);
    ASSERT_EQ(Page().RecordList()->ItemCount(), 1);
    EXPECT_EQ(Page().RecordCellText(0, 0), QStringLiteral("满意吗"));

    // Opening the draft brings back survey mode, the reply window, the text and the numbers,
    // loaded on the draft's id and not kept, since the draft is replaced.
    Page().OnResend();
    EXPECT_EQ(m_modals, QStringList{"CDlgSendSMS"});
    EXPECT_TRUE(m_survey);
    EXPECT_EQ(m_minutes, QStringLiteral("45"));
    EXPECT_EQ(m_prefill, QStringLiteral("满意吗"));
    EXPECT_EQ(m_triples, (QStringList{"13800000001", "甲", "0", "13800000002", "", "0"}));
    EXPECT_EQ(m_loaded, draftId);
    EXPECT_FALSE(m_keep);

    // A plain draft still opens as a plain message.
    m_modals.clear();
    // A newer plain draft, listed first, must open as a plain message.
    Insert({draftId + 1, 1, 1, 0, "普通草稿", "2030-01-01 08:00:00"});
    Page().QueryRecords(1000000001, QString(), -1);
    ASSERT_EQ(Page().RecordList()->ItemCount(), 2);
    EXPECT_EQ(Page().RecordCellText(0, 0), QStringLiteral("普通草稿"));
    Page().OnResend();
    EXPECT_EQ(m_modals, QStringList{"CDlgSendSMS"});
    EXPECT_FALSE(m_survey);
    EXPECT_EQ(m_loaded, draftId + 1);
}

TEST_F(RecordViewPage, SpeaksEnglish) {
    struct ChineseAfterwards {
        ~ChineseAfterwards() { SetUiLanguage(kLangChinese); }
    } restore;
    ASSERT_TRUE(SetUiLanguage(kLangEnglish));
    // A survey record with text "?", so the record text shown for it has nothing Chinese of its
    // own.
    Insert({1, 6, 0, 0, "?", "2024-05-01 08:00:00", 1, "2024-05-01 09:00:00"});
    CDlgMsgRecord page(nullptr);
    // For every category, every shown text, list header, title, export name and the record text
    // must be free of Chinese.
    for (const qint64 code : RecordCategoryCodes()) {
        page.QueryRecords(code, QString(), -1);
        QStringList shown = ShownTexts(page);
        for (int c = 0; c < page.RecordList()->ColumnCount(); ++c)
            shown << page.RecordList()->model()->headerData(c, Qt::Horizontal).toString();
        for (int c = 0; c < page.RecipientList()->ColumnCount(); ++c)
            shown << page.RecipientList()->model()->headerData(c, Qt::Horizontal).toString();
        shown << page.Category()->title << page.Category()->exportNames;
        shown << Child<QPlainTextEdit>(page, RecordControl::RecordText)->toPlainText();
        for (const QString& text : shown)
            EXPECT_FALSE(HasChinese(text)) << code << " " << text.toStdString();
    }
}

TEST_F(RecordViewPage, TheBarMovesThePanesAndStaysWhereItWasLeft) {
    Page().resize(800, 500);
    Page().show();
    QApplication::processEvents();
    auto* bar = Child<ZSplitter>(Page(), RecordControl::Splitter);
    QWidget* records = Page().RecordList();
    QWidget* recipients = Page().RecipientList();
    QWidget* text = Child<QWidget>(Page(), RecordControl::RecordText);
    const int barX = bar->x();
    const int recordsWidth = records->width();
    const int recipientsLeft = recipients->x();
    auto send = [&](QEvent::Type type, const QPoint& local, Qt::MouseButton button, Qt::MouseButtons held) {
        // Local points on the bar are mapped to global ones so the event carries both, as a real
        // mouse event does.
        QMouseEvent event(type, local, bar->mapToGlobal(local), button, held, Qt::NoModifier);
        QApplication::sendEvent(bar, &event);
    };
    // Press at x 2, move with the button held to x 42 and release: a drag of 40 pixels to the
    // right.
    send(QEvent::MouseButtonPress, {2, 10}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, {42, 10}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {42, 10}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(bar->x(), barX + 40);
    EXPECT_EQ(records->width(), recordsWidth + 40);
    EXPECT_EQ(recipients->x(), recipientsLeft + 40);
    // The record list grows by 40 pixels and the recipient list and record text both move their
    // left edge by the same 40.
    EXPECT_EQ(text->x(), recipientsLeft + 40);
    // A larger window keeps the bar where the user left it.
    Page().resize(1000, 600);
    QApplication::processEvents();
    EXPECT_EQ(bar->x(), barX + 40);
    EXPECT_EQ(recipients->x() + recipients->width(), Child<QWidget>(Page(), "listArea")->width());
}

TEST_F(RecordViewPage, NumberSearchSelectsTheFirstPlaceAndRepliesGoByTheSubNumber) {
    Insert({1, 1, 0, 0, "x", "2024-05-01 08:00:00"});
    // The number searched for is stored twice, at recipient rows 1 and 3.
    for (const char* number : {"13900000001", "13800000002", "13900000003", "13800000002"})
        InsertNumber(1, QString::fromLatin1(number), QStringLiteral("n"));
    Page().QueryRecords(1000000003, QString(), -1);
    int replies = -1;
    SetModalRunner([&](QDialog& dialog) {
        // The search dialog is given the current record's id; child "1138" takes the number, and
        // OnSeek sets the result returned.
        if (auto* seek = qobject_cast<DlgSeekNum*>(&dialog)) {
            EXPECT_EQ(seek->SendId(), 1);
            Child<QLineEdit>(dialog, "1138")->setText(QStringLiteral("13800000002"));
            seek->OnSeek();
            return dialog.result();
        }
        if (auto* reply = qobject_cast<DlgRelevantReplySMS*>(&dialog))
            replies = reply->RowCount();
        return int(IDCANCEL);
    });
    Page().OnMenuCommand(RecordCommand::SeekNumber);
    // The number is in rows 1 and 3: the first place is selected.
    EXPECT_EQ(Page().RecipientList()->currentIndex().row(), 1);
    EXPECT_TRUE(Page().RecipientList()->selectionModel()->isRowSelected(1, QModelIndex()));

    // The record's sub-number is 3: only the reply that carries it is listed.
    ASSERT_EQ(
        ExecSql(nullptr, g_pDB,
                "INSERT INTO receivedMSGRecord (receiveID,sendNum,msgContent,sendTime,send_receive_Num) "
                "VALUES (1,'13800000002','yes','2024-05-01 09:00:00',3),"
                "(2,'13800000002','other','2024-05-01 09:00:00',5)"),
        SQLITE_OK);
    Page().OnMenuCommand(RecordCommand::RelevantReplies);
    EXPECT_EQ(replies, 1);
}

// ---- memory ----------------------------------------------------------------------------------------

TEST_F(RecordViewPage, TheCacheStaysBoundedWhileALongListIsScrolledAndExported) {
    RecordGeneratorOptions options;
    options.smsSentOnly = true;
    options.received = 0;
    // Adds one record with 10,000 recipients to the generated ones; the list holds 10,001 records
    // with that big one last.
    options.bigRecordNumbers = 10000;
    const GeneratedRecords generated = GenerateRecords(options, g_pDB, nullptr);
    ASSERT_TRUE(generated.ok);
    Page().resize(900, 600);
    Page().show();
    Page().QueryRecords(1000000003, QString(), -1);
    ASSERT_EQ(Page().RecordList()->ItemCount(), 10001);
    RowSource& rows = Page().Rows();
    // The cache may exceed its bound by up to one window of rows while a window is being filled.
    const size_t bound = size_t(rows.CacheBound()) + RowSource::kWindowRows;
    QScrollBar* bar = Page().RecordList()->verticalScrollBar();
    size_t most = 0;
    // Steps of a fortieth of the range (at least 1) visit about 41 positions; each processEvents
    // lets the view paint and read the rows it shows.
    for (int value = 0; value <= bar->maximum(); value += std::max(1, bar->maximum() / 40)) {
        bar->setValue(value);
        QApplication::processEvents();
        most = std::max(most, rows.CachedRows());
    }
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    // The last rows were painted, so they were read.
    EXPECT_TRUE(rows.IsCached(9999));
    most = std::max(most, rows.CachedRows());
    EXPECT_LE(most, bound);
    // The order holds all 10,001 rowids even though the cache keeps only a bounded part of the
    // rows.
    EXPECT_EQ(rows.OrderRows(), 10001u);

    // The big record lists last; its recipients scroll within the bound too.
    Page().RecordList()->setCurrentIndex(Page().RecordList()->model()->index(10000, 0));
    // Row 10000 is the big record; its 10,000 recipients must also scroll within the same bound.
    Page().ShowCurrentRecord();
    ASSERT_EQ(Page().CurrentSendId(), generated.bigSendID);
    ASSERT_EQ(Page().RecipientList()->ItemCount(), 10000);
    RowSource& recipients = Page().Recipients();
    QScrollBar* recipientBar = Page().RecipientList()->verticalScrollBar();
    for (int value = 0; value <= recipientBar->maximum();
         value += std::max(1, recipientBar->maximum() / 40)) {
        recipientBar->setValue(value);
        QApplication::processEvents();
        EXPECT_LE(recipients.CachedRows(), bound);
    }

    const QString path = m_folder->file(QStringLiteral("all.xlsx"));
    SetNextFileName(path);
    Page().OnExport();
    WaitForExport(Page());
    // The export's reads do not fill the list's cache beyond the bound.
    EXPECT_LE(rows.CachedRows(), bound);
    const auto sheets = ReadXlsx(path);
    ASSERT_EQ(sheets.size(), 1u);
    // 10,002 sheet rows: the header plus all 10,001 records.
    EXPECT_EQ(sheets.begin()->second.size(), 10002u);
}

} // namespace
