/*
 * Adds the on-screen side to the package. Overrides of the package calls ask for a path through a
 * file dialog when none is given, show messages, and refresh the text control and the picture
 * after each change. PlayFrameSound drives frame display: it loads the picture frames into
 * m_listPictures with m_pImage pointing at the current one, shows the text and, while previewing,
 * plays the sound. Two host timers keep it moving: the step timer advances to the next showable
 * frame after its play time, and the GIF timer cycles picture frames every 400 ms. AMR sounds are
 * converted to WAV files beside them by an external helper, run off the UI thread.
 */
#include "compose/MMSPreview.h"

#include "compose/MultiLineEdit.h"
#include "core/Helpers.h"
#include "core/OffUiCall.h"
#include "platform/AppPath.h"
#include "platform/AtomicFile.h"
#include "platform/Process.h"
#include "platform/Seams.h"
#include "platform/TextCodec.h"
#include "uikit/WaitCursor.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPlainTextEdit>
#include <QWidget>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A dialog filter in the "description|pattern|" form the file dialog request takes.
const char* const kQmxFilter = "彩信资源文件(*.QMX)|*.QMX|";

// Only text, a picture or a sound makes a frame worth showing; frames holding only an application
// or a video are skipped in preview.
bool HasShowable(const MMSFrame& f) { return f.szText[0] || f.szImage[0] || f.szSound[0]; }

// The given path, or for an empty one the path chosen in the file dialog (nothing: cancelled).
std::optional<std::string> PathOrAsk(const std::string& given, bool save, const char* title, const char* filter,
                                     const char* ext) {
    // A given path is used as it is, with no dialog and no existence check.
    if (!given.empty()) return given;
    seam::FileDialogRequest req;
    req.save = save;
    req.title = title;
    req.filter = filter;
    req.defaultExt = ext;
    return seam::AskFile(req);
}

}  // namespace

CMMSPreview::CMMSPreview() {
    m_bAutoPageTurn = 1;
    m_bShowText = 1;
    m_bPreview = 0;
}

// Sounds stop first, and m_pImage is cleared before the pictures it points into are freed.
CMMSPreview::~CMMSPreview() {
    StopSounds();
    m_pImage = nullptr;
    FreePictures();
}

// Null while no host is attached; every drawing call then does nothing.
QWidget* CMMSPreview::Surface() const { return m_pHost ? m_pHost->PreviewSurface() : nullptr; }

void CMMSPreview::StopSounds() {
    sound::SystemSound().Stop();
    // m_nMciDevice marks an open MIDI device, so Close is called only once for each successful
    // Open.
    if (m_nMciDevice) {
        m_Midi.Close();
        m_nMciDevice = 0;
    }
}

void CMMSPreview::FreePictures() {
    // The pointer is cleared first because it points into the list.
    m_pImage = nullptr;
    m_listPictures.clear();
}

void CMMSPreview::Invalidate() {
    if (QWidget* w = Surface()) w->update(RedrawRect());
}

void CMMSPreview::Post(int nMsg) {
    QWidget* w = Surface();
    if (!w) return;
    // The message is queued so it arrives after the current call returns; the guard drops it if
    // the surface has been destroyed meanwhile.
    QPointer<QWidget> guard(w);
    IMMSPreviewHost* host = m_pHost;
    QMetaObject::invokeMethod(
        w, [guard, host, nMsg] {
            if (guard) host->OnPreviewMessage(nMsg);
        },
        Qt::QueuedConnection);
}

// ---- geometry ----

QRect CMMSPreview::PictureRect() const {
    // The width is the picture's own, capped at the screen width; the height is scaled by the same
    // factor and then capped. A narrower picture is centred. A picture twice the screen width is
    // drawn at screen width and half its height, subject to the cap.
    if (!m_pImage || m_pImage->isNull()) return {};
    const int pw = m_pImage->width(), ph = m_pImage->height();
    const int w = std::min(pw, kScreenWidth);
    const int h = std::min(static_cast<int>(static_cast<long long>(w) * ph / pw), kPictureMaxHeight);
    const int left = pw < kScreenWidth ? (kScreenWidth - pw) / 2 : 0;
    return QRect(m_nLeft + left, m_nTop, w, h);
}

