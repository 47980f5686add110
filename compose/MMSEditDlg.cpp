/*
 * Edits a ten-frame MMS package held by the embedded CMMSPreview m_preview, which keeps the
 * frames, the work folder, the package path and the modified flag that every handler here reads or
 * sets. Frame buttons call a preview operation and then ShowCurrentFrame, which refreshes the size
 * labels and the package total. Painting draws a phone picture, the preview's animation and a film
 * strip with one thumbnail per page; clicks on that strip select a page. Saving checks the total
 * against kMaxK before writing, and OnOK hands the saved path back to RunMMSEditor. CMMSParamDlg
 * and mmsedit edit the picture size globals and store them as twelve bytes in MMSParam.dat.
 */
#include "compose/MMSEditDlg.h"

#include "compose/DialogButtons.h"
#include "compose/MMSDialogs.h"
#include "compose/MMSLibrary.h"
#include "compose/MMSSinkDlg.h"
#include "compose/MmsSend.h"
#include "compose/MultiLineEdit.h"
#include "compose/SendMMSDlg.h"
#include "compose/SoundLength.h"
#include "compose/VoiceRecordDlg.h"
#include "core/GlobalImages.h"
#include "core/Helpers.h"
#include "core/PageGlobals.h"
#include "platform/AppPath.h"
#include "platform/AtomicFile.h"
#include "platform/Seams.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"
#include "uikit/Resources.h"
#include "uikit/SkinScrollBar.h"
#include "uikit/SkinButton.h"
#include "uikit/SkinCheckBox.h"
#include "uikit/SkinEdit.h"

#include <QAbstractScrollArea>
#include <QButtonGroup>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>

#include <cstring>

using codec::FromQ;
using codec::ToQ;

namespace sendmms {
// The path is set before DoModal so that OnInitDialog opens it; a cancelled dialog or an accepted
// one left without a path both give nullopt.
std::optional<std::string> RunMMSEditor(QWidget* parent, const std::string& strPackage) {
    CMMSEditDlg dlg(parent);
    dlg.m_strPackagePath = strPackage;
    if (dlg.DoModal() != IDOK || dlg.m_strPackagePath.empty()) return std::nullopt;
    return dlg.m_strPackagePath;
}
}  // namespace sendmms

namespace {

// kTooBigSave is shown by SavePackage and kTooBigClose by OnOK, when the total passes kMaxK.
constexpr const char* kTooBigSave = "保存彩信失败！\r\n\r\n系统设定彩信文件不能大于90K，请删除一些图片或声音后再保存！";
constexpr const char* kTooBigClose = "保存彩信失败！\r\n\r\n系统设定彩信文件不能大于90K，请删除一些信息后再保存！";
constexpr const char* kOver50K = "注意：彩信文件已经大于50K，某些手机型号不支持大于50K的彩信！";
constexpr const char* kWriteFailed = "保存彩信失败！请检查程序目录是否可以写入！";
constexpr const char* kBadImport = "选择的彩信资源文件无效！";
// Filters are pairs of description and pattern, each followed by '|', as in the other file
// requests below.
constexpr const char* kQmxFilter = "彩信资源文件(*.QMX)|*.QMX|";

// Frame strip and phone geometry (client coordinates).
constexpr int kStripLeft = 28, kStripTop = 353, kStripRight = 673, kStripBottom = 416;

// "%dK" of a file size; "0K" for a missing file (size -1).
std::string SizeK(long long bytes) { return StringPrintf("%dK", bytes >= 0 ? static_cast<int>((bytes + 1000) / 1000) : 0); }

// "G\N" of a package path: its folder's name, "\", and the file name less its last 4 characters.
std::string PackageLabel(const std::string& path) {
    // Example: "D:\lib\Group\Card.QMX" gives last at the final '\', file "Card.QMX", folder
    // "Group" and the label "Group\Card".
    const std::size_t last = path.find_last_of("/\\");
    // With no separator only the extension is cut: "abc.QMX" gives "abc", and a name of four
    // characters or fewer gives an empty label.
    if (last == std::string::npos) return path.size() > 4 ? path.substr(0, path.size() - 4) : std::string();
    const std::string file = path.substr(last + 1);
    // A path that starts with its only separator has last 0, so prev stays npos and the folder is
    // empty: "/x.QMX" gives "\x".
    const std::size_t prev = last ? path.find_last_of("/\\", last - 1) : std::string::npos;
    const std::string folder = path.substr(prev == std::string::npos ? 0 : prev + 1, last - (prev == std::string::npos ? 0 : prev + 1));
    return folder + "\\" + (file.size() > 4 ? file.substr(0, file.size() - 4) : std::string());
}

// The group and the name of a package in the library (name preset); false when cancelled.
bool AskGroupAndName(QWidget* parent, const std::string& preset, std::string& group, std::string& name) {
    // group and name are written only when the dialog is accepted, so a cancel leaves the caller's
    // strings untouched.
    CImportMMSGroupDlg dlg(parent);
    dlg.m_strName = preset;
    if (dlg.DoModal() != IDOK) return false;
    group = dlg.m_strGroup;
    name = dlg.m_strName;
    return true;
}

}  // namespace

