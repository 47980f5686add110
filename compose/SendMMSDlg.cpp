/*
 * Builds the page for composing and sending an MMS. Eight radio buttons pick a content kind. The
 * chosen file, recorded voice or slide package is loaded into m_preview, which draws the current
 * frame on a phone picture and, for non-slide kinds, saves a one-frame package file.
 * m_strContentPath holds the package to send: it is set only after a package was saved or opened,
 * and cleared when a load fails or the kind changes. An immediate send checks the title, content,
 * recipients, balance and file-list size, copies a non-library package into the library, uploads
 * the content files, then commits the queue rows in one batch. Timed and cyclic sends ask for a
 * schedule, run the same immediate path with m_strSchedule set, then clear it.
 */
#include "compose/SendMMSDlg.h"

#include "compose/DialogButtons.h"
#include "compose/MmsSend.h"
#include "compose/RecipientList.h"
#include "compose/TimedSendDlg.h"
#include "compose/VoiceRecordDlg.h"
#include "core/FileUtil.h"
#include "core/GbkLimitValidator.h"
#include "core/GlobalImages.h"
#include "core/Globals.h"
#include "core/Helpers.h"
#include "core/MmsUpload.h"
#include "core/MsgRecord.h"
#include "core/OffUiCall.h"
#include "core/PageGlobals.h"
#include "core/PlatformClient.h"
#include "core/SendingListDlg.h"
#include "platform/AppPath.h"
#include "platform/FileLayer.h"
#include "platform/Seams.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"
#include "uikit/ImageButton.h"
#include "uikit/PercentProgressCtrl.h"
#include "uikit/ScrollBarHooks.h"
#include "uikit/SkinButton.h"
#include "uikit/SkinDialog.h"
#include "uikit/SkinEdit.h"
#include "uikit/WaitCursor.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimerEvent>

#include <optional>

using codec::FromQ;
using codec::ToQ;

// Set to 1 while an immediate send is past its first check; OnBtnSendNow and SendScheduled return
// without doing anything while it is 1.
int g_bSendMMSBusy = 0;

namespace {
// Counted in GBK bytes, not characters, so a Chinese character uses two. Both the title edit's
// validator and UpdateData/TakeTitle enforce it.
constexpr int kTitleBytes = 60;
constexpr const char* kNoContentTitle = "还没有设置要发送的彩信内容！";
constexpr const char* kSaveFailed = "彩信内容文件保存失败，请检查程序目录是否可以写入！";
constexpr const char* kCopyFailed = "复制彩信文件到彩信库失败，彩信未发送！";
constexpr const char* kTooManyFiles = "彩信包含的文件过多，无法作为一条彩信发送！";

// A byte-for-byte copy, made whole or not at all, on the disk when this returns true.
bool CopyFileWhole(const std::string& from, const std::string& to) {
    // The parent folder is made first so a copy into a library subfolder that does not exist yet
    // can still land; false if either step fails.
    return paths::MakeDirs(files::ParentDir(to)) && files::CopyFileAtomic(from, to);
}

// Clears the busy flag on every way out of the commit.
struct BusyScope {
    BusyScope() { g_bSendMMSBusy = 1; }
    ~BusyScope() { g_bSendMMSBusy = 0; }
    // Copies are refused so no second destructor can clear the flag while the send is still
    // running.
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};
}  // namespace