QRect CMMSPreview::TextRect() const {
    // The text starts just under the picture, whose height counts only up to the cap, and reaches
    // down to kTextBottom.
    const int ph = m_pImage && !m_pImage->isNull() ? std::min(m_pImage->height(), kPictureMaxHeight) : 0;
    return QRect(m_nLeft + 1, m_nTop + ph, kScreenWidth, kTextBottom - ph);
}

// A fixed area starting ten pixels above and to the left of the screen origin, used for every
// repaint.
QRect CMMSPreview::RedrawRect() const { return QRect(QPoint(m_nLeft - 10, m_nTop - 10), QPoint(m_nLeft + 128, m_nTop + 200)); }

int CMMSPreview::PlaySecondsOf(const MMSFrame& f) {
    // Times below 1 become 5 seconds and longer ones are capped: 0 gives 5, and 5000 gives 999.
    if (f.nPlaySeconds < 1) return 5;
    return std::min(f.nPlaySeconds, 999);
}

// ---- package operations ----

void CMMSPreview::DeleteText(int nFrame) {
    CMMSPackage::DeleteText(nFrame);
    ShowFrame(nFrame);
}

void CMMSPreview::Reset() {
    // Timers and sound are stopped and the text control is hidden before the base Reset empties
    // the frames and the folder, so nothing keeps showing a removed frame.
    StopSounds();
    m_bPlaying = 0;
    if (m_pHost) m_pHost->KillTimer(kTimerStep);
    m_nCurFrame = 0;
    m_bModified = 0;
    m_nFileSize = 0;
    m_nLastFrame = 0;
    m_pImage = nullptr;
    m_nGifFrame = 0;
    if (m_pHost) m_pHost->KillTimer(kTimerGif);
    ClearFolder();
    m_strPath.clear();
    if (m_pTextCtrl) {
        m_pTextCtrl->clear();
        m_pTextCtrl->hide();
    }
    FreePictures();
    CMMSPackage::Reset();
    Invalidate();
}

void CMMSPreview::New() {
    // Unsaved changes can be saved first; an answer of 1 saves to the current path, or through the
    // dialog when there is none.
    if (m_bModified == 1 && ShowMessage("是否保存已经打开的彩信资源文件？", 1) == 1) Save(m_strPath, 1);
    CMMSPackage::New();
    m_nCurFrame = 0;
    // Refreshes the display with the now-empty frame 0.
    PlayFrameSound(0);
}

std::string CMMSPreview::SetSound(int nFrame, const std::string& strSource) {
    const std::optional<std::string> chosen =
        PathOrAsk(strSource, false, "选择要设置的彩信声音文件名", "amr文件(*.amr)|*.amr|", "amr");
    if (!chosen) return {};
    const std::string& source = *chosen;
    if (!paths::FileExists(paths::ToFsPath(source)) || paths::IsDirectory(paths::ToFsPath(source))) {
        ShowMessage("选中声音文件无效！");
        return {};
    }
    // The base call makes the copy; an AMR source then gets its WAV, which is what PlayFrameSound
    // plays. The test uses the source's last three characters, the same ones that gave the copy
    // its extension.
    const std::string copy = CMMSPackage::SetSound(nFrame, source);
    const std::string low = codec::AsciiLower(source);
    if (!copy.empty() && low.size() >= 3 && low.compare(low.size() - 3, 3, "amr") == 0)
        ConvertAll({Frame(nFrame).szSound});
    return copy;
}

void CMMSPreview::DeleteSound(int nFrame) { CMMSPackage::DeleteSound(nFrame); }

void CMMSPreview::DeleteImage(int nFrame) {
    CMMSPackage::DeleteImage(nFrame);
    PlayFrameSound(nFrame);
}

