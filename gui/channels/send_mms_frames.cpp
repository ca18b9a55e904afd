// The MMS composer's frames: one editor per tab, added, deleted and
// relabelled up to the frame bound, loaded from a stored record, the size
// line, and the current frame's picture edited or all frames previewed.
#include "gui/channels/send_mms_dialog.h"

#include "channels/mms_checks.h"
#include "channels/mms_file.h"
#include "core/database.h"
#include "core/log.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "gui/channels/edit_pic_dialog.h"
#include "gui/channels/mms_frame_dialog.h"
#include "gui/channels/mms_preview_dialog.h"
#include "gui/channels/send_mms_internal.h"
#include "gui/widgets/modal_runner.h"
#include "platform/msgbox.h"

#include "ui_send_mms_dialog.h"

#include <QSignalBlocker>

#include <algorithm>

namespace {

// The frames of a stored record, in frame order. False when the query failed.
bool ReadStoredFrames(sqlite3* db, int sendId, std::vector<MMSCONTENT>* frames) {
    // Ordering by sendIDChildID returns the rows in frame order, which becomes the tab order.
    SqlStatement st(db, "SELECT soundFileFullPath,pictureFullPath,txtContent FROM attachmentContent "
                        "WHERE sendID=? ORDER BY sendIDChildID");
    if (!st.ok())
        return false;
    st.bind(1, sendId);
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        MMSCONTENT frame;
        frame.soundPath = st.qtext(0);
        frame.picturePath = st.qtext(1);
        frame.text = st.qtext(2);
        frames->push_back(frame);
    }
    // The loop stops at the first result that is not a row. Only SQLITE_DONE means every row was
    // read. After a step error it returns false, and the frames read so far stay in the vector.
    return rc == SQLITE_DONE;
}

} // namespace

// A failed read is only logged. Whatever frames were read before the error are still shown.
void CDlgSendMMS::LoadStoredFrames() {
    std::vector<MMSCONTENT> stored;
    if (!ReadStoredFrames(g_pDB, m_sendId, &stored))
        LogWriteString(g_logRun, QStringLiteral("读取彩信附件记录出错了"));
    RemoveAllFrames();
    // A record without frames still opens with one empty frame to fill.
    if (stored.empty())
        AddFrame(0);
    else
        ShowFrames(stored);
    UpdateFrameButtons();
    UpdateSizeText();
}

// ---- frames -------------------------------------------------------------------

CDlgMMSFrame* CDlgSendMMS::FrameEditor(int index) const {
    // Any index outside the editors, such as -1, gives null rather than an out-of-range access.
    if (index < 0 || index >= FrameCount())
        return nullptr;
    return m_editors[static_cast<size_t>(index)];
}

std::vector<MMSCONTENT> CDlgSendMMS::EditorContents() const {
    std::vector<MMSCONTENT> contents;
    // Gives one content per editor, in tab order, because m_editors is kept parallel to the tabs.
    contents.reserve(m_editors.size());
    for (const CDlgMMSFrame* editor : m_editors)
        contents.push_back(editor->Content());
    return contents;
}

void CDlgSendMMS::RelabelTabs(int from) {
    // Only tabs from `from` on change their number. For example, inserting at index 2 relabels tab
    // 2 as frame 3, tab 3 as frame 4, and so on.
    for (int i = std::max(0, from); i < m_ui->frames->count(); ++i)
        m_ui->frames->setTabText(i, MmsNumbered(tr("第%d帧"), i + 1));
}

void CDlgSendMMS::AddFrame(int index, const MMSCONTENT* content) {
    // At the frame bound the call does nothing. Callers that go through FrameRequested do not see
    // this.
    if (FrameCount() >= kMmsMaxFrames)
        return;
    // An index out of range, such as the -1 from FrameRequested, appends the frame at the end.
    if (index < 0 || index > FrameCount())
        index = FrameCount();
    auto* editor = new CDlgMMSFrame(m_ui->frames, m_personalised);
    if (content)
        editor->FillFromContent(*content);
    connect(editor, &CDlgMMSFrame::SizeChanged, this, &CDlgSendMMS::UpdateSizeText);
    // Further pictures chosen together open frames of their own at the end.
    connect(editor, &CDlgMMSFrame::FrameRequested, this, [this](const MMSCONTENT& picture) {
        // The new frame is appended. Once the tabs are ready it also becomes current. At the bound
        // it is silently dropped.
        AddFrame(-1, &picture);
        UpdateFrameButtons();
        UpdateSizeText();
    });
    // m_editors must stay in the same order as the tab pages. FrameEditor, EditorContents and
    // OnDeleteFrame all index it by tab number.
    m_editors.insert(m_editors.begin() + index, editor);
    {
        // The tab widget would report the new tab as current while it is
        // inserted; which frame is current is decided here.
        const QSignalBlocker blocker(m_ui->frames);
        m_ui->frames->insertTab(index, editor, QString());
        RelabelTabs(index);
        // While ShowFrames fills the tabs, the current tab stays at the clamped m_current, which
        // is 0 after RemoveAllFrames. It therefore does not move through every loaded frame.
        // Otherwise the new frame becomes current.
        if (m_tabsReady)
            m_ui->frames->setCurrentIndex(index);
        else
            m_ui->frames->setCurrentIndex(std::clamp(m_current, 0, FrameCount() - 1));
    }
    // With the signals blocked, OnTabChange did not run, so m_current is set here by hand.
    if (m_tabsReady)
        m_current = index;
}