// ---- construction ----

CMMSEditDlg::CMMSEditDlg(QWidget* parent) : CSkinDialog(IDD, parent) {
    setObjectName(QString::number(IDD));
    setWindowTitle(ToQ("编辑彩信"));
    setFixedSize(700, 470);
    setMouseTracking(true);

    // Each tool button carries a member-function pointer, and its click lambda calls it on this
    // dialog.
    const struct {
        int id;
        const char* text;
        int x, w;
        void (CMMSEditDlg::*fn)();
    } tools[] = {
        {1014, "新建", 28, 60, &CMMSEditDlg::OnBtnNew},        {1011, "打开", 94, 60, &CMMSEditDlg::OnBtnOpen},
        {1006, "导入", 160, 60, &CMMSEditDlg::OnBtnImport},    {1010, "保存", 226, 60, &CMMSEditDlg::OnBtnSave},
        {1002, "另存", 292, 60, &CMMSEditDlg::OnBtnSaveAs},    {1013, "高级设置", 358, 76, &CMMSEditDlg::OnBtnSettings},
        {1005, "预览", 440, 76, &CMMSEditDlg::OnBtnPreview},
    };
    for (const auto& t : tools) {
        CSkinButton* b = MakeButton(this, t.id, t.text, QRect(t.x, 34, t.w, 24));
        connect(b, &QPushButton::clicked, this, [this, fn = t.fn] { (this->*fn)(); });
        // The preview button is kept so that its caption can switch between start and stop.
        if (t.id == 1005) m_btnPreview = b;
    }
    m_lblName = MakeLabel(this, 1283, "彩信名称：新建彩信--未命名", QRect(28, 64, 640, 20));

    m_lblFrame = MakeLabel(this, 1288, "1帧", QRect(220, 90, 120, 20));
    const char* pageNames[kPages] = {"第一页", "第二页", "第三页", "第四页", "第五页",
                                     "第六页", "第七页", "第八页", "第九页", "第十页"};
    // The current page's button stays pushed in: one of the ten at a time.
    auto* pageGroup = new QButtonGroup(this);
    for (int i = 0; i < kPages; ++i) {
        // Two columns of five buttons: page 7 (i = 7) sits at x 220 + 72 = 292, y 114 + 2 × 28 =
        // 170.
        m_btnPages[i] = MakeButton(this, 1317 + i, pageNames[i], QRect(220 + (i / 5) * 72, 114 + (i % 5) * 28, 66, 24));
        m_btnPages[i]->setCheckable(true);
        pageGroup->addButton(m_btnPages[i]);
        connect(m_btnPages[i], &QPushButton::clicked, this, [this, i] { SelectPage(i); });
    }

    MakeLabel(this, 0, "本帧播放时间长度：", QRect(220, 262, 120, 22));
    m_editPlayTime = new CSkinEdit(this);
    m_editPlayTime->setObjectName("1043");
    m_editPlayTime->setGeometry(340, 262, 40, 22);
    m_editPlayTime->setMaxLength(3);
    // Digits only, at most three, so the field holds 0 to 999; OnChangePlayTime raises an empty
    // field or 0 to 1.
    m_editPlayTime->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_editPlayTime));
    // textEdited fires only on user typing, not on setText, so Refresh and StepPlayTime can
    // rewrite the field without storing it back or marking the package modified.
    connect(m_editPlayTime, &QLineEdit::textEdited, this, [this] { OnChangePlayTime(); });
    CSkinButton* up = MakeButton(this, 1003, "▲", QRect(382, 262, 18, 11));
    CSkinButton* down = MakeButton(this, 1051, "▼", QRect(382, 273, 18, 11));
    connect(up, &QPushButton::clicked, this, [this] { OnBtnTimeUp(); });
    connect(down, &QPushButton::clicked, this, [this] { OnBtnTimeDown(); });
    MakeLabel(this, 0, "秒", QRect(404, 262, 20, 22));
    m_chkAutoTurn = new CSkinCheckBox(ToQ("在手机上自动翻屏显示"), this);
    m_chkAutoTurn->setObjectName("1020");
    m_chkAutoTurn->setGeometry(220, 292, 200, 20);
    // toggled also fires on setChecked from code, which is why Refresh blocks this box's signals
    // while it shows the package's value.
    connect(m_chkAutoTurn, &QCheckBox::toggled, this, [this] { OnCheckAutoTurn(); });

    const struct {
        int id;
        const char* text;
        void (CMMSEditDlg::*fn)();
    } frameOps[] = {
        {1009, "设置文字", &CMMSEditDlg::OnBtnSetText},      {1004, "删除文字", &CMMSEditDlg::OnBtnDeleteText},
        {1007, "设置图片", &CMMSEditDlg::OnBtnSetImage},     {1016, "删除图片", &CMMSEditDlg::OnBtnDeleteImage},
        {1008, "设置声音", &CMMSEditDlg::OnBtnSetSound},     {1012, "删除声音", &CMMSEditDlg::OnBtnDeleteSound},
        {1049, "设置其他类型", &CMMSEditDlg::OnBtnSetOther}, {1048, "删除其他类型", &CMMSEditDlg::OnBtnDeleteOther},
    };
    for (int i = 0; i < 8; ++i) {
        // A grid of two columns and four rows: i = 5 lands at x 450 + 112 = 562, y 90 + 2 × 30 =
        // 150.
        CSkinButton* b = MakeButton(this, frameOps[i].id, frameOps[i].text, QRect(450 + (i % 2) * 112, 90 + (i / 2) * 30, 104, 24));
        connect(b, &QPushButton::clicked, this, [this, fn = frameOps[i].fn] { (this->*fn)(); });
        // The sound button is kept so that its menu can open just below it.
        if (frameOps[i].id == 1008) m_btnSetSound = b;
    }
    const char* infoNames[4] = {"图片大小：", "声音大小：", "声音长度：", "彩信大小："};
    QLabel** infoLabels[4] = {&m_lblImage, &m_lblSound, &m_lblSoundTime, &m_lblTotal};
    const int infoIds[4] = {1285, 1286, 1297, 1284};
    for (int i = 0; i < 4; ++i) {
        MakeLabel(this, 0, infoNames[i], QRect(450, 222 + i * 24, 72, 20));
        *infoLabels[i] = MakeLabel(this, infoIds[i], i == 3 ? "1K" : (i == 2 ? "0秒" : "0K"), QRect(524, 222 + i * 24, 100, 20));
    }

    CSkinButton* ok = MakeButton(this, 1, "保存退出", QRect(500, 430, 84, 26));
    CSkinButton* cancel = MakeButton(this, 2, "取消", QRect(594, 430, 84, 26));
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });

    // The text control stays hidden here; the preview receives it as m_pTextCtrl and decides how
    // it is used.
    m_editText = new CMultiLineEdit(this);
    m_editText->setObjectName("1047");
    m_editText->setReadOnly(true);
    m_editText->setFrameShape(QFrame::NoFrame);
    m_editText->hide();

    // The preview paints into this dialog, with the left and top offsets given here.
    m_preview.m_pHost = this;
    m_preview.m_pTextCtrl = m_editText;
    m_preview.m_nLeft = 56;
    m_preview.m_nTop = 103;
}

