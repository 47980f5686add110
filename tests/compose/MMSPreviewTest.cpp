/*
 * Tests the MMS preview against a widget host that starts real timers by id, records the notices
 * the preview posts and paints by asking the preview to draw its current frame. A fixture wires a
 * text edit, the host and a work folder into the preview, sets 56,103 as the screen origin, and
 * resets the preview before and after each test. Helpers write frame files, pictures, a looping
 * GIF and AMR sounds made with the bundled "wta" converter. The tests cover picture and text
 * layout, frame stepping on timer 100, play-time clamping, GIF animation on timer 200, AMR-to-WAV
 * conversion and its failures, MIDI playback, the file and text dialogs, and the standalone player
 * run as a child process.
 */
#include "compose/MMSPreview.h"
#include "compose/MMSDialogs.h"
#include "compose/MultiLineEdit.h"
#include "platform/Seams.h"
#include "platform/TextCodec.h"
#include "platform/TimerIds.h"
#include "support/SoundFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>
#include <gif_lib.h>

#include <chrono>
#include <filesystem>

using namespace soundfix;
using testsupport::ReadFile;
using testsupport::TempAppDir;
using testsupport::WaitUntil;
using testsupport::WriteFile;
namespace fs = std::filesystem;

namespace {

// A host as the pages are: timers by number passed on, notices counted, the screen painted.
class Host : public QWidget, public IMMSPreviewHost {
public:
    QWidget* PreviewSurface() override { return this; }
    // Besides starting the timer, the last interval asked for each id is kept, so tests can read
    // what the step timer (100) and the animation timer (200) were set to.
    void SetTimer(int nId, int ms) override {
        timers.Set(this, nId, ms);
        lastSet[nId] = ms;
    }
    void KillTimer(int nId) override { timers.Kill(nId); }
    void OnPreviewMessage(int nMsg) override { notices.push_back(nMsg); }
    // IdOf maps Qt's timer event back to the preview's own id; a negative result is a timer not
    // set through this host, and nothing is forwarded while no preview is attached.
    void timerEvent(QTimerEvent* e) override {
        if (const int id = timers.IdOf(e); id >= 0 && preview) preview->OnPreviewTimer(id);
    }
    // The white fill lets the tests tell the picture from the background by sampling single pixels
    // of a grabbed image.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        if (preview) preview->DrawAnimationFrame(p);
    }
    CTimerIds timers;
    std::map<int, int> lastSet;
    std::vector<int> notices;
    CMMSPreview* preview = nullptr;
};

