/*
 * Builds the number-location page: one box looks up a mobile prefix or an area code and fills five
 * read-only result edits, the other lists the number segments of a city picked in a province and
 * city tree. Buttons and tree call the numloc functions through thin wrappers that convert between
 * QString and std::string. A listing depends on three inputs read together in ListSegments: the
 * selected city, the checked radio (whose group id is the range choice passed to RangeFor) and,
 * for a given range, the two five-digit edits. The tree is filled once, by m_timer firing 1.5
 * seconds after construction.
 */
#include "contacts/NumberLocationDlg.h"

#include "core/Helpers.h"
#include "platform/TextCodec.h"
#include "uikit/SkinButton.h"
#include "uikit/SkinEdit.h"
#include "uikit/SkinGroupBox.h"
#include "uikit/WaitCursor.h"

#include <QButtonGroup>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>

namespace {

constexpr int kTreeTimer = 100;
const char* const kNotFound = "对不起，没有查询到该号码的归属地！";

QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y, int w) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, w, 22);
    return l;
}

CSkinEdit* MakeEdit(QWidget* parent, int id, int x, int y, int w, bool digitsOnly, bool readOnly = false) {
    auto* e = new CSkinEdit(parent);
    // Id 0 leaves the object name unset; the result edits are made that way.
    if (id) e->setObjectName(QString::number(id));
    e->setGeometry(x, y, w, 22);
    // Accepts only ASCII digits, including an empty text, so the lookups never receive letters.
    if (digitsOnly) e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
    e->setReadOnly(readOnly);
    return e;
}

QString Q(const std::string& s) { return codec::ToQ(s); }

// The wait cursor and the list's redrawing held off for a scope.
class WaitAndHold {
public:
    // wait_ is constructed before this body and destroyed after the destructor's body, so the wait
    // cursor spans the whole time updates are off.
    explicit WaitAndHold(QWidget* w) : w_(w) { w_->setUpdatesEnabled(false); }
    ~WaitAndHold() { w_->setUpdatesEnabled(true); }

private:
    WaitCursor wait_;
    QWidget* w_;
};

}  // namespace

// OnInitDialog builds every widget here, so all member pointers are set once the constructor
// returns.
CNumberLocationDlg::CNumberLocationDlg(QWidget* parent) : CPageDlg(150, parent) { OnInitDialog(); }

