/*
 * Builds a record page that lists an SMS or MMS message log; a RecordPageKind chooses which.
 * Searches read the log off the UI thread into the row store m_rows, and the sortable list shows
 * that store newest first. The log reports new records through the callbacks set in OnInitDialog.
 * While a search, delete or clear is busy those records wait in m_pending, and EndBusy replays
 * them. Each record comes with its log index at a rewrite count: m_rewrites keeps what each delete
 * or clear removed so CurrentIndex can map an old index to today's, and m_horizon keeps the range
 * the last search read so those records are not listed twice. The action buttons read cells of the
 * selected rows to view, reply, resend, forward, delete or export them.
 */
#include "core/RecordPage.h"

#include "compose/MMSDialogs.h"
#include "compose/MMSPackage.h"
#include "compose/MMSSinkDlg.h"
#include "compose/PickerHooks.h"
#include "compose/RecipientInputDlg.h"
#include "compose/RecipientList.h"
#include "compose/SmsCompose.h"
#include "compose/SendMMSDlg.h"
#include "compose/SendSMSDlg.h"
#include "contacts/ReplyTypeDlg.h"
#include "core/AdvancedQueryDlg.h"
#include "core/ExcelExport.h"
#include "core/FileUtil.h"
#include "core/GlobalImages.h"
#include "core/Helpers.h"
#include "core/LongAction.h"
#include "core/OffUiCall.h"
#include "core/MmsUpload.h"
#include "core/PageGlobals.h"
#include "core/RecordExport.h"
#include "core/SMSSendingListDlg.h"
#include "core/SendingListDlg.h"
#include "core/SMSServerDlg.h"
#include "core/SMSTextDlg.h"
#include "platform/AppPath.h"
#include "platform/Clock.h"
#include "platform/Process.h"
#include "platform/RowStoreModel.h"
#include "platform/Seams.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"
#include "platform/XlsWriter.h"
#include "uikit/ImageButton.h"
#include "uikit/Resources.h"
#include "uikit/SkinButton.h"
#include "uikit/SkinCheckBox.h"
#include "uikit/SkinGroupBox.h"
#include "uikit/SortListCtrl.h"
#include "uikit/WaitCursor.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <memory>

using codec::FromQ;
using codec::ToQ;

// The SMS page's column headers and widths in column order, with the page id 159 that the
// constructor passes to CPageDlg and uses as the widget's name.
const RecordPageKind kSmsRecordPage{
    159,
    LogKind::Sms,
    {"状态", "发送时间", "姓名", "手机号", "短信内容", "", "彩信文件", "彩信发送编号", "彩信资源编号", "信息编号",
     "彩信大小（粗略值）", "设备号", "接收资源路径"},
    {105, 145, 70, 95, 200, 125, -200, 0, 0, 0, -120, -90, -400},
    true,
};

// The MMS page's headers and widths beside the SMS page's: name, title, the delivery-report time
// in column 5, package, size.
const RecordPageKind kMmsRecordPage{
    139,
    LogKind::Mms,
    {"状态", "发送时间", "姓名", "手机号", "彩信标题", "接收时间", "彩信文件", "彩信发送编号", "彩信资源编号", "信息编号",
     "彩信大小（粗略值）", "设备号", "接收资源路径"},
    {105, 145, -70, 95, 200, 145, 200, 0, 0, 0, 120, -90, -400},
    false,
};

namespace {
// Chosen and other bitmap of each view button.
constexpr int kViewBitmaps[4][2] = {{499, 501}, {502, 504}, {507, 505}, {508, 510}};
// Object names of the four view buttons, in the order all, sent, received, query, matching the
// slots the constructor connects them to.
constexpr int kViewIds[4] = {1007, 1008, 1009, 1341};
// Rows the reply reads at most.
constexpr std::size_t kMaxReplyRows = 100000;

// Makes a skinned push button whose object name is its numeric id, at least 24 pixels high.
CSkinButton* MakeButton(QWidget* parent, int id, const char* text) {
    auto* b = new CSkinButton(ToQ(text), parent);
    b->setObjectName(QString::number(id));
    b->setMinimumHeight(24);
    // A row too narrow for every button shrinks the short captions first, never one below its text.
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 12);
    return b;
}

// Splits one packed row into recpage::kColumns cell strings, column 0 first, in the form
// m_rows.Append takes.
std::vector<std::string> Cells(std::string_view packed) {
    std::vector<std::string> cells;
    cells.reserve(recpage::kColumns);
    for (int c = 0; c < recpage::kColumns; ++c) cells.emplace_back(rows::PackedCell(packed, c));
    return cells;
}
}  // namespace

