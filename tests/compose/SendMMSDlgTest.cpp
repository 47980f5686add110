// The send-MMS page: the file loaders over the kinds, the slides, and the send commit against a
// real FTP server, the in-process platform simulator and the MMS pending page's queues.
#include "compose/MMSPackage.h"
#include "compose/MmsSend.h"
#include "compose/RecipientList.h"
#include "compose/SendMMSDlg.h"
#include "compose/TimedSendDlg.h"
#include "compose/VoiceRecordDlg.h"
#include "core/FileUtil.h"
#include "core/Globals.h"
#include "core/Helpers.h"
#include "core/LoginSettings.h"
#include "core/PageGlobals.h"
#include "core/PlatformClient.h"
#include "core/QueueRow.h"
#include "core/SendingListDlg.h"
#include "platform/Clock.h"
#include "platform/FtpClient.h"
#include "platform/HttpClient.h"
#include "platform/Seams.h"
#include "platform/SoundPlayer.h"
#include "platform/WaveDevice.h"
#include "platform/TextCodec.h"
#include "core/QueueJournal.h"
#include "support/FtpFixture.h"
#include "support/PowerCut.h"
#include "support/PeerLogin.h"
#include "support/SoundFixture.h"
#include "support/TestSupport.h"
#include "tools/platform-sim/PlatformSim.h"
#include "uikit/SkinDialog.h"
#include "uikit/SkinEdit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QTimeEdit>
#include <QTimer>

#include <cstring>
#include <filesystem>

using codec::FromQ;
using codec::ToQ;
using testsupport::ReadFile;
using testsupport::WriteFile;
namespace fs = std::filesystem;

namespace {

// The explicit length of 13 keeps the embedded zero bytes, where a plain C-string constructor
// would stop at the first one. Tests use these bytes both as a small photo to load and as the
// expected content of an upload or a work file.
const std::string kGif = std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 13);

// The page with its message boxes, its open dialog answered by `chosen`, and the MMS queues.
struct PageFixture {
    testsupport::TempAppDir dir;
    // Every message-box and standard-box text, in the order shown, so a test can compare the whole
    // sequence at once.
    std::vector<std::string> messages;
    // Answers every message box with 1 and records its text. The seam stays installed for as long
    // as the fixture lives.
    seam::ScopedMessageBox box{[this](const std::string& t, int) {
        messages.push_back(t);
        return 1;
    }};
    seam::ScopedStandardBox stdBox{[this](const std::string& t) { messages.push_back(t); }};
    std::optional<std::string> chosen;
    std::vector<seam::FileDialogRequest> asked;
    // Records each open-dialog request, so a test can check its title and default extension. It
    // answers with `chosen`, which stays empty until a test sets a path.
    seam::ScopedFileDialog files{[this](const seam::FileDialogRequest& r) {
        asked.push_back(r);
        return chosen;
    }};
    std::unique_ptr<CSendingListDlg> queue;
    std::unique_ptr<CSendMMSDlg> page;

    // The image globals are set before the page is built because the page's constructor reads
    // MMSParam.dat, which may replace the 140 x 200 defaults; that file is written only when
    // params is non-empty. The number prefix is zeroed so numbers go into rows as typed.
    explicit PageFixture(const std::string& params = {}) {
        g_nMMSImageWidth = 140;
        g_nMMSImageHeight = 200;
        if (!params.empty()) WriteFile(dir.file("MMSParam.dat"), params);
        std::memset(g_SysInfo.szNumberPrefix, 0, sizeof g_SysInfo.szNumberPrefix);
        // An immediate send of a non-library package copies it into this library folder. The
        // copy-failure case replaces the folder with a plain file.
        fs::create_directories(dir.file("MMSSink/文件彩信"));
        queue = std::make_unique<CSendingListDlg>();
        // The page reaches the queues through this global, so it is set before the page exists.
        g_pSendingListDlg = queue.get();
        queue->List(2).Clear();
        queue->List(3).Clear();
        page = std::make_unique<CSendMMSDlg>();
    }
    // The page goes first. The global is then nulled before the queue it points at is freed, so
    // nothing can reach a dead queue. The prefix and the clock are reset for the next test.
    ~PageFixture() {
        page.reset();
        g_pSendingListDlg = nullptr;
        queue.reset();
        std::memset(g_SysInfo.szNumberPrefix, 0, sizeof g_SysInfo.szNumberPrefix);
        clk::Reset();
    }
    // Labels are found by an object name that is their numeric id, e.g. 1284 for the frame counter
    // and 1285 for the seconds.
    std::string Label(int id) { return FromQ(page->findChild<QLabel*>(QString::number(id))->text()); }
    std::string File(const std::string& name, const std::string& bytes) {
        WriteFile(dir.file(name), bytes);
        return dir.file(name);
    }
    // A copy of the list's rows at this moment, so later sends do not change what a test already
    // holds.
    std::vector<rows::RowData> Rows(int list) { return queue->List(list).Snapshot(); }
};

