// The MMS frame editor and its phone pane, the preview of a whole MMS and the
// picture editor, driven as a user would.
#include "channels/mms_preview_files.h"
#include "channels/picture_helpers.h"
#include "core/app_globals.h"
#include "core/paths.h"
#include "gui/channels/edit_image_view.h"
#include "gui/channels/edit_pic_dialog.h"
#include "gui/channels/mms_frame_dialog.h"
#include "gui/channels/mms_frame_wnd.h"
#include "gui/channels/mms_preview_dialog.h"
#include "gui/widgets/modal_runner.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/program_folder.h"
#include "tests/support/test_helpers.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QSlider>
#include <QTextEdit>

#include <gif_lib.h>

#include <set>

namespace {

// Two frames of two colours each, looping.
bool WriteAnimatedGif(const QString& path) {
    // Writes a 60x40 two-frame GIF through giflib and reports whether every call succeeded; the
    // tests use it as an animated picture that must reach the pane as a movie rather than a still
    // pixmap.
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.toLocal8Bit().constData(), false, &error);
    if (!gif)
        return false;
    // The graphics control extension written for each frame belongs to GIF89a, so the version is
    // raised before anything is written.
    EGifSetGifVersion(gif, true);
    // Palette index 0 is red and index 1 is blue, so filling a frame with its own number paints
    // frame 0 red and frame 1 blue.
    GifColorType colors[2] = {{255, 0, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(2, colors);
    bool ok = EGifPutScreenDesc(gif, 60, 40, 1, 0, map) == GIF_OK;
    for (int frame = 0; ok && frame < 2; ++frame) {
        // Flags 0, then a delay of 10 hundredths of a second as low byte 10 and high byte 0, then
        // transparent index 0.
        const unsigned char control[4] = {0, 10, 0, 0}; // 0.1 s
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, 60, 40, false, nullptr) == GIF_OK;
        // One scan line of 60 pixels, all holding the frame's palette index, is written 40 times
        // to fill the frame.
        std::vector<GifPixelType> line(60, static_cast<GifPixelType>(frame));
        for (int y = 0; ok && y < 40; ++y)
            ok = EGifPutLine(gif, line.data(), 60) == GIF_OK;
    }
    GifFreeMapObject(map);
    // The file is closed even after a failed step so the handle is released, and the result still
    // reflects any earlier failure held in ok.
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

// Fixture that writes test pictures into the program folder and records every message box the
// dialogs raise, so the tests can check the texts instead of blocking on them.
class MmsFrameTest : public ProgramFolderTest {
protected:
    // Saves a PositionPicture of the given size as a JPEG at quality 90 under pics/, creating the
    // folder first, and returns its path.
    QString Picture(const QString& name, int width, int height) {
        const QString path = m_folder->file(QStringLiteral("pics/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(PositionPicture(width, height).save(path, "JPEG", 90));
        return path;
    }
    MessageBoxRecorder m_boxes;
};

} // namespace

TEST_F(MmsFrameTest, PanePlacesPictureAndText) {
    const QString wide = Picture(QStringLiteral("wide.jpg"), 200, 100);
    const QString square = Picture(QStringLiteral("square.jpg"), 120, 120);
    const QString animated = m_folder->file(QStringLiteral("pics/moving.gif"));
    ASSERT_TRUE(WriteAnimatedGif(animated));

    CDlgMMSFrame frame;
    CMmsFrameWnd* pane = frame.Pane();
    // The text box's normal top is one pixel below the picture area; with no picture shown it sits
    // kTextShift higher.
    const int textTop = CMmsFrameWnd::PictureRect().bottom() + 1;
    EXPECT_FALSE(pane->PictureShown());
    EXPECT_EQ(pane->TextBox()->y(), textTop - CMmsFrameWnd::kTextShift);

    struct Case {
        QString path;
        QSize shown;
    };
    // The 200x100 picture is shrunk to 130x65, keeping its 2:1 ratio, while the 120x120 one is
    // shown at its own size and not enlarged.
    for (const Case& c : {Case{wide, {130, 65}}, Case{square, {120, 120}}}) {
        // The second field of the content is the picture path and the fourth is the text, matching
        // picturePath and text read back from Content().
        frame.FillFromContent({QString(), c.path, QString(), QStringLiteral("hello")});
        EXPECT_TRUE(pane->PictureShown());
        EXPECT_EQ(pane->TextBox()->y(), textTop);
        EXPECT_EQ(pane->TextBox()->toPlainText(), QStringLiteral("hello"));
        EXPECT_EQ(pane->PictureView()->pixmap().size(), c.shown);
        // ShowPicture returns the height of the shown picture: 65 for the wide case and 120 for
        // the square one.
        EXPECT_EQ(frame.ShowPicture(c.path), c.shown.height());
    }

    frame.FillFromContent({QString(), animated, QString(), QString()});
    ASSERT_NE(pane->PictureView()->movie(), nullptr);
    EXPECT_GE(pane->PictureView()->movie()->frameCount(), 2);
    // The path the pane reports still reads as the 60x40 GIF.
    EXPECT_EQ(QImageReader(pane->PicturePath()).size(), QSize(60, 40));

    // Emptying the picture moves the text up; a new picture moves it back.
    frame.OnClearPicture();
    EXPECT_TRUE(frame.PictureBox()->text().isEmpty());
    EXPECT_FALSE(pane->PictureShown());
    EXPECT_EQ(pane->TextBox()->y(), textTop - CMmsFrameWnd::kTextShift);
    frame.FillFromContent({QString(), wide, QString(), QString()});
    EXPECT_EQ(pane->TextBox()->y(), textTop);

    // Typing goes to the pane at once.
    frame.TextBox()->setPlainText(QStringLiteral("typed"));
    EXPECT_EQ(pane->TextBox()->toPlainText(), QStringLiteral("typed"));
    // Content() is taken from the dialog's boxes, so it holds the last picture filled in and the
    // typed text.
    const MMSCONTENT content = frame.Content();
    EXPECT_EQ(content.picturePath, wide);
    EXPECT_EQ(content.text, QStringLiteral("typed"));
}

TEST_F(MmsFrameTest, PickedFilesFillThisFrameAndAskForMore) {
    const QString a = Picture(QStringLiteral("a.jpg"), 50, 50);
    const QString b = Picture(QStringLiteral("b.JPG"), 50, 50);
    const QString png = m_folder->file(QStringLiteral("pics/c.png"));
    const QString d = Picture(QStringLiteral("d.jpg"), 50, 50);
    struct Case {
        QStringList chosen;
        QString picture;
        QStringList requested;
        QStringList messages;
    };
    // All paths in a pick must be JPEGs, with the extension checked in either case. When they are,
    // the first fills this frame and each further one raises FrameRequested in order. One bad
    // entry, such as a PNG that need not even exist, stops the whole pick before any request and
    // shows one format message; this frame keeps a JPEG picked before it but stays empty if the
    // bad one came first.
    const Case cases[] = {
        {{a, b, d}, a, {b, d}, {}},
        {{a, png, d}, a, {}, {QStringLiteral("图片格式不正确")}},
        {{png, a}, QString(), {}, {QStringLiteral("图片格式不正确")}},
        {{}, QString(), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.join(QLatin1Char(',')).toStdString());
        m_boxes.clear();
        CDlgMMSFrame frame;
        QStringList requested;
        QObject::connect(&frame, &CDlgMMSFrame::FrameRequested,
                         [&](const MMSCONTENT& content) { requested << content.picturePath; });
        // Several chosen files come back from the file dialog as one newline-separated string.
        SetNextFileName(c.chosen.join(QLatin1Char('\n')));
        frame.OnAddPicture();
        EXPECT_EQ(frame.PictureBox()->text(), c.picture);
        EXPECT_EQ(frame.Pane()->PictureShown(), !c.picture.isEmpty());
        EXPECT_EQ(requested, c.requested);
        EXPECT_EQ(m_boxes.texts(), c.messages);
    }

    // Sounds are accepted by .mid or .amr in any case; a .wav and a bare name "mid" with no dot
    // are both refused with one message and leave the sound box empty.
    const std::pair<const char*, bool> sounds[] = {
        {"ring.mid", true}, {"ring.AMR", true}, {"ring.wav", false}, {"mid", false}};
    for (const auto& [name, accepted] : sounds) {
        m_boxes.clear();
        CDlgMMSFrame frame;
        SetNextFileName(QStringLiteral("/x/") + QLatin1String(name));
        frame.OnAddSound();
        EXPECT_EQ(frame.SoundBox()->text().isEmpty(), !accepted) << name;
        EXPECT_EQ(m_boxes.texts(),
                  accepted ? QStringList() : QStringList{QStringLiteral("声音文件格式不正确")});
    }
}

TEST_F(MmsFrameTest, FieldGoesToTheCursorOfTheLastBox) {
    CDlgMMSFrame plain;
    // The field list is hidden unless the dialog is built with the second argument true.
    EXPECT_TRUE(Child<QComboBox>(plain, "21040")->isHidden());

    CDlgMMSFrame frame(nullptr, true);
    frame.show();
    auto* combo = Child<QComboBox>(frame, "21040");
    ASSERT_FALSE(combo->isHidden());
    const int name = combo->findText(QStringLiteral("姓名"));
    ASSERT_GE(name, 0);

    frame.TextBox()->setPlainText(QStringLiteral("AB"));
    frame.TextBox()->setFocus();
    QTextCursor cursor = frame.TextBox()->textCursor();
    cursor.setPosition(1);
    frame.TextBox()->setTextCursor(cursor);
    // Sending the focus event directly records this box as the last one used, whether or not the
    // window really gets activated.
    QFocusEvent textFocus(QEvent::FocusIn); // the box had the focus last
    QApplication::sendEvent(frame.TextBox(), &textFocus);
    // The field is inserted as <%name%> at the cursor: position 1 in "AB" gives "A<%姓名%>B".
    frame.OnInsertField(name);
    EXPECT_EQ(frame.TextBox()->toPlainText(), QStringLiteral("A<%姓名%>B"));

    frame.PictureBox()->setText(QStringLiteral("/p/.jpg"));
    QFocusEvent focus(QEvent::FocusIn);
    QApplication::sendEvent(frame.PictureBox(), &focus);
    // The cursor is set after the focus event, and position 3 falls just after "/p/".
    frame.PictureBox()->setCursorPosition(3);
    frame.OnInsertField(name);
    EXPECT_EQ(frame.PictureBox()->text(), QStringLiteral("/p/<%姓名%>.jpg"));
    // Only the box focused last takes the field; the text box keeps its earlier value.
    EXPECT_EQ(frame.TextBox()->toPlainText(), QStringLiteral("A<%姓名%>B"));
}

// A picture that already sits in the preview folder with a numbered name must be shown as it is,
// not rewritten, even when filled in twice.
TEST_F(MmsFrameTest, EditedPictureSurvivesBeingShown) {
    QDir().mkpath(PreviewFolder());
    const QString edited = PreviewFolder() + QStringLiteral("/0_photo.jpg");
    ASSERT_TRUE(PositionPicture(176, 130).save(edited, "JPEG"));
    const QByteArray bytes = ReadFileBytes(edited);
    CDlgMMSFrame frame;
    frame.FillFromContent({QString(), edited, QString(), QString()});
    frame.FillFromContent({QString(), edited, QString(), QString()});
    EXPECT_EQ(ReadFileBytes(edited), bytes);
    // 176x130 scaled to a width of 130 gives a height of 130 × 130 / 176 ≈ 96.
    EXPECT_EQ(frame.Pane()->PictureView()->pixmap().size(), QSize(130, 96));
}

TEST(MmsPreviewLayout, PanesInColumnsAndRows) {
    struct Case {
        QSize client;
        int frames;
        int columns;
        int rows;
    };
    // Each case lists the client size, frame count and the columns and rows expected. 500 px wide
    // takes two columns, so three frames need two rows; 1000 px could take more, but three frames
    // fill one row; 100 px is narrower than one pane yet still gets one column; 1920 px takes ten
    // columns, so twenty frames make two rows.
    const Case cases[] = {
        {{500, 600}, 3, 2, 2},     {{1000, 800}, 3, 3, 1}, {{100, 300}, 2, 1, 2},
        {{1920, 1000}, 20, 10, 2}, {{400, 300}, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        const std::vector<QRect> rects = CDlgMMSPreview::LayoutPanes(c.client, c.frames);
        ASSERT_EQ(static_cast<int>(rects.size()), c.frames);
        std::set<int> xs, ys;
        for (const QRect& r : rects) {
            // Every pane is 184x257 and starts at least 30 px from the top.
            EXPECT_EQ(r.size(), QSize(184, 257));
            EXPECT_GE(r.top(), 30);
            xs.insert(r.left());
            ys.insert(r.top());
        }
        EXPECT_EQ(static_cast<int>(xs.size()), c.columns);
        EXPECT_EQ(static_cast<int>(ys.size()), c.rows);
        // Frames are placed row by row from the top, so the first one is always in the highest
        // row.
        EXPECT_EQ(rects[0].top(), *ys.begin());
        if (c.columns > 1) {
            // Columns are 192 px apart, 8 px more than the pane width, and rows 277 px apart, 20
            // px more than its height.
            EXPECT_EQ(rects[1].left() - rects[0].left(), 192);
        }
        if (c.rows > 1) {
            EXPECT_EQ(rects[c.columns].top() - rects[0].top(), 277);
        }
    }
    // No frames gives no rectangles.
    EXPECT_TRUE(CDlgMMSPreview::LayoutPanes({500, 500}, 0).empty());
}

// Lowers the size limit to 51200 bytes, the 50K named in the messages, and makes each count-down
// tick 1 ms so a 10-second count-down ends at once; TearDown restores both in reverse order.
class MmsPreviewTest : public MmsFrameTest {
protected:
    void SetUp() override {
        MmsFrameTest::SetUp();
        m_limit = g_nMmsMaxSize;
        g_nMmsMaxSize = 51200;
        // SetTickInterval returns the previous interval, which is kept for TearDown.
        m_interval = CDlgMMSPreview::SetTickInterval(1);
    }
    void TearDown() override {
        CDlgMMSPreview::SetTickInterval(m_interval);
        g_nMmsMaxSize = m_limit;
        MmsFrameTest::TearDown();
    }
    int m_limit = 0;
    int m_interval = 0;
};

TEST_F(MmsPreviewTest, SizeProblemsComeBeforeTheCountDownThatSends) {
    const QString small = Picture(QStringLiteral("small.jpg"), 40, 40);
    const QString big = m_folder->file(QStringLiteral("pics/big.jpg"));
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The "picture" is 60000 bytes of filler; the limit checks file sizes, so it need not be a
        // real image.
        file.write(QByteArray(60000, 'x'));
    }
    CDlgMMSPreview preview;
    preview.SetFrames({{QString(), small, QString(), QStringLiteral("one")},
                       {QString(), big, QString(), QStringLiteral("two")},
                       {QString(), QString(), QString(), QStringLiteral("three")}});
    preview.SetAutoSend(true);
    QStringList titles;
    QObject::connect(&preview, &QWidget::windowTitleChanged, [&](const QString& title) { titles << title; });
    preview.open();
    // Shown at once, before any tick.
    EXPECT_EQ(m_boxes.texts(),
              (QStringList{QStringLiteral("第2帧图片大小超过50K"), QStringLiteral("本条彩信超过50K")}));
    EXPECT_EQ(preview.SecondsLeft(), 10);
    ASSERT_EQ(preview.Panes().size(), 3u);
    EXPECT_TRUE(preview.Panes()[0]->PictureShown());
    EXPECT_EQ(preview.Panes()[2]->TextBox()->toPlainText(), QStringLiteral("three"));
    // The 11 bytes are the texts "one", "two" and "three": 3 + 3 + 5.
    const qint64 total = QFileInfo(small).size() + 60000 + 11;
    EXPECT_EQ(preview.TotalBytes(), total);

    ASSERT_TRUE(
        WaitUntil([&] { return !preview.isVisible(); }, std::chrono::milliseconds(TimeBoundMs(5000))));
    // With auto-send the finished count-down closes the dialog with result 0.
    EXPECT_EQ(preview.result(), 0);
    // The count-down showed 10 to 0 behind the size title.
    ASSERT_GE(titles.size(), 12);
    // The first title carries the frame count, the byte total and the total in whole KB by integer
    // division.
    EXPECT_TRUE(titles[0].startsWith(
        QStringLiteral("预览彩信　(共3帧,占用%1字节,约%2KB)").arg(total).arg(total / 1024)));
    // The last eleven titles count from 10 down to 0, one per tick.
    const QStringList countDown = titles.mid(titles.size() - 11);
    for (int i = 0; i <= 10; ++i)
        EXPECT_TRUE(countDown[i].contains(QStringLiteral("本窗口%1秒后自动关闭").arg(10 - i))) << i;
    // The count-down raises no further message boxes.
    EXPECT_EQ(m_boxes.texts().size(), 2);
}

TEST_F(MmsPreviewTest, CloseAsksOnlyWhenItWouldSendAndEscNeverSends) {
    // A one-minute tick keeps the count-down from closing the dialog during these cases.
    CDlgMMSPreview::SetTickInterval(60000);
    struct Case {
        bool autoSend;
        bool esc;
        int answer;
        int result;
        int questions;
    };
    // Closing an auto-send preview asks once whether to send: No gives result -1 and Yes gives 0.
    // Closing one that would not send asks nothing and gives 0. Esc never asks and always gives
    // IDCANCEL.
    const Case cases[] = {
        {true, false, IDNO, -1, 1},       {true, false, IDYES, 0, 1},        {false, false, IDNO, 0, 0},
        {true, true, IDYES, IDCANCEL, 0}, {false, true, IDYES, IDCANCEL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.autoSend << c.esc << c.answer);
        m_boxes.clear();
        m_boxes.queueAnswer(c.answer);
        CDlgMMSPreview preview;
        preview.AddFrame({QString(), QString(), QString(), QStringLiteral("text")});
        preview.SetAutoSend(c.autoSend);
        preview.open();
        if (c.esc)
            SendKey(&preview, Qt::Key_Escape);
        else
            preview.close();
        EXPECT_FALSE(preview.isVisible());
        EXPECT_EQ(preview.result(), c.result);
        ASSERT_EQ(static_cast<int>(m_boxes.shown().size()), c.questions);
        if (c.questions) {
            EXPECT_EQ(m_boxes.shown()[0].text, QStringLiteral("确定要发送本条彩信吗？"));
            EXPECT_EQ(m_boxes.shown()[0].title, QStringLiteral("彩信"));
        }
    }
}

// Same fixture under its own name, so the picture editor's tests are grouped apart.
class PictureEditorTest : public MmsFrameTest {};

TEST_F(PictureEditorTest, SliderAndPresetsResizeIntoNewNumberedFiles) {
    const QString photo = Picture(QStringLiteral("photo.jpg"), 400, 300);
    CDlgEditPic editor;
    ASSERT_TRUE(editor.SetPicturePath(photo));
    auto* width = Child<QLineEdit>(editor, "1102");
    auto* height = Child<QLineEdit>(editor, "1103");
    EXPECT_EQ(width->text(), QStringLiteral("400"));
    // The slider is a percentage of the source size: 50 of 400x300 gives 200x150 in both fields
    // and in the crop view.
    Child<QSlider>(editor, "1101")->setValue(50);
    EXPECT_EQ(width->text(), QStringLiteral("200"));
    EXPECT_EQ(height->text(), QStringLiteral("150"));
    EXPECT_EQ(editor.CropView()->ShownSize(), QSize(200, 150));

    const QString card = Picture(QStringLiteral("card.jpg"), 352, 260);
    CDlgEditPic second;
    ASSERT_TRUE(second.SetPicturePath(card));
    auto* presets = Child<QComboBox>(second, "21040");
    const int preset = presets->findText(QStringLiteral("176*130"));
    // The index must be above 0, so an entry at index 0 is never taken for this size.
    ASSERT_GT(preset, 0);
    QDir().mkpath(PreviewFolder());
    // Someone else's "1_card.jpg" is never overwritten.
    ASSERT_TRUE(QFile(photo).copy(PreviewFolder() + QStringLiteral("/1_card.jpg")));
    const QByteArray foreign = ReadFileBytes(PreviewFolder() + QStringLiteral("/1_card.jpg"));
    // Each resize is written to the preview folder as N_card.jpg with the lowest free N: first 0,
    // then 2, because 1 is already taken.
    for (const char* expected : {"0_card.jpg", "2_card.jpg"}) {
        second.OnPresetChanged(preset);
        const QString written = PreviewFolder() + QLatin1Char('/') + QLatin1String(expected);
        EXPECT_EQ(QImageReader(written).size(), QSize(176, 130)) << expected;
        EXPECT_EQ(second.CropView()->ShownPath(), written);
    }
    EXPECT_EQ(ReadFileBytes(PreviewFolder() + QStringLiteral("/1_card.jpg")), foreign);

    // Sizes out of 1..999 do nothing.
    const int files = QDir(PreviewFolder()).entryList(QDir::Files).size();
    // Width 0, width 1000, an empty height and a non-numeric width are all refused, and no file is
    // added.
    for (const auto& [w, h] : {std::pair{"0", "10"}, {"1000", "10"}, {"10", ""}, {"a", "5"}})
        EXPECT_FALSE(second.Resize(QLatin1String(w), QLatin1String(h)));
    EXPECT_EQ(QDir(PreviewFolder()).entryList(QDir::Files).size(), files);
}

// Saving goes next to the source as a_0.jpg, and the question shown first names that path and the
// picture's width and height.
TEST_F(PictureEditorTest, SaveWritesOnlyOnYes) {
    const QString photo = Picture(QStringLiteral("a.jpg"), 120, 90);
    const QString saved = m_folder->file(QStringLiteral("pics/a_0.jpg"));

    // "No": nothing written, the editor stays on its picture.
    {
        CDlgEditPic editor;
        ASSERT_TRUE(editor.SetPicturePath(photo));
        m_boxes.queueAnswer(IDNO);
        editor.OnOK();
        EXPECT_FALSE(QFile::exists(saved));
        EXPECT_EQ(editor.CropView()->ShownPath(), photo);
        ASSERT_EQ(m_boxes.shown().size(), 1u);
        EXPECT_TRUE(m_boxes.shown()[0].text.contains(saved));
        EXPECT_TRUE(m_boxes.shown()[0].text.contains(QStringLiteral("宽:120 高:90")));
    }
    // "确定" without a selection: the whole shown picture.
    {
        m_boxes.clear();
        CDlgEditPic editor;
        ASSERT_TRUE(editor.SetPicturePath(photo));
        editor.open();
        // No answer is queued here, so the recorder's default reply lets the save go ahead.
        editor.OnOK();
        EXPECT_EQ(editor.result(), 1003);
        EXPECT_EQ(editor.OutputPath(), saved);
        EXPECT_EQ(QImageReader(saved).size(), QSize(120, 90));
        const QString question = m_boxes.shown().at(0).text;
        // The question states the byte size of the saved file.
        EXPECT_TRUE(question.contains(QStringLiteral("文件大小: %1 字节").arg(QFileInfo(saved).size())));
        // Removed so the next block reads its cut from the same name.
        QFile::remove(saved);
    }
    // A selection at zoom 1: the source's pixels there.
    {
        m_boxes.clear();
        CDlgEditPic editor;
        ASSERT_TRUE(editor.SetPicturePath(photo));
        // At zoom 1 the selection is in source pixels, so the cut is 40x30 taken from (10,20).
        editor.CropView()->Select(QRect(10, 20, 40, 30));
        ASSERT_TRUE(editor.CropView()->Save());
        QImage cut(saved);
        ASSERT_EQ(cut.size(), QSize(40, 30));
        const QImage source(photo);
        for (const QPoint p : {QPoint(0, 0), QPoint(39, 29), QPoint(20, 15)}) {
            const QRgb a = cut.pixel(p), b = source.pixel(p + QPoint(10, 20));
            // Both pictures went through JPEG, so pixels are compared with a tolerance of 24 over
            // red and green rather than exactly.
            EXPECT_LE(std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)), 24);
        }
    }
}

TEST_F(PictureEditorTest, UnreadablePictureIsRefusedAndResizesNothing) {
    const QString broken = m_folder->file(QStringLiteral("pics/broken.jpg"));
    QDir().mkpath(QFileInfo(broken).absolutePath());
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("garbage");
    }
    CDlgEditPic editor;
    // A file that cannot be read as an image is refused with one message, and the editor then has
    // no picture.
    EXPECT_FALSE(editor.SetPicturePath(broken));
    EXPECT_EQ(m_boxes.texts(), QStringList{QStringLiteral("图片过大或无法读取")});
    EXPECT_FALSE(editor.Resize(QStringLiteral("100"), QStringLiteral("100")));
    Child<QSlider>(editor, "1101")->setValue(50);
    // Neither Resize nor the slider writes anything: the preview folder is missing or empty.
    EXPECT_FALSE(QDir(PreviewFolder()).exists() && !QDir(PreviewFolder()).isEmpty());
}