// Lays out the view and search buttons on top, the framed list in the middle, then the action
// buttons, and the auto-refresh box with the count label at the bottom. It wires each control to
// its slot and ends with OnInitDialog, which needs m_list, m_labelCount and the view buttons to
// exist already.
CRecordPage::CRecordPage(const RecordPageKind& kind, QWidget* parent)
    : CPageDlg(kind.idd, parent), m_kind(kind), m_log(kind.log) {
    setObjectName(QString::number(kind.idd));
    auto* top = new QHBoxLayout;
    top->setSpacing(2);
    for (int i = 0; i < 4; ++i) {
        m_btnView[i] = new CImageButton(this);
        m_btnView[i]->setObjectName(QString::number(kViewIds[i]));
        top->addWidget(m_btnView[i]);
    }
    top->addSpacing(12);
    m_btnSearchAgain = MakeButton(this, 1340, "重新搜索");
    m_btnClearDisplay = MakeButton(this, 1344, "清空显示");
    m_btnShowRecent = MakeButton(this, 1006, "显示最近记录");
    for (QWidget* w : {m_btnSearchAgain, m_btnClearDisplay, m_btnShowRecent}) top->addWidget(w);
    top->addStretch();

    m_frame = new CSkinGroupBox(this);
    m_frame->setObjectName("1245");
    // The frame sits over the list's edge, so it lets every click through to the list.
    m_frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_list = new uikit::CSortListCtrl(this);
    m_list->setObjectName("1011");
    for (int c = 0; c < recpage::kColumns; ++c)
        m_list->InsertColumn(c, ToQ(kind.headers[c]), uikit::LVCFMT_LEFT, kind.widths[c]);
    // The list shows m_rows directly: rows are added and removed through the store, never through
    // the list.
    m_list->SetStore(m_rows);
    // The store holds the log's order, oldest first; the list shows it newest on top, so a new
    // record is one append.
    m_list->Model()->SetReversed(true);
    m_list->SetGridLines(true);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(2);
    m_btnResend = MakeButton(this, 1005, "重发信息");
    m_btnForward = MakeButton(this, 1003, "转发信息");
    m_btnReply = MakeButton(this, 1052, "回复信息");
    m_btnViewContent = MakeButton(this, 1012, "查看内容");
    m_btnExportResource = MakeButton(this, 1004, "资源导出");
    m_btnDelete = MakeButton(this, 1002, "记录删除");
    m_btnClearRecords = MakeButton(this, 1051, "记录清空");
    m_btnExportExcel = MakeButton(this, 1080, "导出为Excel");
    m_btnViewResource = MakeButton(this, 1047, "查看接收资源");
    // One package object, kept for the page's life, serves every resource export.
    m_exportPackage = std::make_unique<CMMSPackage>();
    for (QWidget* w : {m_btnResend, m_btnForward, m_btnReply, m_btnViewContent, m_btnExportResource, m_btnDelete,
                       m_btnClearRecords, m_btnExportExcel, m_btnViewResource})
        actions->addWidget(w);
    actions->addStretch();

    auto* bottom = new QHBoxLayout;
    m_checkAutoRefresh = new CSkinCheckBox(ToQ("自动刷新显示新记录。"), this);
    m_checkAutoRefresh->setObjectName("1020");
    // Checked before the connect below, so this first state does not reach the log through
    // OnAutoRefresh.
    m_checkAutoRefresh->setChecked(true);
    m_labelCount = new QLabel(this);
    m_labelCount->setObjectName("1232");
    bottom->addWidget(m_checkAutoRefresh);
    bottom->addSpacing(20);
    bottom->addWidget(m_labelCount);
    bottom->addStretch();

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(8, 6, 8, 6);
    col->addLayout(top);
    col->addWidget(m_list, 1);
    col->addLayout(actions);
    col->addLayout(bottom);

    connect(m_btnView[0], &QPushButton::clicked, this, &CRecordPage::OnShowAll);
    connect(m_btnView[1], &QPushButton::clicked, this, &CRecordPage::OnShowSent);
    connect(m_btnView[2], &QPushButton::clicked, this, &CRecordPage::OnShowReceived);
    connect(m_btnView[3], &QPushButton::clicked, this, &CRecordPage::OnShowQuery);
    connect(m_btnSearchAgain, &QPushButton::clicked, this, &CRecordPage::OnSearchAgain);
    connect(m_btnClearDisplay, &QPushButton::clicked, this, &CRecordPage::OnClearDisplay);
    connect(m_btnShowRecent, &QPushButton::clicked, this, &CRecordPage::OnShowRecent);
    connect(m_checkAutoRefresh, &QCheckBox::toggled, this, &CRecordPage::OnAutoRefresh);
    connect(m_btnReply, &QPushButton::clicked, this, &CRecordPage::OnReply);
    connect(m_btnViewContent, &QPushButton::clicked, this, &CRecordPage::OnViewContent);
    connect(m_list, &QAbstractItemView::doubleClicked, this, &CRecordPage::OnDblclkList);
    connect(m_btnDelete, &QPushButton::clicked, this, &CRecordPage::OnDeleteRecords);
    connect(m_btnClearRecords, &QPushButton::clicked, this, &CRecordPage::OnClearRecords);
    connect(m_btnViewResource, &QPushButton::clicked, this, &CRecordPage::OnViewReceivedResource);
    connect(m_btnResend, &QPushButton::clicked, this, &CRecordPage::OnResend);
    connect(m_btnForward, &QPushButton::clicked, this, &CRecordPage::OnForward);
    connect(m_btnExportExcel, &QPushButton::clicked, this, &CRecordPage::OnExportExcel);
    connect(m_btnExportResource, &QPushButton::clicked, this, &CRecordPage::OnExportResource);
    OnInitDialog();
}