// The page logged in at a real FTP server and the simulator.
struct SendFixture : PageFixture {
    testsupport::FtpServerFixture ftp{-1, dir.file("ftproot")};
    platformsim::PlatformSim sim;
    // The balance is the MMS count the simulator's account allows. The refusal cases pass 1 so
    // that a two-recipient send is turned down.
    explicit SendFixture(int mmsBalance = 1000) {
        http::GlobalInit();
        EXPECT_TRUE(ftp.ok()) << ftp.Stderr();
        EXPECT_TRUE(sim.Start());
        sim.AddAccount({.ecode = "E01", .user = "user", .password = "pw", .mmsPassword = {}, .mmsBalance = mmsBalance});
        testsupport::LoginAtLocalPeers(sim, ftp);
        platformclient::ResetPollState();
        // The fixed time 2026-03-04 05:06:07 gives the "(20260304050607)" suffix of library copies
        // and the "0304050607" part of the uploaded file names.
        clk::SetFixed(2026, 3, 4, 5, 6, 7);
    }
    ~SendFixture() {
        // Clears any FTP timeouts a test set, so they do not carry into the next fixture.
        ftp::SetTimeouts({});
        sim.Stop();
    }
    // A photo loaded as content, a title and the entries.
    void Ready(const std::string& title, const std::vector<std::string>& entries) {
        page->LoadContent(mmssend::kPhoto, File("pic.gif", kGif));
        page->m_editTitle->setText(ToQ(title));
        page->Recipients()->AddEntries(entries);
        // Messages from loading are dropped, so a test sees only what the send itself shows.
        messages.clear();
    }
    // The first id the next send reserves.
    int NextFirstId() { return CFileUtil::GetNextSerial(0) + 2; }
    int FtpFileCount() {
        int n = 0;
        // Counts only regular files directly in the server root; no upload reads as 0.
        for (const auto& e : fs::directory_iterator(ftp.root())) n += e.is_regular_file();
        return n;
    }
};

// A package of frame texts (and a sound in each frame when given) at a path of the program folder.
std::string SavePackage(const testsupport::TempAppDir& dir, const std::string& rel, const std::vector<std::string>& texts,
                        const std::string& sound = {}) {
    CMMSPackage maker;
    // The package is built in its own "make" work folder, apart from the page's package files.
    maker.m_strWorkFolder = dir.file("make");
    fs::create_directories(maker.m_strWorkFolder);
    maker.New();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        maker.SetText(static_cast<int>(i), texts[i], 0);
        // When a sound is given, every frame gets it. In the too-many-files case this makes 20
        // frames carry 20 texts and 20 sounds.
        if (!sound.empty()) maker.SetSound(static_cast<int>(i), sound);
    }
    const std::string path = dir.file(rel);
    fs::create_directories(fs::path(path).parent_path());
    // Save returning 1 is the success the tests rely on. On failure the expectation is reported,
    // but the path is still returned.
    EXPECT_EQ(maker.Save(path, 0), 1);
    return path;
}

// The timed dialog answered with 2030-03-04 07:08:09.
int TimedAt2030(CSkinDialog& d) {
    // Installed through ScopedModalRun, this runs in place of the dialog's modal loop. The cast
    // holds only because the timed dialog is the modal a timed send opens.
    auto& t = static_cast<CTimedSendDlg&>(d);
    t.m_dateSend->setDate(QDate(2030, 3, 4));
    t.m_timeSend->setTime(QTime(7, 8, 9));
    // OnOK takes the date and time into the dialog and sets the result that the page reads as the
    // answer.
    t.OnOK();
    return t.result();
}

// Builds a MIDI variable-length number: seven bits per byte, most significant first, with the high
// bit set on every byte but the last. For example, 9600 = 75 x 128 + 0 gives 0xCB 0x00, and 0
// gives a single zero byte.
std::string Vlq(unsigned v) {
    std::string out(1, static_cast<char>(v & 0x7F));
    while (v >>= 7) out.insert(out.begin(), static_cast<char>(0x80 | (v & 0x7F)));
    return out;
}

// A format-0 MIDI file of 30.5 s: 20 quarters at 0.5 s, then 20.5 quarters at 1 s.
std::string Midi305() {
    // One track of three meta events: a tempo at time 0, a second tempo after 9600 ticks, then the
    // end of track after 9840 more ticks.
    std::string track = Vlq(0) + std::string("\xFF\x51\x03\x07\xA1\x20", 6) + Vlq(9600) +
                        std::string("\xFF\x51\x03\x0F\x42\x40", 6) + Vlq(9840) + std::string("\xFF\x2F\x00", 3);
    // The 14-byte header chunk, its embedded zeros kept by the explicit length, followed by the
    // track chunk tag.
    std::string f = std::string("MThd\0\0\0\x06\0\0\0\x01\x01\xE0", 14) + "MTrk";
    const auto n = static_cast<unsigned>(track.size());
    // The track length goes in as four bytes, most significant first, as MIDI chunk lengths
    // require.
    f += static_cast<char>(n >> 24);
    f += static_cast<char>(n >> 16);
    f += static_cast<char>(n >> 8);
    f += static_cast<char>(n);
    return f + track;
}

// Appends each value's four bytes as they lie in memory, that is in host byte order. Used for the
// WAV header and the image params file.
std::string Int32s(std::initializer_list<std::int32_t> v) {
    std::string out;
    for (std::int32_t x : v) out.append(reinterpret_cast<const char*>(&x), 4);
    return out;
}

}  // namespace