CSendMMSDlg::CSendMMSDlg(QWidget* parent) : CPageDlg(IDD, parent) {
    // The loop index, not the id, is the group id and the kind number passed to OnRadioKind and
    // mmssend::Kind; the ids here only become object names.
    static const int kRadioIds[8] = {1017, 1066, 1290, 1309, 1067, 1068, 1069, 1308};
    static const char* const kRadioTexts[8] = {"多媒体幻灯片", "手机铃声", "录音留言", "小说网文",
                                               "照片靓图",     "程序游戏", "视频录像", "MP3音乐"};
    m_group = new QButtonGroup(this);
    for (int i = 0; i < 8; ++i) {
        m_radios[i] = new QRadioButton(ToQ(kRadioTexts[i]), this);
        m_radios[i]->setObjectName(QString::number(kRadioIds[i]));
        // Two rows of four, 100 px apart across and 22 px down; e.g. i = 5 is column 1, row 1, at
        // (370, 28).
        m_radios[i]->setGeometry(270 + (i % 4) * 100, 6 + (i / 4) * 22, 98, 20);
        m_group->addButton(m_radios[i], i);
    }
    // Checked before the group's signal is connected below, so this first check runs no
    // OnRadioKind.
    m_radios[0]->setChecked(true);

    MakeLabel(this, 0, "设置彩信标题名称：", QRect(270, 56, 120, 20));
    m_editTitle = new CSkinEdit(this);
    m_editTitle->setObjectName("1043");
    m_editTitle->setValidator(new CGbkLimitValidator(kTitleBytes, m_editTitle));
    m_editTitle->setGeometry(390, 56, 200, 20);
    m_labelName = MakeLabel(this, 1046, "", QRect(270, 84, 320, 20));
    // The button text is taken from kind 0, matching the radio checked above.
    m_btnChoose = MakeButton(this, 1052, mmssend::Kind(0).button, QRect(270, 110, 140, 26));
    m_btnEditSlides = MakeButton(this, 1275, "新建/编辑幻灯片彩信", QRect(420, 110, 170, 26));
    // Shares its rectangle with the slide editor button; OnRadioKind shows the first only for
    // kVoice and the second only for kSlides.
    m_btnRecordVoice = MakeButton(this, 1005, "录制语音留言", QRect(420, 110, 170, 26));
    m_btnRecordVoice->hide();

    m_editText = new QPlainTextEdit(this);
    m_editText->setObjectName("1047");
    // Only shows text frames that the preview writes through m_pTextCtrl; its geometry is set in
    // OnInitDialog from the preview's text rectangle.
    m_editText->setReadOnly(true);
    m_editText->hide();
    m_labelFrame = MakeLabel(this, 1284, "0/0帧", QRect(30, 8, 60, 18));
    m_labelSeconds = MakeLabel(this, 1285, "0秒", QRect(95, 8, 90, 18));
    m_labelBytes = MakeLabel(this, 1286, "0", QRect(190, 8, 60, 18));
    // The labels and player buttons stand above the phone.
    // The player buttons: hovered and normal pictures.
    const auto player = [this](int id, int bitmap, int x) {
        auto* b = new CImageButton(this);
        b->setObjectName(QString::number(id));
        b->setGeometry(x, 32, 40, 24);
        // Each button takes two consecutive bitmap ids, which is why the ids passed below step by
        // two.
        b->SetBitmaps(bitmap, QColor(0, 255, 0), bitmap + 1, QColor(0, 255, 0));
        return b;
    };
    m_btnPlay = player(1006, 643, 30);
    m_btnStop = player(1276, 645, 80);
    m_btnPrev = player(1007, 647, 130);
    m_btnNext = player(1008, 649, 180);

    m_labelCount = MakeLabel(this, 1101, "添加彩信接收者(当前已有0位)：", QRect(270, 146, 320, 18));
    // The change callback keeps the count label in step with every add, remove or clear in the
    // list.
    m_recipients = new CRecipientList({1021, 1071, 1004, 1012, 1051, 1070}, "真的要清空列表中的彩信接收者吗？",
                                      [this] { UpdateRecipientCount(); }, this);
    m_recipients->setGeometry(270, 166, 450, 170);
    m_btnSendNow = MakeButton(this, 1002, "立即发送彩信", QRect(270, 342, 140, 28));
    m_btnSendTimed = MakeButton(this, 1003, "定时发送彩信", QRect(420, 342, 140, 28));
    m_btnSendCyclic = MakeButton(this, 1009, "循环发送彩信", QRect(570, 342, 140, 28));

    // Runs once per change of kind, for the radio that becomes checked.
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on) OnRadioKind(id);
    });
    connect(m_btnChoose, &QPushButton::clicked, this, &CSendMMSDlg::OnBtnChooseContent);
    connect(m_btnEditSlides, &QPushButton::clicked, this, &CSendMMSDlg::OnBtnEditSlides);
    connect(m_btnRecordVoice, &QPushButton::clicked, this, &CSendMMSDlg::OnBtnRecordVoice);
    connect(m_btnPlay, &QPushButton::clicked, this, &CSendMMSDlg::OnBtnPlay);
    connect(m_btnStop, &QPushButton::clicked, this, &CSendMMSDlg::OnBtnStop);
    connect(m_btnPrev, &QPushButton::clicked, this, &CSendMMSDlg::OnBtnPrevFrame);
    connect(m_btnNext, &QPushButton::clicked, this, &CSendMMSDlg::OnBtnNextFrame);
    connect(m_btnSendNow, &QPushButton::clicked, this, &CSendMMSDlg::OnBtnSendNow);
    connect(m_btnSendTimed, &QPushButton::clicked, this, &CSendMMSDlg::OnBtnSendTimed);
    connect(m_btnSendCyclic, &QPushButton::clicked, this, &CSendMMSDlg::OnBtnSendCyclic);
    // Called last because it reads the text edit, the player buttons and the recipient list made
    // above.
    OnInitDialog();
}