QImage Solid(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// A GIF of several frames, one colour each (giflib).
void WriteAnimatedGif(const std::string& path, const std::vector<QColor>& colours, int w, int h) {
    int err = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &err);
    ASSERT_TRUE(gif);
    // Four palette entries, a power of two as GifMakeMapObject requires; entry i holds colour i,
    // and unused entries stay black.
    std::vector<GifColorType> pal(4, GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < colours.size(); ++i)
        pal[i] = {static_cast<GifByteType>(colours[i].red()), static_cast<GifByteType>(colours[i].green()),
                  static_cast<GifByteType>(colours[i].blue())};
    ColorMapObject* map = GifMakeMapObject(4, pal.data());
    // Selects GIF89, the version that allows the extension blocks written below.
    EGifSetGifVersion(gif, true);
    ASSERT_EQ(EGifPutScreenDesc(gif, w, h, 2, 0, map), GIF_OK);
    // NETSCAPE2.0 application block with sub-block 1 and loop count 0, which asks viewers to loop
    // the animation forever.
    const unsigned char loop[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    const unsigned char loopSub[] = {1, 0, 0};
    EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif, sizeof loop, loop);
    EGifPutExtensionBlock(gif, sizeof loopSub, loopSub);
    EGifPutExtensionTrailer(gif);
    std::vector<GifPixelType> line(static_cast<std::size_t>(w));
    for (std::size_t f = 0; f < colours.size(); ++f) {
        // Packed byte 0x04 is disposal method 1 (leave the frame in place); the delay is in
        // hundredths of a second, little-endian, so 40 gives 400 ms.
        const unsigned char gce[] = {0x04, 40, 0, 0};  // 400 ms, no transparency
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof gce, gce);
        ASSERT_EQ(EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr), GIF_OK);
        // Every pixel of frame f uses palette index f, so each frame is a solid block of
        // colours[f].
        std::fill(line.begin(), line.end(), static_cast<GifPixelType>(f));
        for (int y = 0; y < h; ++y) EGifPutLine(gif, line.data(), w);
    }
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
}

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(work);
        // The converter is copied into the temporary program folder, where Amr and the preview run
        // it; later tests delete or replace this copy.
        fs::copy_file(std::string(SMS_APP_DIR) + "/wta", app.file("wta"));
        host.resize(300, 400);
        text = new QPlainTextEdit(&host);
        host.preview = &pv;
        pv.m_pHost = &host;
        pv.m_pTextCtrl = text;
        pv.m_nLeft = 56;
        pv.m_nTop = 103;
        pv.m_strWorkFolder = work;
        // Reset runs only after host, text control and work folder are assigned, so it starts from
        // this fixture's wiring.
        pv.Reset();
        host.show();
    }
    void TearDown() override { pv.Reset(); }
    // Puts a file into the work folder as a frame's name.
    void Put(char (&field)[40], const std::string& name, const std::string& data) {
        WriteFile(work + "/" + name, data);
        std::snprintf(field, sizeof field, "%s", name.c_str());
    }
    void PutPicture(int frame, const std::string& name, const QImage& img) {
        ASSERT_TRUE(img.save(QString::fromStdString(work + "/" + name)));
        std::snprintf(pv.Frame(frame).szImage, 40, "%s", name.c_str());
    }
    // Makes a tone of the given length as a WAV, runs "wta wav2amr" on it and returns the AMR
    // bytes it wrote.
    std::string Amr(double seconds) {
        WriteFile(app.file("t.wav"), Wav(Bytes(Tone(seconds))));
        QProcess p;
        p.start(QString::fromStdString(app.file("wta")),
                {"wav2amr", QString::fromStdString(app.file("t.wav")), QString::fromStdString(app.file("t.amr"))});
        p.waitForFinished();
        return ReadFile(app.file("t.amr"));
    }

    // app is declared first because work and dev are initialised from app.file, and members
    // initialise in declaration order.
    TempAppDir app;
    std::string work = app.file("SendTemp");
    // Played samples go to out.raw and the device counts bytes played and output opens; the scoped
    // holder installs it for the whole test.
    std::shared_ptr<wave::FileWaveDevice> dev =
        std::make_shared<wave::FileWaveDevice>(app.file("in.raw"), app.file("out.raw"));
    wave::ScopedWaveDevice scoped{dev};
    std::vector<std::string> messages;
    // Every message box is recorded and answered 0, which the New question later treats as No.
    seam::ScopedMessageBox box{[this](const std::string& t, int) {
        messages.push_back(t);
        return 0;
    }};
    Host host;
    QPlainTextEdit* text = nullptr;
    CMMSPreview pv;
};

