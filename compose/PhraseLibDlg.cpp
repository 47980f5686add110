/*
 * The phrase library page shows a tree with one root and one child per phrase type, beside a list
 * of the current type's phrases. Those phrases are held as GBK bytes in m_rows, whose second
 * column is hidden at width 0. Selecting a child reads that type's file into the store. Edits and
 * deletions change the store and then rewrite the whole file through SavePhrases; a failure
 * re-reads the file, so the list matches the disk. New phrases go to the file first and to the
 * store after. While the page exists, CInsertPhraseDlg::Pick is the phrase picker, and the
 * destructor puts back the previous one.
 */
#include "compose/PhraseLibDlg.h"

#include "compose/MMSDialogs.h"
#include "compose/MultiLineEdit.h"
#include "compose/PhraseFiles.h"
#include "compose/PhraseLibDialogs.h"
#include "compose/SendSMSDlg.h"
#include "contacts/AutoReplyDlg.h"
#include "core/Helpers.h"
#include "core/LongAction.h"
#include "core/PageGlobals.h"
#include "core/SMSServerDlg.h"
#include "platform/AppPath.h"
#include "platform/AtomicFile.h"
#include "platform/RowStoreModel.h"
#include "platform/Seams.h"
#include "platform/TextCodec.h"
#include "uikit/MenuTables.h"
#include "uikit/SkinButton.h"
#include "uikit/SortListCtrl.h"
#include "uikit/WaitCursor.h"

#include <QApplication>
#include <QTreeWidget>

#include <algorithm>

using codec::FromQ;
using codec::ToQ;

namespace {

constexpr const char* kRootText = "常用短语";
constexpr const char* kFilter = "文本文件(*.txt)|*.txt|";
constexpr const char* kFullMessage = "每个短语类型最多保存100000条短语！";
constexpr const char* kSaveFailed = "短语保存失败，请检查程序目录是否可以写入！";
constexpr const char* kDeleteFailed = "短语类型文件删除失败，请检查程序目录是否可以写入！";

// Page buttons are placed in pixels on one row at y 340, 24 high, unlike the dialog-unit placement
// of the small dialogs.
CSkinButton* MakePageButton(QWidget* parent, int id, const char* text, int x, int width) {
    auto* b = new CSkinButton(ToQ(text), parent);
    b->setObjectName(QString::number(id));
    b->setGeometry(x, 340, width, 24);
    return b;
}

}  // namespace

// Only the widgets are built here; the tree stays empty until LoadPhraseTypes is called.
CPhraseLibDlg::CPhraseLibDlg(QWidget* parent) : CPageDlg(IDD, parent) { OnInitDialog(); }

// The list follows its row store, a member: it goes first.
CPhraseLibDlg::~CPhraseLibDlg() {
    // Puts back the picker that was installed before this page's OnInitDialog replaced it.
    picker::SetPhrasePicker(std::move(m_oldPicker));
    delete m_list;
}

