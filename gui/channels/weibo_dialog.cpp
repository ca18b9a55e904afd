/*
 * Shows a microblog account's timeline, and the comments on one chosen status, in a widget laid
 * over another page, once an authorisation code has been exchanged for an access token. Every
 * network call goes through RunRequest: the work runs through m_job with a shared HttpCancel,
 * results go into a shared_ptr that the second callback reads, and only one request can run at a
 * time. m_mode says whether the list holds the timeline or one status's comments. Each list item
 * keeps its record id in Qt::UserRole, which EntryRecord reads to find the record again for the
 * reply, forward and XML export commands of the context menu.
 */
#include "gui/channels/weibo_dialog.h"

#include "channels/weibo_download.h"
#include "channels/weibo_export.h"
#include "core/app_globals.h"
#include "core/deployment.h"
#include "core/http.h"
#include "core/log.h"
#include "gui/shell/status_line.h"
#include "gui/sms/send_sms_dialog.h"
#include "gui/widgets/deployment_pages.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/multiline_list_box.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/msgbox.h"

#include "ui_weibo_dialog.h"

#include <QMenu>
#include <QPushButton>

namespace {

// What one fetch of the timeline or of a comment list brought.
struct Fetched {
    // Stays -1 when the fetch fails, and records can end up shorter than count, because a record
    // whose get fails is left out.
    int count = -1;
    QString error;
    std::vector<WeiboRecord> records;
};

// Runs on the worker: `fetch` gives the count (-1 failure), `get` each record.
template <typename Fetch, typename Get>
void FetchInto(CWeiboClient& client, Fetched& out, Fetch fetch, Get get) {
    out.count = fetch();
    // LastError is read right after the list call, before the per-record reads, so it describes
    // the list fetch.
    out.error = client.LastError();
    for (int i = 0; i < out.count; ++i) {
        WeiboRecord record;
        // Each get returning non-zero is dropped silently: a count of 3 with one failing get
        // leaves 2 records.
        if (get(i, record) == 0)
            out.records.push_back(std::move(record));
    }
}

void FetchTimeline(CWeiboClient& client, Fetched& out) {
    FetchInto(
        client, out, [&client] { return client.GetUserTimeline(); },
        [&client](int i, WeiboRecord& r) { return client.GetStatus(i, r); });
}

void FetchComments(CWeiboClient& client, qint64 statusId, Fetched& out) {
    // Same shape as the timeline, but the list call is made for statusId and the records are read
    // as indexes 0 to count-1.
    FetchInto(
        client, out, [&client, statusId] { return client.GetComments(statusId); },
        [&client](int i, WeiboRecord& r) { return client.GetComment(i, r); });
}

} // namespace

CDlgWeibo::CDlgWeibo(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CDlgWeibo>()), m_client(std::make_unique<CWeiboClient>()) {
    m_ui->setupUi(this);
    ApplyControlIds(this);
    // Qt::Widget makes the dialog a child widget instead of a separate top-level window.
    setWindowFlags(Qt::Widget);
    // It lies over the received page, which must not show through.
    setAutoFillBackground(true);

    connect(m_ui->login, &QPushButton::clicked, this, &CDlgWeibo::Login);
    connect(m_ui->refresh, &QPushButton::clicked, this, [this] { ShowTimeline(true); });
    connect(m_ui->back, &QPushButton::clicked, this, [this] { ShowTimeline(false); });
    connect(m_ui->list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        m_ui->list->setCurrentItem(item);
        ShowComments();
    });
    connect(m_ui->list, &QWidget::customContextMenuRequested, this, &CDlgWeibo::OnContextMenu);

    const QString token = ReadWeiboAccessToken(g_strAccountIni);
    // A stored token shorter than kMinTokenLength counts as none, and the user is asked to
    // authorise again.
    if (token.size() >= CWeiboClient::kMinTokenLength) {
        m_client->SetAccessToken(token);
        // The mode is set although nothing has been fetched, so double-clicks and menus behave as
        // on an empty timeline.
        m_mode = TimelineShown; // the list stays empty until "刷新"
        ShowAuthorisation(false);
    } else {
        // A microblog service never configured says which key to set.
        OpenDeploymentPage(CWeiboClient::AuthorizeUrl(), DeploymentKey::WeiboApiUrl);
        ShowAuthorisation(true);
        m_ui->code->setFocus();
    }
}