TEST_F(PreviewTest, PictureAndTextGeometry) {
    // The text area always ends 206 below the origin, so its height is 206 minus its top, e.g. 206
    // − 160 = 46; case two centres an unscaled 64-wide picture: (128 − 64) / 2 = 32.
    struct Case {
        int w, h;
        QRect picture;  // relative to the origin
        int textTop, textHeight;
    } cases[] = {
        {200, 300, QRect(0, 0, 128, 160), 160, 46},  // 128 x 300 / 200 = 192, cut to 160
        {64, 64, QRect(32, 0, 64, 64), 64, 142},
        {300, 100, QRect(0, 0, 128, 42), 100, 106},  // the text follows the picture's own height
    };
    for (const Case& c : cases) {
        pv.Reset();
        PutPicture(0, "00.png", Solid(c.w, c.h, QColor(200, 0, 0)));
        Put(pv.Frame(0).szText, "00.txt", codec::ToGbk("你好"));
        // Playing frame 0 is what lays out the picture and the text box here.
        pv.PlayFrameSound(0);
        // Expected rectangles are given relative to the origin and shifted by (56, 103) before
        // comparing.
        EXPECT_EQ(pv.PictureRect(), c.picture.translated(56, 103)) << c.w << "x" << c.h;
        EXPECT_EQ(text->geometry(), QRect(57, 103 + c.textTop, 128, c.textHeight)) << c.w << "x" << c.h;
        EXPECT_EQ(codec::FromQ(text->toPlainText()), "你好");
        EXPECT_FALSE(text->isHidden());
        // Drawn offscreen where the geometry says.
        QCoreApplication::processEvents();
        const QImage shot = host.grab().toImage();
        const QRect r = pv.PictureRect();
        EXPECT_EQ(QColor(shot.pixel(r.center())), QColor(200, 0, 0));
        // Samples a point just beside the picture (left if there is room, else right) at y 90,
        // above the origin's top of 103, which must be the host's white fill.
        EXPECT_EQ(QColor(shot.pixel(r.left() - 2 > 0 ? r.left() - 2 : r.right() + 2, 90)), QColor(Qt::white));
    }
    // No picture: the text starts at the top and is 206 high.
    pv.Reset();
    Put(pv.Frame(0).szText, "00.txt", "abc");
    pv.PlayFrameSound(0);
    EXPECT_EQ(text->geometry(), QRect(57, 103, 128, 206));
    // With text display switched off, showing the frame hides the text box even though the frame
    // has text.
    pv.m_bShowText = 0;
    pv.ShowFrame(0);
    EXPECT_TRUE(text->isHidden());
}

TEST_F(PreviewTest, StepsFramesAndStopsWhenNothingShows) {
    Put(pv.Frame(0).szText, "00.txt", "a");
    Put(pv.Frame(19).szText, "19.txt", "b");
    Put(pv.Frame(5).szVideo, "05.3gp", "video");  // skipped
    pv.StartPreview();
    EXPECT_EQ(pv.m_nCurFrame, 0);
    // Only frames 0 and 19 have text; the video-only frame 5 is passed over, and the step from 19
    // comes back round to 0.
    pv.OnPreviewTimer(100);
    EXPECT_EQ(pv.m_nCurFrame, 19);
    pv.OnPreviewTimer(100);
    EXPECT_EQ(pv.m_nCurFrame, 0);  // from frame 19 on to frame 0
    // Notices arrive through the event loop, so the test waits for the three: the start and two
    // steps each post 0x66.
    ASSERT_TRUE(WaitUntil([&] { return host.notices.size() == 3; }));
    EXPECT_EQ(host.notices, (std::vector<int>{0x66, 0x66, 0x66}));
    pv.StopPreview();
    EXPECT_FALSE(host.timers.Active(100));

    pv.Reset();
    Put(pv.Frame(3).szVideo, "03.3gp", "video");
    Put(pv.Frame(4).szApp, "04.jar", "app");
    host.notices.clear();
    pv.StartPreview();
    // Frames holding only video or an app count as nothing to preview: a message, no playing, and
    // notice 0x67.
    EXPECT_EQ(messages, std::vector<std::string>{"没有设置任何可预览内容！"});
    EXPECT_EQ(pv.m_bPlaying, 0);
    EXPECT_EQ(pv.m_nCurFrame, 0);
    ASSERT_TRUE(WaitUntil([&] { return !host.notices.empty(); }));
    EXPECT_EQ(host.notices, std::vector<int>{0x67});
}

