/*
 * Two modal dialogs for the phrase library. CPhraseEditDlg is given m_strCaption and m_strText
 * before DoModal, shows them in OnInitDialog and, on OK, hands back the text with its quotes
 * replaced, refusing an empty result. CInsertPhraseDlg fills its combo with the phrase types and
 * loads the chosen type's file into its row store as GBK bytes. On OK it decodes the first
 * selected row into m_strPhrase. Pick wraps that cycle and returns nullopt when the dialog is not
 * closed with IDOK.
 */
#include "compose/PhraseLibDialogs.h"

#include "compose/DialogButtons.h"
#include "compose/PhraseFiles.h"
#include "core/GbkLimitValidator.h"
#include "core/Helpers.h"
#include "platform/RowStoreModel.h"
#include "platform/TextCodec.h"
#include "uikit/FlatComboBox.h"
#include "uikit/SkinButton.h"
#include "uikit/SkinEdit.h"
#include "uikit/SortListCtrl.h"
#include "uikit/WaitCursor.h"

#include <QApplication>
#include <QLabel>

using codec::FromQ;
using codec::ToQ;

CPhraseEditDlg::CPhraseEditDlg(QWidget* parent) : CSkinDialog(IDD, parent) {
    setObjectName(QString::number(IDD));
    SetDialogSizeDlu(260, 72);
    m_editText = new CSkinEdit(this);
    m_editText->setObjectName("1189");
    // The validator is parented to the edit, so it is destroyed with it; kMaxBytes is the limit
    // handed to it.
    m_editText->setValidator(new CGbkLimitValidator(kMaxBytes, m_editText));
    PlaceDlu(m_editText, 12, 26, 236, 14);
    // Each entry writes its new button through the member pointer, so m_btnOK and m_btnCancel are
    // set after the loop; both sit on row 50 and are 46 units wide.
    const struct { CSkinButton** b; const char* text; const char* id; int x; } buttons[] = {
        {&m_btnOK, "确 定", "1", 142}, {&m_btnCancel, "取 消", "2", 196}};
    for (const auto& b : buttons) {
        *b.b = new CSkinButton(ToQ(b.text), this);
        (*b.b)->setObjectName(b.id);
        PlaceDlu(*b.b, b.x, 50, 46, 14);
    }
    // As the default button, OK receives Enter pressed in the edit.
    m_btnOK->setDefault(true);
    connect(m_btnOK, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

bool CPhraseEditDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    // Caption and text are read only here, so the caller must set them before DoModal.
    setWindowTitle(ToQ(m_strCaption));
    m_editText->setText(ToQ(m_strText));
    m_editText->setFocus();
    return true;
}

void CPhraseEditDlg::OnOK() {
    // Quotes are replaced first and the result is written back to the edit, so the user sees the
    // cleaned text even when it is refused; the empty check runs on that replaced text.
    const std::string text = ReplaceQuotes(FromQ(m_editText->text()));
    m_editText->setText(ToQ(text));
    if (text.empty()) {
        ShowMessage("内容不能为空！");
        return;
    }
    // m_strText changes only on acceptance; after a cancel the caller still holds the text it
    // passed in.
    m_strText = text;
    CSkinDialog::OnOK();
}

CInsertPhraseDlg::CInsertPhraseDlg(QWidget* parent) : CSkinDialog(IDD, parent) {
    setObjectName(QString::number(IDD));
    setWindowTitle(ToQ("从短语库中插入短语"));
    SetDialogSizeDlu(300, 200);
    m_lblType = new QLabel(ToQ("选择短语类型："), this);
    PlaceDlu(m_lblType, 10, 26, 60, 12);
    m_comboType = new CFlatComboBox(this);
    m_comboType->setObjectName("1026");
    PlaceDlu(m_comboType, 70, 24, 140, 14);
    m_list = new uikit::CSortListCtrl(this);
    m_list->setObjectName("1011");
    m_list->EnableSort(false);  // the list keeps the file's order
    m_list->SetStore(m_rows);
    m_list->Model()->SetGbkCells(true);  // the rows hold the records' bytes
    m_list->InsertColumn(0, ToQ(" 常用短语内容"), uikit::LVCFMT_LEFT, 1200);
    m_list->SetGridLines(true);
    m_list->SetShowSelAlways(true);
    PlaceDlu(m_list, 10, 44, 280, 128);
    AddOkCancelButtons(this, m_btnOK, m_btnCancel, 190, 244, 180);
    connect(m_comboType, &QComboBox::currentIndexChanged, this, [this] { OnSelchangeType(); });
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this] { OnOK(); });
}

// The list follows its row store, a member: it goes first.
CInsertPhraseDlg::~CInsertPhraseDlg() { delete m_list; }

// Builds the dialog on the stack, so m_strPhrase is copied out before the dialog is destroyed.
std::optional<std::string> CInsertPhraseDlg::Pick(QWidget* parent) {
    CInsertPhraseDlg dlg(parent);
    if (dlg.DoModal() != IDOK) return std::nullopt;
    return dlg.m_strPhrase;
}

bool CInsertPhraseDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    // The blocker keeps clear, addItem and setCurrentIndex from running OnSelchangeType, so the
    // first type is loaded once, by the explicit call below.
    const QSignalBlocker block(m_comboType);
    m_comboType->clear();
    for (const std::string& type : phrasefiles::ListTypes()) m_comboType->addItem(ToQ(type));
    if (m_comboType->count() > 0) {
        m_comboType->setCurrentIndex(0);
        LoadPhrases(FromQ(m_comboType->itemText(0)));
    } else {
        // With no types, the store is emptied and synced, so the list shows no stale rows.
        m_rows.Clear();
        m_list->Model()->Sync();
    }
    return true;
}

void CInsertPhraseDlg::OnSelchangeType() {
    const int i = m_comboType->currentIndex();
    // The index is -1 while the combo is empty.
    if (i < 0) return;
    LoadPhrases(FromQ(m_comboType->itemText(i)));
}

void CInsertPhraseDlg::LoadPhrases(const std::string& type) {
    WaitCursor wait;
    std::vector<rows::PackedRow> phrases;
    // The file is read into rows shaped to the store's column count; AssignPacked replaces all
    // rows, and Sync must follow for the view to show them.
    phrasefiles::ReadPhraseRows(phrasefiles::TypeFile(type), phrases, m_rows.ColumnCount());
    m_rows.AssignPacked(std::move(phrases));
    m_list->Model()->Sync();
}

void CInsertPhraseDlg::OnOK() {
    const std::vector<int> selected = m_list->GetSelectedRows();
    if (selected.empty()) {
        ShowMessage("请先选中要插入的短语！");
        return;
    }
    // The view row is mapped to its store id, and only the first selected row is used; a missing
    // cell decodes as an empty string.
    m_strPhrase = codec::FromGbk(m_rows.Cell(m_list->GetItemId(selected.front()), 0).value_or(std::string()));
    // The length is counted in GBK bytes, so a single ASCII character (1 byte) is refused, while
    // one Chinese character (2 bytes) passes.
    if (codec::GbkLength(m_strPhrase) < 2) {
        ShowMessage("选中的短语为空，请重新选择！");
        return;
    }
    CSkinDialog::OnOK();
}
