/*
 * Builds the pending-messages page that the SMS and MMS kinds share. It has three sortable views
 * over the immediate, timed and cyclic row stores of a PendingQueues, a row of action buttons and
 * a count label. The CSmsBatch member works on the immediate store and is registered with the
 * worker as that kind's queue, so the sending threads take batches from the same rows the first
 * view shows. Button handlers change the stores through m_batch or m_queues and then call Sync on
 * the shown view's model. Two timers save the queues and check the timed and cyclic items, and
 * count changes from any thread reach the label through PostCountLabel.
 */
#include "core/SMSSendingListDlg.h"

#include "core/GlobalImages.h"
#include "core/Globals.h"
#include "core/Helpers.h"
#include "core/RecordLog.h"
#include "core/Scheduler.h"
#include "platform/AppPath.h"
#include "platform/AtomicFile.h"
#include "platform/RowStoreModel.h"
#include "platform/Seams.h"
#include "platform/TextCodec.h"
#include "uikit/Resources.h"
#include "uikit/SortListCtrl.h"
#include "uikit/WaitCursor.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

// The SMS page's destructor clears this only while it still points at the object being destroyed.
CSMSSendingListDlg* g_pSMSSendingListDlg = nullptr;

namespace {

using namespace smsbatch;

// Widths of the immediate list's columns by index; column 2 takes the kind's width instead, and
// the timed and cyclic lists widen column 4 to 140.
const int kImmediateWidths[12] = {90, 120, 80, 350, 0, 0, 0, 0, 0, 0, 120, 0};

// Column titles for list 1 (immediate), 2 (timed) or 3 (cyclic); column 2 takes the kind's header,
// and the cyclic list retitles columns 4 and 6 for its period and last send date.
QStringList Headers(int list, const PendingPageKind& kind) {
    QStringList h = {"发送类型", "接收号码", "接收人", "彩信标题（或短信内容）", "定时发送时间",
                     "彩信资源编号", "信息提交时间", "彩信文件", "处理状态", "发送设备",
                     "彩信大小（粗略值）", "彩信编号"};
    h[2] = QString::fromUtf8(kind.column2);
    if (list == 3) {
        h[4] = "发送周期和时间";
        h[6] = "上次发送日期";
    }
    return h;
}

QPixmap Bitmap(int id) { return QPixmap::fromImage(uikit::res::Bitmap(id)); }

// The view buttons' bitmaps: shown / not shown.
const int kViewBitmaps[3][2] = {{480, 481}, {485, 486}, {488, 489}};

// The numeric id goes into the object name, the way every widget of the page is labelled.
QPushButton* MakeButton(QWidget* parent, int id, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::number(id));
    return b;
}

}  // namespace

// The SMS kind: its template id, the SMS queue kind, the column 2 header and an 80-pixel width for
// that column.
const PendingPageKind kSmsPage{CSMSSendingListDlg::IDD, queue::Kind::Sms, "接收人", 80};