TEST_F(PreviewTest, PlayTimeIsClampedForTheStepTimer) {
    // Zero or negative seconds give 5000 ms; otherwise seconds × 1000, capped at 999000, so 1000 s
    // also gives 999000.
    const std::pair<int, int> cases[] = {{0, 5000}, {-7, 5000}, {1, 1000}, {8, 8000}, {999, 999000}, {1000, 999000}};
    for (const auto& [seconds, ms] : cases) {
        pv.Reset();
        Put(pv.Frame(0).szText, "00.txt", "a");
        pv.Frame(0).nPlaySeconds = seconds;
        pv.StartPreview();
        EXPECT_EQ(host.lastSet[100], ms) << seconds;
        EXPECT_TRUE(host.timers.Active(100));
    }
}

TEST_F(PreviewTest, ThreeFrameGifAnimatesInOrder) {
    const std::vector<QColor> colours = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
    WriteAnimatedGif(work + "/00.gif", colours, 40, 30);
    std::snprintf(pv.Frame(0).szImage, 40, "00.gif");
    pv.PlayFrameSound(0);
    ASSERT_EQ(pv.m_listPictures.size(), 3u);
    EXPECT_TRUE(host.timers.Active(200));
    // Each GIF frame carries a 400 ms delay, and that delay becomes the animation timer's
    // interval.
    EXPECT_EQ(host.lastSet[200], 400);
    // Each tick of timer 200 must show the next colour in file order, red first; the second round
    // checks that blue is followed by red again.
    for (int round = 0; round < 2; ++round)
        for (const QColor& c : colours) {
            pv.OnPreviewTimer(200);
            QCoreApplication::processEvents();
            const QImage shot = host.grab().toImage();
            EXPECT_EQ(QColor(shot.pixel(pv.PictureRect().center())), c) << round;
        }
    // A still picture is one element; a file that cannot be decoded shows nothing and is logged.
    PutPicture(1, "01.png", Solid(10, 10, Qt::black));
    pv.PlayFrameSound(1);
    EXPECT_EQ(pv.m_listPictures.size(), 1u);
    Put(pv.Frame(2).szImage, "02.jpg", "not a picture");
    pv.PlayFrameSound(2);
    EXPECT_TRUE(pv.m_listPictures.empty());
    // A picture that fails to decode empties the picture list and writes a line to RunLog.txt.
    EXPECT_FALSE(ReadFile(app.file("RunLog.txt")).empty());
}

TEST_F(PreviewTest, OpenConvertsEveryAmrAndTheAmrFrameIsHeard) {
    const std::string amr = Amr(1.0);
    // "#!AMR\n" is the AMR file magic, checked before the package is built from this sound.
    ASSERT_EQ(amr.substr(0, 6), "#!AMR\n");
    // A package: frame 0 an AMR voice, frame 1 an MP3, frame 2 a second AMR.
    {
        CMMSPackage src;
        src.m_strWorkFolder = app.file("src");
        fs::create_directories(src.m_strWorkFolder);
        src.New();
        WriteFile(app.file("a.amr"), amr);
        WriteFile(app.file("b.mp3"), std::string(3000, '\x55'));
        src.SetSound(0, app.file("a.amr"));
        src.SetSound(1, app.file("b.mp3"));
        src.SetSound(2, app.file("a.amr"));
        ASSERT_EQ(src.Save(app.file("p.qmx"), 1), 1);
    }
    ASSERT_EQ(pv.Open(app.file("p.qmx")), 1);
    // 44 header bytes plus one second of 8 kHz 16-bit mono audio: 8000 × 2 = 16000 bytes; the MP3
    // frame gets no WAV.
    EXPECT_EQ(fs::file_size(work + "/00.wav"), 44u + 16000);
    EXPECT_EQ(fs::file_size(work + "/02.wav"), 44u + 16000);
    EXPECT_FALSE(fs::exists(work + "/01.wav"));

    pv.StartPreview();  // frame 0: its WAV plays
    // The device must have played exactly the 16000 sample bytes of frame 0's WAV.
    ASSERT_TRUE(WaitUntil([&] { return !sound::SystemSound().IsPlaying() && dev->m_nBytesPlayed == 16000; }));
    EXPECT_TRUE(AnyNonZero(ReadFile(app.file("out.raw"))));
    pv.OnPreviewTimer(100);  // frame 1: an MP3 is not played
    EXPECT_EQ(pv.m_nCurFrame, 1);
    EXPECT_FALSE(sound::SystemSound().IsPlaying());
    EXPECT_EQ(dev->m_nBytesPlayed, 16000);
    // Still one output open: the MP3 frame opened no sound output.
    EXPECT_EQ(dev->m_nOutputOpens, 1);

    // With the no-sound flag the frames play silently.
    pv.m_bNoSound = 1;
    pv.OnPreviewTimer(100);
    EXPECT_EQ(pv.m_nCurFrame, 2);
    // Frame 2 has a converted WAV, yet the open count stays at 1 while the no-sound flag is set.
    EXPECT_EQ(dev->m_nOutputOpens, 1);
}