TEST(SendMMSDlg, LoadersOverTheKinds) {
    struct Case {
        int kind;
        std::string ext, pkgFile, secondsLabel;
        int playSeconds;
        std::string bigRefusal, note;
    };
    // Returns the frame field that a kind fills with its file name. Ringtone, voice and mp3 all
    // fall to the default and use the sound field.
    auto nameOf = [](const MMSFrame& f, int k) -> const char* {
        switch (k) {
        case mmssend::kNovel: return f.szText;
        case mmssend::kPhoto: return f.szImage;
        case mmssend::kApp: return f.szApp;
        case mmssend::kVideo: return f.szVideo;
        default: return f.szSound;
        }
    };
    // Per kind: the expected seconds label and play seconds for a 100000-byte file, the refusal
    // for one byte more, and the warning some kinds show after loading. Play seconds run above the
    // label, e.g. a ringtone goes from 21 to 22 and a voice from 0 to 3.
    const Case cases[] = {
        {mmssend::kRingtone, "amr", "Midi.QMX", "21秒。", 22, "您所选择的铃声文件过大，请重新选择小于100K的铃声文件。", ""},
        {mmssend::kVoice, "amr", "Voice.QMX", "0秒。", 3, "您所选择的彩信声音文件过大，请重新选择小于100K的彩信声音文件。", ""},
        {mmssend::kNovel, "txt", "Story.QMX", "900", 900, "您所选择的文本文件过大，请重新选择小于100K的文本文件。", ""},
        {mmssend::kPhoto, "gif", "Image.QMX", "30", 30, "您所选择的图片文件过大，请重新选择小于100K的图片文件。", ""},
        {mmssend::kApp, "jar", "KJava.QMX", "0秒。", 5, "您所选择的手机程序文件过大，请重新选择小于100K的手机程序文件。",
         "注意：有些手机不支持KJava应用程序！\r\n\r\n发送之前最好确认一下接收手机是否支持KJava应用程序。"},
        {mmssend::kVideo, "3gp", "Video.QMX", "100秒。", 100, "您所选择的视频文件过大，请重新选择小于100K的视频文件。",
         "注意：有些手机不支持3gp视频文件！\r\n\r\n发送之前最好确认一下接收手机是否支持3gp视频文件。"},
        {mmssend::kMp3, "mp3", "mp3.QMX", "500秒。", 500, "您所选择的mp3文件过大，请重新选择小于100K的mp3文件。",
         "注意：有些手机不支持MP3音乐文件！\r\n\r\n发送之前最好确认一下接收手机是否支持MP3文件。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pkgFile);
        // A fresh page per kind, so no loaded content or message carries over.
        PageFixture f;
        f.page->OnRadioKind(c.kind);
        EXPECT_EQ(FromQ(f.page->m_btnChoose->text()), mmssend::Kind(c.kind).button);
        EXPECT_EQ(f.page->m_btnRecordVoice->isVisibleTo(f.page.get()), c.kind == mmssend::kVoice);
        EXPECT_FALSE(f.page->m_btnEditSlides->isVisibleTo(f.page.get()));
        // A photo keeps the GIF header at the front so it still reads as an image; other kinds
        // need no header. A novel is padded with 'a' so it stays text.
        std::string body = c.kind == mmssend::kPhoto ? kGif : std::string();
        body.resize(100001, c.kind == mmssend::kNovel ? 'a' : '\x01');

        // One byte over: refused, nothing changes.
        f.chosen = f.File("big." + c.ext, body);
        // The choose button goes through the open-dialog seam, which answers with the oversized
        // file.
        f.page->OnBtnChooseContent();
        ASSERT_EQ(f.asked.size(), 1u);
        EXPECT_EQ(f.asked[0].title, mmssend::Kind(c.kind).title);
        EXPECT_EQ(f.asked[0].defaultExt, mmssend::Kind(c.kind).ext);
        EXPECT_EQ(f.messages, std::vector<std::string>{c.bigRefusal});
        EXPECT_EQ(f.page->m_strContentPath, "");

        // Exactly 100000 bytes, under a Chinese name of 32 bytes before its extension.
        f.messages.clear();
        // Shrinking to 100000 bytes shows the limit is inclusive: this size loads where 100001 was
        // refused.
        body.resize(100000);
        const std::string name = "一二三四五六七八九十一二三四五六." + c.ext;
        // LoadContent takes the path directly, without the dialog, so `asked` still holds one
        // request.
        f.page->LoadContent(c.kind, f.File(name, body));
        EXPECT_EQ(f.page->m_strContentPath, mmssend::AppStored(c.pkgFile));
        EXPECT_TRUE(fs::exists(f.dir.file(c.pkgFile)));
        EXPECT_EQ(f.Label(1285), c.secondsLabel);
        EXPECT_EQ(f.Label(1284), "1/1帧");
        // The size label is the content size plus 500: 100000 bytes show as 100500, and the
        // 1000-byte recorded voice later shows as 1500.
        EXPECT_EQ(f.Label(1286), "100500");
        EXPECT_EQ(f.page->Package().Frame(0).nPlaySeconds, c.playSeconds);
        EXPECT_NE(nameOf(f.page->Package().Frame(0), c.kind)[0], 0);
        // The title comes from the file name without its extension, cut to the first fifteen of
        // its sixteen characters.
        EXPECT_EQ(FromQ(f.page->m_editTitle->text()), "一二三四五六七八九十一二三四五");
        EXPECT_EQ(f.messages, c.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.note});

        // The package file holds the frame: opened again it has the same frame 0.
        CMMSPackage back;
        // A separate work folder, so the reopened package extracts its files apart from the
        // page's.
        back.m_strWorkFolder = f.dir.file("back");
        fs::create_directories(back.m_strWorkFolder);
        back.New();
        back.Open(f.dir.file(c.pkgFile));
        EXPECT_EQ(back.Frame(0).nPlaySeconds, c.playSeconds);
        EXPECT_EQ(ReadFile(back.WorkFile(nameOf(back.Frame(0), c.kind))), body);
    }
}

