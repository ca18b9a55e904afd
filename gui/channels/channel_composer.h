#pragma once
// The window shape the fax, voice and e-mail composers share, over the
// closing rule, busy state and balance query of every composer
// (ComposerWindow):
//
// - a banner (display name, hot line, nationwide number) in the caption
//   font and RGB 0,128,128, and a charging note in red;
// - a two-column recipient list (number or address, name) over the
//   composer's ComposerRows, with its count line ("... 共 %d 条记录") and a
//   context menu (by default "移出发送列表" and "过滤重复号码");
// - triples (number, name, extra) from a picker or the opener, appended from
//   the last to the first;
// - a busy state while a service call runs on the composer's worker: the
//   send buttons are hidden, the other controls locked, and the close box,
//   Esc and Cancel do not cut the call off (ComposerWindow);
// - closing: Enter does nothing; Cancel, Esc and the close box ask
//   ConfirmCloseIfEdited over the content and the list, then end with 1002.
//
// A composer derives from ChannelComposer, builds its Designer form, then
// calls SetupComposer with its widgets:
//
//   m_ui->setupUi(this);
//   ApplyControlIds(this);
//   ComposerParts parts;
//   parts.banner = m_ui->banner;          parts.chargeNote = m_ui->chargeNote;
//   parts.countLine = m_ui->countLine;    parts.countPattern = tr("传真号码列表 共 %d 条记录");
//   parts.list = m_ui->numberList;        parts.columns = {tr("传真号码"), tr("联系人")};
//   parts.rows = &m_rows;                 parts.sendButtons = {m_ui->sendNow, ...};
//   parts.lockedWhileBusy = {m_ui->addNumber, ...};
//   SetupComposer(parts);
//
// and overrides ContentText (what ConfirmCloseIfEdited looks at) and, where its
// menu differs, AddListMenuEntries / OnListMenuCommand. A send runs through
// RunBusy, whose completion comes back on the GUI thread.
#include "channels/composer_rows.h"
#include "gui/channels/composer_window.h"
#include "gui/widgets/virtual_list_ctrl.h"
#include "service/web_service_client.h"
#include "sms/call_runner.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QMenu;

struct ComposerParts {
    QLabel* banner = nullptr;     // display name, hot line, nationwide number
    QLabel* chargeNote = nullptr; // shown in red; may be null
    QLabel* countLine = nullptr;
    QString countPattern; // translated, "%d" for the number of rows
    CVirtualListCtrl* list = nullptr;
    QStringList columns; // two headings
    QList<int> columnWidths{95, 80};
    ComposerRows* rows = nullptr;    // the composer's; outlives the window's list
    QList<QWidget*> sendButtons;     // hidden while busy
    QList<QWidget*> lockedWhileBusy; // disabled while busy
};

// The list's shared context menu (the ids its commands have always had).
enum class ComposerListCommand {
    RemoveSelected = 10001,
    RemoveDuplicates = 10002,
};

class ChannelComposer : public ComposerWindow, public VirtualListOwner {
    Q_OBJECT
public:
    explicit ChannelComposer(QWidget* parent = nullptr);
    ~ChannelComposer() override;

    // Triples number, name, extra (the extra is not used), appended from the
    // last complete triple to the first; then the count line.
    void AppendTriples(const QStringList& triples);
    // The count line and the list's row count from the rows.
    void UpdateCount();

    // The rows selected in the list, ascending.
    std::vector<int> SelectedRows() const;
    // The context menu's commands (ComposerListCommand): 10001 removes the selected rows, 10002
    // filters duplicates; a composer adds its own.
    virtual void OnListMenuCommand(int id);

    // VirtualListOwner: the rows' cells.
    QString CellText(int row, int column) override;

protected:
    void SetupComposer(const ComposerParts& parts);
    const ComposerParts& Parts() const { return m_parts; }

    // Runs `call` on the composer's worker, busy meanwhile; `done` runs on
    // the GUI thread with its answer after the busy state ended. False (not
    // busy) when the worker could not take it.
    template <typename Answer> bool RunBusy(std::function<Answer()> call, std::function<void(Answer)> done) {
        SetBusy(true);
        QPointer<ChannelComposer> self(this);
        const bool started = m_runner->Run<Answer>(this, std::move(call), [self, done](Answer answer) {
            if (!self)
                return;
            self->SetBusy(false);
            done(std::move(answer));
        });
        if (!started) {
            SetBusy(false);
            return false;
        }
        // Given up on at a quit: `done` gets the answer of a call nobody
        // answered, so the outcome is recorded as unknown.
        m_abandonCall = [this, done] {
            if (!m_runner->Abandon())
                return;
            SetBusy(false);
            done(Answer{-1, CallOutcome::NoAnswer});
        };
        return true;
    }
    // Adds the menu entries for a right click on `hitRow` (-1: no row).
    virtual void AddListMenuEntries(QMenu& menu, int hitRow);
    // The rows of the list, which ConfirmCloseIfEdited looks at with the
    // content (ContentText: the document path, the subject and text).
    int ListedRows() const override;
    // Gives up on the call of RunBusy, recorded as unanswered. (A single
    // call ends by itself: StopAfterWorkInFlight has nothing to ask.)
    void AbandonForQuit() override;

private:
    void OnListContextMenu(const QPoint& pos);

    ComposerParts m_parts;
    std::unique_ptr<CallRunner> m_runner;
    std::function<void()> m_abandonCall;
};