TEST_F(PreviewTest, AFailedConversionLeavesNoPlayableSound) {
    WriteFile(app.file("bad.amr"), "#!AMR\n\x3c");  // cut inside its first frame
    pv.SetSound(0, app.file("bad.amr"));
    // The AMR is still copied into the work folder under the frame's name, but no WAV exists for
    // it.
    EXPECT_STREQ(pv.Frame(0).szSound, "00.amr");
    EXPECT_FALSE(fs::exists(work + "/00.wav"));
    pv.StartPreview();
    EXPECT_FALSE(sound::SystemSound().IsPlaying());
    EXPECT_EQ(dev->m_nOutputOpens, 0);

    // Without the converter, the same.
    fs::remove(app.file("wta"));
    WriteFile(app.file("good.amr"), Amr(0.2));
    EXPECT_FALSE(pv.SetSound(1, app.file("good.amr")).empty());
    EXPECT_FALSE(fs::exists(work + "/01.wav"));
}

TEST_F(PreviewTest, AConverterThatHangsIsEndedAndItsHalfWavRemoved) {
    WriteFile(app.file("a.amr"), Amr(0.2));
    // A converter that writes half a WAV and never ends.
    fs::remove(app.file("wta"));
    // The script writes "RIFF" to its third argument, the output path, and then sleeps, so the
    // preview must stop it itself.
    WriteFile(app.file("wta"), "#!/bin/sh\nprintf 'RIFF' > \"$3\"\nexec sleep 600\n");
    fs::permissions(app.file("wta"), fs::perms::owner_all);
    pv.m_nConvertTimeoutMs = 1500;
    int ticks = 0;  // the host's timers and paints go on meanwhile
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(10);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(pv.SetSound(0, app.file("a.amr")).empty());
    const auto took = std::chrono::steady_clock::now() - t0;
    // The call must last at least the 1500 ms timeout yet end far sooner than the script's 600 s
    // sleep.
    EXPECT_GE(took, std::chrono::milliseconds(1500));
    EXPECT_LT(took, std::chrono::seconds(20));
    // Ticks counted during the call show the event loop kept running while the preview waited.
    EXPECT_GT(ticks, 0);
    EXPECT_FALSE(fs::exists(work + "/00.wav"));
}

TEST_F(PreviewTest, MidiFrameRendersSamples) {
    Put(pv.Frame(0).szSound, "00.mid", Header(0, 1, 480) + Track(Note(0, 480) + EndOfTrack(0)));
    pv.StartPreview();
    // m_nMciDevice is 1 while a MIDI frame plays and back to 0 after StopPreview.
    EXPECT_EQ(pv.m_nMciDevice, 1);
    ASSERT_TRUE(WaitUntil([&] { return !pv.m_Midi.IsPlaying(); }, 30000));
    EXPECT_TRUE(AnyNonZero(ReadFile(app.file("out.raw"))));
    pv.StopPreview();
    EXPECT_EQ(pv.m_nMciDevice, 0);
}

