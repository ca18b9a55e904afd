// The voice composer driven as a user would, against the loopback messaging
// service: which numbers its list takes and how it shows them, the text
// limit, the checks before a send, the send with its records and the WAV as
// the service received it, drafts and the record edited in place.
#include "contacts/contact_selection.h"
#include "core/app_globals.h"
#include "core/database.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "core/virtual_list.h"
#include "gui/channels/send_sound_dialog.h"
#include "gui/shell/app_control.h"
#include "gui/sms/time_send_dialog.h"
#include "gui/widgets/modal_runner.h"
#include "platform/ini.h"
#include "platform/worker_thread.h"
#include "sms/sms_submission.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/service_fixture.h"
#include "tests/support/test_helpers.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <memory>

namespace {

// Upper limit for one send from start to sendFinished, scaled through TimeBoundMs like the other
// bounds.
const auto kVoiceSendBound = std::chrono::milliseconds(TimeBoundMs(15000));

QStringList Triples(std::initializer_list<std::pair<const char*, const char*>> rows) {
    QStringList out;
    // Each row becomes three entries, number, name and "0", the flat form SetNumberTriples takes.
    for (const auto& [number, name] : rows)
        out << Q(number) << Q(name) << QStringLiteral("0");
    return out;
}

// A short RIFF WAV: 11,025 Hz, 8-bit, mono.
QByteArray Wav(int samples) {
    // The samples alternate between 68 and 188 every four samples, a square wave around the 8-bit
    // midpoint of 128.
    QByteArray data;
    for (int i = 0; i < samples; ++i)
        data.append(static_cast<char>(128 + ((i / 4) % 2 ? 60 : -60)));
    // Little-endian, low byte first: 4036 becomes C4 0F 00 00.
    auto le32 = [](quint32 v) {
        QByteArray b(4, 0);
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<char>(v >> (8 * i));
        return b;
    };
    // The RIFF size is 36 + data: 4 bytes for "WAVE", 24 for the fmt chunk and 8 for the data
    // chunk header. Four thousand samples give 4036.
    QByteArray wav = "RIFF" + le32(36 + data.size()) + "WAVEfmt " + le32(16);
    wav += QByteArray::fromHex("01000100112b0000112b000001000800"); // PCM, mono, 11025 Hz, 8 bit
    wav += "data" + le32(data.size()) + data;
    return wav;
}

// Saves the static recorder hook in SetUp and restores it in TearDown, so a test that replaces
// s_recordSound leaves nothing behind for later tests.
class VoiceSendComposer : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        m_recorder = CDlgSendSound::s_recordSound;
    }
    void TearDown() override {
        // The dialog is destroyed first, before the hooks are reset and the service fixture is
        // torn down.
        m_dialog.reset();
        CDlgSendSound::s_recordSound = m_recorder;
        SetModalRunner({});
        SetNextFileName(std::nullopt);
        ServiceTest::TearDown();
    }

    // Builds the composer, lets the opener's setters run, shows it and waits
    // for the deferred loading.
    CDlgSendSound& Open(const std::function<void(CDlgSendSound&)>& setup = {}) {
        // Each Open replaces any earlier dialog, so a loop of cases starts from a fresh composer
        // every time.
        m_dialog = std::make_unique<CDlgSendSound>();
        // The setters run before show(), so the deferred loading started by showing sees them.
        if (setup)
            setup(*m_dialog);
        m_dialog->show();
        bool loaded = false;
        // Loading is deferred, so the wait needs at least 150 ms to pass and the number intake to
        // have stopped.
        QTimer::singleShot(150, [&] { loaded = true; });
        // EXPECT rather than ASSERT, because a function that returns a reference cannot stop the
        // test early.
        EXPECT_TRUE(WaitUntil([&] { return loaded && !m_dialog->IntakeRunning(); }));
        return *m_dialog;
    }

    // Widgets are found by object name; the same names are used throughout.
    QTextEdit* TextBox() { return Child<QTextEdit>(*m_dialog, "1012"); }
    QLineEdit* SoundBox() { return Child<QLineEdit>(*m_dialog, "41015"); }
    // agree defaults to true, so only the case that tests the agreement leaves the box unticked.
    void Fill(const QString& subject, const QString& text, bool agree = true) {
        Child<QLineEdit>(*m_dialog, "21020")->setText(subject);
        TextBox()->setPlainText(text);
        Child<QCheckBox>(*m_dialog, "1010")->setChecked(agree);
    }
    // Written into the test's temporary folder; 4000 samples by default.
    QString WriteWav(const QString& name, int samples = 4000) {
        const QString path = m_folder->file(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Wav(samples));
        return path;
    }
    // Sends now and waits for the end.
    void SendNowAndWait() {
        // Connected before OnSendNow, so a send that finishes at once is not missed.
        bool finished = false;
        auto c = QObject::connect(m_dialog.get(), &CDlgSendSound::sendFinished, [&] { finished = true; });
        m_dialog->OnSendNow();
        EXPECT_TRUE(WaitUntil([&] { return finished; }, kVoiceSendBound));
        // Disconnected so the lambda, which refers to this stack frame, cannot run after the
        // function returns.
        QObject::disconnect(c);
    }
    // QueryRows joins each row's columns with '|', and a NULL comes back as an empty field, as the
    // expectations below show.
    static std::vector<std::string> Rows(const std::string& sql) { return QueryRows(g_pDB, sql); }

    std::unique_ptr<CDlgSendSound> m_dialog;
    CDlgSendSound::SoundRecorder m_recorder;
};