void CPhraseLibDlg::OnInitDialog() {
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName("1356");
    m_tree->setHeaderHidden(true);
    m_tree->setIconSize(QSize(16, 16));
    m_tree->setGeometry(8, 8, 170, 322);
    m_list = new uikit::CSortListCtrl(this);
    m_list->setObjectName("1040");
    m_list->EnableSort(false);  // the list keeps the file's order
    m_list->SetStore(m_rows);
    m_list->Model()->SetGbkCells(true);  // the rows hold the records' bytes
    m_list->InsertColumn(0, ToQ("     常用短语"), uikit::LVCFMT_LEFT, 800);
    // The second column is kept at width 0; rows added by OnNewPhrase leave it empty.
    m_list->InsertColumn(1, ToQ("序号"), uikit::LVCFMT_LEFT, 0);
    m_list->SetGridLines(true);
    m_list->SetShowSelAlways(true);
    m_list->SetRowHeight(20);
    // Several rows can be selected: edit and send use only the first, while delete and
    // add-to-reply use all of them.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setGeometry(186, 8, 536, 322);

    const struct { CSkinButton** b; int id; const char* text; int width; } buttons[] = {
        {&m_btnAddToReply, 1433, "添加到回复列表", 100}, {&m_btnSend, 1008, "发送选中内容", 90},
        {&m_btnAddType, 1052, "添加分组", 70},           {&m_btnDelType, 1005, "删除分组", 70},
        {&m_btnImport, 1007, "导入短语", 70},            {&m_btnExport, 1006, "导出短语", 70},
        {&m_btnNew, 1002, "新建短语", 70},               {&m_btnEdit, 1003, "编辑短语", 70},
        {&m_btnDelete, 1004, "删除短语", 70},
    };
    // x advances by each width plus a 4-pixel gap: 8, 112, 206, 280 and so on up to 650, so the
    // last button ends at 720, inside the list's right edge at 722.
    int x = 8;
    for (const auto& b : buttons) {
        *b.b = MakePageButton(this, b.id, b.text, x, b.width);
        x += b.width + 4;
    }

    // The strip is cut into 16-pixel images; every use checks its size before indexing.
    m_imlTree = uikit::LoadImageStrip(QStringLiteral(":/bmp/phrasetree.png"), 16);

    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { OnSelchangedTree(); });
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this] { OnEditPhrase(); });
    connect(m_btnAddToReply, &QPushButton::clicked, this, &CPhraseLibDlg::OnAddToReplyList);
    connect(m_btnSend, &QPushButton::clicked, this, &CPhraseLibDlg::OnSendSelected);
    connect(m_btnAddType, &QPushButton::clicked, this, &CPhraseLibDlg::OnAddType);
    connect(m_btnDelType, &QPushButton::clicked, this, &CPhraseLibDlg::OnDelType);
    connect(m_btnImport, &QPushButton::clicked, this, &CPhraseLibDlg::OnImportPhrases);
    connect(m_btnExport, &QPushButton::clicked, this, &CPhraseLibDlg::OnExportPhrases);
    connect(m_btnNew, &QPushButton::clicked, this, &CPhraseLibDlg::OnNewPhrase);
    connect(m_btnEdit, &QPushButton::clicked, this, &CPhraseLibDlg::OnEditPhrase);
    connect(m_btnDelete, &QPushButton::clicked, this, &CPhraseLibDlg::OnDelPhrase);

    // The send pages, the frame text dialog and the auto-reply dialogs pick phrases here.
    m_oldPicker = picker::SetPhrasePicker(&CInsertPhraseDlg::Pick);
}

// Null until LoadPhraseTypes has built the root.
QTreeWidgetItem* CPhraseLibDlg::RootItem() const { return m_tree->topLevelItem(0); }

QTreeWidgetItem* CPhraseLibDlg::AddTypeItem(const QString& name) {
    QTreeWidgetItem* root = RootItem();
    if (!root) return nullptr;
    auto* item = new QTreeWidgetItem(root, QStringList(name));
    // Icons are set only when the strip holds at least four images, since index 3 is the largest
    // one used.
    if (m_imlTree.size() > kImgTypeSelected) {
        QIcon icon(m_imlTree[kImgType]);
        icon.addPixmap(m_imlTree[kImgTypeSelected], QIcon::Selected);
        item->setIcon(0, icon);
    }
    return item;
}

void CPhraseLibDlg::LoadPhraseTypes() {
    m_tree->clear();
    auto* root = new QTreeWidgetItem(m_tree, QStringList(ToQ(kRootText)));
    if (m_imlTree.size() > kImgRoot) root->setIcon(0, QIcon(m_imlTree[kImgRoot]));
    for (const std::string& type : phrasefiles::ListTypes()) AddTypeItem(ToQ(type));
    root->setExpanded(true);
}

void CPhraseLibDlg::OnSelchangedTree() {
    QTreeWidgetItem* item = m_tree->currentItem();
    // Only children of the root are types; the root, or no current item, leaves m_strCurType
    // empty, which the handlers test before acting.
    m_strCurType = item && item->parent() ? FromQ(item->text(0)) : std::string();
    if (m_strCurType.empty()) {
        m_rows.Clear();
        m_list->Model()->Sync();
        return;
    }
    WaitCursor wait;
    // Repaints are held off while the store is replaced and synced.
    m_list->setUpdatesEnabled(false);
    std::vector<rows::PackedRow> phrases;
    phrasefiles::ReadPhraseRows(phrasefiles::TypeFile(m_strCurType), phrases, m_rows.ColumnCount());
    m_rows.AssignPacked(std::move(phrases));
    m_list->Model()->Sync();
    m_list->setUpdatesEnabled(true);
}

bool CPhraseLibDlg::WritePhraseFile(const std::string& type) {
    WaitCursor wait;
    // If the folder cannot be made, the && skips the write and the result is false.
    return paths::MakeDirs(phrasefiles::TypeFolder()) &&
           phrasefiles::WritePhraseStore(phrasefiles::TypeFile(type), m_rows);
}