// Reset runs while the host and text pointers are still set, and only then are they cleared.
CMMSEditDlg::~CMMSEditDlg() {
    m_preview.Reset();
    m_preview.m_pHost = nullptr;
    m_preview.m_pTextCtrl = nullptr;
}

// The work folder must exist and the frames be cleared before a package is opened into them; the
// thumbnails are read only after the open.
bool CMMSEditDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    m_preview.m_strWorkFolder = mmssend::AppStored("MakeTemp");
    paths::MakeDirs(paths::ToFsPath(m_preview.m_strWorkFolder));
    m_preview.ClearFrames();
    if (!m_strPackagePath.empty()) m_preview.Open(m_strPackagePath);
    ReloadPictures();
    setWindowTitle(ToQ("编辑彩信"));
    m_bmpPhone = uikit::res::Bitmap(382);
    m_dibFilm.Load(paths::AppFile("FilmBK.bmp"));
    // -1 makes the following SelectPage(0) pass the check that skips the page already shown.
    m_nCurPage = -1;
    SelectPage(0);
    // The edits and lists get the thin skinned bars, painted by AnswerScrollBarDraw.
    for (QAbstractScrollArea* area : findChildren<QAbstractScrollArea*>()) uikit::SkinSB_SetupChild(area);
    return true;
}

// Scroll bar draw events are answered first; all other events go to the skinned dialog.
bool CMMSEditDlg::event(QEvent* e) { return AnswerScrollBarDraw(e) || CSkinDialog::event(e); }

// Playback stops before the images and the preview's state are released.
void CMMSEditDlg::OnDestroy() {
    m_preview.StopPreview();
    for (QImage& img : m_pictures) img = QImage();
    m_preview.Reset();  // clears "MakeTemp"
    CSkinDialog::OnDestroy();
}

// ---- refresh and frame view ----

void CMMSEditDlg::Refresh() {
    // The page follows the preview's current frame, which moves during playback through kMsgFrame;
    // the clamp keeps a -1 inside the ten frames.
    m_nCurPage = m_preview.m_nCurFrame;
    const int page = std::clamp(m_nCurPage, 0, mmspkg::kFrameCount - 1);
    m_editPlayTime->setText(QString::number(CMMSPreview::PlaySecondsOf(m_preview.Frame(page))));
    m_lblName->setText(ToQ(m_preview.m_strPath.empty() ? std::string("彩信名称：新建彩信--未命名")
                                                         : "彩信名称：" + PackageLabel(m_preview.m_strPath)));
    m_lblFrame->setText(ToQ(StringPrintf("%d帧", page + 1)));
    {
        // Showing the package's value is no edit of it.
        const QSignalBlocker quiet(m_chkAutoTurn);
        m_chkAutoTurn->setChecked(m_preview.m_bAutoPageTurn != 0);
    }
    ShowCurrentFrame();
    // In the exclusive group, checking this button unchecks the one that was pushed before.
    m_btnPages[page]->setChecked(true);
}