TEST_F(VoiceSendComposer, TakesMobileAndFixedLineNumbersShownWithoutTheMarker) {
    CDlgSendSound& d = Open([](CDlgSendSound& dialog) {
        // Of the eight numbers only three pass. A five-digit number, numbers carrying or imitating
        // the marker, an international number and one with a hyphen are all dropped; surrounding
        // spaces are trimmed.
        dialog.SetNumberTriples(Triples({{"075512345678", "深圳"},
                                         {"13800138000", "张三"},
                                         {"12345", "太短"},
                                         {"20123456789", "冒充标记"},
                                         {"2075512345678", "带标记"},
                                         {"0085212345678", "国际"},
                                         {"0755-1234567", "有横线"},
                                         {" 13900139000 ", ""}}));
    });
    // Last to first: only the three voice numbers stay.
    ASSERT_EQ(d.NumberList().GetCount(), 3);
    // The list keeps rows in reverse input order. The kept fixed-line number is keyed with a
    // leading 2 added, but its cell shows it as typed.
    EXPECT_EQ(d.NumberList().GetKey(2), 2075512345678LL);
    EXPECT_EQ(d.CellText(2, 0), "075512345678");
    EXPECT_EQ(d.CellText(2, 1), Q("深圳"));
    EXPECT_EQ(d.CellText(1, 0), "13800138000");
    EXPECT_EQ(d.CellText(0, 0), "13900139000");
    EXPECT_EQ(Child<QLabel>(d, "1024")->text(), Q("号码列表 共 3 条记录"));
    // Nine is three numbers at three each, the same rate the send records below store.
    EXPECT_EQ(Child<QLabel>(d, "61028")->text(), Q("本次按 9 条扣费."));
}

// Contacts picked in the address book go through the same number rules as triples: the
// international number and the nine-digit one are dropped.
TEST_F(VoiceSendComposer, TickedContactsAreScreenedByTheVoiceRules) {
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "INSERT INTO ContactList (name,mobileNum,groupID,perNO,isDeleted) VALUES "
                      "('甲','13800000003',1,1,0),('乙','0085212345678',1,2,0),('丙','02012345678',1,3,0),"
                      "('丁','123456789',1,4,0)"),
              SQLITE_OK);
    // Ticking all selects every contact row, in rowid order.
    ContactSelection ticked(QStringLiteral("SELECT name FROM ContactList ORDER BY rowid"));
    ticked.TickAll();
    // Unlike the triples, ticked contacts keep their rowid order.
    CDlgSendSound& d = Open([&](CDlgSendSound& dialog) { dialog.SetRecipientSource(&ticked); });
    ASSERT_EQ(d.NumberList().GetCount(), 2);
    EXPECT_EQ(d.CellText(0, 1), Q("甲"));
    EXPECT_EQ(d.CellText(1, 0), "02012345678");
    EXPECT_EQ(d.CellText(1, 1), Q("丙"));

    // Typed numbers go through the same screen.
    SetModalRunner([](QDialog& dialog) {
        // The modal is answered by filling its number box and pressing the button named "1", so
        // OnAddNumber runs without a real modal loop.
        Child<QTextEdit>(dialog, "21021")
            ->setPlainText(QStringLiteral("0085212345678\n13800000004\n075587654321"));
        // Click fires the button on the dialog, and the dialog's result is then handed back as the
        // modal's answer.
        Click(dialog, "1");
        return dialog.result();
    });
    d.OnAddNumber();
    // The international number is dropped again; the other two are appended after the contacts, in
    // typed order.
    ASSERT_EQ(d.NumberList().GetCount(), 4);
    EXPECT_EQ(d.CellText(2, 0), "13800000004");
    EXPECT_EQ(d.CellText(3, 0), "075587654321");
}