CRecordPage::~CRecordPage() {
    // Drops the log's callbacks first, so a record the log reports during teardown never reaches
    // this page's rows or label.
    m_log.SetNotify({});
    // The list's model follows the row store, a member: it goes first.
    delete m_list;
    m_list = nullptr;
}

// Marks view 1 as chosen, sets up the view buttons and the menu, and only then hooks the log: from
// here each record the log reports calls InsertRecordRow, and the second callback refreshes the
// count label.
void CRecordPage::OnInitDialog() {
    ShowViewButtons(1);
    for (int i = 0; i < 4; ++i) {
        m_btnView[i]->SetBtnCursor(144);
        m_btnView[i]->SetDrawBorder(false);
        m_btnView[i]->setFixedSize(84, 24);
    }
    m_labelCount->setText(ToQ("列表中显示信息0条。"));
    m_list->SetSmallImageList(ListRowIcons());
    m_menu.SetIconSize(16, 16);
    m_menu.SetBitmapBackground(QColor(255, 255, 255));  // before the pictures load: their white is masked
    m_menu.LoadMenu(251);
    m_menu.LoadToolbar(252);
    m_log.SetNotify({[this](const MsgRecord& r, RecordPlace place) { InsertRecordRow(r, place); },
                     [this] { UpdateCountLabel(); }});
}

void CRecordPage::resizeEvent(QResizeEvent* e) {
    CPageDlg::resizeEvent(e);
    // The frame one pixel outside the list on every side.
    m_frame->setGeometry(m_list->geometry().adjusted(-1, -1, 1, 1));
    // Lowered beneath the list, so the list paints over the frame's inside.
    m_frame->lower();
}

// ---- Rows --------------------------------------------------------------------------------------

void CRecordPage::InsertRecordRow(const MsgRecord& r, RecordPlace place) {
    // While m_bBusy is set, a search, delete or clear is changing the store and the index maps, so
    // the record waits in m_pending until EndBusy replays it against the state those steps leave.
    if (m_bBusy) {
        m_pending.emplace_back(r, place);
        return;
    }
    AddArrivedRow(r, place);
}

// Maps a record's index, as reported under some rewrite count, to its index now by walking every
// rewrite since then. Each m_rewrites entry lists the indexes that rewrite removed, sorted
// ascending as lower_bound needs. A removed record gives nothing, as does any rewrite that was a
// clear or that has no entry. For example, index 7 under removals {2, 5, 9} becomes 7 - 2 = 5,
// while index 5 gives nothing.
std::optional<std::int64_t> CRecordPage::CurrentIndex(RecordPlace place) const {
    std::int64_t index = place.index;
    for (std::uint64_t n = place.rewrite; n < m_log.Rewrites(); ++n) {
        const auto it = m_rewrites.find(n);
        if (it == m_rewrites.end() || !it->second) return std::nullopt;  // cleared
        const std::vector<std::int64_t>& gone = *it->second;
        const auto at = std::lower_bound(gone.begin(), gone.end(), index);
        if (at != gone.end() && *at == index) return std::nullopt;
        // Subtracts the number of removed indexes below this one.
        index -= at - gone.begin();
    }
    return index;
}

void CRecordPage::AddArrivedRow(const MsgRecord& r, RecordPlace place) {
    const std::optional<std::int64_t> index = CurrentIndex(place);
    if (!index || *index < 0) return;  // deleted or cleared meanwhile
    // A record the last search read is listed by it already (or was filtered out).
    if (m_horizon.set && m_horizon.rewrite == m_log.Rewrites() && static_cast<std::size_t>(*index) >= m_horizon.first &&
        static_cast<std::size_t>(*index) < m_horizon.total)
        return;
    // Reaching here means no search range is set, or a rewrite came after it was read (so its
    // first and total use the older numbering), or the index lies outside [first, total).
    rows::PackedRow row;
    // MakeRow builds the cells, icon and data for this page's log kind; on a false return no row
    // is added. The row's data is its current log index, which OnDeleteRecords uses to find the
    // record.
    if (!recpage::MakeRow(r, *index, row, m_kind.log)) return;
    m_rows.Append(Cells(row.cells), row.icon, row.data);
}

void CRecordPage::UpdateCountLabel() {
    // Counts rows in the store, so rows the list has not synced yet are included.
    m_labelCount->setText(ToQ(StringPrintf("列表中显示信息%d条。", static_cast<int>(m_rows.Count()))));
}

void CRecordPage::ClearList() {
    m_rows.Clear();
    // Forgetting the search range matters: once the list is empty, a record inside the old range
    // must be listed when it arrives.
    m_horizon = {};
}

void CRecordPage::EndBusy() {
    // Clears the flag before replaying and swaps m_pending out first, so the loop walks a list
    // that nothing else appends to.
    m_bBusy = false;
    std::vector<std::pair<MsgRecord, RecordPlace>> pending;
    pending.swap(m_pending);
    for (const auto& [r, place] : pending) AddArrivedRow(r, place);
}