// m_batch is built on m_queues.Immediate(), which works only because m_queues is declared before
// m_batch and so is constructed first.
CPendingPage::CPendingPage(const PendingPageKind& kind, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_queues(kind.kind), m_batch(m_queues.Immediate(), kind.kind) {
    setObjectName(QString::number(kind.idd));
    OnInitDialog();
}

// Unregisters the batch from the worker and drops the count callback first, so the worker and the
// queues no longer hold references into this page.
CPendingPage::~CPendingPage() {
    if (IsMms()) worker::ClearMmsQueue(&m_batch);
    else worker::ClearSmsQueue(&m_batch);
    m_queues.SetCountChangedHandler(nullptr);
    // The models follow the row stores, which are members: they go first.
    for (uikit::CSortListCtrl*& v : m_views) {
        delete v;
        v = nullptr;
    }
}

rows::RowStore& CPendingPage::List(int n) {
    // Any n other than 2 or 3 gives the immediate store, e.g. 0 or 4.
    return n == 2 ? m_queues.Timed() : n == 3 ? m_queues.Cyclic() : m_queues.Immediate();
}

// n is clamped to 1..3, so 0 gives the immediate view and 5 the cyclic one.
uikit::CSortListCtrl* CPendingPage::View(int n) const { return m_views[std::clamp(n, 1, 3) - 1]; }

void CPendingPage::OnInitDialog() {
    auto* top = new QHBoxLayout;
    const QString viewTexts[3] = {"即时发送", "定时发送", "循环发送"};
    const int viewIds[3] = {1050, 1051, 1330};
    for (int i = 0; i < 3; ++i) {
        m_btnView[i] = MakeButton(this, viewIds[i], viewTexts[i]);
        // Only the first button gets its shown bitmap, in step with m_nShownList starting at 1.
        m_btnView[i]->setIcon(Bitmap(kViewBitmaps[i][i == 0 ? 0 : 1]));
        top->addWidget(m_btnView[i]);
    }
    top->addStretch();
    connect(m_btnView[0], &QPushButton::clicked, this, &CPendingPage::OnShowImmediateList);
    connect(m_btnView[1], &QPushButton::clicked, this, &CPendingPage::OnShowTimedList);
    connect(m_btnView[2], &QPushButton::clicked, this, &CPendingPage::OnShowCyclicList);

    auto* stack = new QVBoxLayout;
    const int listIds[3] = {1034, 1035, 1036};
    for (int i = 0; i < 3; ++i) {
        auto* view = new uikit::CSortListCtrl(this);
        view->setObjectName(QString::number(listIds[i]));
        const QStringList headers = Headers(i + 1, m_kind);
        for (int c = 0; c < kColumns; ++c) {
            int w = c == 2 ? m_kind.column2Width : kImmediateWidths[c];
            if (i > 0 && c == 4) w = 140;
            view->InsertColumn(c, headers[c], uikit::LVCFMT_LEFT, w);
        }
        // Each view reads straight from its store; changes to the store appear after the model's
        // Sync.
        view->SetStore(List(i + 1));
        view->SetGridLines(true);
        m_views[i] = view;
        stack->addWidget(view);
        // Only the immediate view starts visible, matching m_nShownList = 1.
        if (i > 0) view->hide();
    }
    // Only the immediate view has row icons; a priority move re-inserts a row with an SMS or MMS
    // icon.
    m_views[0]->SetSmallImageList(ListRowIcons());

    auto* bottom = m_bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel("当前即时任务信息共计：", this));
    m_countLabel = new QLabel("0条", this);
    m_countLabel->setObjectName("1281");
    bottom->addWidget(m_countLabel);
    bottom->addStretch();
    m_btnDelete = MakeButton(this, 1047, "删除发送");
    m_btnCancelAll = MakeButton(this, 1002, "全部取消");
    m_btnPriority = MakeButton(this, 1004, "优先发送");
    m_btnExport = MakeButton(this, 1003, "导出发送号码");
    m_btnPause = MakeButton(this, 1065, "允许发送状态");
    m_stateImage = new QLabel(this);
    m_stateImage->setObjectName("1064");
    m_stateImage->setPixmap(Bitmap(166));
    for (QWidget* w : {static_cast<QWidget*>(m_btnDelete), static_cast<QWidget*>(m_btnCancelAll),
                       static_cast<QWidget*>(m_btnPriority), static_cast<QWidget*>(m_btnExport),
                       static_cast<QWidget*>(m_btnPause), static_cast<QWidget*>(m_stateImage)})
        bottom->addWidget(w);
    connect(m_btnDelete, &QPushButton::clicked, this, &CPendingPage::OnDeleteSend);
    connect(m_btnCancelAll, &QPushButton::clicked, this, &CPendingPage::OnCancelAll);
    connect(m_btnPriority, &QPushButton::clicked, this, &CPendingPage::OnPrioritySend);
    connect(m_btnExport, &QPushButton::clicked, this, &CPendingPage::OnExportNumbers);
    connect(m_btnPause, &QPushButton::clicked, this, &CPendingPage::OnPauseToggle);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(stack, 1);
    layout->addLayout(bottom);

    m_batch.SetJournal(&m_queues.Journal());
    // Count changes from the batch (rows taken or deleted) and from the queues (rows added) both
    // go through PostCountLabel, because the queue writers may run on any thread.
    m_batch.SetCountChanged([this] { PostCountLabel(); });
    m_queues.SetCountChangedHandler([this] { PostCountLabel(); });
    const bool mms = IsMms();
    // The sink captures the kind by value, not the page, and looks the services up on each call;
    // it reports failure when that kind's add function is unset.
    m_batch.SetRecordsSink([mms](const MsgRecord* records, std::size_t n) {
        const auto& services = worker::GetServices();
        const auto& add = mms ? services.AddMmsRecords : services.AddSmsRecords;
        return add && add(records, n);
    });
    // A save puts the sent rows' records on the disk before the rows leave the queue file.
    m_queues.SetLogSync([mms] {
        CRecordLog* log = mms ? g_pMMSRecordLog : g_pSMSRecordLog;
        // A missing log, or one whose file is not on disk, counts as synced so the save goes on;
        // otherwise SyncLog's result decides.
        return !log || !paths::FileExists(log->FilePath()) || log->SyncLog();
    });
    if (mms) worker::SetMmsQueue(&m_batch);
    else worker::SetSmsQueue(&m_batch);

    m_timer1 = new QTimer(this);
    // Timer 1 saves the queues every 360000 ms, that is six minutes; timer 2 checks the cyclic and
    // timed items every 59000 ms.
    m_timer1->setInterval(360000);
    connect(m_timer1, &QTimer::timeout, this, [this] { OnTimer(1); });
    m_timer1->start();
    m_timer2 = new QTimer(this);
    m_timer2->setInterval(59000);
    connect(m_timer2, &QTimer::timeout, this, [this] { OnTimer(2); });
    m_timer2->start();

    // The queue lock is created taken: from here on the sending threads may take batches.
    CEventLock::Lock(mms ? g_lockMMSQueue : g_lockSMSQueue, 0, 0);
}