TEST_F(PreviewTest, DialogsAndQuestions) {
    std::vector<std::string> titles;
    std::optional<std::string> answer;
    seam::ScopedFileDialog files([&](const seam::FileDialogRequest& r) {
        titles.push_back(r.title);
        return answer;
    });
    // With the dialog answer unset, each call asks for a file under its own title and returns
    // empty or 0 without any message.
    EXPECT_EQ(pv.SetSound(0, ""), "");
    EXPECT_EQ(pv.SetImage(0, "", 1), 0);
    EXPECT_EQ(pv.Open(""), 0);
    EXPECT_EQ(titles, (std::vector<std::string>{"选择要设置的彩信声音文件名", "选择要设置的彩信图片文件名",
                                                "选择要打开的彩信资源文件名"}));
    EXPECT_TRUE(messages.empty());

    // A chosen file that does not exist is refused with a message naming the kind of file.
    answer = app.file("missing.amr");
    EXPECT_EQ(pv.SetSound(0, ""), "");
    answer = app.file("missing.jpg");
    EXPECT_EQ(pv.SetImage(0, "", 1), 0);
    EXPECT_EQ(messages, (std::vector<std::string>{"选中声音文件无效！", "选中图片文件无效！"}));

    messages.clear();
    // Saving a package with no content fails with a message and writes no file.
    EXPECT_EQ(pv.Save(app.file("x.qmx"), 1), 0);
    EXPECT_EQ(messages, std::vector<std::string>{"保存失败！\r\n没有彩信内容可保存！"});
    EXPECT_FALSE(fs::exists(app.file("x.qmx")));

    // An empty text goes to the frame text dialog: cancelled, nothing changes; OK takes its text.
    {
        std::vector<unsigned> opened;
        // The hook receives each dialog in place of its modal run; here it cancels, so frame 0
        // keeps an empty text.
        ScopedModalRun run([&](CSkinDialog& d) {
            opened.push_back(d.TemplateId());
            d.ShowForHook();
            d.OnCancel();
            return d.result();
        });
        pv.SetText(0, "", 1);
        EXPECT_EQ(opened, std::vector<unsigned>{CFrameTextDlg::IDD});
        EXPECT_STREQ(pv.Frame(0).szText, "");
    }
    {
        ScopedModalRun run([](CSkinDialog& d) {
            d.ShowForHook();
            static_cast<CFrameTextDlg&>(d).m_editText->SetText(codec::ToQ("彩信"));
            d.OnOK();
            return d.result();
        });
        pv.SetText(0, "", 1);
        EXPECT_EQ(codec::FromQ(text->toPlainText()), "彩信");
    }
    // A non-empty text is set straight away without opening the frame text dialog.
    pv.SetText(0, "短信", 1);
    EXPECT_EQ(codec::FromQ(text->toPlainText()), "短信");

    // A modified package asks before it is replaced (answered No here).
    messages.clear();
    // The package was changed above, so New asks whether to save; the No answer discards it,
    // clears frame 0 and hides the text.
    pv.New();
    EXPECT_EQ(messages, std::vector<std::string>{"是否保存已经打开的彩信资源文件？"});
    EXPECT_STREQ(pv.Frame(0).szText, "");
    EXPECT_TRUE(text->isHidden());
}