CSendMMSDlg::~CSendMMSDlg() {
    // Playback is stopped first so no preview timer or sound runs on while the members are
    // destroyed.
    StopPlaying();
    uikit::RemoveScrollBarHooks();  // the edit drops its bars when it goes
    // The preview keeps no pointer to this dialog or its edit while the rest of the object is torn
    // down.
    m_preview.m_pHost = nullptr;
    m_preview.m_pTextCtrl = nullptr;
    // Cleared only when the global still points at this page.
    if (g_pSendMMSDlg == this) g_pSendMMSDlg = nullptr;
}

void CSendMMSDlg::OnInitDialog() {
    m_preview.m_pHost = this;
    m_preview.m_pTextCtrl = m_editText;
    // The screen sits 27 px higher than (66, 170), so the phone around it ends inside the page.
    m_preview.m_nLeft = 66;
    m_preview.m_nTop = 143;
    m_preview.m_strWorkFolder = mmssend::AppStored("SendTemp");
    paths::MakeDirs(paths::ToFsPath(m_preview.m_strWorkFolder));
    m_preview.ClearFrames();
    // Needs m_nLeft and m_nTop set first, because the text rectangle is placed from the preview
    // origin.
    m_editText->setGeometry(m_preview.TextRect());
    // The text edit's thin skinned bars, every part painted from bitmap 334.
    uikit::InstallScrollBarHooks();
    CreateGlobalBitmapDC();
    uikit::SkinSB_SetupChild(m_editText);
    m_btnPlay->setToolTip(ToQ("播放彩信"));
    m_btnStop->setToolTip(ToQ("暂停播放"));
    m_btnPrev->setToolTip(ToQ("上一帧"));
    m_btnNext->setToolTip(ToQ("下一帧"));
    // The image parameters are read from the app folder's MMSParam.dat each time a page is built.
    mmssend::ReadImageParams(paths::AppFile("MMSParam.dat"));
    PutTitle();
    UpdateRecipientCount();
}

// On a title over 60 GBK bytes it shows a message, focuses the field, leaves m_strTitle as it was
// and returns false. Actions that use the title call this first and stop on false.
bool CSendMMSDlg::UpdateData() {
    const std::string title = FromQ(m_editTitle->text());
    if (codec::GbkLength(title) > static_cast<std::size_t>(kTitleBytes)) {
        seam::StandardMessage("彩信标题最多60个字节，请删减后再发送！");
        m_editTitle->setFocus();
        return false;
    }
    m_strTitle = title;
    return true;
}

void CSendMMSDlg::PutTitle() { m_editTitle->setText(ToQ(m_strTitle)); }

void CSendMMSDlg::UpdateRecipientCount() {
    m_labelCount->setText(ToQ(StringPrintf("彩信接收者(当前已有%d位)：", m_recipients->GetCount())));
}

void CSendMMSDlg::OnPreviewMessage(int nMsg) {
    // Only frame-change notices are handled; any other message number is ignored.
    if (nMsg == CMMSPreview::kMsgFrame) OnShowFrame();
}

// Scroll-bar draw requests for the skinned edit are answered first; any other event goes to the
// base page.
bool CSendMMSDlg::event(QEvent* e) { return AnswerScrollBarDraw(e) || CPageDlg::event(e); }

void CSendMMSDlg::timerEvent(QTimerEvent* e) {
    // The preview gets first claim on each timer id; only timers it does not own reach the base
    // page.
    if (!m_preview.TakeTimer(m_timers.IdOf(e))) CPageDlg::timerEvent(e);
}

void CSendMMSDlg::paintEvent(QPaintEvent* e) {
    CPageDlg::paintEvent(e);
    QPainter p(this);
    // The phone around the preview, and the shown frame's sound mark above its screen.
    static const QPixmap phone(":/bmp/640.png");
    // Paint order: phone picture (a grey block if the resource is missing), white screen, the
    // frame, then the sound mark on top.
    if (!phone.isNull()) p.drawPixmap(PhoneRect().topLeft(), phone);
    else p.fillRect(QRect(17, 70, 234, 306), QColor(64, 64, 64));
    // The white area starts 10 px left of and above the preview origin and is 148×220; e.g. origin
    // (66, 143) gives (56, 133).
    p.fillRect(QRect(m_preview.m_nLeft - 10, m_preview.m_nTop - 10, 148, 220), Qt::white);
    m_preview.DrawAnimationFrame(p);
    static const QPixmap amrMark(":/bmp/641.png"), otherMark(":/bmp/642.png");
    // A mark of 0 draws nothing; 641 picks the first picture and any other nonzero value the
    // second.
    if (m_nSoundMark) p.drawPixmap(SoundMarkRect(), m_nSoundMark == 641 ? amrMark : otherMark);
}