void CPendingPage::OnTimer(int nIDEvent) {
    // Any exception from the save or the checks is logged and swallowed, so the timers keep
    // firing.
    try {
        if (nIDEvent == 1) {
            SaveQueues();
        } else if (nIDEvent == 2) {
            CheckCyclicItems();
            CheckTimedItems();
        }
    } catch (...) {
        WriteRunLog("CSendingListDlg::OnTimer Error");
    }
}

void CPendingPage::CheckCyclicItems() {
    // The balance of this page's kind is read once and handed to the queue check.
    m_queues.CheckCyclicItems(IsMms() ? g_nMmsBalance.load() : g_nSmsBalance.load());
}

QPushButton* CPendingPage::AddButton(int id, const QString& text) {
    QPushButton* b = MakeButton(this, id, text);
    // New buttons go just before the delete button, so a kind's own buttons stand to the left of
    // the shared ones.
    m_bottom->insertWidget(m_bottom->indexOf(m_btnDelete), b);
    return b;
}

void CPendingPage::UpdateCountLabel() {
    // Counts only the immediate rows, whichever list is shown.
    m_countLabel->setText(QString("%1条。").arg(static_cast<qulonglong>(ImmediateList().Count())));
}

void CPendingPage::PostCountLabel() {
    if (seam::IsUiThread()) {
        UpdateCountLabel();
        return;
    }
    // Off the UI thread: one queued refresh at a time.
    if (m_countPosted->exchange(true)) return;
    // exchange returns the old value: true means a refresh is already queued and will show this
    // change too. The flag is shared by pointer so the posted call can still clear it after the
    // page is gone, and QPointer skips the label in that case.
    QPointer<CPendingPage> self(this);
    auto flag = m_countPosted;
    seam::PostToUi([self, flag] {
        // Cleared before the update, so a change that arrives while the label is being set queues
        // a new refresh instead of being lost.
        flag->store(false);
        if (self) self->UpdateCountLabel();
    });
}

void CPendingPage::ShowList(int n) {
    if (n == m_nShownList) return;
    m_nShownList = n;
    for (int i = 0; i < 3; ++i) {
        m_views[i]->setVisible(i + 1 == n);
        m_btnView[i]->setIcon(Bitmap(kViewBitmaps[i][i + 1 == n ? 0 : 1]));
    }
    // Priority sending applies only to the immediate list.
    m_btnPriority->setEnabled(n == 1);
}

void CPendingPage::OnShowImmediateList() { ShowList(1); }
void CPendingPage::OnShowTimedList() { ShowList(2); }
void CPendingPage::OnShowCyclicList() { ShowList(3); }

// Ids are collected instead of row numbers so they stay valid while the store changes; ids that
// test false are skipped.
std::vector<rows::RowId> CPendingPage::SelectedIds(int n) const {
    const uikit::CSortListCtrl* view = View(n);
    std::vector<rows::RowId> ids;
    for (int row : view->GetSelectedRows())
        if (const rows::RowId id = view->GetItemId(row)) ids.push_back(id);
    return ids;
}

void CPendingPage::OnDeleteSend() {
    const std::vector<rows::RowId> ids = SelectedIds(m_nShownList);
    if (ids.empty()) {
        ShowMessage("请先选择要取消发送的信息！");
        return;
    }
    // A 1 from ShowMessage means the user confirmed; any other answer cancels.
    if (ShowMessage("真的要取消选中的信息吗？", 1) != 1) return;
    {
        WaitCursor wait;
        View(m_nShownList)->setUpdatesEnabled(false);
        // Immediate rows are deleted through the batch, which the sending threads also use; timed
        // and cyclic rows are removed from the queues, with true selecting the cyclic list.
        if (m_nShownList == 1) m_batch.DeleteRows(ids);
        else m_queues.RemoveScheduled(m_nShownList == 3, ids);
        View(m_nShownList)->Model()->Sync();
        View(m_nShownList)->setUpdatesEnabled(true);
    }
    UpdateCountLabel();
}