// Sums the files of all frames; empty names, names that fail IsPlainName, and sizes of 0 or -1
// (missing) add nothing.
void CMMSEditDlg::UpdateTotal() {
    long long sum = 0;
    for (int i = 0; i < mmspkg::kFrameCount; ++i) {
        const char* names[5];
        mmspkg::FrameNames(m_preview.Frame(i), names);
        for (const char* n : names) {
            if (!*n || !mmspkg::IsPlainName(n)) continue;
            const long long size = paths::FileSize(m_preview.WorkFile(n));
            if (size > 0) sum += size;
        }
    }
    // Example: 45,200 bytes give (45200 + 1000) / 1000 = 46K. An empty package keeps m_nTotalK at
    // 0 but its label still reads "1K".
    m_nTotalK = sum > 0 ? static_cast<int>((sum + 1000) / 1000) : 0;
    m_lblTotal->setText(ToQ(sum > 0 ? StringPrintf("%dK", m_nTotalK) : std::string("1K")));
}

void CMMSEditDlg::ShowCurrentFrame() {
    const MMSFrame& f = m_preview.Frame(std::clamp(m_nCurPage, 0, mmspkg::kFrameCount - 1));
    // -1 stands for "no file", which SizeK shows as "0K".
    auto fileSize = [this](const char* name) -> long long {
        return *name && mmspkg::IsPlainName(name) ? paths::FileSize(m_preview.WorkFile(name)) : -1;
    };
    m_lblImage->setText(ToQ(SizeK(fileSize(f.szImage))));
    m_lblSound->setText(ToQ(SizeK(fileSize(f.szSound))));
    // The play length is read from the sound file only when the frame names a plain file.
    if (f.szSound[0] && mmspkg::IsPlainName(f.szSound))
        m_lblSoundTime->setText(ToQ(StringPrintf("%d秒", soundlen::ShownSeconds(soundlen::SoundLengthMs(m_preview.WorkFile(f.szSound))))));
    else
        m_lblSoundTime->setText(ToQ("0秒"));
    UpdateTotal();
    update();
}

// The old picture is cleared first, so an empty name or a failed read leaves a null image, which
// the strip skips.
void CMMSEditDlg::ReloadPicture(int nPage) {
    if (nPage < 0 || nPage >= kPages) return;
    m_pictures[nPage] = QImage();
    const char* name = m_preview.Frame(nPage).szImage;
    if (!*name || !mmspkg::IsPlainName(name)) return;
    QImageReader reader(QString::fromStdString(m_preview.WorkFile(name)));
    // QImageReader::read gives a null image when the file is missing or cannot be decoded.
    m_pictures[nPage] = reader.read();
}

void CMMSEditDlg::ReloadPictures() {
    for (int i = 0; i < kPages; ++i) ReloadPicture(i);
    update();
}

void CMMSEditDlg::AfterLoad() {
    ReloadPictures();
    m_nCurPage = -1;
    SelectPage(0);
}

void CMMSEditDlg::StopAndResetCaption() {
    m_preview.StopPreview();
    m_btnPreview->setText(ToQ("预览"));
}

// A click on the page already shown does nothing, so it neither stops playback nor replays the
// frame's sound.
void CMMSEditDlg::SelectPage(int nPage) {
    if (nPage < 0 || nPage >= kPages || nPage == m_nCurPage) return;
    StopAndResetCaption();
    m_preview.PlayFrameSound(nPage);
    Refresh();
}

// Counts app and video files too, unlike the count in SavePackage, which sees only text, image and
// sound.
bool CMMSEditDlg::HasContent() const {
    for (int i = 0; i < mmspkg::kFrameCount; ++i) {
        const MMSFrame& f = m_preview.Frames()[i];
        if (f.szText[0] || f.szImage[0] || f.szSound[0] || f.szApp[0] || f.szVideo[0]) return true;
    }
    return false;
}

// kMsgFrame comes as playback moves on and updates the view; kMsgNothing resets the preview
// button's caption.
void CMMSEditDlg::OnPreviewMessage(int nMsg) {
    if (nMsg == CMMSPreview::kMsgFrame)
        Refresh();
    else if (nMsg == CMMSPreview::kMsgNothing)
        StopAndResetCaption();
}

// Timers the preview owns are consumed by TakeTimer; any other timer goes to the base dialog.
void CMMSEditDlg::timerEvent(QTimerEvent* e) {
    if (!m_preview.TakeTimer(m_timers.IdOf(e))) CSkinDialog::timerEvent(e);
}

// ---- the strip ----