// Reads the columns that forward and resend need (status 0, name 2, number 3, text 4, package 6,
// received files 12) in one locked pass, so the row cannot change between cells.
recforward::RecordRow CRecordPage::RowOf(rows::RowId id) {
    recforward::RecordRow row;
    m_rows.Locked([&](rows::RowStore::Access& a) {
        row.status = a.Cell(id, 0);
        row.name = a.Cell(id, 2);
        row.number = a.Cell(id, 3);
        row.text = a.Cell(id, 4);
        row.package = a.Cell(id, 6);
        row.files = a.Cell(id, 12);
    });
    return row;
}

void CRecordPage::ShowProgress(const char* what, std::size_t done, std::size_t total) {
    // Shows the caption followed by done/total in the count label; both counts are cast to int for
    // the %d format.
    m_labelCount->setText(ToQ(StringPrintf("%s%d/%d", what, static_cast<int>(done), static_cast<int>(total))));
}

// Makes the progress callback for a long action. It shows progress at most every 100 ms, or at
// every step when everyStep is set, pumps the action so the window stays live, and returns false
// once a stop is requested. The time sits in a shared_ptr so copies of the callback share one
// throttle; the action is held by reference and must outlive every call.
recforward::Progress CRecordPage::ActionProgress(CLongAction& action, const char* what, bool everyStep) {
    auto shown = std::make_shared<std::int64_t>(clk::SteadyMs());
    return [this, &action, what, everyStep, shown](std::size_t done, std::size_t total) {
        if (everyStep || clk::SteadyMs() - *shown >= 100) {
            ShowProgress(what, done, total);
            *shown = clk::SteadyMs();
        }
        action.Pump();
        return !action.StopRequested();
    };
}

std::vector<rows::RowId> CRecordPage::SelectedIds() const {
    // Syncs the model first so list row numbers match the store; rows whose id is zero are
    // skipped.
    m_list->Model()->Sync();
    std::vector<rows::RowId> ids;
    for (int row : m_list->GetSelectedRows())
        if (const rows::RowId id = m_list->GetItemId(row)) ids.push_back(id);
    return ids;
}

// ---- Views and searches ------------------------------------------------------------------------

void CRecordPage::ShowViewButtons(int view) {
    // The view number is 1-based: button i gets its chosen bitmap (index 0) when i + 1 == view and
    // the other bitmap otherwise, so view 3 marks only the third button.
    for (int i = 0; i < 4; ++i) m_btnView[i]->SetBitmaps(kViewBitmaps[i][i + 1 == view ? 0 : 1], QColor(0, 255, 0));
}

void CRecordPage::ResetView() {
    m_log.ResetView();
    ShowViewButtons(1);
}

void CRecordPage::ChooseView(int view) {
    // Choosing the view already shown does nothing and keeps the rows; any other view empties the
    // list.
    if (view == m_log.GetView()) return;
    m_log.SetView(view);
    ShowViewButtons(view);
    ClearList();
    UpdateCountLabel();
}

void CRecordPage::OnSearchAgain() {
    ClearList();
    UpdateCountLabel();
    // Delivery reports are applied before the search reads the log.
    ApplyDeliveryReports();
    // Views 1 to 4 become modes 0 to 3, so searching again on the query view opens the advanced
    // query dialog again; allRecords 1 reaches recpage::Search as true.
    SearchRecords(m_log.GetView() - 1, 1);
}

void CRecordPage::OnShowRecent() {
    ClearList();
    UpdateCountLabel();
    ApplyDeliveryReports();
    // Mode 0 with allRecords 0, which recpage::Search receives as false, unlike OnSearchAgain.
    SearchRecords(0, 0);
}

void CRecordPage::OnClearDisplay() {
    ClearList();
    UpdateCountLabel();
}

void CRecordPage::SearchRecords(int mode, int allRecords) {
    recpage::Query q;
    // Modes outside 0..3 are clamped. Only mode 3 asks for an advanced query, and a cancelled
    // dialog ends the search.
    q.mode = std::clamp(mode, 0, 3);
    if (q.mode == 3) {
        CAdvancedQueryDlg dlg;
        if (dlg.DoModal() != IDOK) return;
        q.name = dlg.m_strQueryName;
        q.number = dlg.m_strQueryNumber;
        q.text = dlg.m_strQueryText;
        q.code = dlg.m_nQueryType;
        q.firstDay = recpage::DayText(dlg.m_timeFrom.year, dlg.m_timeFrom.month, dlg.m_timeFrom.day);
        q.lastDay = recpage::DayText(dlg.m_timeTo.year, dlg.m_timeTo.month, dlg.m_timeTo.day);
    }
    // With no log file nothing is searched, and since BeginBusy has not run yet the page is not
    // left busy.
    if (!paths::FileExists(m_log.FilePath())) return;
    BeginBusy();
    recpage::SearchResult res;
    {
        WaitCursor wait;
        // Read, filter, make the row texts and fill the store off the UI thread (the store is
        // safe from any thread; the list follows at its next notification); the window keeps
        // painting.
        res = CallOffUi([&] {
            recpage::SearchResult r = recpage::Search(m_log, q, allRecords != 0);
            // Below any row already there: rows that arrive later stay above.
            if (!r.found) return r;
            // An empty store takes the blocks by assignment; otherwise they go in at position 0,
            // the store's oldest end, which the reversed list shows at the bottom.
            if (m_rows.Count() == 0) m_rows.AssignPacked(std::move(r.blocks));
            else m_rows.InsertPacked(0, std::move(r.blocks));
            // The blocks now live in the store; only the counts travel back to the UI thread.
            r.blocks.clear();
            return r;
        });
    }
    // The range the search read is stored under the current rewrite count before EndBusy replays
    // waiting records, so waiting records inside that range are skipped.
    if (res.found) m_horizon = {true, m_log.Rewrites(), res.first, res.total};
    EndBusy();
    UpdateCountLabel();
}