void CSendMMSDlg::SetByteCount(long long bytes) {
    m_labelBytes->setText(QString::number(bytes));
    // The label shows the full value; the preview keeps it narrowed to int and OnShowFrame puts it
    // back on the label.
    m_preview.m_nFileSize = static_cast<int>(bytes);
}

// Stops all three players: the preview animation, the system sound used for the voice wav, and the
// MIDI player used for ringtones.
void CSendMMSDlg::StopPlaying() {
    m_preview.StopPreview();
    sound::SystemSound().Stop();
    m_midi.Stop();
    // Closing after stopping releases the MIDI file so OnBtnPlay can open it again.
    m_midi.Close();
}

// A silent form of UpdateData: an over-long title is not taken and no message appears, so a reset
// never interrupts with a prompt.
void CSendMMSDlg::TakeTitle() {
    const std::string title = FromQ(m_editTitle->text());
    if (codec::GbkLength(title) <= static_cast<std::size_t>(kTitleBytes)) m_strTitle = title;
}

void CSendMMSDlg::SelectKind(int nType) {
    m_radios[nType]->setChecked(true);
    // Also called directly in case the radio was already checked; if the toggle already ran it,
    // this call returns at once because the kind already matches.
    OnRadioKind(nType);
}

// Clears the display and the preview but not m_strContentPath; callers that must drop the content
// clear it themselves.
void CSendMMSDlg::ResetContent() {
    // What was typed stays when the fields go back on screen.
    TakeTitle();
    StopPlaying();
    m_editText->clear();
    m_labelName->clear();
    m_labelBytes->setText("0");
    m_labelFrame->setText(ToQ("0/0帧"));
    m_labelSeconds->setText(ToQ("0秒"));
    // A frame count of 0 makes the SetSoundMark call below choose no mark.
    m_nVoiceLength = m_nFrameCount = m_nFrameSeconds = m_nCurFrame = 0;
    SetSoundMark();
    m_preview.Reset();
    if (m_nContentType == mmssend::kSlides) update();
    UpdateRecipientCount();
    PutTitle();
}

void CSendMMSDlg::OnRadioKind(int nType) {
    // Re-checking the current kind keeps whatever content is loaded.
    if (nType == m_nContentType) return;
    m_nContentType = nType;
    ResetContent();
    m_nVoiceLength = 0;
    // Content loaded for the previous kind is dropped, so a send cannot use a package of another
    // kind.
    m_strContentPath.clear();
    m_labelName->clear();
    m_labelFrame->setText(ToQ("0/0帧"));
    m_labelSeconds->setText(ToQ("0秒"));
    update();
    m_btnChoose->setText(ToQ(mmssend::Kind(nType).button));
    m_btnEditSlides->setVisible(nType == mmssend::kSlides);
    m_btnRecordVoice->setVisible(nType == mmssend::kVoice);
}

void CSendMMSDlg::OnBtnChooseContent() {
    if (m_nContentType == mmssend::kSlides)
        LoadSlides({});
    else
        LoadContent(m_nContentType, {});
}