void CMMSEditDlg::DrawFrameExtras(QPainter* p) {
    if (!m_bmpPhone.isNull()) p->drawImage(QRect(40, 90, 160, 235), m_bmpPhone);
    m_preview.DrawAnimationFrame(*p);
    if (m_dibFilm.IsLoaded()) m_dibFilm.Draw(*p, kStripLeft, kStripTop, 0, 0, 0, 0, 0, 0);
    p->save();
    p->setRenderHint(QPainter::SmoothPixmapTransform, true);
    QFont font("Arial");
    font.setPixelSize(14);
    font.setWeight(QFont::Normal);
    p->setFont(font);
    p->setPen(Qt::black);
    // Each mark stays whole in its page's cell, above the sprocket band: its line (as high as
    // the CJK fallback font makes it) starts at y 394 unless it would then leave the cell, and
    // "[声音]" at x + 30 unless it would then leave the cell; beside "[文字]", which it does not
    // fit beside, it goes one line up.
    const QString textMark = ToQ("[文字]"), soundMark = ToQ("[声音]");
    const QFontMetrics fm(font);
    const int line = std::max(fm.boundingRect(textMark).height(), fm.boundingRect(soundMark).height());
    const int soundWidth = fm.horizontalAdvance(soundMark);
    for (int i = 0; i < kPages; ++i) {
        // Cells are 65 px apart from x 32, so page 9 starts at x 617.
        const int x = 32 + 65 * i;
        const QRect cell(x, 363, 57, 45);
        if (!m_pictures[i].isNull()) p->drawImage(cell, m_pictures[i]);
        const MMSFrame& f = m_preview.Frame(i);
        // The cell spans y 363 to 407; with a 17 px line, top is min(394, 407 - 17) = 390.
        const int top = std::min(394, cell.bottom() - line);
        if (f.szText[0]) p->drawText(QRect(x, top, cell.width(), line), Qt::AlignLeft | Qt::AlignTop, textMark);
        if (f.szSound[0]) {
            // With a 40 px sound mark, sx = min(x + 30, x + 56 - 40) = x + 16, so the mark ends at
            // the cell's right edge.
            const int sx = std::min(x + 30, cell.right() - soundWidth);
            p->drawText(QRect(sx, f.szText[0] ? top - line : top, cell.right() + 1 - sx, line),
                        Qt::AlignLeft | Qt::AlignTop, soundMark);
        }
    }
    p->restore();
}

// The strip edges themselves are outside; inside, the page is the offset divided by 64.
int CMMSEditDlg::StripPageAt(const QPoint& pt) {
    if (pt.x() <= kStripLeft || pt.x() >= kStripRight || pt.y() <= kStripTop || pt.y() >= kStripBottom) return -1;
    // The band's right end (668 to 672) lies over the last page's picture.
    return std::min((pt.x() - kStripLeft) / 64, kPages - 1);
}

void CMMSEditDlg::OnStripClick(const QPoint& pt) {
    const int page = StripPageAt(pt);
    if (page < 0) return;
    setCursor(uikit::res::HandCursor());
    SelectPage(page);
}

void CMMSEditDlg::mousePressEvent(QMouseEvent* e) {
    // A left click inside the strip is consumed here; any other press goes to the base dialog.
    if (e->button() == Qt::LeftButton && StripPageAt(e->position().toPoint()) >= 0) {
        OnStripClick(e->position().toPoint());
        return;
    }
    CSkinDialog::mousePressEvent(e);
}

void CMMSEditDlg::mouseMoveEvent(QMouseEvent* e) {
    if (StripPageAt(e->position().toPoint()) >= 0)
        setCursor(uikit::res::HandCursor());
    else
        unsetCursor();
    CSkinDialog::mouseMoveEvent(e);
}

// ---- package buttons ----

void CMMSEditDlg::OnBtnNew() {
    m_preview.New();
    AfterLoad();
}

void CMMSEditDlg::OnBtnOpen() {
    // An empty choice counts as a cancel; the chosen path is turned into its stored form before it
    // is opened.
    const std::optional<std::string> chosen = sendmms::PickLibraryPackage(this);
    if (!chosen || chosen->empty()) return;
    m_preview.Open(mmssend::ToStored(*chosen));
    AfterLoad();
}

void CMMSEditDlg::OnBtnImport() {
    seam::FileDialogRequest req;
    req.title = "选择要打开的彩信资源文件名";
    req.filter = kQmxFilter;
    req.defaultExt = "QMX";
    const std::optional<std::string> chosen = seam::AskFile(req);
    if (!chosen) return;
    const std::string& source = *chosen;
    const std::size_t sep = source.find_last_of("/\\");
    // A path without a separator has no file name to preset, so it is refused as an invalid
    // resource file.
    if (sep == std::string::npos) {
        ShowMessage(kBadImport);
        return;
    }
    std::string preset = source.substr(sep + 1);
    // Only the last extension is cut: "D:\in\card.QMX" presets "card".
    if (const std::size_t dot = preset.rfind('.'); dot != std::string::npos) preset.erase(dot);
    std::string group, name;
    if (!AskGroupAndName(this, preset, group, name)) return;
    const std::string target = mmslib::PackagePath(group, name);
    const std::string fsTarget = paths::ToFsPath(target);
    // Overwriting an existing package needs the answer 1; any other answer stops the import.
    if (paths::FileExists(fsTarget) && ShowMessage("彩信仓库中已经存在同名彩信！是否覆盖？", 1) != 1) return;
    const std::string fsSource = paths::ToFsPath(source);
    std::string data;
    // The source is read whole before the target is made, so importing a package onto itself keeps it.
    if (!paths::FileExists(fsSource) || paths::IsDirectory(fsSource) || !files::ReadWholeFile(fsSource, data)) {
        ShowMessage(kBadImport);
        return;
    }
    if (!files::WriteFileAtomic(fsTarget, data)) {
        ShowMessage("打开要覆盖的彩信时失败，请先关闭对该彩信的预览！");
        return;
    }
    // The library copy at target is opened, not the source file.
    m_preview.Open(target);
    AfterLoad();
}