TEST(SendMMSDlg, EmptyFilesRingtoneLengthsAndPictures) {
    PageFixture f;
    // Empty text and an empty image each give their own message, and neither sets content.
    f.page->LoadContent(mmssend::kNovel, f.File("e.txt", ""));
    f.page->LoadContent(mmssend::kPhoto, f.File("e.jpg", ""));
    EXPECT_EQ(f.messages, (std::vector<std::string>{"所选文本文件内容为空，请重新选择！", "所选图像文件为空，请重新选择！"}));
    EXPECT_EQ(f.page->m_strContentPath, "");

    // A MIDI of 30.5 s with a tempo change.
    f.page->LoadContent(mmssend::kRingtone, f.File("tune.mid", Midi305()));
    // The 30.5 s tune shows as 31 seconds and plays for 32, one more than the label.
    EXPECT_EQ(f.page->Package().Frame(0).nPlaySeconds, 32);
    EXPECT_EQ(f.Label(1285), "31秒。");
    // The title is the file name without its ".mid".
    EXPECT_EQ(f.page->m_strTitle, "tune");

    // A 300 x 100 PNG is scaled into the 140 x 200 box; a GIF goes in as it is.
    QImage png(300, 100, QImage::Format_RGB32);
    png.fill(Qt::red);
    ASSERT_TRUE(png.save(QString::fromStdString(f.dir.file("wide.png"))));
    // A 300 x 100 picture fitted to 140 wide keeps its shape, so its height falls below 100.
    f.page->LoadContent(mmssend::kPhoto, f.dir.file("wide.png"));
    const QImage scaled(QString::fromStdString(f.page->Package().WorkFile(f.page->Package().Frame(0).szImage)));
    EXPECT_EQ(scaled.width(), 140);
    EXPECT_LT(scaled.height(), 100);
    // A GIF is copied byte for byte, without scaling.
    f.page->LoadContent(mmssend::kPhoto, f.File("p.gif", kGif));
    EXPECT_EQ(ReadFile(f.page->Package().WorkFile(f.page->Package().Frame(0).szImage)), kGif);

    // A package file that cannot be written resets the content.
    f.messages.clear();
    fs::remove(f.dir.file("Story.QMX"));
    // A directory standing where the package file should be written makes the save fail.
    fs::create_directories(f.dir.file("Story.QMX/x"));
    f.page->LoadContent(mmssend::kNovel, f.File("n.txt", "abc"));
    EXPECT_EQ(f.messages, std::vector<std::string>{"彩信内容文件保存失败，请检查程序目录是否可以写入！"});
    EXPECT_EQ(f.page->m_strContentPath, "");
    // Once the content is reset, the frame counter falls back to 0/0.
    EXPECT_EQ(f.Label(1284), "0/0帧");
}

TEST(SendMMSDlg, VoiceLengthThroughTheConverter) {
    PageFixture f;
    // The converter program is copied into the app folder before ConvertVoice runs.
    fs::copy_file(std::string(SMS_APP_DIR) + "/wta", f.dir.file("wta"));
    // 3 s of 8 kHz 16-bit mono, made into AMR by the converter.
    std::string wav = "RIFF" + Int32s({36 + 48000}) + "WAVEfmt " + Int32s({16}) +
                      std::string("\x01\x00\x01\x00", 4) + Int32s({8000, 16000}) + std::string("\x02\x00\x10\x00", 4) +
                      "data" + Int32s({48000});
    // 24000 16-bit samples make the 48000 data bytes of 3 s at 8000 Hz. The header's 36 + 48000 is
    // the RIFF size counted after its first eight bytes.
    for (int i = 0; i < 24000; ++i) {
        // A square wave of plus and minus 8000 with a 40-sample period, which is 200 Hz at 8 kHz.
        const auto s = static_cast<std::int16_t>((i % 40 < 20) ? 8000 : -8000);
        wav.append(reinterpret_cast<const char*>(&s), 2);
    }
    WriteFile(f.dir.file("in.wav"), wav);
    ConvertVoice(f.dir.file("in.wav"), f.dir.file("v.amr"), 1);
    ASSERT_TRUE(fs::exists(f.dir.file("v.amr")));
    f.page->OnRadioKind(mmssend::kVoice);
    f.page->LoadContent(mmssend::kVoice, f.dir.file("v.amr"));
    // The test expects loading to leave CurR.dat within 1000 bytes of the 48000 bytes that went
    // into the converter.
    EXPECT_NEAR(static_cast<double>(fs::file_size(f.dir.file("CurR.dat"))), 48000, 1000);
    EXPECT_EQ(f.Label(1285), "3秒。");
    // Voice play seconds are the length plus 3, so 3 s plays for 6.
    EXPECT_EQ(f.page->Package().Frame(0).nPlaySeconds, 6);
    EXPECT_EQ(f.page->m_nVoiceLength, 3);
}

TEST(SendMMSDlg, ImageParamsFile) {
    struct Case {
        std::string bytes;
        int w, h;
    } cases[] = {
        {"", 140, 200},                          // missing
        {Int32s({50, 200, 0}), 140, 200},        // width out of range
        {Int32s({400, 400, 1}), 400, 400},       // both at the top
        {Int32s({100, 100}), 140, 200},          // 8 bytes: short
    };
    for (const Case& c : cases) {
        // Each case builds its own page, whose constructor reads the params file written from the
        // case's bytes.
        PageFixture f(c.bytes);
        EXPECT_EQ(g_nMMSImageWidth, c.w);
        EXPECT_EQ(g_nMMSImageHeight, c.h);
    }
    // Restored so the tests that follow start from the defaults, whichever case ran last.
    g_nMMSImageWidth = 140;
    g_nMMSImageHeight = 200;
}