void CPendingPage::OnCancelAll() {
    if (ShowMessage("真的要取消列表中的全部待操作信息吗？", 1) != 1) return;
    WaitCursor wait;
    // Every id of the shown store is removed the same way as a selection.
    if (m_nShownList == 1) m_batch.DeleteRows(ImmediateList().Ids());
    else m_queues.RemoveScheduled(m_nShownList == 3, List(m_nShownList).Ids());
    View(m_nShownList)->Model()->Sync();
    UpdateCountLabel();
}

void CPendingPage::OnPrioritySend() {
    // Does nothing unless the immediate list is shown, where ShowList also leaves the button
    // enabled.
    if (m_nShownList != 1) return;
    const std::vector<rows::RowId> ids = SelectedIds(1);
    if (ids.empty()) {
        ShowMessage("请先选择要优先发送的信息！");
        return;
    }
    // The selection in the order the rows stand now.
    std::vector<std::pair<std::size_t, rows::RowId>> ordered;
    for (rows::RowId id : ids)
        if (const auto pos = ImmediateList().IndexOf(id)) ordered.emplace_back(*pos, id);
    std::sort(ordered.begin(), ordered.end());
    if (ordered.empty()) return;
    // If the topmost selected row is already at index 0, nothing moves.
    if (ordered.front().first == 0) {
        ShowMessage("已经处于优先发送位置了！");
        return;
    }
    // Each row in turn is moved to index 0, so the last one handled ends on top: rows at 2, 5, 9
    // end as 9, 5, 2 at the front. A move leaves the other indices unchanged, because one removal
    // above them and one insert at 0 cancel out.
    for (const auto& [pos, id] : ordered) {
        // One atomic step per row, so a sending thread never takes a half-moved row.
        const bool held = ImmediateList().Locked([&, id = id](rows::RowStore::Access& a) {
            const auto at = a.IndexOf(id);
            if (!at) return false;
            // A row in the kHeld state makes the loop stop with a message; rows already moved stay
            // where they are.
            if (a.CellAt(*at, kState) == kHeld) return true;
            rows::RowData row = a.RowAt(*at);
            // Resized to kColumns so the device and package cells exist even in a short row; the
            // device cell is emptied.
            row.cells.resize(kColumns);
            row.cells[kDevice].clear();
            // An empty package cell marks an SMS row.
            const int icon = row.cells[kPackage].empty() ? queue::kIconSms : queue::kIconMms;
            a.Remove(id);
            a.Insert(0, row.cells, icon, row.data);
            return false;
        });
        if (held) {
            ShowMessage("已经处于收发状态中的信息不能再作优先！");
            break;
        }
    }
    View(1)->Model()->Sync();
}

void CPendingPage::OnExportNumbers() {
    seam::FileDialogRequest req;
    req.save = true;
    req.title = "输入号码导出的TXT文件名";
    req.filter = "文本文件(*.TXT)|*.txt|";
    req.defaultExt = "txt";
    const auto path = seam::AskFile(req);
    if (!path) return;
    bool written = false;
    {
        WaitCursor wait;
        std::string out;
        // Timed and cyclic cells are split with SplitNumbers and written one number per line;
        // immediate cells are written as they stand.
        const bool split = m_nShownList != 1;
        for (const rows::RowData& row : List(m_nShownList).Snapshot()) {
            // A row with at most one cell gives an empty number, which in the immediate list
            // becomes an empty line.
            const std::string& cell = row.cells.size() > 1 ? row.cells[kNumber] : std::string();
            if (!split) {
                // Each number is converted to GBK and ends with CRLF.
                out += codec::ToGbk(cell);
                out += "\r\n";
                continue;
            }
            for (const std::string& number : sched::SplitNumbers(cell)) {
                out += codec::ToGbk(number);
                out += "\r\n";
            }
        }
        // The file is written once, after the whole text is built; the result picks the final
        // message.
        written = files::WriteFileAtomic(*path, out);
    }
    ShowMessage(written ? "导出号码操作完毕！" : "导出号码失败：文件未能写入！");
}

void CPendingPage::OnPauseToggle() {
    // Toggles between 0 and 1: any value other than 1 becomes 1.
    const int paused = m_batch.m_nPause.load() == 1 ? 0 : 1;
    m_batch.m_nPause.store(paused);
    // The text and the state image follow the new value, bitmap 165 when paused and 166 when
    // sending is allowed.
    m_btnPause->setText(paused ? "暂停发送状态" : "允许发送状态");
    m_stateImage->setPixmap(Bitmap(paused ? 165 : 166));
}

CSMSSendingListDlg::CSMSSendingListDlg(QWidget* parent) : CPendingPage(kSmsPage, parent) {}

CSMSSendingListDlg::~CSMSSendingListDlg() {
    if (g_pSMSSendingListDlg == this) g_pSMSSendingListDlg = nullptr;
}