TEST_F(VoiceSendComposer, TextIsCutTo300WithOneWarning) {
    CDlgSendSound& d = Open();
    // 301 characters arrive in one go and are cut to 300 with a single warning.
    TextBox()->setPlainText(QString(301, QChar(0x4E2D)));
    EXPECT_EQ(TextBox()->toPlainText().size(), 300);
    EXPECT_EQ(m_boxes->texts(), QStringList{Q("文本内容不能超过300字.")});
    // The label counts characters left: 300 - 300 = 0.
    EXPECT_EQ(Child<QLabel>(d, "21038")->text(), Q("文本:\n(0字)"));
    TextBox()->setPlainText(QStringLiteral("abc"));
    // 300 - 3 = 297, and shortening the text brings no second warning.
    EXPECT_EQ(Child<QLabel>(d, "21038")->text(), Q("文本:\n(297字)"));
    EXPECT_EQ(m_boxes->texts().size(), 1);
}

TEST_F(VoiceSendComposer, SoundAndTextExcludeEachOther) {
    CDlgSendSound& d = Open();
    TextBox()->setPlainText(QStringLiteral("hello"));
    SetNextFileName(m_folder->file("a.mp3"));
    // Only .wav is accepted; the mp3 is refused before it touches the sound box.
    d.OnPickSound();
    EXPECT_EQ(m_boxes->texts(), QStringList{Q("只支持wav文件.")});
    EXPECT_TRUE(SoundBox()->text().isEmpty());

    // The upper-case extension is still accepted.
    const QString wav = WriteWav("take.WAV");
    SetNextFileName(wav);
    d.OnPickSound();
    EXPECT_EQ(SoundBox()->text(), wav);
    // Picking a sound empties the text and locks it, so a send carries either a sound or text,
    // never both.
    EXPECT_TRUE(TextBox()->toPlainText().isEmpty());
    EXPECT_TRUE(TextBox()->isReadOnly());
    EXPECT_TRUE(Child<QPushButton>(d, "1005")->isVisible());
    EXPECT_EQ(Child<QPushButton>(d, "1005")->text(), Q("清空附件"));

    // Clearing the attachment unlocks the text box and hides the clear button.
    d.OnClearAttachment();
    EXPECT_TRUE(SoundBox()->text().isEmpty());
    EXPECT_FALSE(TextBox()->isReadOnly());
    EXPECT_FALSE(Child<QPushButton>(d, "1005")->isVisible());

    // A take from the recorder is taken like a picked file.
    CDlgSendSound::s_recordSound = [&](QWidget*) { return wav; };
    // A recorded take fills the sound box with the path the recorder returns, just like a picked
    // file.
    d.OnRecord();
    EXPECT_EQ(SoundBox()->text(), wav);
}