TEST(SendMMSDlg, LibrarySlidesAndEmptyPackage) {
    PageFixture f;
    // The package is saved under the receive library, so its stored path keeps that library
    // folder.
    f.page->LoadSlides(SavePackage(f.dir, "MMSSink/接收彩信/abc.qmx", {"第一帧", "第二帧"}));
    // The stored path uses backslashes, although the file was saved through forward slashes.
    EXPECT_EQ(f.page->m_strContentPath, mmssend::AppStored("MMSSink\\接收彩信\\abc.qmx"));
    EXPECT_EQ(f.Label(1284), "1/2帧");
    // Label 1046 names the package by its library subfolder and its name without the extension.
    EXPECT_EQ(f.Label(1046), "接收彩信\\abc");
    EXPECT_EQ(f.page->m_strTitle, "abc");
    f.page->OnBtnNextFrame();
    // Already on the last frame, the second step stays on 2/2.
    f.page->OnBtnNextFrame();  // no wrap
    EXPECT_EQ(f.Label(1284), "2/2帧");
    f.page->OnBtnPrevFrame();
    EXPECT_EQ(f.Label(1284), "1/2帧");

    // A package that loads no frame leaves nothing to send.
    f.page->LoadSlides(f.File("MMSSink/接收彩信/bad.qmx", "junk"));
    EXPECT_EQ(f.messages, std::vector<std::string>{"选择的彩信资源文件无效！"});
    EXPECT_EQ(f.page->m_strContentPath, "");
    // With no content, play shows a prompt instead of playing.
    f.page->OnBtnPlay();
    EXPECT_EQ(f.messages.back(), "请先设置彩信内容，然后再播放彩信！");
}