void CDlgSendMMS::UpdateFrameButtons() {
    // Add is allowed only below the bound. Delete is allowed only while more than one frame
    // exists, so the last frame cannot be removed.
    m_ui->addFrame->setEnabled(!Working() && FrameCount() < kMmsMaxFrames);
    m_ui->deleteFrame->setEnabled(!Working() && FrameCount() > 1);
}

void CDlgSendMMS::OnAddFrame() {
    if (Working() || FrameCount() >= kMmsMaxFrames)
        return;
    // The new frame goes right after the current one. With current 1 it is inserted at 2, and
    // RelabelTabs renumbers tab 2 onward.
    AddFrame(m_current + 1);
    UpdateFrameButtons();
    UpdateSizeText();
}

void CDlgSendMMS::OnDeleteFrame() {
    if (Working() || FrameCount() <= 1)
        return;
    const int index = m_current;
    CDlgMMSFrame* editor = m_editors[static_cast<size_t>(index)];
    // The editor leaves m_editors before its tab, so the two stay aligned. The object itself is
    // deleted only after the tab widget has dropped it.
    m_editors.erase(m_editors.begin() + index);
    {
        const QSignalBlocker blocker(m_ui->frames);
        m_ui->frames->removeTab(index);
        RelabelTabs(index);
        // The frame after the deleted one takes its place; after the last,
        // the one before it.
        m_current = std::min(index, FrameCount() - 1);
        // The tab widget is synced to m_current with signals still blocked.
        m_ui->frames->setCurrentIndex(m_current);
    }
    // QTabWidget::removeTab does not delete the page widget, so the editor is deleted here.
    delete editor;
    UpdateFrameButtons();
    UpdateSizeText();
}

void CDlgSendMMS::OnTabChange(int index) {
    // Ignores the -1 emitted when the tab widget becomes empty, and any index the editors list
    // does not cover.
    if (index < 0 || index >= FrameCount())
        return;
    m_current = index;
    m_ui->sendNow->setFocus();
}

void CDlgSendMMS::RemoveAllFrames() {
    // Blocking signals keeps OnTabChange from running with shifting indices while the tabs are
    // removed.
    const QSignalBlocker blocker(m_ui->frames);
    while (m_ui->frames->count() > 0)
        m_ui->frames->removeTab(0);
    // removeTab leaves the pages alive, so every editor is deleted here and the list emptied.
    for (CDlgMMSFrame* editor : m_editors)
        delete editor;
    m_editors.clear();
    m_current = 0;
}

void CDlgSendMMS::ShowFrames(const std::vector<MMSCONTENT>& contents) {
    RemoveAllFrames();
    // Clearing m_tabsReady makes each AddFrame keep the current tab where it is, instead of
    // selecting every new frame.
    m_tabsReady = false;
    // Contents beyond kMmsMaxFrames are dropped.
    for (size_t i = 0; i < contents.size() && i < static_cast<size_t>(kMmsMaxFrames); ++i)
        AddFrame(static_cast<int>(i), &contents[i]);
    m_current = 0;
    {
        const QSignalBlocker blocker(m_ui->frames);
        m_ui->frames->setCurrentIndex(0);
    }
    // Set again so frames added later become current.
    m_tabsReady = true;
}

void CDlgSendMMS::UpdateSizeText() {
    // The size line is recomputed from every editor's content on each change.
    m_ui->sizeText->setText(MmsSizeText(EditorContents()));
}

// ---- picture, preview -----------------------------------------------------------

void CDlgSendMMS::OnEditPicture() {
    // editor is null when m_current is out of range, and the method then stops.
    CDlgMMSFrame* editor = FrameEditor(m_current);
    if (Working() || !editor)
        return;
    MMSCONTENT content = editor->Content();
    if (content.picturePath.isEmpty()) {
        ShowMessageBox(LoadStr(295), mb::Ok | mb::IconWarning);
        return;
    }
    // Compares the path's last three characters, case-insensitively. So "a.GIF" is refused, and so
    // is any path ending in "gif".
    if (content.picturePath.right(3).compare(QLatin1String("gif"), Qt::CaseInsensitive) == 0) {
        ShowMessageBox(LoadStr(296), mb::Ok | mb::IconWarning);
        return;
    }
    CDlgEditPic picture(this);
    picture.SetPicturePath(content.picturePath);
    // Only a result of 1003 applies the edited picture. Any other result leaves the frame
    // unchanged.
    if (RunModal(picture) != 1003)
        return;
    // Only the picture path changes. The sound and text read from Content() are written back as
    // they were.
    content.picturePath = picture.OutputPath();
    editor->FillFromContent(content);
    UpdateSizeText();
}

void CDlgSendMMS::OnPreview() {
    if (Working())
        return;
    CDlgMMSPreview preview(this);
    // The preview gets a snapshot of the frames taken now.
    preview.SetFrames(EditorContents());
    RunModal(preview);
}