int CMMSPreview::SetImage(int nFrame, const std::string& strSource, int nFlag) {
    const std::optional<std::string> chosen = PathOrAsk(
        strSource, false, "选择要设置的彩信图片文件名",
        "图像文件(*.jpg;*.gif;*.bmp;*.png)|*.jpg;*.gif;*.bmp;*.png|jpg文件(*.jpg)|*.jpg|gif文件(*.gif)|*.gif|"
        "bmp文件(*.bmp)|*.bmp|png文件(*.png)|*.png|",
        "jpg");
    if (!chosen) return 0;
    const std::string& source = *chosen;
    const std::string fsSource = paths::ToFsPath(source);
    // This check only serves the message; the base call repeats it.
    if (!paths::FileExists(fsSource) || paths::IsDirectory(fsSource)) {
        ShowMessage("选中图片文件无效！");
        return 0;
    }
    const int r = CMMSPackage::SetImage(nFrame, source, nFlag);
    if (!r) {  // a file that cannot be decoded is as invalid as a missing one
        ShowMessage("选中图片文件无效！");
        return 0;
    }
    // nFlag 1 refreshes the display for this frame.
    if (nFlag == 1) PlayFrameSound(nFrame);
    return r;
}

void CMMSPreview::SetText(int nFrame, const std::string& strText, int nFlag) {
    if (!ValidFrame(nFrame)) return;
    std::string text = strText;
    // With no text given, the editor opens on the frame's current text, cut by CutGbkBytes to 9999
    // bytes. Cancelling leaves the frame unchanged, while an empty result deletes the text.
    if (text.empty()) {
        std::string current;
        if (const char* name = Frame(nFrame).szText; *name && mmspkg::IsPlainName(name)) {
            ReadWholeFile(WorkFile(name), current);
            if (current.size() > 9999) current = std::string(codec::CutGbkBytes(current, 9999));
        }
        const std::optional<std::string> edited = EditFrameText(Surface(), codec::FromGbk(current));
        if (!edited) return;
        text = *edited;
    }
    CMMSPackage::SetText(nFrame, text, nFlag);
    if (nFlag == 1) ShowFrame(nFrame);
}

int CMMSPreview::Save(const std::string& strPath, int nFlag) {
    // Repeats the base check so the message can be shown before any dialog opens.
    bool any = false;
    for (int i = 0; i < mmspkg::kFrameCount && !any; ++i) {
        const MMSFrame& f = Frame(i);
        any = f.szText[0] || f.szImage[0] || f.szSound[0] || f.szApp[0] || f.szVideo[0];
    }
    if (!any) {
        if (nFlag == 1) ShowMessage("保存失败！\r\n没有彩信内容可保存！");
        return 0;
    }
    const std::optional<std::string> path = PathOrAsk(strPath, true, "输入保存的彩信资源文件名", kQmxFilter, "QMX");
    if (!path) return 0;
    return CMMSPackage::Save(*path, nFlag);
}

int CMMSPreview::Open(const std::string& strPath) {
    // The offer to save comes before the dialog, so cancelling the dialog afterwards keeps the
    // current package open.
    if (m_bModified == 1 && ShowMessage("是否保存已经打开的彩信资源文件？", 1) == 1) Save(m_strPath, 1);
    const std::optional<std::string> path = PathOrAsk(strPath, false, "选择要打开的彩信资源文件名", kQmxFilter, "QMX");
    if (!path) return 0;
    Reset();
    CMMSPackage::Open(*path);
    // Every AMR of the work folder gets its WAV.
    std::vector<std::string> amrs;
    std::error_code ec;
    for (fs::directory_iterator it(paths::ToFsPath(m_strWorkFolder), ec), end; !ec && it != end; it.increment(ec)) {
        // Only regular files count, and a name counts only when ".amr" appears after its first
        // character; sorting gives a fixed conversion order.
        if (!it->is_regular_file(ec)) continue;
        const std::string name = codec::ToGbk(it->path().filename().string());
        const std::size_t p = codec::AsciiLower(name).find(".amr");
        if (p != std::string::npos && p > 0) amrs.push_back(name);
    }
    std::sort(amrs.begin(), amrs.end());
    ConvertAll(amrs);
    // Shows frame 0 of the loaded package.
    PlayFrameSound(0);
    return 1;
}