bool CMMSEditDlg::SavePackage() {
    int shown = 0, withSound = 0;
    for (int i = 0; i < mmspkg::kFrameCount; ++i) {
        const MMSFrame& f = m_preview.Frame(i);
        if (f.szText[0] || f.szImage[0] || f.szSound[0]) {
            ++shown;
            withSound += f.szSound[0] ? 1 : 0;
        }
    }
    // A single frame with a sound is always written; its play time stays as the user set it.
    if (shown == 1 && withSound == 1) m_preview.m_bModified = 1;
    UpdateTotal();
    // The size check runs before any write, even when nothing was modified.
    if (m_nTotalK > kMaxK) {
        ShowMessage(kTooBigSave);
        return false;
    }
    // An unmodified package counts as saved only if it already has a path.
    if (!m_preview.m_bModified) return !m_preview.m_strPath.empty();
    bool written = false;
    if (!m_preview.m_strPath.empty()) {
        written = m_preview.Save(m_preview.m_strPath, 1) != 0;
        // A failed write is reported only when some frame holds content.
        if (!written && HasContent()) ShowMessage(kWriteFailed);
    } else {
        // A package with no path yet has to be named in the library first.
        written = SaveAsPackage();
    }
    Refresh();
    // The size warning follows only a successful write over kWarnK.
    if (written && m_nTotalK > kWarnK) ShowMessage(kOver50K);
    return written;
}

bool CMMSEditDlg::SaveAsPackage() {
    std::string group, name;
    if (!AskGroupAndName(this, "", group, name)) return false;
    const std::string oldPath = m_preview.m_strPath;
    const bool content = HasContent();
    // Save is given the new library path; the restore below is needed because Save leaves
    // m_strPath pointing at that path.
    if (!m_preview.Save(mmslib::PackagePath(group, name), 1)) {
        m_preview.m_strPath = oldPath;  // nothing was written there
        if (content) ShowMessage(kWriteFailed);
        return false;
    }
    // When the library dialog is open, its group tree is rebuilt so the new package shows there.
    if (g_pMMSSinkDlg) g_pMMSSinkDlg->FillGroupTree();
    return true;
}

void CMMSEditDlg::OnBtnSave() { SavePackage(); }

void CMMSEditDlg::OnBtnSaveAs() {
    if (SaveAsPackage()) Refresh();
}

void CMMSEditDlg::OnOK() {
    // A new package that was never changed has nothing to save, and the dialog stays open.
    if (m_preview.m_strPath.empty() && !m_preview.m_bModified) {
        ShowMessage("新建信息为空，无可保存的内容！");
        return;
    }
    UpdateTotal();
    if (m_nTotalK > kMaxK) {
        ShowMessage(kTooBigClose);
        return;
    }
    // SavePackage can succeed and still leave no path, for example when the name prompt is
    // cancelled; the dialog then stays open.
    if (!SavePackage() || m_preview.m_strPath.empty()) return;
    // RunMMSEditor returns this path once the dialog closes with IDOK.
    m_strPackagePath = m_preview.m_strPath;
    StopAndResetCaption();
    CSkinDialog::OnOK();
}

void CMMSEditDlg::OnCancel() {
    StopAndResetCaption();
    CSkinDialog::OnCancel();
}

void CMMSEditDlg::OnBtnSettings() { mmsedit::EditImageParams(this); }

void CMMSEditDlg::OnBtnPreview() {
    // m_bPlaying decides between starting playback and stopping it with a caption reset.
    if (!m_preview.m_bPlaying) {
        m_preview.StartPreview();
        m_btnPreview->setText(ToQ("停止预览"));
    } else {
        StopAndResetCaption();
    }
}

// ---- frame content ----

void CMMSEditDlg::OnBtnSetText() {
    m_preview.SetText(m_nCurPage, "", 1);
    ShowCurrentFrame();
}

void CMMSEditDlg::OnBtnDeleteText() {
    m_preview.DeleteText(m_nCurPage);
    ShowCurrentFrame();
}

void CMMSEditDlg::OnBtnSetImage() {
    m_preview.SetImage(m_nCurPage, "", 1);
    // The thumbnail is reread so that the strip shows the new picture.
    ReloadPicture(m_nCurPage);
    ShowCurrentFrame();
}