TEST_F(VoiceSendComposer, ChecksBeforeSendingInOrder) {
    const struct {
        bool numbers;
        const char* subject;
        const char* text;
        bool agree;
        const char* message;
    } cases[] = {
        {false, "主题", "文本", true, "发送列表不能为空"},
        {true, "", "文本", true, "主题不能为空"},
        {true, "主题", "", true, "发送内容不能为空"},
        {true, "主题", "文本", false, "请先阅读并同意语音短信信息安全责任书"},
    };
    // Each case leaves out one item, and the checks must fire in this order: list, subject,
    // content, agreement. Only the first failing check is shown.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        m_boxes->clear();
        // A fresh composer for each case; only the first case leaves the number list empty.
        CDlgSendSound& d = Open([&](CDlgSendSound& dialog) {
            if (c.numbers)
                dialog.SetNumberTriples(Triples({{"13800138000", ""}}));
        });
        Fill(Q(c.subject), Q(c.text), c.agree);
        // SendSound returns false when a check fails, and nothing is written to the service or the
        // database.
        EXPECT_FALSE(d.SendSound(QString()));
        EXPECT_EQ(m_boxes->texts(), QStringList{Q(c.message)});
    }
    // Over all four cases, no service call and no record.
    EXPECT_TRUE(m_main->calls("qxAudioSend").empty());
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendInfo"), 0);
}

TEST_F(VoiceSendComposer, AcceptedSendIsRecordedWithTheWavTheServiceGot) {
    const QString keptIni = g_strAccountIni;
    // The account ini is pointed into the test folder, because the send stores the sender number
    // there; the old path is put back at the end.
    g_strAccountIni = m_folder->file("account.ini");
    m_main->script("qxAudioSend", LoopbackAnswer::Text("10001"));
    const QString wav = WriteWav("greeting.wav", 6000);
    CDlgSendSound& d = Open([](CDlgSendSound& dialog) {
        dialog.SetNumberTriples(Triples({{"13800138000", "张三"}, {"075512345678", ""}}));
    });
    // Empty text together with a sound file; the sound alone is the content.
    Fill(Q("Tom's offer"), QString());
    Child<QLineEdit>(d, "1004")->setText(QStringLiteral("02087654321"));
    d.UseSoundFile(wav);
    SendNowAndWait();
    EXPECT_EQ(d.result(), 1003);
    EXPECT_EQ(m_boxes->texts(), (QStringList{Q("确定发送?"), Q("发送成功")}));

    // The service call carries the subject, the numbers, the sender number and the content as the
    // file name, a comma and the WAV in Base64.
    const auto calls = m_main->calls("qxAudioSend");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].field("title"), "Tom's offer");
    // Sent decoded: the fixed-line number without its marker.
    EXPECT_EQ(calls[0].field("mobile"), "075512345678,13800138000");
    EXPECT_EQ(calls[0].field("srcnumber"), "02087654321");
    // The Base64 part must decode to exactly the bytes written, header included.
    const std::string content = calls[0].field("content").value_or("");
    const size_t comma = content.find(',');
    ASSERT_NE(comma, std::string::npos);
    EXPECT_EQ(content.substr(0, comma), "greeting.wav");
    const QByteArray received = QByteArray::fromBase64(QByteArray::fromStdString(content.substr(comma + 1)));
    EXPECT_TRUE(received == Wav(6000));
    EXPECT_EQ(received.mid(0, 4), "RIFF");

    // count is 6 for two numbers at three each; sendType 5 and an empty timingTime mark a send
    // that goes now.
    EXPECT_EQ(Rows("SELECT content,count,isDraft,isFail,sendType,timingTime FROM sendInfo"),
              std::vector<std::string>{"Tom's offer|6|0|0|5|"});
    EXPECT_EQ(Rows("SELECT soundFileFullPath,txtContent FROM attachmentContent"),
              std::vector<std::string>{wav.toStdString() + "|"});
    // The numbers are recorded in the same order as the service list, with no status yet.
    EXPECT_EQ(Rows("SELECT numOrMailAddr,name,IFNULL(status,'-') FROM sendNums ORDER BY rowid"),
              (std::vector<std::string>{"075512345678||-", "13800138000|张三|-"}));
    // The sender number is saved for the next time the composer opens.
    EXPECT_EQ(
        ini::ReadString(g_strAccountIni, QStringLiteral("Voice"), QStringLiteral("VoiceNum"), QString(), 100),
        QStringLiteral("02087654321"));
    g_strAccountIni = keptIni;
}