void CPhraseLibDlg::SaveFailed(const std::string& type) {
    ShowMessage(kSaveFailed);
    // The file is re-read only when the failed type is still the one shown, which drops the
    // unsaved change from the list; otherwise the list holds another type and is left alone.
    if (type == m_strCurType) OnSelchangedTree();  // the list shows what the file holds
}

bool CPhraseLibDlg::SavePhrases(const std::string& type) {
    if (WritePhraseFile(type)) return true;
    SaveFailed(type);
    return false;
}

bool CPhraseLibDlg::TypeExists(const std::string& name) const {
    // The tree is checked first, then the folder, so a type file with no tree item still counts as
    // taken.
    if (QTreeWidgetItem* root = RootItem())
        for (int i = 0; i < root->childCount(); ++i)
            if (FromQ(root->child(i)->text(0)) == name) return true;
    return phrasefiles::TypeFileExists(name);
}

void CPhraseLibDlg::OnAddType() {
    CGroupNameDlg dlg(window());
    dlg.m_strLabel = "新增组名称：";
    // A phrase type is taken when the tree or the folder has it; MMS groups do not matter here.
    dlg.m_fnNameTaken = [this](const std::string& name) { return TypeExists(name); };
    if (dlg.DoModal() != IDOK) return;
    // Only a tree item is added; no file exists for the type until a phrase is saved to it.
    AddTypeItem(ToQ(dlg.m_strName));
}

void CPhraseLibDlg::OnDelType() {
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item || !item->parent()) return;
    if (ShowMessage("删除短语类型时，属于该类型的短语也将同时删除。真的要删除选择的短语类型吗？", 1) != 1) return;
    const std::string type = FromQ(item->text(0));
    const std::string file = phrasefiles::TypeFile(type);
    // A missing file is no error, since a type without phrases has none; the item is deleted only
    // after any file is gone, so a failed removal keeps the type visible.
    if (paths::FileExists(file) && !files::RemoveDurable(file)) {
        ShowMessage(kDeleteFailed);
        return;
    }
    delete item;
}

void CPhraseLibDlg::OnNewPhrase() {
    if (m_strCurType.empty()) {
        ShowMessage("请先选择要添加的短语类型！");
        return;
    }
    // The limit is checked before the edit dialog, so nothing is typed in vain.
    if (m_rows.Count() >= phrasefiles::kMaxRecords) {
        ShowMessage(kFullMessage);
        return;
    }
    CPhraseEditDlg dlg(window());
    dlg.m_strCaption = "添加惯用短语";
    if (dlg.DoModal() != IDOK) return;
    // The file is appended first; the store gets the row only on success, keeping the list equal
    // to the file.
    if (!phrasefiles::AppendPhrase(m_strCurType, dlg.m_strText)) {
        ShowMessage(kSaveFailed);
        return;
    }
    m_rows.Append({codec::ToGbk(dlg.m_strText), {}});
    m_list->Model()->Sync();
}

std::vector<rows::RowId> CPhraseLibDlg::SelectedIds() const {
    std::vector<rows::RowId> ids;
    for (int row : m_list->GetSelectedRows()) {
        // Selection is cut at the record limit.
        if (ids.size() >= phrasefiles::kMaxRecords) break;
        ids.push_back(m_list->GetItemId(row));
    }
    return ids;
}

void CPhraseLibDlg::OnEditPhrase() {
    const std::vector<rows::RowId> ids = SelectedIds();
    if (ids.empty()) {
        ShowMessage("请先选中要修改的短语！");
        return;
    }
    CPhraseEditDlg dlg(window());
    dlg.m_strCaption = "惯用短语编辑";
    dlg.m_strText = PhraseOf(ids.front());
    // Nothing is saved unless SetCell succeeds and the current type is still the one captured
    // before the dialog.
    const std::string type = m_strCurType;
    if (dlg.DoModal() != IDOK) return;
    if (!m_rows.SetCell(ids.front(), 0, codec::ToGbk(dlg.m_strText)) || type != m_strCurType) return;
    SavePhrases(type);
}

