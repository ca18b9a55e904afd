// The MMS composer's .mms file: the frames and title exported to it or
// imported from it on a worker, with the progress bar, stopped when the
// window closes.
#include "gui/channels/send_mms_dialog.h"

#include "channels/mms_file.h"
#include "gui/channels/mms_frame_dialog.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/worker_progress.h"
#include "platform/msgbox.h"

#include "ui_send_mms_dialog.h"

#include <memory>

// Refuses while a job runs. The title and the frame contents are read at the click, so the file
// holds what the window showed then.
void CDlgSendMMS::OnExport() {
    if (Working())
        return;
    const QString path =
        ChooseSaveFile(this, tr("Mms文件(*.mms)|*.mms||"), m_ui->title->text(), QStringLiteral("mms"));
    if (path.isEmpty())
        return;
    // The path, title and frames are captured by value. Edits made while the worker runs do not
    // reach the exported file.
    RunFileJob([path, title = m_ui->title->text(), frames = EditorContents()](
                   const auto& progress) { return ExportMms(path, title, frames, progress); },
               [](bool ok) {
                   ShowMessageBox(ok ? tr("导出本条彩信成功!") : tr("导出本条彩信失败!"),
                                  mb::Ok | mb::IconInformation);
               });
}

void CDlgSendMMS::OnImport() {
    if (Working())
        return;
    const QString path = ChooseOpenFile(this, tr("Mms文件(*.mms)|*.mms||"));
    if (path.isEmpty())
        return;
    struct Loaded {
        QString title;
        std::vector<MMSCONTENT> frames;
    };
    // Both lambdas share ownership of this holder. Whichever of them finishes last releases it.
    // The work fills it and the completion reads it.
    auto loaded = std::make_shared<Loaded>();
    RunFileJob(
        [path, loaded, folder = MmsPartFolder()](const auto& progress) {
            return ImportMms(path, &loaded->title, &loaded->frames, folder, progress);
        },
        [this, loaded](bool ok) {
            // A failed import changes nothing here.
            if (!ok || loaded->frames.empty()) {
                // An import that reports success but yields no frames is refused the same way. The
                // current frames are then not replaced by an empty set.
                ShowMessageBox(tr("导入彩信失败!"), mb::Ok | mb::IconInformation);
                return;
            }
            // ShowFrames replaces every editor. The title, frame buttons and size line are then
            // brought in line with the new frames.
            ShowFrames(loaded->frames);
            m_ui->title->setText(loaded->title);
            UpdateFrameButtons();
            UpdateSizeText();
            ShowMessageBox(tr("导入彩信成功!"), mb::Ok | mb::IconInformation);
        });
}

bool CDlgSendMMS::FileJobRunning() const {
    // m_fileJob is tested for null before it is asked.
    return m_fileJob && m_fileJob->Running();
}

void CDlgSendMMS::RunFileJob(std::function<bool(const std::function<bool(qint64, qint64)>& progress)> work,
                             std::function<void(bool ok)> then) {
    // The bar counts in thousandths, the unit the permille callback below delivers.
    m_ui->progress->setRange(0, 1000);
    m_ui->progress->setValue(0);
    m_ui->progress->setVisible(true);
    auto progress = QueuedPermilleProgress(
        this,
        [this](int permille) {
            // A tick that arrives after the job has ended would otherwise move the bar, which the
            // completion has already hidden.
            if (FileJobRunning())
                m_ui->progress->setValue(permille);
        },
        m_fileJob->StopFlag());
    m_fileJob->Run([work = std::move(work), progress] { return work(progress); },
                   [this, then = std::move(then)](bool ok) {
                       // The completion first hides the bar and re-enables the controls, and only
                       // then runs the caller's handler. The handler therefore sees the window
                       // idle.
                       m_ui->progress->setVisible(false);
                       UpdateControls();
                       then(ok);
                   });
    // Run at once, so the controls reflect the job that has just started.
    UpdateControls();
}