void CNumberLocationDlg::OnInitDialog() {
    // The page keeps the host's placement (the host lays every page over its own area).
    auto* left = new CSkinGroupBox("号码归属地查询", this);
    left->setGeometry(8, 4, 330, 366);
    MakeLabel(this, "手机号码：", 20, 30, 70);
    m_editNumber = MakeEdit(this, 1007, 92, 30, 140, true);
    m_editNumber->setMaxLength(11);
    m_btnQueryNumber = new CSkinButton("查 询", this);
    m_btnQueryNumber->setObjectName("1072");
    m_btnQueryNumber->setGeometry(244, 29, 76, 24);
    MakeLabel(this, "长途区号：", 20, 66, 70);
    m_editArea = MakeEdit(this, 1043, 92, 66, 140, true);
    m_btnQueryArea = new CSkinButton("查 询", this);
    m_btnQueryArea->setObjectName("1002");
    m_btnQueryArea->setGeometry(244, 65, 76, 24);
    connect(m_btnQueryNumber, &QPushButton::clicked, this, &CNumberLocationDlg::OnBtnQueryNumber);
    connect(m_btnQueryArea, &QPushButton::clicked, this, &CNumberLocationDlg::OnBtnQueryArea);

    const QString labels[5] = {"省份：", "城市：", "卡型：", "长途区号：", "邮编："};
    CSkinEdit** results[5] = {&m_editProvince, &m_editCity, &m_editCardType, &m_editAreaCode, &m_editZipCode};
    for (int i = 0; i < 5; ++i) {
        // Rows are 36 pixels apart from 122, so the fifth row, the postcode, sits at 266.
        MakeLabel(this, labels[i], 20, 122 + 36 * i, 70);
        *results[i] = MakeEdit(this, 0, 92, 122 + 36 * i, 228, false, true);
    }

    auto* right = new CSkinGroupBox("号码段查询", this);
    right->setGeometry(346, 4, 376, 366);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName("1206");
    m_tree->setHeaderHidden(true);
    // The tree ends with the list: the total below takes the box's width.
    m_tree->setGeometry(356, 26, 130, 304);
    // The previous item is ignored; a null current only empties the list and total.
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnSelchangedTree(current); });

    auto* group = new QButtonGroup(this);
    const int ids[4] = {1017, 1065, 1067, 1066};
    const QString texts[4] = {"所有号码", "移动号码", "指定范围号码", "联通号码"};
    const QRect places[4] = {{496, 26, 100, 22}, {604, 26, 100, 22}, {496, 50, 108, 22}, {604, 50, 100, 22}};
    for (int i = 0; i < 4; ++i) {
        m_radio[i] = new QRadioButton(texts[i], this);
        m_radio[i]->setObjectName(QString::number(ids[i]));
        m_radio[i]->setGeometry(places[i]);
        // The group id is the index i, which RangeValue returns and RangeFor reads: 0 all, 1
        // mobile, 2 given range, 3 unicom.
        group->addButton(m_radio[i], i);
    }
    // Each handler runs when its radio becomes checked, whatever checked it.
    connect(m_radio[0], &QRadioButton::toggled, this, [this](bool on) { if (on) OnRadioAll(); });
    connect(m_radio[1], &QRadioButton::toggled, this, [this](bool on) { if (on) OnRadioMobile(); });
    connect(m_radio[2], &QRadioButton::toggled, this, [this](bool on) { if (on) OnRadioRange(); });
    connect(m_radio[3], &QRadioButton::toggled, this, [this](bool on) { if (on) OnRadioUnicom(); });

    MakeLabel(this, "13", 494, 78, 16);
    m_editStart = MakeEdit(this, 1044, 510, 78, 46, true);
    MakeLabel(this, "0000 ---> 13", 558, 78, 78);
    m_editEnd = MakeEdit(this, 1045, 636, 78, 46, true);
    MakeLabel(this, "9999", 684, 78, 32);
    // Both range edits start disabled; only the range radio enables them.
    for (CSkinEdit* e : {m_editStart, m_editEnd}) {
        e->setMaxLength(5);
        e->setEnabled(false);
    }

    m_list = new QListWidget(this);
    m_list->setObjectName("1011");
    m_list->setGeometry(496, 108, 216, 222);
    m_total = new QLabel("总计：0个号码段  0个号码", this);
    m_total->setObjectName("1193");
    m_total->setGeometry(356, 336, 356, 22);

    // Done after the toggled connections, so OnRadioAll runs now; the tree is still empty then, so
    // it only clears and disables the range edits.
    m_radio[0]->setChecked(true);
    m_timer.setInterval(1500);
    // OnTimer stops the timer before loading, so the tree is loaded only once.
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(kTreeTimer); });
    m_timer.start();
}

void CNumberLocationDlg::OnTimer(int nIDEvent) {
    // Any other id is ignored and leaves the timer running.
    if (nIDEvent != kTreeTimer) return;
    m_timer.stop();
    LoadAreaTree();
}

std::optional<NumberLocation> CNumberLocationDlg::LookupPrefix(const QString& number) {
    return numloc::LookupPrefix(codec::FromQ(number));
}

std::optional<NumberLocation> CNumberLocationDlg::LookupAreaCode(const QString& code) {
    return numloc::LookupAreaCode(codec::FromQ(code));
}

void CNumberLocationDlg::ClearResults() {
    for (CSkinEdit* e : {m_editProvince, m_editCity, m_editCardType, m_editAreaCode, m_editZipCode}) e->clear();
}

void CNumberLocationDlg::OnBtnQueryNumber() {
    const QString number = m_editNumber->text();
    // The edit holds at most 11 digits, so seven characters here are the seven digits the prefix
    // lookup reads.
    if (number.size() < 7) {
        ShowMessage("至少要输入手机号码的前7位才能查询！");
        return;
    }
    const std::optional<NumberLocation> loc = LookupPrefix(number);
    if (!loc) {
        // A miss clears any earlier result so it is not shown against the new number.
        ClearResults();
        ShowMessage(kNotFound);
        return;
    }
    ShowLocation(*loc, true);
}