TEST_F(MmsPreviewTest, Screenshots) {
    // Runs only when a screenshot folder is given in the environment; otherwise the test is
    // skipped.
    const QString dir = qEnvironmentVariable("CORVELANE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVELANE_SCREENSHOT_DIR not set";
    CDlgMMSPreview::SetTickInterval(60000);
    const QString photo = Picture(QStringLiteral("photo.jpg"), 400, 300);
    const QString square = Picture(QStringLiteral("square.jpg"), 120, 120);
    ShootInBothLanguages(dir, [&](const ShotPath& path) {
        {
            CDlgMMSPreview preview;
            preview.SetFrames(
                {{QString(), photo, QString(), QStringLiteral("新品上市，欢迎选购。")},
                 {QString(), square, QString(), QStringLiteral("凭本彩信到店可享九折优惠。")},
                 {QString(), QString(), QString(), QStringLiteral("地址：人民路 88 号\n电话：12345678")}});
            preview.setWindowState(Qt::WindowNoState);
            preview.resize(820, 600);
            preview.open();
            // Resized again after open so the shot is 820x600 whatever size open itself sets.
            preview.resize(820, 600);
            // Pending events are handled so the layout and pane contents are drawn before the
            // grab.
            QApplication::processEvents();
            ASSERT_TRUE(preview.grab().save(path("mms-preview.png")));
            preview.reject();
        }
        {
            CDlgEditPic editor;
            ASSERT_TRUE(editor.SetPicturePath(photo));
            editor.setWindowState(Qt::WindowNoState);
            editor.resize(820, 600);
            editor.show();
            QApplication::processEvents();
            // A selection is made before the grab so the crop frame appears in the shot.
            editor.CropView()->Select(QRect(200, 70, 160, 120));
            ASSERT_TRUE(editor.grab().save(path("picture-editor.png")));
            editor.reject();
        }
    });
}