// The voice composer asks before it sends, as every composer does; a timed
// send names its time. No sends nothing and leaves the composer open.
TEST_F(VoiceSendComposer, AsksBeforeSendingAndNamesTheTimeOfATimedSend) {
    // The time picker is answered with a fixed time and OK; any other modal is cancelled.
    const QDateTime when(QDate(2030, 1, 2), QTime(9, 30));
    const struct {
        int language;
        const char* button;
        QString asked; // null: the question of a send that goes now
    } cases[] = {
        {kLangEnglish, "1019", QString()},
        {kLangEnglish, "1018", QStringLiteral("Submit the timed message for 2030-01-02 09:30?")},
        {kLangChinese, "1019", QString()},
        {kLangChinese, "1018", Q("确定发送?")},
    };
    // Only the time picker is opened as a modal here, so anything else that shows up is cancelled.
    SetModalRunner([&](QDialog& dialog) {
        auto* picker = qobject_cast<CDlgMSGTimeSend*>(&dialog);
        if (!picker)
            return int(IDCANCEL);
        picker->SetPickedTime(when);
        picker->OnOK();
        return picker->result();
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.language) + " " + c.button);
        // The language is switched before each dialog is opened, so the question is built in that
        // language.
        ASSERT_TRUE(SetUiLanguage(c.language));
        // A null expected text means the string-table question for a send that goes now, in the
        // current language.
        const QString asked = c.asked.isNull() ? LoadStr(276) : c.asked;
        CDlgSendSound& d = Open([](CDlgSendSound& dialog) {
            dialog.SetNumberTriples(Triples({{"13800138000", ""}}));
        });
        Fill(Q("主题"), Q("请回电"));
        m_boxes->clear();
        // Answering No to the question must stop the send.
        m_boxes->queueAnswer(IDNO);
        QTest::mouseClick(Child<QPushButton>(d, c.button), Qt::LeftButton);
        EXPECT_EQ(m_boxes->texts(), QStringList{asked});
        EXPECT_FALSE(d.IsBusy());
        // After No the composer is neither busy nor closed, and the service is not called.
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(m_main->calls("qxAudioSend").empty());
    }
    // Puts the UI back to Chinese for the tests that follow.
    SetUiLanguage(kLangChinese);
}