void CNumberLocationDlg::ShowLocation(const NumberLocation& loc, bool withCardType) {
    m_editProvince->setText(Q(loc.province));
    m_editCity->setText(Q(loc.city));
    m_editCardType->setText(withCardType ? Q(loc.cardType) : QString());
    // 0: none known, shown empty.
    m_editZipCode->setText(loc.zipCode ? QString::asprintf("%06u", loc.zipCode) : QString());
    // Example: areaCode 10 shows as "010", and a zipCode of 10000 as "010000".
    m_editAreaCode->setText(loc.areaCode ? QString::asprintf("0%u", loc.areaCode) : QString());
}

void CNumberLocationDlg::OnBtnQueryArea() {
    QString code = m_editArea->text();
    // The length test counts the leading "0" before it is stripped: "010" passes and is looked up
    // as 10, while "10" alone is refused.
    if (code.size() < 3) {
        ShowMessage("至少要输入3位才能查询！");
        return;
    }
    if (code.startsWith('0')) code.remove(0, 1);
    const std::optional<NumberLocation> loc = LookupAreaCode(code);
    if (!loc) {
        ClearResults();
        ShowMessage(kNotFound);
        return;
    }
    // An area-code match names no card, so the card type edit is left empty.
    ShowLocation(*loc, false);
}

int CNumberLocationDlg::RangeValue() const {
    for (int i = 0; i < 4; ++i)
        if (m_radio[i]->isChecked()) return i;
    // Reached only if no radio is checked; the constructor checks the first and the group is
    // exclusive by default.
    return 0;
}

void CNumberLocationDlg::ShowSegments(const std::vector<uint32_t>& segments) {
    QStringList lines;
    lines.reserve(qsizetype(segments.size()));
    // Prefix 1380013 is listed as "1380013xxxx".
    for (uint32_t p : segments) lines << QString::asprintf("%uxxxx", p);
    m_list->addItems(lines);
}

void CNumberLocationDlg::ListSegments(const QString& name) {
    // List and total are reset before the range check, so a refused range leaves both empty.
    m_list->clear();
    m_total->setText(Q(numloc::TotalText(0)));
    const numloc::SegmentRange range =
        numloc::RangeFor(RangeValue(), codec::FromQ(m_editStart->text()), codec::FromQ(m_editEnd->text()));
    if (!range.error.empty()) {
        ShowMessage(range.error);
        return;
    }
    std::size_t count = 0;
    {
        // The hold ends at the closing brace, so updates are back on and the cursor restored
        // before the total is set.
        WaitAndHold hold(m_list);
        const std::vector<uint32_t> segments = numloc::FindSegments(codec::FromQ(name), range.low, range.high);
        ShowSegments(segments);
        count = segments.size();
    }
    m_total->setText(Q(numloc::TotalText(count)));
}

void CNumberLocationDlg::OnSelchangedTree(QTreeWidgetItem* current) {
    m_list->clear();
    m_total->setText(Q(numloc::TotalText(0)));
    // Only a child item, a city, lists segments; selecting a province leaves the list empty.
    if (current && current->parent()) ListSegments(current->text(0));
}

void CNumberLocationDlg::DisableRangeAndRelist() {
    for (CSkinEdit* e : {m_editStart, m_editEnd}) {
        e->setEnabled(false);
        e->clear();
    }
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    // Relists for the first selected item by its text, whether province or city, and skips an
    // empty text.
    if (!selected.isEmpty() && !selected.front()->text(0).isEmpty()) ListSegments(selected.front()->text(0));
}

void CNumberLocationDlg::OnRadioAll() { DisableRangeAndRelist(); }
void CNumberLocationDlg::OnRadioMobile() { DisableRangeAndRelist(); }
void CNumberLocationDlg::OnRadioUnicom() { DisableRangeAndRelist(); }

void CNumberLocationDlg::OnRadioRange() {
    // Only enables the edits; the range applies at the next ListSegments call.
    for (CSkinEdit* e : {m_editStart, m_editEnd}) e->setEnabled(true);
}

void CNumberLocationDlg::LoadAreaTree() {
    // Clearing first makes a repeated load replace the tree instead of adding to it.
    m_tree->clear();
    for (const numloc::AreaItem& item : numloc::ReadAreaTree()) {
        // Top items are provinces and their children cities, in file order; a missing file gives
        // an empty tree.
        auto* top = new QTreeWidgetItem(m_tree, QStringList{Q(item.text)});
        for (const std::string& child : item.children) new QTreeWidgetItem(top, QStringList{Q(child)});
    }
}