CDlgWeibo::~CDlgWeibo() {
    // Cancelling first lets a running request end; the status bar slot is cleared only when a job
    // was still running, before the job is stopped.
    if (m_cancel)
        m_cancel->cancel();
    if (m_job.Running())
        g_hStatusBar(2, QString());
    m_job.Stop();
}

CMultiLineListBox* CDlgWeibo::List() const {
    return m_ui->list;
}

void CDlgWeibo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_mode == NotAuthorised)
        m_ui->code->setFocus();
}

// ---- state ---------------------------------------------------------------------

void CDlgWeibo::ShowAuthorisation(bool waiting) {
    m_ui->codePrompt->setVisible(waiting);
    m_ui->code->setVisible(waiting);
    m_ui->login->setVisible(waiting);
    m_ui->list->setVisible(!waiting);
    // Reapplies the enabled states, since refresh and back depend on the list's visibility that
    // just changed.
    SetBusy(Busy());
}

void CDlgWeibo::SetBusy(bool busy) {
    // Before the login there is no timeline to fetch or return to.
    const bool authorised = m_ui->list->isVisibleTo(this);
    m_ui->login->setEnabled(!busy);
    m_ui->refresh->setEnabled(!busy && authorised);
    m_ui->back->setEnabled(!busy && authorised);
    m_ui->list->setEnabled(!busy);
    if (m_reply)
        m_reply->SetBusy(busy);
}

bool CDlgWeibo::RunRequest(std::function<void()> work, std::function<void()> then) {
    // A second request while one runs is refused with false; the controls are disabled meanwhile,
    // so this mostly guards the reply window.
    if (m_job.Running())
        return false;
    auto cancel = std::make_shared<HttpCancel>();
    // m_cancel lets the destructor cancel the request; the work lambda holds its own copy, so the
    // object lives as long as the work does.
    m_cancel = cancel;
    SetBusy(true);
    g_hStatusBar(2, tr("正在处理..."));
    m_job.Run(
        [cancel, work = std::move(work)] {
            HttpCancelScope scope(*cancel);
            work();
            return true;
        },
        [this, then = std::move(then)](bool) {
            m_cancel.reset();
            // The busy state is cleared before then() runs, so a then() that starts another
            // request, as the login's does, is not blocked by the one ending.
            SetBusy(false);
            g_hStatusBar(2, QString());
            then();
        });
    return true;
}

// ---- entries -------------------------------------------------------------------

void CDlgWeibo::ClearEntries() {
    m_ui->list->clear();
}

void CDlgWeibo::AddEntry(const QString& text, std::optional<qint64> id) {
    // The list widget takes ownership of the item; clear() deletes it.
    auto* item = new QListWidgetItem(text, m_ui->list);
    // Error lines and the "no comments" line carry no id, so EntryRecord gives nullopt for them
    // and the commands needing a record stay disabled.
    if (id)
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(*id));
}

void CDlgWeibo::AddErrorEntry(const QString& error) {
    // Long error texts are cut to kWeiboShownErrorChars characters.
    AddEntry(tr("错误信息：\r\n%1 \r\n \r\n").arg(error.left(kWeiboShownErrorChars)));
}

std::optional<qint64> CDlgWeibo::EntryRecord(int row) const {
    // A row of -1 (no selection) or past the end yields no item, and so nullopt.
    const QListWidgetItem* item = m_ui->list->item(row);
    if (!item)
        return std::nullopt;
    const QVariant id = item->data(Qt::UserRole);
    if (!id.isValid())
        return std::nullopt;
    return id.toLongLong();
}

int CDlgWeibo::SelectedRow() const {
    return m_ui->list->currentRow();
}

const WeiboRecord* CDlgWeibo::FindRecord(const std::vector<WeiboRecord>& records,
                                         std::optional<qint64> id) const {
    if (!id)
        return nullptr;
    // Linear search by id; null when the id is absent or matches no record.
    for (const WeiboRecord& record : records)
        if (record.id == *id)
            return &record;
    return nullptr;
}

// ---- timeline and comments -----------------------------------------------------