int CMMSPreview::ClearFrames() {
    if (m_pTextCtrl) {
        m_pTextCtrl->clear();
        m_pTextCtrl->hide();
    }
    return CMMSPackage::ClearFrames();
}

// ---- the converter ----

std::string CMMSPreview::WavFor(const std::string& amrName) const {
    // Drops the last four characters, so "03.amr" gives "03.wav" in the work folder.
    const std::string base = amrName.size() >= 4 ? amrName.substr(0, amrName.size() - 4) : amrName;
    return WorkFile(base + ".wav");
}

bool CMMSPreview::ConvertAmr(const std::string& amrName) {
    const std::string wav = WavFor(amrName);
    // Any earlier WAV is removed first so a stale one cannot pass for this conversion's result.
    files::Remove(wav);
    // Success needs exit code 0 and the WAV present; the run is bounded by m_nConvertTimeoutMs.
    const int rc = proc::RunBounded(paths::AppFile("wta"), {"amr2wav", WorkFile(amrName), wav}, m_nConvertTimeoutMs);
    if (rc == 0 && paths::FileExists(wav)) return true;
    files::Remove(wav);  // nothing half-written stays playable
    return false;
}

void CMMSPreview::ConvertAll(const std::vector<std::string>& amrNames) {
    if (amrNames.empty()) return;
    WaitCursor wait;
    // The host keeps painting meanwhile and takes no input.
    CallOffUi([this, &amrNames] {
        for (const std::string& n : amrNames)
            if (mmspkg::IsPlainName(n)) ConvertAmr(n);
        return 0;
    });
}

// ---- showing and playing ----

void CMMSPreview::StartPreview() {
    // Starting at -1 makes the first step land on frame 0.
    m_nCurFrame = -1;
    m_bPlaying = 1;
    OnPreviewTimer(kTimerStep);
}

void CMMSPreview::StopPreview() {
    StopSounds();
    m_bPlaying = 0;
    if (m_pHost) m_pHost->KillTimer(kTimerStep);
}

void CMMSPreview::OnPreviewTimer(int nId) {
    if (!m_pHost) return;
    if (nId == kTimerStep) {
        // The step timer is killed at each tick and set again with the next frame's time, so each
        // frame gets its own duration.
        m_pHost->KillTimer(kTimerStep);
        if (m_bPlaying != 1) return;
        int f = m_nCurFrame;
        // Advances with wrap-around from 19 back to 0. Fifty tries go round all 20 frames more
        // than twice, so any showable frame is found.
        for (int tries = 0; tries < 50; ++tries) {
            f = f + 1 > 19 || f + 1 < 0 ? 0 : f + 1;
            if (HasShowable(Frame(f))) {
                PlayFrameSound(f);
                Post(kMsgFrame);
                m_pHost->SetTimer(kTimerStep, PlaySecondsOf(Frame(f)) * 1000);
                return;
            }
        }
        // With no showable frame, preview ends and the host is told.
        ShowMessage("没有设置任何可预览内容！");
        Post(kMsgNothing);
        m_nCurFrame = 0;
        m_bPlaying = 0;
    } else if (nId == kTimerGif) {
        if (m_listPictures.empty()) return;
        // Wraps back to the first picture after the last one.
        if (m_nGifFrame >= static_cast<int>(m_listPictures.size())) m_nGifFrame = 0;
        m_pImage = &m_listPictures[static_cast<std::size_t>(m_nGifFrame)];
        // The repaint covers both the picture and the fixed area.
        if (QWidget* w = Surface()) w->update(PictureRect().united(RedrawRect()));
        ++m_nGifFrame;
    }
}