void CRecordPage::OnAutoRefresh() { m_log.SetAutoRefresh(m_checkAutoRefresh->isChecked()); }

// ---- Actions -------------------------------------------------------------------------------------

void CRecordPage::OnViewContent() {
    const std::vector<rows::RowId> ids = SelectedIds();
    if (ids.empty()) {
        ShowMessage("请先选择要查看资源的记录！");
        return;
    }
    // Only the first selected row is shown. An SMS row opens its column 4 text read-only, expanded
    // as the page kind's expandLongSms says. An MMS row starts MMSPlayer on the package named in
    // column 6 under MMSSink. A row of unknown status does nothing.
    const std::string status = m_rows.Cell(ids.front(), 0).value_or("");
    const std::string package = m_rows.Cell(ids.front(), 6).value_or("");
    if (recstatus::IsKnown(status) && recstatus::IsSms(status)) {
        CSMSTextDlg dlg;
        dlg.m_strText = recpage::ViewText(status, m_rows.Cell(ids.front(), 4).value_or(""), m_kind.expandLongSms);
        dlg.m_nReadOnly = 1;
        dlg.DoModal();
    } else if (recstatus::IsKnown(status) && recstatus::IsMms(status)) {
        proc::Start(paths::AppFile("MMSPlayer"), {paths::AppFile("MMSSink\\" + package + ".qmx")});
    }
}

void CRecordPage::OnDblclkList() {
    // Opens content only when a row is selected, so a double click on empty space shows no
    // warning.
    if (!SelectedIds().empty()) OnViewContent();
}

void CRecordPage::OnReply() {
    const std::vector<rows::RowId> ids = SelectedIds();
    if (ids.empty()) {
        ShowMessage("请先选择要回复的信息！\r\n\r\n使用技巧提示：按下ctrl键或shift键时可以一次选中多条记录。");
        return;
    }
    std::vector<std::string> numbers;
    // At most kMaxReplyRows selected rows are read, and only numbers that IsValidMobileNumber
    // accepts are kept; duplicates stay. If none is valid, the reply ends without a message.
    for (std::size_t i = 0; i < ids.size() && i < kMaxReplyRows; ++i) {
        const std::string number = m_rows.Cell(ids[i], 3).value_or("");
        if (IsValidMobileNumber(number)) numbers.push_back(number);
    }
    if (numbers.empty()) return;
    CReplyTypeDlg dlg;
    dlg.m_bShowNoReply = false;
    // The dialog starts on MMS. An MMS reply shows page 3 and fills the MMS composer; any other
    // choice shows page 4 and fills the SMS composer.
    dlg.m_nChoice = CReplyTypeDlg::kReplyMms;
    if (dlg.DoModal() != IDOK) return;
    if (dlg.m_nChoice == CReplyTypeDlg::kReplyMms) {
        if (g_pMainDlg) g_pMainDlg->ShowPage(3);
        if (!g_pSendMMSDlg) return;
        g_pSendMMSDlg->Recipients()->AddEntries(numbers);
        g_pSendMMSDlg->UpdateRecipientCount();
        return;
    }
    if (g_pMainDlg) g_pMainDlg->ShowPage(4);
    if (!g_pSendSMSDlg) return;
    g_pSendSMSDlg->Recipients()->AddEntries(numbers);
    g_pSendSMSDlg->UpdateLengthLabel();
}