// isFail follows the service's answer. count stays 3 either way, and the number's status stays
// NULL. A negative code gets its own box from the call, which must be the last one shown.
TEST_F(VoiceSendComposer, OutcomesOfTheService) {
    const struct {
        LoopbackAnswer answer;
        const char* record; // isFail|count|status of the first number
        const char* box;    // the last one shown
    } cases[] = {
        {LoopbackAnswer::Text("10001"), "0|3|-", "发送成功"},
        {LoopbackAnswer::Text("10000"), "1|3|-", "发送失败"},
        // The call tells a refusal code itself: no second box.
        {LoopbackAnswer::Text("-4"), "1|3|-", "错误代码:-4,原因:余额不足"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        // Every table is cleared for each case, since the queries expect exactly one row.
        ExecSql(nullptr, g_pDB, "DELETE FROM sendInfo; DELETE FROM sendNums; DELETE FROM attachmentContent;");
        m_boxes->clear();
        m_main->script("qxAudioSend", c.answer);
        CDlgSendSound& d = Open([](CDlgSendSound& dialog) {
            dialog.SetNumberTriples(Triples({{"13800138000", ""}}));
        });
        Fill(Q("主题"), Q("请回电"));
        SendNowAndWait();
        EXPECT_EQ(d.result(), 1003);
        // Only the last box shown is compared.
        EXPECT_EQ(m_boxes->texts().value(m_boxes->texts().size() - 1), Q(c.box));
        EXPECT_EQ(Rows("SELECT isFail||'|'||count||'|'||IFNULL(status,'-') FROM sendInfo JOIN sendNums USING "
                       "(sendID)"),
                  std::vector<std::string>{c.record});
        // A text send stores its text in the attachment row with an empty sound path.
        EXPECT_EQ(Rows("SELECT soundFileFullPath,txtContent FROM attachmentContent"),
                  std::vector<std::string>{"|请回电"});
    }
}

// Up to 99 numbers are recorded with their names; at 100, names are left out. Each number still
// counts three, giving 297 and 300.
TEST_F(VoiceSendComposer, AHundredNumbersAreRecordedWithoutNames) {
    m_main->script("qxAudioSend", LoopbackAnswer::Text("10001"));
    for (int n : {99, 100}) {
        SCOPED_TRACE(n);
        ExecSql(nullptr, g_pDB, "DELETE FROM sendInfo; DELETE FROM sendNums; DELETE FROM attachmentContent;");
        QStringList triples;
        // Numbers are 138 followed by i padded to eight digits, so each is 11 digits long and
        // unique.
        for (int i = 0; i < n; ++i)
            triples << QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'))
                    << QStringLiteral("名%1").arg(i) << QStringLiteral("0");
        Open([&](CDlgSendSound& dialog) { dialog.SetNumberTriples(triples); });
        Fill(Q("主题"), Q("文本"));
        SendNowAndWait();
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendNums"), n);
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendNums WHERE name<>''"), n < 100 ? n : 0);
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT count FROM sendInfo"), 3 * n);
    }
}

TEST_F(VoiceSendComposer, EditingARecordKeepsItsIdAndTaskNumbers) {
    m_main->script("qxAudioSend", LoopbackAnswer::Text("10001"));
    // A draft whose attachment row is gone, with a task's number beside its own.
    ASSERT_EQ(
        ExecSql(nullptr, g_pDB,
                "INSERT INTO sendInfo VALUES('旧主题','2026-01-01 00:00:00','',3,1,0,41,5,0);"
                "INSERT INTO sendNums (sendID,numOrMailAddr,name,taskID) VALUES (41,'13700000000','',0),"
                "(41,'13600000000','',7);"),
        SQLITE_OK);
    // SetStoredRecord ties the composer to record 41, so the send updates that record instead of
    // adding a new one.
    CDlgSendSound& d = Open([](CDlgSendSound& dialog) {
        dialog.SetSubject(Q("旧主题"));
        dialog.SetStoredRecord(41, true);
        dialog.SetNumberTriples(Triples({{"13800138000", ""}}));
    });
    Fill(Q("新主题"), Q("新的文本"));
    SendNowAndWait();
    EXPECT_EQ(d.result(), 1003);
    // The draft flag is dropped, the subject replaced and count set to 3 for the one new number.
    EXPECT_EQ(Rows("SELECT sendID,content,isDraft,isFail,count FROM sendInfo"),
              std::vector<std::string>{"41|新主题|0|0|3"});
    EXPECT_EQ(Rows("SELECT sendID,soundFileFullPath,txtContent FROM attachmentContent"),
              std::vector<std::string>{"41||新的文本"});
    // The attachment row is written again under the same id. The old number without a task is
    // replaced by the new list, while the number tied to task 7 is kept.
    EXPECT_EQ(Rows("SELECT numOrMailAddr,taskID FROM sendNums WHERE sendID=41 ORDER BY numOrMailAddr"),
              (std::vector<std::string>{"13600000000|7", "13800138000|0"}));
}

// A stored record's sound path is loaded into the composer; saving a draft rewrites that record
// without calling the service.
TEST_F(VoiceSendComposer, StoredSoundIsShownAndADraftReplacesTheRecord) {
    const QString wav = WriteWav("old.wav");
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      ("INSERT INTO sendInfo VALUES('草稿','2026-01-01 00:00:00','',3,1,0,7,5,0);"
                       "INSERT INTO attachmentContent (soundFileFullPath,txtContent,sendID) VALUES ('" +
                       wav.toStdString() + "','',7);")
                          .c_str()),
              SQLITE_OK);
    CDlgSendSound& d = Open([](CDlgSendSound& dialog) {
        dialog.SetSubject(Q("草稿"));
        dialog.SetStoredRecord(7, true);
        dialog.SetNumberTriples(Triples({{"02012345678", "广州"}}));
    });
    // The stored sound shows in the box and locks the text, just as a picked file does.
    EXPECT_EQ(SoundBox()->text(), wav);
    EXPECT_TRUE(TextBox()->isReadOnly());
    d.OnSaveDraft();
    EXPECT_EQ(d.result(), 1003);
    EXPECT_EQ(m_boxes->texts(), QStringList{Q("保存草稿成功")});
    // The record stays at id 7 with the draft flag; count 3 is the one number at three.
    EXPECT_EQ(Rows("SELECT sendID,isDraft,count FROM sendInfo"), std::vector<std::string>{"7|1|3"});
    EXPECT_EQ(Rows("SELECT numOrMailAddr,name,IFNULL(status,'-') FROM sendNums"),
              std::vector<std::string>{"02012345678|广州|-"});
    EXPECT_TRUE(m_main->calls("qxAudioSend").empty());
}