void CMMSPreview::PlayFrameSound(int nFrame) {
    if (!ValidFrame(nFrame)) return;
    // The picture and the text are refreshed even when not playing; sound plays only during
    // preview and when m_bNoSound is 0.
    DrawFrameImage(nFrame);
    ShowFrame(nFrame);
    if (m_bNoSound == 0 && m_bPlaying == 1) {
        WaitCursor wait;
        sound::SystemSound().Stop();
        const MMSFrame& f = Frame(nFrame);
        if (f.szSound[0]) {
            StopSounds();
            const std::string name = f.szSound;
            const std::string low = codec::AsciiLower(name);
            if (low.find(".amr") != std::string::npos && name.size() > 4) {
                // An AMR sound plays through the WAV that WavFor names.
                sound::SystemSound().PlayAsync(WavFor(name));  // gives up at once when the output is busy
            } else if (low.find(".mid") != std::string::npos && mmspkg::IsPlainName(name)) {
                // m_nMciDevice is set only when opening succeeded, so StopSounds closes only a
                // device that was opened.
                if (m_Midi.Open(WorkFile(name))) {
                    m_nMciDevice = 1;
                    m_Midi.Play();
                }
            }
        }
    }
    // The frame becomes current even when nothing was played.
    m_nCurFrame = nFrame;
}

void CMMSPreview::DrawFrameImage(int nFrame) {
    FreePictures();
    const MMSFrame& f = Frame(nFrame);
    // A name failing IsPlainName is not loaded, so the frame shows without a picture.
    if (f.szImage[0] && mmspkg::IsPlainName(f.szImage)) LoadAnimation(WorkFile(f.szImage));
    Invalidate();
    m_nGifFrame = 0;
    // The GIF timer is restarted for any loaded picture, single-frame ones included, where each
    // tick shows the same frame again.
    if (!m_listPictures.empty()) {
        m_pImage = &m_listPictures.front();
        if (m_pHost) {
            m_pHost->KillTimer(kTimerGif);
            m_pHost->SetTimer(kTimerGif, 400);
        }
    }
}

void CMMSPreview::ShowFrame(int nFrame) {
    if (!m_pTextCtrl || !ValidFrame(nFrame)) return;
    const MMSFrame& f = Frame(nFrame);
    if (!f.szText[0]) {
        m_pTextCtrl->clear();
        m_pTextCtrl->hide();
        return;
    }
    std::string text;
    if (mmspkg::IsPlainName(f.szText)) ReadWholeFile(WorkFile(f.szText), text);
    // Cut by CutGbkBytes to 49999 bytes.
    if (text.size() > 49999) text = std::string(codec::CutGbkBytes(text, 49999));
    m_pTextCtrl->setGeometry(TextRect());
    // CMultiLineEdit takes the text as it is; a plain editor gets each "\r\n" turned into "\n".
    if (auto* edit = qobject_cast<CMultiLineEdit*>(m_pTextCtrl)) edit->SetText(codec::ToQ(codec::FromGbk(text)));
    else m_pTextCtrl->setPlainText(codec::ToQ(codec::FromGbk(text)).replace("\r\n", "\n"));
    // Shown only when m_bShowText is 1.
    m_pTextCtrl->setVisible(m_bShowText == 1);
}

int CMMSPreview::LoadAnimation(const std::string& fsPath) {
    // A path without a dot is refused before Qt is asked.
    if (GetFileExt(fsPath).empty()) return 0;
    QImageReader reader(QString::fromStdString(fsPath));
    std::vector<QImage> frames;
    // Reads frames until a read fails, at most 500, and stops after the first for formats without
    // animation. Frames are converted to premultiplied ARGB for drawing.
    for (QImage img = reader.read(); !img.isNull(); img = reader.read()) {
        frames.push_back(img.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        if (!reader.supportsAnimation() || frames.size() >= 500) break;
    }
    if (frames.empty()) {
        // When not even one frame decodes, the reader's error is logged and the old pictures stay.
        WriteRunLog(codec::FromQ(reader.errorString()));
        return 0;
    }
    // m_pImage is cleared because it points into the list about to be replaced; DrawFrameImage
    // sets it again.
    m_pImage = nullptr;
    m_listPictures = std::move(frames);
    return 1;
}

void CMMSPreview::DrawAnimationFrame(QPainter& painter) {
    if (!m_pImage || m_pImage->isNull()) return;
    // Saving and restoring keeps the smoothing hint from reaching later drawing with the same
    // painter.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(PictureRect(), *m_pImage);
    painter.restore();
}