// Builds a package with a blue picture and two text frames, then runs the MMSPlayer program
// offscreen against it and against bad inputs.
TEST(MMSPlayer, ShowsFrameZeroAndLeavesNoFolder) {
    TempAppDir dir;
    const std::string tmp = dir.file("tmp");
    fs::create_directories(tmp);
    fs::create_directories(dir.file("runtime"));
    // The runtime folder gets owner-only permissions, the mode Qt expects of XDG_RUNTIME_DIR.
    fs::permissions(dir.file("runtime"), fs::perms::owner_all);
    {
        CMMSPackage pkg;
        pkg.m_strWorkFolder = dir.file("src");
        fs::create_directories(pkg.m_strWorkFolder);
        pkg.New();
        QImage img(100, 80, QImage::Format_RGB32);
        img.fill(QColor(0, 0, 255));
        ASSERT_TRUE(img.save(QString::fromStdString(dir.file("p.png"))));
        pkg.SetImage(0, dir.file("p.png"), 0);
        pkg.SetText(0, "第一帧", 0);
        pkg.SetText(1, "第二帧", 0);
        ASSERT_EQ(pkg.Save(dir.file("a.qmx"), 1), 1);
    }
    QString out;  // the last run's standard output
    auto run = [&](const QStringList& args, const QString& shot) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // TMPDIR points at an empty folder so the test can check the player leaves nothing behind
        // there.
        env.insert("TMPDIR", QString::fromStdString(tmp));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.file("runtime")));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("MMSPLAYER_SNAPSHOT", shot);
        // The environment asks for English, so the later check shows the menu's Chinese does not
        // depend on the machine's locale.
        env.insert("LANGUAGE", "en");
        env.insert("LC_ALL", "C.UTF-8");
        p.setProcessEnvironment(env);
        p.start(QString(SMS_APP_DIR) + "/MMSPlayer", args);
        EXPECT_TRUE(p.waitForFinished(60000));
        out = QString::fromUtf8(p.readAllStandardOutput());
        return std::make_pair(p.exitCode(), p.readAllStandardError().toStdString());
    };
    const QString shot = QString::fromStdString(dir.file("shot.png"));
    auto [rc, err] = run({QString::fromStdString(dir.file("a.qmx"))}, shot);
    EXPECT_EQ(rc, 0) << err;
    // The text box's right-click menu speaks Chinese, whatever the machine's language.
    QStringList menu;  // the entries without their shortcuts
    // The player prints one menu entry per line with its shortcut after a tab; only the part
    // before the tab is kept.
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) menu << line.section('\t', 0, 0);
    EXPECT_TRUE(menu.contains(QString::fromUtf8("复制(&C)"))) << out.toStdString();
    EXPECT_TRUE(menu.contains(QString::fromUtf8("全选"))) << out.toStdString();
    for (const QString& entry : menu)
        EXPECT_FALSE(entry.contains(QRegularExpression("[A-Za-z]{3}"))) << entry.toStdString();
    const QImage img(shot);
    ASSERT_FALSE(img.isNull());
    // The picture (fitted to 100 x 80, drawn centred on the 128-wide screen) is on show.
    const QColor c = img.pixel(20 + 14 + 50, 44 + 40);  // a JPEG copy: nearly pure blue
    EXPECT_TRUE(c.blue() > 240 && c.red() < 16 && c.green() < 16) << c.name().toStdString();
    // x = 22 lies left of the picture's left edge at 34, so it must be white.
    EXPECT_EQ(QColor(img.pixel(20 + 2, 44 + 40)), QColor(Qt::white));
    EXPECT_TRUE(fs::is_empty(tmp));

    // A missing file must fail with its name on standard error; junk content and no arguments must
    // fail too, and the temp folder stays empty.
    auto [rc2, err2] = run({QString::fromStdString(dir.file("missing.qmx"))}, shot);
    EXPECT_NE(rc2, 0);
    EXPECT_NE(err2.find("missing.qmx"), std::string::npos);
    WriteFile(dir.file("junk.qmx"), "junk");
    EXPECT_NE(run({QString::fromStdString(dir.file("junk.qmx"))}, shot).first, 0);
    EXPECT_NE(run({}, shot).first, 0);
    EXPECT_TRUE(fs::is_empty(tmp));
}

}  // namespace