void CRecordPage::OnDeleteRecords() {
    const std::vector<rows::RowId> ids = SelectedIds();
    if (ids.empty()) {
        ShowMessage("请先选择要删除的彩信记录！");
        return;
    }
    if (ShowMessage("真的要删除选中的彩信记录吗？", 1) != 1) return;
    if (!paths::FileExists(m_log.FilePath())) return;
    // Each row names its record by its index in the log, checked against its id.
    std::vector<RecordTarget> targets;
    targets.reserve(ids.size());
    m_rows.Locked([&](rows::RowStore::Access& a) {
        for (rows::RowId id : ids)
            targets.push_back({a.Data(id), static_cast<std::int32_t>(std::atoi(std::string(a.Cell(id, 9)).c_str()))});
    });
    BeginBusy();
    // The rewrite count from before the delete keys m_rewrites, because records reported under
    // that count are the ones whose indexes this delete shifts.
    const std::uint64_t rewrite = m_log.Rewrites();
    std::vector<std::int64_t> removed;
    {
        WaitCursor wait;
        CallOffUi([&] { return m_log.DeleteRecords(targets, removed); });
        // The chosen rows leave the list whatever became of their records.
        m_rows.RemoveRows(ids);
        if (!removed.empty()) {
            // The entry lists the log indexes this delete removed, which CurrentIndex applies to
            // records that arrive later.
            m_rewrites[rewrite] = removed;
            // The range the last search read, in the new numbering.
            if (m_horizon.set && m_horizon.rewrite == rewrite) {
                // before(i) counts removed indexes below i: with first 10, total 20 and removed
                // {3, 12, 25}, the range becomes 9 to 18.
                auto before = [&](std::size_t i) {
                    return static_cast<std::size_t>(
                        std::lower_bound(removed.begin(), removed.end(), static_cast<std::int64_t>(i)) - removed.begin());
                };
                // The range is tagged with the count after the delete, so AddArrivedRow keeps
                // using it.
                m_horizon = {true, m_log.Rewrites(), m_horizon.first - before(m_horizon.first),
                             m_horizon.total - before(m_horizon.total)};
            }
            // The rows left follow their records to their new indexes.
            m_rows.Locked([&](rows::RowStore::Access& a) {
                for (std::size_t i = 0, n = a.Count(); i < n; ++i) {
                    const std::int64_t index = a.DataAt(i);
                    if (index < 0) continue;
                    const auto at = std::lower_bound(removed.begin(), removed.end(), index);
                    // A row whose own index was removed gets -1, which later passes skip. Any
                    // other row drops by the number of removed indexes below it: index 30 with {3,
                    // 12, 25} becomes 27.
                    a.SetData(a.IdAt(i), at != removed.end() && *at == index ? -1 : index - (at - removed.begin()));
                }
            });
        }
    }
    EndBusy();
    UpdateCountLabel();
}

void CRecordPage::OnClearRecords() {
    // Checks the rows shown in the list, while ClearLog itself takes no selection.
    if (m_rows.Count() == 0) {
        ShowMessage("列表中没有可清除的信息记录！");
        return;
    }
    if (ShowMessage("真的要清空列表中的所有信息记录吗？", 1) != 1) return;
    if (!paths::FileExists(m_log.FilePath())) return;
    BeginBusy();
    const std::uint64_t rewrite = m_log.Rewrites();
    bool cleared = false;
    {
        WaitCursor wait;
        cleared = CallOffUi([&] { return m_log.ClearLog(); });
    }
    if (cleared) {
        // A nullopt entry marks this rewrite as a clear, so CurrentIndex drops every record
        // reported before it. If the clear failed, the list stays as it was.
        m_rewrites[rewrite] = std::nullopt;
        ClearList();
    }
    EndBusy();
    UpdateCountLabel();
}

void CRecordPage::OnViewReceivedResource() {
    const std::vector<rows::RowId> ids = SelectedIds();
    if (ids.empty()) {
        ShowMessage("请先选择要查看资源的接收彩信！");
        return;
    }
    // Only rows whose status equals recstatus::kMmsReceived have a received-resource folder in
    // column 12.
    if (m_rows.Cell(ids.front(), 0).value_or("") != recstatus::kMmsReceived) {
        ShowMessage("请先选择要查看资源的接收彩信！\r\n\r\n只有接收彩信记录才有此功能！");
        return;
    }
    // Only a folder is opened: a record naming a program or a document starts nothing.
    const std::string folder = paths::ToFsPath(m_rows.Cell(ids.front(), 12).value_or(""));
    if (!folder.empty() && paths::IsDirectory(folder)) seam::OpenFolder(folder);
}

// ---- Resend and forward --------------------------------------------------------------------------

namespace {
// The MMS title of a forward, preset with the record's; nothing when cancelled.
std::optional<std::string> AskMmsTitle(QWidget* parent, const std::string& preset) {
    CMMSTitleDlg dlg(parent);
    dlg.m_strTitle = preset;
    if (dlg.DoModal() != IDOK) return std::nullopt;
    return dlg.m_strTitle;
}

// The resource export's type (0 package, 1 files) and destination (0 library, 1 elsewhere);
// nothing unless OK.
std::optional<std::pair<int, int>> AskExportOptions(QWidget* parent) {
    CExportOptionDlg dlg(parent);
    if (dlg.DoModal() != IDOK) return std::nullopt;
    return std::make_pair(dlg.m_nType, dlg.m_nDest);
}

// The library group and package name of an export into the library.
std::optional<std::pair<std::string, std::string>> AskLibraryTarget(QWidget* parent) {
    CImportMMSGroupDlg dlg(parent);
    if (dlg.DoModal() != IDOK) return std::nullopt;
    return std::make_pair(dlg.m_strGroup, dlg.m_strName);
}

// The pending pages' bulk writers.
recforward::Writers QueueWriters() {
    // A page that does not exist passes a null queue to recforward::WritersOf.
    return recforward::WritersOf(g_pSMSSendingListDlg ? &g_pSMSSendingListDlg->Queues() : nullptr,
                                 g_pSendingListDlg ? &g_pSendingListDlg->Queues() : nullptr);
}
}  // namespace