// The cases show the order of the checks. A title with "@" is refused before missing content is
// noticed, and a blank title counts as empty. The missing-content wording differs between
// immediate and timed sends, and a balance of 1 refuses two recipients either way.
TEST(SendMMSDlg, RefusalsLeaveThePageAsItWas) {
    struct Case {
        std::string title;
        bool content;
        std::vector<std::string> entries;
        int balance;
        bool timed;
        std::string message;
    } cases[] = {
        {"", true, {"13800000001"}, 1000, false, "请输入彩信标题！"},
        {"   ", true, {"13800000001"}, 1000, true, "请输入彩信标题！"},
        {"a@b", false, {"13800000001"}, 1000, false, "彩信标题中不允许包含@符号！"},
        {"t", false, {"13800000001"}, 1000, false, "还没有设置要发送的彩信内容！"},
        {"t", false, {"13800000001"}, 1000, true, "还没有设置发送的彩信内容！"},
        {"t", true, {}, 1000, false, "还没有指定彩信接收对象！"},
        {"t", true, {"13800000001", "13800000002"}, 1, false, "剩余可发送彩信条数不够！"},
        {"t", true, {"13800000001", "13800000002"}, 1, true, "剩余可发送彩信条数不够！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case gets its own server and simulator, with the case's balance.
        SendFixture f(c.balance);
        if (c.content) f.page->LoadContent(mmssend::kPhoto, f.File("pic.gif", kGif));
        f.page->m_editTitle->setText(ToQ(c.title));
        f.page->Recipients()->AddEntries(c.entries);
        f.messages.clear();
        // The timed answer is installed in every case, so a timed case would reach the queue if no
        // check stopped it.
        ScopedModalRun run(TimedAt2030);
        if (c.timed)
            f.page->OnBtnSendTimed();
        else
            f.page->OnBtnSendNow();
        EXPECT_EQ(f.messages, std::vector<std::string>{c.message});
        // A refusal keeps every recipient entry.
        EXPECT_EQ(f.page->Recipients()->GetCount(), static_cast<int>(c.entries.size()));
        EXPECT_TRUE(f.Rows(1).empty());
        EXPECT_TRUE(f.Rows(2).empty());
        EXPECT_EQ(f.FtpFileCount(), 0);
        // After a refusal the busy flag is back at 0, so a later send is not blocked.
        EXPECT_EQ(g_bSendMMSBusy, 0);
        EXPECT_EQ(f.page->m_strSchedule, "");
    }
}

TEST(SendMMSDlg, ImmediateSendCopiesUploadsAndQueues) {
    SendFixture f;
    // The "106" number is refused and reported, while the other two are queued.
    f.Ready("标题/一", {"13800000001", "10612345678", "13800000002"});
    // Taken before the send, because the send moves the serial on.
    const int first = f.NextFirstId();
    f.page->OnBtnSendNow();
    EXPECT_EQ(f.messages, std::vector<std::string>{"下列接收号码不正确（未加入发送表）：\r\n\r\n10612345678。"});
    // The copy is named from the title with "/" made "_"; the queued title stays.
    const std::string copyName = "标题_一(20260304050607)";
    EXPECT_EQ(ReadFile(f.dir.file("MMSSink/文件彩信/" + copyName + ".qmx")), ReadFile(f.dir.file("Image.QMX")));
    const auto rows = f.Rows(1);
    ASSERT_EQ(rows.size(), 2u);
    // Each accepted number gets its own row, with consecutive ids starting one above first.
    EXPECT_EQ(rows[0].cells[queue::kColId], std::to_string(first + 1));
    EXPECT_EQ(rows[1].cells[queue::kColId], std::to_string(first + 2));
    EXPECT_EQ(rows[0].cells[queue::kColNumber], "13800000001");
    EXPECT_EQ(rows[1].cells[queue::kColNumber], "13800000002");
    EXPECT_EQ(rows[0].cells[queue::kColText], "标题/一");
    EXPECT_EQ(rows[0].cells[queue::kColPackage], "文件彩信\\" + copyName);
    const std::string files = rows[0].cells[queue::kColNameOrFiles];
    ASSERT_FALSE(files.empty());
    // The file list ends with '#'; the part before it is the remote name of the uploaded image.
    EXPECT_EQ(files.back(), '#');
    EXPECT_EQ(f.ftp.ReadRemote(files.substr(0, files.size() - 1)), kGif);
    // Queued recipients leave the list, and the count label follows.
    EXPECT_EQ(f.page->Recipients()->GetCount(), 0);
    EXPECT_EQ(f.Label(1101), "彩信接收者(当前已有0位)：");
    EXPECT_EQ(g_bSendMMSBusy, 0);
}

// Every recipient's row goes into the queue in one entry on the disk: when it cannot be written,
// nothing is queued, the page says so and keeps its recipients.
TEST(SendMMSDlg, AQueueThatCannotBeWrittenQueuesNoneAndSaysSo) {
    SendFixture f;
    f.Ready("标题", {"13800000001", "13800000002", "13800000003"});
    {
        // The recorder fails the next sync of the queue's journal file, so the single write that
        // would hold all three rows fails.
        powercut::Recorder rec(f.dir.path());
        rec.FailNext(powercut::Op::Sync, "MsgWS.dat.jnl");
        f.page->OnBtnSendNow();
    }
    EXPECT_EQ(f.messages, std::vector<std::string>{kQueueWriteFailedText});
    EXPECT_TRUE(f.Rows(1).empty());
    EXPECT_EQ(f.page->Recipients()->GetCount(), 3);
    // Outside the recorder's scope, the same send goes through with the recipients the page kept.
    f.messages.clear();
    f.page->OnBtnSendNow();
    EXPECT_EQ(f.messages, std::vector<std::string>{"已将彩信加入待发列表等待发送！"});
    EXPECT_EQ(f.Rows(1).size(), 3u);
    EXPECT_EQ(f.queue->Queues().Journal().Read().size(), 1u);  // one entry for the three
}

TEST(SendMMSDlg, LibraryPackageScheduledAndWideNumbers) {
    SendFixture f;
    f.page->LoadSlides(SavePackage(f.dir, "MMSSink/接收彩信/abc.qmx", {"正文"}));
    f.page->Recipients()->AddEntries({"13800000001", "13800000002"});
    // The prefix is put before every number written into the rows.
    std::strcpy(g_SysInfo.szNumberPrefix, "+86");
    f.messages.clear();
    const int first = f.NextFirstId();
    ScopedModalRun run(TimedAt2030);
    f.page->OnBtnSendTimed();
    EXPECT_EQ(f.messages, std::vector<std::string>{"已将彩信加入待发列表等待发送！"});
    EXPECT_TRUE(fs::is_empty(f.dir.file("MMSSink/文件彩信")));  // a library package is not copied
    const auto rows = f.Rows(2);
    ASSERT_EQ(rows.size(), 1u);
    // One timed row takes id first + 2 for all of its numbers.
    EXPECT_EQ(rows[0].cells[queue::kColId], std::to_string(first + 2));
    // A timed send puts all numbers in one space-separated row in list 2. An immediate send makes
    // one row per number in list 1.
    EXPECT_EQ(rows[0].cells[queue::kColNumber], "+8613800000001 +8613800000002");
    EXPECT_EQ(rows[0].cells[queue::kColPackage], "接收彩信\\abc");
    EXPECT_EQ(rows[0].cells[queue::kColTime], "2030-03-04 07:08:09");
    EXPECT_EQ(f.page->m_strSchedule, "");

    // 3 + 17 bytes do not fit the row's number: refused, not dropped.
    f.page->Recipients()->AddEntries({"13800000000123456", "13800000003"});
    f.messages.clear();
    f.page->OnBtnSendNow();
    // The long number is refused by name, while 13800000003 still gets its row.
    EXPECT_EQ(f.messages, std::vector<std::string>{"下列接收号码不正确（未加入发送表）：\r\n\r\n13800000000123456。"});
    ASSERT_EQ(f.Rows(1).size(), 1u);
    EXPECT_EQ(f.Rows(1)[0].cells[queue::kColNumber], "+8613800000003");
}

TEST(SendMMSDlg, FailuresQueueNothing) {
    {  // too many files for one row: nothing copied, uploaded or queued
        SendFixture f;
        WriteFile(f.dir.file("s.amr"), "#!AMR\n");
        // Twenty frames, each with a text and a sound.
        f.page->LoadSlides(SavePackage(f.dir, "many.qmx", std::vector<std::string>(20, "t"), f.dir.file("s.amr")));
        f.page->m_editTitle->setText("t");
        f.page->Recipients()->AddEntries({"13800000001"});
        f.messages.clear();
        f.page->OnBtnSendNow();
        EXPECT_EQ(f.messages, std::vector<std::string>{"彩信包含的文件过多，无法作为一条彩信发送！"});
        EXPECT_TRUE(fs::is_empty(f.dir.file("MMSSink/文件彩信")));
        EXPECT_EQ(f.FtpFileCount(), 0);
        EXPECT_TRUE(f.Rows(1).empty());
    }
    {  // the library copy fails
        SendFixture f;
        f.Ready("t", {"13800000001"});
        fs::remove_all(f.dir.file("MMSSink/文件彩信"));
        // A plain file where the library folder should be makes the copy fail before any upload.
        WriteFile(f.dir.file("MMSSink/文件彩信"), "x");
        f.page->OnBtnSendNow();
        EXPECT_EQ(f.messages, std::vector<std::string>{"复制彩信文件到彩信库失败，彩信未发送！"});
        EXPECT_EQ(f.FtpFileCount(), 0);
        EXPECT_TRUE(f.Rows(1).empty());
        EXPECT_EQ(f.page->Recipients()->GetCount(), 1);
    }
    {  // the FTP server down keeps the recipients
        SendFixture f;
        f.Ready("t", {"13800000001"});
        LoginInfo li = GetLoginInfo();
        // Nothing listens on port 1, so the upload's connection fails.
        li.nFtpPort = 1;
        SetLoginInfo(li);
        f.page->OnBtnSendNow();
        // The failure message comes only after the upload attempt, so the test waits for it.
        testsupport::WaitUntil([&] { return !f.messages.empty(); });
        EXPECT_EQ(f.messages, std::vector<std::string>{"提交彩信文件时，连接服务器失败。"});
        EXPECT_TRUE(f.Rows(1).empty());
        EXPECT_EQ(f.page->Recipients()->GetCount(), 1);
        EXPECT_EQ(g_bSendMMSBusy, 0);
    }
}

TEST(SendMMSDlg, SerialRisesOnlyForAnUploadThatWentUp) {
    SendFixture f;
    // Starts from a known serial, so the file-name prefixes checked below are fixed.
    g_nSerialNo = 57;
    const LoginInfo good = GetLoginInfo();
    LoginInfo down = good, refused = good;
    down.nFtpPort = 1;
    // The reader account connects, but its upload gets the "target file could not be opened"
    // message, which gives the second failure.
    refused.strFtpUser = testsupport::FtpServerFixture::kReader;
    refused.strFtpPassword = testsupport::FtpServerFixture::kReaderPassword;
    struct Step {
        const LoginInfo* login;
        const char* message;
        int serialAfter;
    };
    // The serial moves only after an upload that went up. It stays 57 through both failures,
    // becomes 58, stays there through the refusal, then becomes 59.
    const Step steps[] = {{&down, "提交彩信文件时，连接服务器失败。", 57},
                          {&refused, "提交彩信文件时，打开目标文件失败。", 57},
                          {&good, "已将彩信加入待发列表等待发送！", 58},
                          {&refused, "提交彩信文件时，打开目标文件失败。", 58},
                          {&good, "已将彩信加入待发列表等待发送！", 59}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.message);
        SetLoginInfo(*s.login);
        f.Ready("t", {"13800000001"});
        f.page->OnBtnSendNow();
        ASSERT_TRUE(testsupport::WaitUntil([&] { return !f.messages.empty(); }));
        EXPECT_EQ(f.messages, std::vector<std::string>{s.message});
        EXPECT_EQ(g_nSerialNo.load(), s.serialAfter);
        // Emptied so each step sends to one recipient, whether or not the previous step queued it.
        f.page->Recipients()->ResetContent();
    }
    std::vector<std::string> prefixes;
    for (const auto& r : f.Rows(1)) {
        const std::string& list = r.cells[queue::kColNameOrFiles];
        prefixes.push_back(list.substr(0, list.find('-')));
    }
    // Each successful upload's name starts with the serial and then the fixed time from month to
    // second: 57 followed by 0304050607 gives 570304050607.
    EXPECT_EQ(prefixes, (std::vector<std::string>{"570304050607", "580304050607"}));
    LoadSerialNo();  // "流水号" as saved
    // Reloading gives 59, so the saved serial matched the one in memory.
    EXPECT_EQ(g_nSerialNo.load(), 59);
}