void CSendMMSDlg::LoadContent(int nType, const std::string& strPath) {
    const mmssend::ContentKind& k = mmssend::Kind(nType);
    // Slides and numbers at or past kKindCount are left to other paths; this returns without a
    // message.
    if (nType <= mmssend::kSlides || nType >= mmssend::kKindCount) return;
    std::string path = strPath;
    if (path.empty()) {
        // The title is checked before the file dialog, so an over-long title stops the load first.
        if (!UpdateData()) return;
        seam::FileDialogRequest req;
        req.title = k.title;
        req.filter = k.filter;
        req.defaultExt = k.ext;
        const std::optional<std::string> chosen = seam::AskFile(req);
        if (!chosen) return;
        path = *chosen;
    }
    const long long size = paths::FileSize(paths::ToFsPath(path));
    // A negative size means the file could not be sized; the load stops without a message.
    if (size < 0) return;
    // A non-empty refusal from the size and type checks is shown and nothing on the page changes.
    if (const std::string refusal = mmssend::Refusal(nType, path, size); !refusal.empty()) {
        ShowMessage(refusal);
        return;
    }
    // A caller may pass a path of another kind than the checked radio, so the radio is moved to
    // that kind first.
    if (nType != m_nContentType) SelectKind(nType);
    ResetContent();
    int seconds = k.playSeconds;
    std::string secondsLabel = k.secondsLabel ? k.secondsLabel : "";
    bool put = false;
    switch (k.field) {
    // put records whether frame 0 took the content; a false value makes SaveKindPackage discard
    // everything.
    case mmssend::Field::Sound: put = !m_preview.SetSound(0, path).empty(); break;
    case mmssend::Field::Text: {
        std::string gbk;
        CMMSPackage::ReadWholeFile(paths::ToFsPath(path), gbk);
        m_preview.SetText(0, codec::FromGbk(gbk), 0);
        // Text counts as put only if the frame's text is non-empty after the GBK conversion.
        put = m_preview.Frame(0).szText[0] != 0;
        break;
    }
    case mmssend::Field::Image: put = m_preview.SetImage(0, path, 1) != 0; break;
    case mmssend::Field::App: put = m_preview.SetApp(0, path) != 0; break;
    case mmssend::Field::Video: put = m_preview.SetVideo(0, path) != 0; break;
    }
    if (nType == mmssend::kRingtone) {
        m_strRingPath = path;
        const long long ms = mmssend::RingtoneLengthMs(path);
        // e.g. a 12500 ms ringtone gets 14 play seconds and the label "13秒。".
        seconds = static_cast<int>(ms / 1000 + 2);
        secondsLabel = StringPrintf("%d秒。", static_cast<int>(ms / 1000 + 1));
    } else if (nType == mmssend::kVoice) {
        const std::string wav = paths::AppFile("CurR.dat");
        // The old wav is removed first, so a failed conversion leaves no file and a length of 0
        // instead of the last recording's length.
        files::Remove(wav);
        m_labelSeconds->setText(ToQ("请稍候，正在解析语音文件……"));
        const std::string amr = paths::ToFsPath(path);
        // Blocks here until the conversion returns, so the size read below is of the finished
        // file.
        CallOffUi([&] {
            ConvertVoice(wav, amr, 0);
            return 0;
        });
        const long long wavSize = paths::FileSize(wav);
        // 16000 wav bytes count as one second; e.g. 80000 bytes give 5 s and 8 play seconds.
        m_nVoiceLength = static_cast<int>(wavSize > 0 ? wavSize / 16000 : 0);
        m_strVoiceWav = wav;
        seconds = m_nVoiceLength + 3;
        secondsLabel = StringPrintf("%d秒。", m_nVoiceLength);
    }
    m_preview.Frame(0).nPlaySeconds = seconds;
    m_nFrameSeconds = seconds;
    m_labelSeconds->setText(ToQ(secondsLabel));
    // The package is saved before the name, size and frame count are shown; on failure those stay
    // cleared.
    if (!SaveKindPackage(put, k.packageFile)) return;
    m_labelName->setText(ToQ(path));
    // 500 is added to the file size; e.g. a 20000-byte file shows 20500.
    SetByteCount(size + 500);
    m_nFrameCount = 1;
    m_labelFrame->setText(ToQ("1/1帧"));
    // A title typed earlier is kept; only an empty title is filled from the file name.
    if (m_strTitle.empty()) {
        m_strTitle = mmssend::TitleFromFile(path);
        PutTitle();
    }
    m_preview.PlayFrameSound(0);
    if (k.note) ShowMessage(k.note);
}

// Saves the preview into the kind's fixed package file in the stored area. On success
// m_strContentPath points at it; on failure the content is cleared.
bool CSendMMSDlg::SaveKindPackage(bool put, const char* file) {
    const std::string pkg = mmssend::AppStored(file);
    if (!put || !m_preview.Save(pkg, 1)) {
        // A package file not written would send the previous content: nothing is kept.
        ResetContent();
        m_strContentPath.clear();
        ShowMessage(kSaveFailed);
        return false;
    }
    m_strContentPath = pkg;
    return true;
}