void CDlgWeibo::Login() {
    if (Busy())
        return;
    const QString code = m_ui->code->text();
    // The token lives in a shared_ptr because the work and the callback both use it after Login
    // has returned.
    auto token = std::make_shared<std::optional<QString>>();
    CWeiboClient* client = m_client.get();
    RunRequest([client, code, token] { *token = client->GetAccessToken(code); },
               [this, token] {
                   // A failed exchange leaves the code prompt showing, with no message.
                   if (!*token)
                       return;
                   // A token that cannot be saved is only logged; the login still goes on to the
                   // timeline.
                   if (!SaveWeiboAccessToken(g_strAccountIni, **token))
                       LogWrite(g_logRun, "ERROR,CDlgWeibo,cannot write " + LogEscape(g_strAccountIni));
                   ShowAuthorisation(false);
                   ShowTimeline(true);
               });
}

void CDlgWeibo::ShowTimeline(bool fetch) {
    if (Busy())
        return;
    m_mode = TimelineShown;
    // Without a fetch, the list is redrawn from the cached m_statuses or m_timelineError; the back
    // button uses this to leave the comments.
    if (!fetch) {
        FillTimeline();
        return;
    }
    ClearEntries();
    auto fetched = std::make_shared<Fetched>();
    CWeiboClient* client = m_client.get();
    RunRequest([client, fetched] { FetchTimeline(*client, *fetched); },
               [this, fetched] {
                   // On failure count is -1 and FetchInto added nothing, so m_statuses ends up
                   // empty and the error is kept for FillTimeline to show.
                   m_statuses = std::move(fetched->records);
                   m_timelineError.reset();
                   if (fetched->count < 0)
                       m_timelineError = fetched->error;
                   FillTimeline();
               });
}

void CDlgWeibo::FillTimeline() {
    ClearEntries();
    if (m_timelineError) {
        AddErrorEntry(*m_timelineError);
        return;
    }
    for (const WeiboRecord& status : m_statuses)
        AddEntry(tr("用户：%1 \r\n%2\r\n").arg(status.userName, status.text), status.id);
}

void CDlgWeibo::ShowComments() {
    if (Busy() || m_mode != TimelineShown)
        return;
    // The error entry holds no status: nothing to show the comments of.
    const std::optional<qint64> id = EntryRecord(SelectedRow());
    if (!id)
        return;
    const WeiboRecord* status = FindRecord(m_statuses, id);
    // When the id is not among m_statuses, a blank record carrying only the id is used, so a reply
    // still knows which status it belongs to.
    m_commentedStatus = status ? *status : WeiboRecord{};
    m_commentedStatus.id = *id;
    m_comments.clear();
    // The mode changes before the fetch; a failed fetch leaves the comments view holding one error
    // line, left with the back button.
    m_mode = CommentsShown;
    ClearEntries();
    auto fetched = std::make_shared<Fetched>();
    CWeiboClient* client = m_client.get();
    const qint64 statusId = *id;
    RunRequest([client, fetched, statusId] { FetchComments(*client, statusId, *fetched); },
               [this, fetched] {
                   if (fetched->count < 0) {
                       AddErrorEntry(fetched->error);
                       return;
                   }
                   m_comments = std::move(fetched->records);
                   if (m_comments.empty()) {
                       AddEntry(tr("该微博没有评论！"));
                       return;
                   }
                   for (const WeiboRecord& comment : m_comments)
                       AddEntry(tr("该评论来自用户：%1 \r\n%2\r\n").arg(comment.userName, comment.text),
                                comment.id);
               });
}

// ---- context menu --------------------------------------------------------------

void CDlgWeibo::OnContextMenu(const QPoint& pos) {
    QListWidgetItem* item = m_ui->list->itemAt(pos);
    // A right click on empty space opens no menu.
    if (!item)
        return;
    const std::unique_ptr<QMenu> menu = CreateContextMenu(m_ui->list->row(item));
    if (!menu)
        return;
    QAction* chosen = menu->exec(m_ui->list->viewport()->mapToGlobal(pos));
    if (chosen && chosen->isEnabled())
        OnMenuCommand(chosen->objectName().toInt());
}