TEST(SendMMSDlg, SecondClickDuringASendDoesNothing) {
    SendFixture f;
    f.Ready("t", {"13800000001", "13800000002"});
    bool reentered = false;
    // Runs while the first send waits for the balance or the upload.
    QTimer::singleShot(0, f.page.get(), [&] {
        reentered = true;
        f.page->OnBtnSendNow();
    });
    f.page->OnBtnSendNow();
    EXPECT_TRUE(reentered);
    // One message and two rows show that only the first click sent anything.
    EXPECT_EQ(f.messages, std::vector<std::string>{"已将彩信加入待发列表等待发送！"});
    EXPECT_EQ(f.Rows(1).size(), 2u);
}

TEST(SendMMSDlg, RecordedVoiceBecomesTheContent) {
    PageFixture f;
    // A 1000-byte AMR: the six-byte header plus 994 bytes.
    const std::string amr = "#!AMR\n" + std::string(994, '\x3c');
    f.File("CurR.amr", amr);
    f.page->OnRadioKind(mmssend::kVoice);
    // The record dialog is answered with a length of 4 and OK.
    ScopedModalRun run([](CSkinDialog& d) {
        static_cast<CVoiceRecordDlg&>(d).m_nLength = 4;
        return static_cast<int>(IDOK);
    });
    f.page->OnBtnRecordVoice();
    EXPECT_EQ(f.page->m_strContentPath, mmssend::AppStored("Voice.QMX"));
    EXPECT_EQ(f.Label(1285), "4秒。");
    EXPECT_EQ(f.Label(1284), "1/1帧");
    // 1000 bytes plus 500.
    EXPECT_EQ(f.Label(1286), "1500");
    // The length of 4 plus 3.
    EXPECT_EQ(f.page->Package().Frame(0).nPlaySeconds, 7);
    EXPECT_EQ(ReadFile(f.page->Package().WorkFile(f.page->Package().Frame(0).szSound)), amr);
}