// Counts frames up to the last one with any field set, so empty frames in between count; e.g. text
// in frames 0 and 2 gives 3.
bool CSendMMSDlg::ShowOpenedSlides() {
    int frames = 0;
    for (int i = 0; i < mmspkg::kFrameCount; ++i) {
        const MMSFrame& f = m_preview.Frame(i);
        if (f.szText[0] || f.szImage[0] || f.szSound[0] || f.szApp[0] || f.szVideo[0]) frames = i + 1;
    }
    update();
    if (frames == 0) {
        // Opening emptied the page package: nothing is left to send.
        ResetContent();
        m_strContentPath.clear();
        ShowMessage("选择的彩信资源文件无效！");
        return false;
    }
    // Sending uses the stored form of the path the preview actually opened.
    m_strContentPath = mmssend::ToStored(m_preview.m_strPath);
    m_nFrameCount = frames;
    m_nCurFrame = 0;
    m_labelFrame->setText(ToQ(StringPrintf("1/%d帧", frames)));
    std::string name;
    // The name label is only filled when the package name can be worked out from the path.
    if (mmssend::PackageNameOf(m_strContentPath, name)) m_labelName->setText(ToQ(name));
    if (m_strTitle.empty()) {
        m_strTitle = mmssend::TitleFromPackage(m_strContentPath);
        PutTitle();
    }
    m_preview.PlayFrameSound(0);
    OnShowFrame();
    return true;
}

void CSendMMSDlg::LoadSlides(const std::string& strPath) {
    std::string path = strPath;
    if (path.empty()) {
        if (!UpdateData()) return;
        const std::optional<std::string> chosen = sendmms::PickLibraryPackage(window());
        // An empty choice is treated the same as a cancel.
        if (!chosen || chosen->empty()) return;
        path = *chosen;
    }
    if (m_nContentType != mmssend::kSlides) SelectKind(mmssend::kSlides);
    // A failed open returns without a message, leaving the page on the slide kind.
    if (!m_preview.Open(mmssend::ToStored(path))) return;
    ShowOpenedSlides();
}

void CSendMMSDlg::OnBtnEditSlides() {
    // The editor gets the current package path, which may be empty; no result means nothing to
    // reload.
    const std::optional<std::string> edited = sendmms::RunMMSEditor(window(), m_strContentPath);
    if (!edited) return;
    // Runs after the editor closes, so an over-long title stops the reload of the edited package.
    if (!UpdateData()) return;
    update();
    if (m_preview.Open(mmssend::ToStored(*edited))) ShowOpenedSlides();
}

void CSendMMSDlg::OnBtnRecordVoice() {
    CVoiceRecordDlg dlg(window());
    if (dlg.DoModal() != IDOK) return;
    m_nVoiceLength = dlg.m_nLength;
    // The same play-time rule as a voice file loaded from disk: the length plus 3 seconds.
    m_preview.Frame(0).nPlaySeconds = m_nVoiceLength + 3;
    m_nFrameSeconds = m_nVoiceLength + 3;
    // The recording is read from its fixed stored name; playback uses the wav at CurR.dat beside
    // the program.
    const std::string amr = mmssend::AppStored("CurR.amr");
    const bool put = !m_preview.SetSound(0, amr).empty();
    if (!SaveKindPackage(put, "Voice.QMX")) return;
    m_labelSeconds->setText(ToQ(StringPrintf("%d秒。", m_nVoiceLength)));
    m_nFrameCount = 1;
    m_labelFrame->setText(ToQ("1/1帧"));
    m_strVoiceWav = paths::AppFile("CurR.dat");
    SetByteCount(paths::FileSize(paths::ToFsPath(amr)) + 500);
}

void CSendMMSDlg::OnShowFrame() {
    m_nCurFrame = m_preview.m_nCurFrame;
    // An index outside the package's frame range leaves the labels as they were.
    if (m_nCurFrame < 0 || m_nCurFrame >= mmspkg::kFrameCount) return;
    m_nFrameSeconds = CMMSPreview::PlaySecondsOf(m_preview.Frame(m_nCurFrame));
    m_labelSeconds->setText(ToQ(StringPrintf("%d秒", m_nFrameSeconds)));
    // e.g. index 1 of 4 frames shows "2/4帧".
    m_labelFrame->setText(ToQ(StringPrintf("%d/%d帧", m_nCurFrame + 1, m_nFrameCount)));
    m_labelBytes->setText(QString::number(m_preview.m_nFileSize));
    SetSoundMark();
}

QRect CSendMMSDlg::PhoneRect() const { return QRect(17, 70, 234, 300); }

QRect CSendMMSDlg::SoundMarkRect() const { return QRect(m_preview.m_nLeft + 118, m_preview.m_nTop - 34, 16, 16); }