void CPhraseLibDlg::OnDelPhrase() {
    const std::vector<rows::RowId> ids = SelectedIds();
    if (ids.empty()) {
        ShowMessage("请先选中要删除的短语！");
        return;
    }
    if (ShowMessage("真的要删除选中的短语吗？", 1) != 1) return;
    WaitCursor wait;
    // The rows leave the store before the file is rewritten; if saving fails, SaveFailed re-reads
    // the file and the deleted rows reappear.
    m_rows.RemoveRows(ids);
    m_list->Model()->Sync();
    SavePhrases(m_strCurType);
}

void CPhraseLibDlg::OnImportPhrases() {
    if (m_strCurType.empty()) {
        ShowMessage("请先选择要添加的短语类型！");
        return;
    }
    seam::FileDialogRequest req;
    req.filter = kFilter;
    req.defaultExt = "txt";
    req.title = "格式应为：每行一条常用语";
    const std::optional<std::string> chosen = seam::AskFile(req);
    if (!chosen) return;
    std::optional<PhraseImport> full;
    bool saved = true;
    {
        // Short: an exit asked meanwhile waits for the rows to be saved.
        CLongAction action;
        // ImportFile appends and syncs before the write; if the write then fails, SaveFailed
        // re-reads the file and the imported rows leave the list. An unreadable file gives
        // nullopt: nothing is written and no message is shown.
        full = ImportFile(paths::ToFsPath(*chosen));
        action.Pump();
        if (full) saved = WritePhraseFile(m_strCurType);
    }
    if (!saved) {
        SaveFailed(m_strCurType);
        return;
    }
    // The limit message appears only when some lines were left out.
    if (full && full->leftOut) ShowMessage(phrasefiles::ImportCapText(full->added, full->leftOut));
}

std::optional<CPhraseLibDlg::PhraseImport> CPhraseLibDlg::ImportFile(const std::string& path) {
    std::string text;
    if (!files::ReadWholeFile(path, text)) return std::nullopt;
    // The min keeps the subtraction from wrapping: with a limit of 100000, a count of 99990 gives
    // room 10, and a count of 100005 gives 0.
    const std::size_t room = phrasefiles::kMaxRecords - std::min(m_rows.Count(), phrasefiles::kMaxRecords);
    PhraseImport done;
    std::vector<rows::PackedRow> phrases = phrasefiles::SplitImportRows(text, room, m_rows.ColumnCount(), &done.leftOut);
    done.added = phrases.size();
    m_rows.InsertPacked(rows::kEnd, std::move(phrases));
    m_list->Model()->Sync();
    return done;
}

std::string CPhraseLibDlg::PhraseOf(rows::RowId id) const {
    return codec::FromGbk(m_rows.Cell(id, 0).value_or(std::string()));
}

void CPhraseLibDlg::OnExportPhrases() {
    if (m_strCurType.empty()) {
        ShowMessage("请先选择要导出的短语类型！");
        return;
    }
    seam::FileDialogRequest req;
    req.save = true;
    req.filter = kFilter;
    req.defaultExt = "txt";
    req.title = "格式为：每行一条短语";
    const std::optional<std::string> chosen = seam::AskFile(req);
    if (!chosen) return;
    // Exports the store's rows, which are the current type's phrases as last loaded or edited.
    if (!files::WriteFileAtomic(paths::ToFsPath(*chosen), phrasefiles::ExportText(m_rows)))
        ShowMessage("短语导出失败：文件未能写入！");
}

void CPhraseLibDlg::OnSendSelected() {
    const std::vector<rows::RowId> ids = SelectedIds();
    if (ids.empty()) {
        ShowMessage("请先选中要发送的短语！");
        return;
    }
    const std::string phrase = PhraseOf(ids.front());
    // The page switch happens even when the send dialog does not exist; only the first selected
    // phrase is used, and it replaces the content.
    if (g_pMainDlg) g_pMainDlg->ShowPage(4);
    if (!g_pSendSMSDlg) return;
    g_pSendSMSDlg->m_editContent->SetText(ToQ(phrase));
    g_pSendSMSDlg->UpdateLengthLabel();
}

void CPhraseLibDlg::OnAddToReplyList() {
    const std::vector<rows::RowId> ids = SelectedIds();
    if (ids.empty()) {
        ShowMessage("请先选中要添加到“自动回复循环列表”的短语！");
        return;
    }
    if (!g_pAutoReplyDlg) return;
    // Every selected phrase is added in list order, and the confirmation follows regardless of
    // what AddCyclicItem did.
    for (rows::RowId id : ids) g_pAutoReplyDlg->AddCyclicItem(PhraseOf(id), {});
    ShowMessage("已将选中短语添加到“自动回复循环列表”中！");
}