// Play and stop over a device that takes as long as the samples last: the voice WAV through the
// system sound player, a ".mid" ringtone through the MIDI player, the slides through the preview;
// stop ends each of them, and another ringtone plays nothing.
TEST(SendMMSDlg, PlayAndStopEachKind) {
    PageFixture f;
    // Output goes to a file device. Real time makes playing take as long as the samples last, so a
    // stop can land while play is still under way.
    auto dev = std::make_shared<wave::FileWaveDevice>(f.dir.file("in.raw"), f.dir.file("out.raw"));
    dev->SetRealTime(true);
    wave::ScopedWaveDevice scoped{dev};
    const auto stopsPlaying = [&](const char* what) {
        f.page->OnBtnStop();
        EXPECT_FALSE(sound::SystemSound().IsPlaying()) << what;
        EXPECT_FALSE(f.page->Package().m_bPlaying) << what;
        // The device's outputs close asynchronously, so the test waits for the count to reach
        // zero.
        EXPECT_TRUE(testsupport::WaitUntil([&] { return dev->m_nOpenOutputs == 0; })) << what;
    };

    // The recorded voice.
    f.File("CurR.amr", "#!AMR\n" + std::string(994, '\x3c'));
    const std::string pcm = soundfix::Bytes(soundfix::Tone(4.0));
    // A 4 s tone written to CurR.dat is what the voice play sends to the device.
    f.File("CurR.dat", soundfix::Wav(pcm));
    f.page->OnRadioKind(mmssend::kVoice);
    {
        ScopedModalRun run([](CSkinDialog& d) {
            static_cast<CVoiceRecordDlg&>(d).m_nLength = 4;
            return static_cast<int>(IDOK);
        });
        f.page->OnBtnRecordVoice();
    }
    f.page->OnBtnPlay();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return dev->m_nBytesPlayed > 0; }));
    EXPECT_TRUE(sound::SystemSound().IsPlaying());
    stopsPlaying("voice");
    // Fewer bytes played than the tone holds shows that the stop cut playing short.
    EXPECT_LT(dev->m_nBytesPlayed, static_cast<long long>(pcm.size()));

    // A MIDI ringtone of 30.5 s, rendered at 22050 Hz in stereo.
    f.page->LoadContent(mmssend::kRingtone, f.File("tune.mid", Midi305()));
    // Bytes played so far, so output from the MIDI itself can be told apart.
    const long long before = dev->m_nBytesPlayed;
    f.page->OnBtnPlay();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return dev->m_nBytesPlayed > before; }));
    EXPECT_EQ(dev->LastOutputFormat().rate, 22050);
    EXPECT_EQ(dev->LastOutputFormat().channels, 2);
    stopsPlaying("midi");

    // An AMR ringtone is not played.
    f.page->LoadContent(mmssend::kRingtone, f.File("tune.amr", "#!AMR\n" + std::string(100, '\x3c')));
    // The open count before play; an unchanged count afterwards shows no output was opened.
    const int opens = dev->m_nOutputOpens;
    f.page->OnBtnPlay();
    EXPECT_EQ(dev->m_nOutputOpens, opens);
    EXPECT_TRUE(f.messages.empty()) << f.messages.front();

    // Slides play frame after frame until stopped.
    f.page->LoadSlides(SavePackage(f.dir, "MMSSink/接收彩信/abc.qmx", {"第一帧", "第二帧"}));
    f.page->OnBtnPlay();
    // Slides set the package's playing flag, which stays set until stopped.
    EXPECT_TRUE(f.page->Package().m_bPlaying);
    stopsPlaying("slides");
}

// Offscreen pictures of the page for a look (SMS_SHOT_DIR set): a long text in its skinned
// edit, and slides whose frame has a sound.
TEST(SendMMSDlg, RenderForReview) {
    const char* out = std::getenv("SMS_SHOT_DIR");
    // Without the directory the test is skipped rather than failed.
    if (!out) GTEST_SKIP() << "SMS_SHOT_DIR not set";
    PageFixture f;
    // The size of the main window's page area.
    f.page->resize(730, 376);
    std::string novel;
    for (int i = 1; i <= 40; ++i) novel += "第" + std::to_string(i) + "行：春眠不觉晓，处处闻啼鸟。\r\n";
    // The text is written to the file in GBK.
    f.page->LoadContent(mmssend::kNovel, f.File("novel.txt", codec::ToGbk(novel)));
    f.page->m_editTitle->setText(ToQ("春晓"));
    f.page->Recipients()->AddEntries({"13800000001", "13800000002"});
    f.page->show();
    QApplication::processEvents();
    f.page->grab().save(QString(out) + "/page135-novel.png");
    // Slides whose frames carry a sound, so the sound mark appears in the second picture.
    f.page->LoadSlides(SavePackage(f.dir, "MMSSink/接收彩信/abc.qmx", {"第一帧", "第二帧"}, f.File("s.amr", "#!AMR\n")));
    QApplication::processEvents();
    f.page->grab().save(QString(out) + "/page135-slides.png");
}

// The sound mark under the screen follows the shown frame: AMR, another sound, or none.
TEST(SendMMSDlg, SoundMarkFollowsTheFrame) {
    PageFixture f;
    // The mark is 641 for an AMR sound, 642 for any other sound, and 0 for none.
    const struct {
        const char* sound;
        int mark;
    } cases[] = {{"s.amr", 641}, {"s.wav", 642}, {nullptr, 0}};
    for (const auto& c : cases) {
        const std::string sound = c.sound ? f.File(c.sound, "#!AMR\n") : std::string();
        // Each case saves under its own name, so one case's package does not overwrite another's.
        f.page->LoadSlides(SavePackage(f.dir, std::string("MMSSink/接收彩信/") + (c.sound ? c.sound : "none") + ".qmx",
                                       {"第一帧"}, sound));
        EXPECT_EQ(f.page->m_nSoundMark, c.mark) << (c.sound ? c.sound : "none");
    }
    // Switching the kind clears the mark.
    f.page->OnRadioKind(mmssend::kRingtone);
    EXPECT_EQ(f.page->m_nSoundMark, 0);
}

// The page area of the main window is 730 x 376: the recipient and send buttons lie inside it.
TEST(SendMMSDlg, ButtonsFitThePageArea) {
    PageFixture f;
    const QRect area(0, 0, 730, 376);
    // Widgets are found by object names that are their numeric ids.
    for (const char* id : {"1002", "1003", "1009", "1006", "1276", "1007", "1008", "1284", "1285", "1286"}) {
        QWidget* b = f.page->findChild<QWidget*>(id);
        ASSERT_NE(b, nullptr) << id;
        // Geometry is relative to the page, whose origin matches the area's 0,0.
        EXPECT_TRUE(area.contains(b->geometry())) << id;
    }
    EXPECT_TRUE(area.contains(f.page->Recipients()->geometry()));
    // The sound mark's rectangle must fit inside the area as well.
    EXPECT_TRUE(area.contains(f.page->SoundMarkRect()));
}