void CSendMMSDlg::SetSoundMark() {
    int mark = 0;
    // Only slides with at least one frame get a mark. A sound whose name holds ".amr" after its
    // first character gets 641, any other sound 642, and no sound gets 0.
    if (m_nContentType == mmssend::kSlides && m_nFrameCount > 0) {
        const std::string sound = m_preview.Frame(m_nCurFrame).szSound;
        const std::size_t at = codec::AsciiLower(sound).find(".amr");
        if (!sound.empty()) mark = at != std::string::npos && at > 0 ? 641 : 642;
    }
    // The mark rectangle is repainted only when the mark changes.
    if (mark == m_nSoundMark) return;
    m_nSoundMark = mark;
    update(SoundMarkRect());
}

void CSendMMSDlg::OnBtnPlay() {
    if (m_strContentPath.empty()) {
        ShowMessage("请先设置彩信内容，然后再播放彩信！");
        return;
    }
    switch (m_nContentType) {
    case mmssend::kSlides: m_preview.StartPreview(); break;
    case mmssend::kRingtone: {
        const std::size_t p = codec::AsciiLower(m_strRingPath).find(".mid");
        // A ringtone without ".mid" in its name, or starting with it, plays nothing here.
        if (p == std::string::npos || p == 0) break;
        m_midi.Stop();
        m_midi.Close();
        // MIDI failures are written to the run log rather than shown.
        if (m_midi.Open(paths::ToFsPath(m_strRingPath)) && !m_midi.Play()) WriteRunLog("MIDI: " + m_midi.LastError());
        break;
    }
    case mmssend::kVoice:
        if (!sound::SystemSound().PlayAsync(m_strVoiceWav)) WriteRunLog("WAV: " + sound::SystemSound().LastError());
        break;
    default: break;
    }
}

void CSendMMSDlg::OnBtnPrevFrame() {
    // UpdateData runs first, so an over-long title also blocks frame stepping.
    if (m_nContentType != mmssend::kSlides || !UpdateData()) return;
    // Stops at frame 0.
    if (m_nCurFrame > 0) --m_nCurFrame;
    m_preview.StopPreview();
    m_preview.PlayFrameSound(m_nCurFrame);
    OnShowFrame();
}

void CSendMMSDlg::OnBtnNextFrame() {
    if (m_nContentType != mmssend::kSlides || !UpdateData()) return;
    // Stops at the last frame; with no frames the index stays 0.
    if (m_nCurFrame < m_nFrameCount - 1) ++m_nCurFrame;
    m_preview.StopPreview();
    m_preview.PlayFrameSound(m_nCurFrame);
    OnShowFrame();
}

void CSendMMSDlg::OnBtnStop() { StopPlaying(); }

// ---- the send commit ----

bool CSendMMSDlg::CheckTitle() {
    // The trimmed title is stored back. An empty title or one holding '@' is refused and the field
    // gets focus.
    m_strTitle = codec::TrimAsciiSpace(m_strTitle);
    const char* refusal = m_strTitle.empty() ? "请输入彩信标题！"
                          : m_strTitle.find('@') != std::string::npos ? "彩信标题中不允许包含@符号！"
                                                                      : nullptr;
    if (!refusal) return true;
    ShowMessage(refusal);
    m_editTitle->setFocus();
    return false;
}

std::string CSendMMSDlg::UploadContentFiles(int nSerialNo) {
    const mmsupload::UploadPlan plan = mmsupload::PlanPackageUpload(m_preview, nSerialNo);
    // An empty remote list, or a name list that with its terminator would not fit szFiles, yields
    // an empty string; so does a failed upload. The caller stops on empty.
    if (plan.remote.empty() || codec::GbkLength(plan.list) >= sizeof(MsgRecord::szFiles)) return {};
    const int ok = CallOffUi([&plan] { return FtpUpload(plan.remote, plan.local); });
    return ok ? plan.list : std::string();
}