void CMMSEditDlg::OnBtnDeleteImage() {
    m_preview.DeleteImage(m_nCurPage);
    ReloadPicture(m_nCurPage);
    ShowCurrentFrame();
}

void CMMSEditDlg::OnBtnSetSound() {
    QMenu menu(this);
    menu.setTitle(ToQ("制作彩信声音"));
    const std::pair<int, const char*> items[] = {
        {ID_SOUND_RING, "选择铃声文件"}, {ID_SOUND_VOICE, "选择语音文件"}, {ID_SOUND_RECORD, "现场录制语音"}};
    for (const auto& [id, text] : items) menu.addAction(ToQ(text))->setData(id);
    // The menu opens at the sound button's bottom-left corner; exec returns null when it is
    // dismissed.
    const QAction* chosen = menu.exec(m_btnSetSound->mapToGlobal(QPoint(0, m_btnSetSound->height())));
    if (chosen) OnSoundCommand(chosen->data().toInt());
}

// Each branch stops playback before the sound changes; a cancelled file or record dialog returns
// without refreshing the view.
void CMMSEditDlg::OnSoundCommand(int id) {
    switch (id) {
    case ID_SOUND_RING: {
        seam::FileDialogRequest req;
        req.title = "选择要设置的彩信声音文件名";
        req.filter = "铃声文件1(*.mid;*.mp3)|*.mid;*.mp3|铃声文件2(*.mmf;*.aac;*.mfm;*.adp)|*.mmf;*.aac;*.mfm;*.adp|";
        req.defaultExt = "mid";
        const std::optional<std::string> path = seam::AskFile(req);
        if (!path) return;
        m_preview.StopPreview();
        m_preview.SetSound(m_nCurPage, *path);
        break;
    }
    case ID_SOUND_VOICE:
        m_preview.StopPreview();
        m_preview.SetSound(m_nCurPage, "");
        break;
    case ID_SOUND_RECORD: {
        CVoiceRecordDlg dlg(this);
        if (dlg.DoModal() != IDOK) return;
        m_preview.StopPreview();
        // The recording is taken from "CurR.amr" under the program's stored path.
        m_preview.SetSound(m_nCurPage, mmssend::AppStored("CurR.amr"));
        break;
    }
    default: return;
    }
    ShowCurrentFrame();
}

void CMMSEditDlg::OnBtnDeleteSound() {
    m_preview.StopPreview();
    m_preview.DeleteSound(m_nCurPage);
    ShowCurrentFrame();
}

void CMMSEditDlg::OnBtnSetOther() {
    seam::FileDialogRequest req;
    req.title = "选择要设置的文件名";
    req.filter = "手机程序文件(*.jar;*.jad;*.sis)|*.jar;*.jad;*.sis|视频文件(*.3gp)|*.3gp|";
    req.defaultExt = "jar";
    const std::optional<std::string> path = seam::AskFile(req);
    if (!path) return;
    // The test is a substring match on the lowercased path, tried in order: "a.jar.3gp" is taken
    // as an app. A path matching none changes nothing, but the view still refreshes.
    const std::string low = codec::AsciiLower(*path);
    if (low.find(".jar") != std::string::npos || low.find(".jad") != std::string::npos ||
        low.find(".sis") != std::string::npos)
        m_preview.SetApp(m_nCurPage, *path);
    else if (low.find(".3gp") != std::string::npos)
        m_preview.SetVideo(m_nCurPage, *path);
    ShowCurrentFrame();
}

void CMMSEditDlg::OnBtnDeleteOther() {
    m_preview.StopPreview();
    // Playback stops even when the page is out of range. A valid page loses its app and its video
    // together.
    if (m_nCurPage < 0 || m_nCurPage >= mmspkg::kFrameCount) return;
    MMSFrame& f = m_preview.Frame(m_nCurPage);
    std::memset(f.szApp, 0, sizeof f.szApp);
    std::memset(f.szVideo, 0, sizeof f.szVideo);
    m_preview.m_bModified = 1;
    ShowCurrentFrame();
}

// ---- play time ----

void CMMSEditDlg::SetPlayTime(int nSeconds) {
    // The package is marked modified even when the value is unchanged.
    if (m_nCurPage < 0 || m_nCurPage >= mmspkg::kFrameCount) return;
    m_preview.Frame(m_nCurPage).nPlaySeconds = nSeconds;
    m_preview.m_bModified = 1;
}

void CMMSEditDlg::StepPlayTime(int nDelta) {
    if (m_nCurPage < 0 || m_nCurPage >= mmspkg::kFrameCount) return;
    // From the frame's play time (below 1 counts as 5, above 999 as 999), kept within 1 to 999.
    const int n = std::clamp(CMMSPreview::PlaySecondsOf(m_preview.Frame(m_nCurPage)) + nDelta, 1, 999);
    SetPlayTime(n);
    // setText does not emit textEdited, so the value is not stored a second time.
    m_editPlayTime->setText(QString::number(n));
}

void CMMSEditDlg::OnBtnTimeUp() { StepPlayTime(1); }