void CRecordPage::OnResend() {
    const std::vector<rows::RowId> ids = SelectedIds();
    if (ids.empty()) {
        ShowMessage("请先选择要重发的信息！");
        return;
    }
    CLongAction action;
    action.Pump();
    std::vector<recforward::RecordRow> rowsToSend;
    // At most kMaxResendRows selected rows are resent, each copied out of the store before any
    // sending starts.
    rowsToSend.reserve(std::min(ids.size(), recforward::kMaxResendRows));
    for (std::size_t i = 0; i < ids.size() && i < recforward::kMaxResendRows; ++i) rowsToSend.push_back(RowOf(ids[i]));
    recforward::UploadFn upload;
    // Without a package from ResendPackage, upload stays empty and is passed that way to
    // ResendRecords; everyStep is true only when an upload exists.
    if (CMMSPackage* package = ResendPackage()) {
        upload = [package, &action](const std::string& path) {
            // One upload at a time off the UI thread; each that goes up uses its own serial.
            return CallOffUiPumping(
                [&] {
                    // The package's work folder is created before each upload.
                    paths::MakeDirs(paths::ToFsPath(package->m_strWorkFolder));
                    return mmsupload::UploadUnderSerial(
                        [&](int serial) { return UploadPackageFiles(*package, path, serial); });
                },
                [&action] { action.PumpWaiting(); });
        };
    }
    // An MMS row waits for its upload: the count shows after each.
    const recforward::ResendResult res = recforward::ResendRecords(
        std::move(rowsToSend), QueueWriters(), upload, ActionProgress(action, "正在重发信息：", static_cast<bool>(upload)));
    UpdateCountLabel();
    if (res.missingPackage) ShowMessage(recforward::kNoPackageText);
    // A failed queue write ends with its own message and shows no completion message.
    if (res.writeFailed) {
        ShowMessage(kQueueWriteFailedText);
        return;
    }
    // Stopped by the exit: what was queued goes into its save; no word claims the whole selection.
    if (res.queued > 0 && !res.stopped) ShowMessage(recforward::kResendDoneText);
}

void CRecordPage::OnForward() {
    const std::vector<rows::RowId> ids = SelectedIds();
    if (ids.empty()) {
        ShowMessage("请先选择要转发信息的条目！");
        return;
    }
    if (recforward::ForwardKindOf(RowOf(ids.front()).status) == recforward::ForwardKind::ReceivedMms) {
        ShowMessage(recforward::kReceivedMmsText);
        return;
    }
    // The menu's first submenu offers the sources of numbers. Its command ids pick manual entry, a
    // text file or the address book; any other result, such as a dismissed menu, does nothing.
    uikit::CIconMenu* popup = m_menu.GetSubMenu(0);
    if (!popup) return;
    const int id = popup->TrackPopupMenu(QCursor::pos(), this);
    if (id == 32781) OnForwardManually();
    else if (id == 32782) OnForwardFromText();
    else if (id == 32784) OnForwardFromAddressBook();
}

void CRecordPage::OnForwardManually() {
    CRecipientInputDlg dlg(window());
    if (dlg.DoModal() != IDOK) return;
    ForwardRecords(dlg.m_arrNumbers);
}

void CRecordPage::OnForwardFromText() {
    const std::optional<std::string> path = compose::AskNumberFile();
    if (!path) return;
    std::vector<std::string> numbers;
    {
        WaitCursor wait;
        // A failed import (negative return) forwards nothing, as does a cancelled file choice
        // above.
        if (compose::ImportNumbersFromText(*path, numbers, {}) < 0) return;
    }
    ForwardRecords(numbers);
}

void CRecordPage::OnForwardFromAddressBook() {
    std::optional<std::vector<std::string>> numbers = picker::PickLinkmanNumbers(window());
    if (numbers) ForwardRecords(*numbers);
}

void CRecordPage::ForwardRecords(std::vector<std::string>& numbers) {
    // Forwards only the first selected row, read again here. A received MMS is refused again. An
    // MMS forward asks for a title preset with column 4 and stops if that is cancelled; a row of
    // kind None ends silently.
    const std::vector<rows::RowId> ids = SelectedIds();
    if (ids.empty()) return;
    const recforward::RecordRow row = RowOf(ids.front());
    std::string title;
    switch (recforward::ForwardKindOf(row.status)) {
    case recforward::ForwardKind::None: return;
    case recforward::ForwardKind::ReceivedMms: ShowMessage(recforward::kReceivedMmsText); return;
    case recforward::ForwardKind::Sms: break;
    case recforward::ForwardKind::Mms: {
        std::optional<std::string> chosen = AskMmsTitle(this, row.text);
        if (!chosen) return;
        title = *chosen;
        break;
    }
    }
    // Many numbers go in several writer calls; the count shows between them.
    CLongAction action;
    bool writeFailed = false;
    // The MMS flag follows the page kind, not the row. Numbers go out kBatchRows at a time, and
    // writeFailed reports a failed queue write.
    recforward::ForwardRecord(row, numbers, title, m_kind.log == LogKind::Mms, QueueWriters(),
                              ActionProgress(action, "正在转发信息："), recforward::kBatchRows, &writeFailed);
    UpdateCountLabel();
    if (writeFailed) ShowMessage(kQueueWriteFailedText);
}

// ---- Export --------------------------------------------------------------------------------------