TEST_F(VoiceSendComposer, FailedDraftKeepsTheDialogOpen) {
    // The trigger makes every attachment insert fail, so the draft save cannot complete.
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "CREATE TRIGGER refuse BEFORE INSERT ON attachmentContent BEGIN "
                      "SELECT RAISE(ABORT,'full'); END;"),
              SQLITE_OK);
    CDlgSendSound& d = Open([](CDlgSendSound& dialog) {
        dialog.SetNumberTriples(Triples({{"13800138000", ""}}));
    });
    // Nothing in the list or no subject: refused before any write.
    Fill(QString(), Q("文本"));
    // Without a subject the save is refused before any database write.
    d.OnSaveDraft();
    EXPECT_EQ(m_boxes->texts(), QStringList{Q("号码列表和主题都不能为空.")});
    m_boxes->clear();
    Fill(Q("主题"), Q("文本"));
    d.OnSaveDraft();
    // The failed attachment write leaves no sendInfo row behind, keeps the dialog open and keeps
    // the text.
    EXPECT_EQ(m_boxes->texts(), QStringList{Q("存入语音记录附件出错了")});
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(TextBox()->toPlainText(), Q("文本"));
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendInfo"), 0);
}

// Closed while the service holds the send: the call is not cut off, one box
// (however often the user closes) says the window closes after it, and it
// does once the outcome is told.
TEST_F(VoiceSendComposer, NoCloseWhileTheServiceHoldsTheSend) {
    // Held makes the loopback service keep the call until release(), so the test can act while the
    // send runs.
    m_main->script("qxAudioSend", LoopbackAnswer::Held(LoopbackAnswer::Text("10001")));
    CDlgSendSound& d = Open([](CDlgSendSound& dialog) {
        dialog.SetNumberTriples(Triples({{"13800138000", ""}}));
    });
    Fill(Q("主题"), Q("文本"));
    // SendSound returns true once the send has started; the answer is still held.
    ASSERT_TRUE(d.SendSound(QString()));
    m_boxes->clear(); // the question before the send
    ASSERT_TRUE(m_main->waitForHeld(TimeBoundMs(10000)));
    // Pending while the call runs; the buttons are gone.
    EXPECT_EQ(Rows("SELECT count,isFail,status FROM sendInfo JOIN sendNums USING (sendID)"),
              std::vector<std::string>{"0|0|未知"});
    EXPECT_FALSE(Child<QPushButton>(d, "1019")->isVisible());
    m_boxes->clear();
    // reject and close are both ignored while busy and together show a single box.
    d.reject();
    d.close();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(m_boxes->texts(), QStringList{StopAfterBatchText()});
    // Releasing the held answer lets the send finish; the dialog then closes by itself with result
    // 1003.
    m_main->release();
    ASSERT_TRUE(WaitUntil([&] { return !d.IsBusy(); }, kVoiceSendBound));
    EXPECT_EQ(d.result(), 1003);
    EXPECT_FALSE(d.isVisible());
}

// Screenshots run only when the screenshot directory variable is set, and skip otherwise.
class VoiceSendScreenshots : public VoiceSendComposer {};

TEST_F(VoiceSendScreenshots, Composer) {
    const QString dir = qEnvironmentVariable("CORVELANE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVELANE_SCREENSHOT_DIR not set";
    // The same composer is shot once per UI language, each shot saved under the path the callback
    // gives.
    ShootInBothLanguages(dir, [&](const ShotPath& path) {
        CDlgSendSound& d = Open([](CDlgSendSound& dialog) {
            dialog.SetNumberTriples(
                Triples({{"13800138000", "张三"}, {"13900139000", "李四"}, {"075512345678", "深圳分店"}}));
        });
        Fill(Q("周年庆活动通知"), Q("各位会员：本店将于本周六举办周年庆活动，全场商品八折。"));
        QCoreApplication::processEvents();
        ASSERT_TRUE(d.grab().save(path("voice-composer.png")));
    });
}

} // namespace