void CMMSEditDlg::OnBtnTimeDown() { StepPlayTime(-1); }

void CMMSEditDlg::OnChangePlayTime() {
    // Example: an empty field reads as 0 and is stored as 1; "250" is stored as 250.
    SetPlayTime(std::clamp(m_editPlayTime->text().toInt(), 1, 999));
}

void CMMSEditDlg::OnCheckAutoTurn() {
    // Only user clicks reach here, because Refresh blocks the box's signals while it shows the
    // stored value.
    m_preview.m_bAutoPageTurn = m_chkAutoTurn->isChecked() ? 1 : 0;
    m_preview.m_bModified = 1;
}

// ---- picture size settings ----

CMMSParamDlg::CMMSParamDlg(QWidget* parent) : CSkinDialog(IDD, parent) {
    setObjectName(QString::number(IDD));
    setWindowTitle(ToQ("设置彩信配置信息"));
    setFixedSize(300, 170);
    MakeLabel(this, 0, "图像宽：", QRect(30, 44, 60, 22));
    m_editWidth = new CSkinEdit(this);
    m_editWidth->setObjectName("1043");
    m_editWidth->setGeometry(92, 44, 70, 22);
    MakeLabel(this, 0, "图像高：", QRect(30, 74, 60, 22));
    m_editHeight = new CSkinEdit(this);
    m_editHeight->setObjectName("1044");
    m_editHeight->setGeometry(92, 74, 70, 22);
    m_chkNoCompress = new CSkinCheckBox(ToQ("不对图片质量进行压缩。"), this);
    m_chkNoCompress->setObjectName("1020");
    m_chkNoCompress->setGeometry(30, 104, 240, 20);
    CSkinButton* ok = MakeButton(this, 1, "确定", QRect(110, 134, 76, 24));
    CSkinButton* cancel = MakeButton(this, 2, "取消", QRect(196, 134, 76, 24));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

bool CMMSParamDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    // The fields are set by the caller before DoModal, and this shows them.
    m_editWidth->setText(QString::number(m_nWidth));
    m_editHeight->setText(QString::number(m_nHeight));
    m_chkNoCompress->setChecked(m_bNoCompress != 0);
    return true;
}

void CMMSParamDlg::OnOK() {
    // Read as unsigned numbers: a negative or unreadable entry is out of range.
    bool okW = false, okH = false;
    const qulonglong w = m_editWidth->text().trimmed().toULongLong(&okW);
    const qulonglong h = m_editHeight->text().trimmed().toULongLong(&okH);
    // Both sizes must lie between 60 and 400 inclusive, or the dialog stays open with a message.
    if (!okW || !okH || w < 60 || w > 400 || h < 60 || h > 400) {
        ShowMessage("系统规定：图像长宽尺寸设置均应该在60到400之间！");
        return;
    }
    // Both values are at most 400 here, so they fit in int.
    m_nWidth = static_cast<int>(w);
    m_nHeight = static_cast<int>(h);
    m_bNoCompress = m_chkNoCompress->isChecked() ? 1 : 0;
    CSkinDialog::OnOK();
}

namespace mmsedit {

// Width, height and flag are each written as four little-endian bytes: a width of 176 becomes B0
// 00 00 00.
bool WriteImageParams(const std::string& fsPath, int width, int height, int noCompress) {
    const std::int32_t v[3] = {width, height, noCompress};
    char bytes[12];
    for (int i = 0; i < 3; ++i)
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<char>((static_cast<std::uint32_t>(v[i]) >> (8 * b)) & 0xFF);
    return files::WriteFileAtomic(fsPath, std::string_view(bytes, sizeof bytes));
}

// Returns false on cancel or when nothing changed. Returns true once the globals change, even if
// the file could not be written.
bool EditImageParams(QWidget* parent) {
    CMMSParamDlg dlg(parent);
    dlg.m_nWidth = g_nMMSImageWidth;
    dlg.m_nHeight = g_nMMSImageHeight;
    dlg.m_bNoCompress = g_bNoImageCompress;
    if (dlg.DoModal() != IDOK) return false;
    if (dlg.m_nWidth == g_nMMSImageWidth && dlg.m_nHeight == g_nMMSImageHeight && dlg.m_bNoCompress == g_bNoImageCompress)
        return false;
    // The globals change before the write, so they keep the new values in memory even when the
    // write fails.
    g_nMMSImageWidth = dlg.m_nWidth;
    g_nMMSImageHeight = dlg.m_nHeight;
    g_bNoImageCompress = dlg.m_bNoCompress;
    if (!WriteImageParams(paths::AppFile("MMSParam.dat"), dlg.m_nWidth, dlg.m_nHeight, dlg.m_bNoCompress)) {
        ShowMessage("保存图像大小的设置失败！请检查程序目录是否可以写入！");
        return true;
    }
    ShowMessage("图像大小的设置已经修改，新制作的彩信文件将采用新的尺寸进行压缩！\r\n重新启动软件后部分设置才生效！");
    return true;
}

}  // namespace mmsedit