void CRecordPage::OnExportExcel() {
    // Syncs first so GetItemCount and GetItemId reflect the store.
    m_list->Model()->Sync();
    const int count = m_list->GetItemCount();
    if (count == 0) {
        ShowMessage("列表中没有可导出的记录！");
        return;
    }
    const std::optional<std::string> file = excel::AskExcelExportPath("输入记录保存的Excel文件名");
    if (!file) return;
    // The rows the list holds now, top first, as many as a sheet holds.
    const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(count), excel::kMaxSheetRows);
    std::vector<rows::RowId> order(take);
    // Ids come from list rows in display order, so the sheet matches the list top down, newest
    // first.
    for (std::size_t r = 0; r < take; ++r) order[r] = m_list->GetItemId(static_cast<int>(r));
    std::vector<std::vector<std::string>> snapshot(take);
    // The cells are copied under one lock, so the export works on a snapshot while rows keep
    // arriving.
    m_rows.Locked([&](rows::RowStore::Access& a) {
        for (std::size_t r = 0; r < take; ++r) {
            snapshot[r].reserve(recpage::kColumns);
            for (int c = 0; c < recpage::kColumns; ++c) snapshot[r].emplace_back(a.Cell(order[r], c));
        }
    });
    CLongAction action;
    const std::string message = recexport::ExportRows(*file, snapshot, ActionProgress(action, "正在导出记录："),
                                                      static_cast<std::size_t>(count));
    UpdateCountLabel();
    // Stopped by the exit: no workbook and no word of one.
    if (!message.empty()) ShowMessage(message);
}

void CRecordPage::OnExportResource() {
    const std::vector<rows::RowId> ids = SelectedIds();
    if (ids.empty()) {
        ShowMessage("请先选择要导出资源的彩信！");
        return;
    }
    const recforward::RecordRow row = RowOf(ids.front());
    // Only rows known to be SMS are refused; rows of unknown status go on to the package check.
    if (recstatus::IsKnown(row.status) && recstatus::IsSms(row.status)) {
        ShowMessage("请先选择要导出资源的彩信！\r\n\r\n只有彩信记录才有可导出的资源！");
        return;
    }
    const std::string package = recforward::PackagePath(row.package);
    // The package path must name an existing file, not a folder.
    if (!paths::FileExists(paths::ToFsPath(package)) || paths::IsDirectory(paths::ToFsPath(package))) {
        ShowMessage(recforward::kNoPackageText);
        return;
    }
    const std::optional<std::pair<int, int>> options = AskExportOptions(window());
    if (!options) return;
    const auto [type, destination] = *options;

    // The package is opened into MsgLogTemp, emptied first, so a file-copy export copies only this
    // package's files.
    const std::string work = g_strAppPath + "\\MsgLogTemp";
    paths::MakeDirs(paths::ToFsPath(work));
    CFileUtil::DeleteFolderFiles(work);
    CMMSPackage& pkg = *m_exportPackage;
    pkg.m_strWorkFolder = work;
    pkg.Open(package);
    bool any = false;
    // The package counts as having content when any frame gives at least one non-empty name; the
    // loop stops at the first such frame.
    for (int i = 0; i < mmspkg::kFrameCount && !any; ++i) {
        const char* names[5];
        mmspkg::FrameNames(pkg.Frame(i), names);
        for (const char* n : names) any = any || *n;
    }
    if (!any) {
        pkg.Reset();
        ShowMessage(recforward::kNoPackageText);
        return;
    }

    std::optional<bool> saved;  // nothing: cancelled
    // Type 0 with destination 0 saves into the library as MMSSink\group\name.qmx and refreshes the
    // library tree. Type 0 with any other destination saves a QMX file where the user chooses.
    // Type 1 copies the unpacked files out of the work folder, and counts as saved only when at
    // least one file was copied.
    if (type == 0 && destination == 0) {
        if (const auto target = AskLibraryTarget(window())) {
            const std::string group = g_strAppPath + "\\MMSSink\\" + target->first;
            paths::MakeDirs(paths::ToFsPath(group));  // a group typed anew
            saved = pkg.Save(group + "\\" + target->second + ".qmx", 1) == 1;
            if (*saved && g_pMMSSinkDlg) g_pMMSSinkDlg->FillGroupTree();
        }
    } else if (type == 0) {
        seam::FileDialogRequest req;
        req.save = true;
        req.title = "输入保存的彩信资源文件名";
        req.filter = "彩信资源文件(*.QMX)|*.QMX|";
        req.defaultExt = "QMX";
        if (const std::optional<std::string> path = seam::AskFile(req)) saved = pkg.Save(*path, 1) == 1;
    } else {
        seam::FileDialogRequest req;
        req.save = true;
        req.title = "选择图片铃声等资源保存的目录名称";
        req.filter = "信息文件(*.*)|*.*|";
        req.fileName = "彩信资源";
        if (const std::optional<std::string> path = seam::AskFile(req))
            saved = recexport::CopyResourceFiles(paths::ToFsPath(work), *path) > 0;
    }
    // The shared export package is reset after every export that got this far, so the next one
    // starts empty.
    pkg.Reset();
    if (!saved) return;
    // A cancelled dialog shows nothing; the failure text depends on the export type.
    if (*saved) ShowMessage("导出彩信资源完毕！");
    else ShowMessage(type == 0 ? "彩信资源文件保存失败！" : "彩信资源文件复制失败！");
}