void CSendMMSDlg::OnBtnSendNow() {
    if (!UpdateData()) return;
    // UpdateData runs before the busy check; a send started while busy returns silently.
    if (g_bSendMMSBusy == 1) return;
    BusyScope busy;
    if (!CheckTitle()) return;
    if (m_strContentPath.empty()) {
        ShowMessage(kNoContentTitle);
        return;
    }
    const int n = m_recipients->GetCount();
    if (n < 1) {
        ShowMessage("还没有指定彩信接收对象！");
        return;
    }
    const int balance = CallOffUi([] { return QueryMmsBalance(); });
    // Fewer remaining credits than recipient entries stops the send.
    if (balance < n) {
        ShowMessage("剩余可发送彩信条数不够！");
        return;
    }
    std::string package;
    // Gives the package name written into each row; a library package keeps it, other packages
    // have it replaced below.
    if (!mmssend::PackageNameOf(m_strContentPath, package)) {
        ShowMessage(kNoContentTitle);
        return;
    }
    // The uploaded-name list must fit the row before anything is copied or uploaded.
    if (codec::GbkLength(mmsupload::PlanPackageUpload(m_preview, g_nSerialNo.load()).list) >=
        sizeof(MsgRecord::szFiles)) {
        ShowMessage(kTooManyFiles);
        return;
    }
    const std::string stamp = mmssend::TimeStamp();
    // A package outside the library is copied in as "<safe title>(<stamp>).qmx", and the rows name
    // that copy instead.
    if (!mmssend::IsLibraryPackage(m_strContentPath)) {
        const std::string copyName = mmssend::SafeName(m_strTitle) + "(" + stamp + ")";
        const std::string copy = paths::AppFile("MMSSink\\文件彩信\\" + copyName + ".qmx");
        if (!CopyFileWhole(paths::ToFsPath(m_strContentPath), copy)) {
            ShowMessage(kCopyFailed);
            return;
        }
        package = "文件彩信\\" + copyName;
    }
    // UploadUnderSerial supplies the serial; an empty list stops the send with no further message.
    const std::string files = mmsupload::UploadUnderSerial([this](int serial) { return UploadContentFiles(serial); });
    if (files.empty()) return;

    CSendingListDlg* queue = g_pSendingListDlg;
    if (!queue) return;
    // Held in an optional so the wait cursor ends before the final message appears.
    std::optional<WaitCursor> wait(std::in_place);
    // The row ids start at the value GetNextSerial returns for a request of n + 10.
    const int first = CFileUtil::GetNextSerial(n + 10);
    CPercentProgressCtrl* bar = m_recipients->Bar();
    // e.g. 100 recipients give a range of 0 to 6.
    bar->SetRange(0, n / 30 + 3);
    bar->SetStartColor(QColor(0x0D, 0xE5, 0xC9));
    bar->SetEndColor(QColor(0xF0, 0x5C, 0x02));
    bar->SetBkColor(QColor(0xB6, 0xCA, 0xF7));
    bar->SetShowText(true);
    bar->SetPos(0);
    bar->show();
    // A non-empty m_strSchedule means this run came from SendScheduled.
    const bool scheduled = !m_strSchedule.empty();
    const std::vector<std::string> entries = m_recipients->Entries();
    // Every recipient's row goes into the queue in one entry on the disk before the user is told.
    PendingQueues::Batch rowsOut(queue->Queues());
    const mmssend::QueueResult r = mmssend::QueueRecipients(
        entries, sysinfo::NumberPrefix(g_SysInfo), first, scheduled,
        [&](int id, std::string numbers) {
            rowsOut.AddMMSItem(id, std::move(numbers), files, m_strTitle, package, m_strSchedule, 0);
        },
        [bar](int pos) {
            bar->SetPos(pos);
            // Keeps painting; no input reaches the page meanwhile.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    const bool failed = rowsOut.Commit().failed;
    // Nothing was queued: the recipients stay for another try.
    if (!failed) m_recipients->ResetContent();
    bar->hide();
    wait.reset();
    // Shows either the write-failure text or the summary built from the queueing result.
    ShowMessage(failed ? std::string(kQueueWriteFailedText) : mmssend::ResultMessage(r));
    UpdateRecipientCount();
}

void CSendMMSDlg::OnBtnSendTimed() { SendScheduled(false); }
void CSendMMSDlg::OnBtnSendCyclic() { SendScheduled(true); }

// Runs the same checks as an immediate send before the schedule dialog, so no dialog appears when
// they fail.
void CSendMMSDlg::SendScheduled(bool cyclic) {
    if (!UpdateData()) return;
    if (g_bSendMMSBusy == 1) return;
    if (!CheckTitle()) return;
    if (m_strContentPath.empty()) {
        ShowMessage("还没有设置发送的彩信内容！");
        return;
    }
    if (m_recipients->GetCount() < 1) {
        ShowMessage("还没有指定彩信接收对象！");
        return;
    }
    if (!AskSchedule(window(), cyclic, m_strSchedule)) return;
    // Runs the immediate path with m_strSchedule set; it is cleared afterwards so the next
    // immediate send is not scheduled.
    OnBtnSendNow();
    m_strSchedule.clear();
}