std::unique_ptr<QMenu> CDlgWeibo::CreateContextMenu(int row) {
    if (row < 0 || row >= m_ui->list->count())
        return nullptr;
    // A right click only selects; the comments come with a double-click.
    m_ui->list->setCurrentRow(row);
    const bool record = EntryRecord(row).has_value();
    auto menu = std::make_unique<QMenu>(this);
    auto add = [&](WeiboCommand command, const QString& text, bool enabled) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::number(int(command)));
        action->setEnabled(enabled);
    };
    // For example the timeline menu holds forward and export, the comments menu reply and forward;
    // forward stays enabled even on an error line.
    if (m_mode == CommentsShown)
        add(WeiboCommand::Reply, tr("回复该评论"), record);
    add(WeiboCommand::ForwardAsSms, tr("转发为短信"), true);
    if (m_mode == TimelineShown)
        add(WeiboCommand::Export, tr("导出该条微博为xml文件"), record);
    return menu;
}

void CDlgWeibo::OnMenuCommand(int id) {
    if (Busy())
        return;
    switch (WeiboCommand(id)) {
    case WeiboCommand::Reply:
        OpenReply();
        break;
    case WeiboCommand::ForwardAsSms:
        Forward();
        break;
    case WeiboCommand::Export:
        ExportStatus();
        break;
    default:
        break;
    }
}

void CDlgWeibo::OpenReply() {
    if (m_mode != CommentsShown)
        return;
    const WeiboRecord* comment = FindRecord(m_comments, EntryRecord(SelectedRow()));
    if (!comment)
        return;
    // Made once, parented to this dialog and reused; each opening only swaps the records it
    // answers.
    if (!m_reply) {
        m_reply = new CDlgWeiboReply(this, *m_client,
                                     [this](std::function<void()> work, std::function<void()> then) {
                                         return RunRequest(std::move(work), std::move(then));
                                     });
    }
    m_reply->SetRecords(m_commentedStatus, *comment);
    m_reply->show();
    m_reply->raise();
    m_reply->activateWindow();
}

void CDlgWeibo::Forward() {
    const QListWidgetItem* item = m_ui->list->item(SelectedRow());
    if (!item)
        return;
    // The status or comment without its "用户：" line.
    const QString text = item->text();
    // For "用户：a \r\nhello\r\n" the first '\n' ends the user line, and mid gives "hello\r\n"; text
    // without a line break prefills nothing.
    const int lineBreak = text.indexOf(QLatin1Char('\n'));
    CDlgSendSMS composer(this, 1);
    composer.SetPrefillContent(lineBreak < 0 ? QString() : text.mid(lineBreak + 1));
    RunModal(composer);
}

void CDlgWeibo::ExportStatus() {
    if (m_mode != TimelineShown)
        return;
    const WeiboRecord* found = FindRecord(m_statuses, EntryRecord(SelectedRow()));
    if (!found)
        return;
    // Copied so the work and the callback keep their own record, whatever happens to m_statuses
    // while the request runs.
    const WeiboRecord status = *found;
    struct Exported {
        QString headPic;
        QString attachedPic;
        Fetched comments;
    };
    auto out = std::make_shared<Exported>();
    CWeiboClient* client = m_client.get();
    RunRequest(
        [client, status, out] {
            const QString folder = WeiboPictureFolder();
            // A status without a picture has no address: nothing to fetch.
            if (!status.avatarLarge.isEmpty())
                out->headPic = DownloadFollowingOnce(status.avatarLarge, folder);
            if (!status.originalPic.isEmpty())
                out->attachedPic = DownloadFollowingOnce(status.originalPic, folder);
            // The comments come in the same job as the pictures, so the export needs a single
            // request.
            FetchComments(*client, status.id, out->comments);
        },
        [this, status, out] {
            // A file without the comments would pass for the whole status.
            if (out->comments.count < 0) {
                ShowMessageBox(
                    tr("获取评论失败，未导出：\r\n%1").arg(out->comments.error.left(kWeiboShownErrorChars)),
                    mb::Ok | mb::IconWarning);
                return;
            }
            // The file is only asked for once the data has arrived; cancelling the file dialog
            // exports nothing.
            const QString path =
                ChooseSaveFile(this, tr("XML文件(*.xml)|*.xml||"), tr("单条微博"), QStringLiteral("xml"));
            if (path.isEmpty())
                return;
            QString error;
            // The picture fields get whatever the downloads returned, and stay empty for a status
            // without that picture.
            if (!SaveWeiboXml(path,
                              BuildWeiboXml(status, out->comments.records, out->headPic, out->attachedPic),
                              error))
                ShowMessageBox(tr("导出失败：%1").arg(error), mb::Ok | mb::IconWarning);
        });
}
