/*
 * Tests CMMSPackage, which keeps frames of text, sound, picture, app and video files in a work
 * folder and saves them as one package: a QMX.ini of play times and names, followed by the files
 * as length-prefixed entries. Each test gets a fresh temporary app folder with work and src
 * folders, and a new package bound to work. The cases check exact package bytes, how the ini is
 * read back, picture conversion, which files names refer to after a load, that hostile packages
 * never write outside the work folder, and that power cuts or failed steps during a save leave the
 * old file or the new one.
 */
#include "compose/MMSPackage.h"
#include "platform/TextCodec.h"
#include "support/PowerCut.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <cstdint>
#include <filesystem>
#include <random>

using testsupport::ReadFile;
using testsupport::TempAppDir;
using testsupport::WriteFile;
namespace fs = std::filesystem;

namespace {

std::string Gbk(const std::string& utf8) { return codec::ToGbk(utf8); }

// Builds one package entry as the tests expect it: name length and data length as 4-byte
// host-order integers, then the name, then the data; Entry("ab", "x") is 8 + 2 + 1 = 11 bytes.
std::string Entry(const std::string& name, const std::string& data) {
    std::string e(8, '\0');
    const std::uint32_t n = static_cast<std::uint32_t>(name.size()), d = static_cast<std::uint32_t>(data.size());
    std::memcpy(e.data(), &n, 4);
    std::memcpy(e.data() + 4, &d, 4);
    return e + name + data;
}

class PackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        work = app.file("work");
        src = app.file("src");
        fs::create_directories(work);
        fs::create_directories(src);
        pkg.m_strWorkFolder = work;
        pkg.New();
    }
    std::string Src(const std::string& name, const std::string& data) {
        WriteFile(src + "/" + name, data);
        return src + "/" + name;
    }
    // Saves a solid-colour picture through Qt in the given format; a failed save is reported, but
    // the path is still returned.
    std::string Picture(const std::string& name, int w, int h, const char* format) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(QColor(200, 30, 60));
        const std::string p = src + "/" + name;
        EXPECT_TRUE(img.save(QString::fromStdString(p), format));
        return p;
    }
    std::vector<std::string> WorkFiles() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(work)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    TempAppDir app;
    std::string work, src;
    CMMSPackage pkg;
};

TEST_F(PackageTest, GoldenIniAndPackageBytes) {
    // Frame 0 gets text, sound and picture; frame 1 gets only text and an 8-second play time.
    pkg.SetText(0, "你好", 0);
    EXPECT_EQ(pkg.SetSound(0, Src("a.amr", "AMR\r\n\x01")), work + "/00.amr");
    ASSERT_EQ(pkg.SetImage(0, Src("p.gif", "GIF89a-bytes"), 0), 1);
    pkg.SetText(1, "x", 0);
    pkg.Frame(1).nPlaySeconds = 8;
    const std::string out = app.file("Midi.QMX");
    ASSERT_EQ(pkg.Save(out, 0), 1);
    EXPECT_EQ(pkg.m_bModified, 0);

    // Frame 0's play time was never set and is expected as 5; a blank line separates frames, and
    // each frame lists its text, sound and image names in that order.
    const std::string ini = Gbk("[播放时间]=5\r\n00.txt\r\n00.amr\r\n00.gif\r\n\r\n[播放时间]=8\r\n01.txt\r\n");
    EXPECT_EQ(ReadFile(work + "/QMX.ini"), ini);
    // Written at the path as given, not lower-cased.
    const std::string expected = Entry("QMX.ini", ini) + Entry("00.txt", Gbk("你好")) +
                                 Entry("00.amr", "AMR\r\n\x01") + Entry("00.gif", "GIF89a-bytes") +
                                 Entry("01.txt", "x");
    // The ini entry comes first, then each frame's files in the order the ini lists them.
    EXPECT_EQ(ReadFile(out), expected);

    CMMSPackage back;
    // Opened by a second package with its own work folder, so the checks read what Open extracted
    // rather than files the save left behind.
    back.m_strWorkFolder = app.file("back");
    fs::create_directories(back.m_strWorkFolder);
    back.New();
    EXPECT_EQ(back.Open(out), 1);
    EXPECT_STREQ(back.Frame(0).szText, "00.txt");
    EXPECT_STREQ(back.Frame(0).szSound, "00.amr");
    EXPECT_STREQ(back.Frame(0).szImage, "00.gif");
    EXPECT_EQ(back.Frame(1).nPlaySeconds, 8);
    EXPECT_EQ(back.m_nLastFrame, 1);
    EXPECT_EQ(back.m_nFileSize, static_cast<int>(expected.size()));
    EXPECT_EQ(ReadFile(back.m_strWorkFolder + "/00.amr"), "AMR\r\n\x01");
}

// Saves frames as given and reads the package back into the same object.
TEST_F(PackageTest, LoadCases) {
    struct Case {
        const char* what;
        std::string ini;
        int autoTurn;
        std::vector<int> seconds;
        std::vector<std::string> texts;
    };
    // Each case is a QMX.ini alone. The expectations are: frames are packed by their order in the
    // ini whatever number their names carry; a time of 1000 turns automatic page turning off and
    // gives that frame and every later one 8 seconds; a frame without a time line gets 8 and one
    // without digits gets 0; names with folders, or that are too long, are dropped.
    const std::vector<Case> cases = {
        {"frames renumbered", "[播放时间]=5\r\n00.txt\r\n\r\n[播放时间]=7\r\n02.txt\r\n02.jpg\r\n", 1, {5, 7}, {"00.txt", "02.txt"}},
        {"page turn off", "[播放时间]=1000\r\n00.txt\r\n\r\n[播放时间]=1000\r\n01.txt\r\n", 0, {8, 8}, {"00.txt", "01.txt"}},
        {"later frames after 1000", "[播放时间]=3\r\n00.txt\r\n\r\n[播放时间]=1000\r\n01.txt\r\n\r\n[播放时间]=4\r\n02.txt\r\n", 0, {3, 8, 8}, {"00.txt", "01.txt", "02.txt"}},
        {"no time line", "05.txt\r\n", 1, {8}, {"05.txt"}},
        {"no digits", "[播放时间]=x\r\n00.txt\r\n", 1, {0}, {"00.txt"}},
        {"upper-case name kept", "[播放时间]=5\r\nAB.TXT\r\n", 1, {5}, {"AB.TXT"}},
        {"bad names ignored", "[播放时间]=5\r\n../00.txt\r\na/b.txt\r\n0123456789012345678901234567890123456.txt\r\n", 1, {5}, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same path and the same pkg serve every case, so each Open must replace what the
        // previous case loaded.
        const std::string path = app.file("case.qmx");
        WriteFile(path, Entry("QMX.ini", Gbk(c.ini)));
        ASSERT_EQ(pkg.Open(path), 1);
        EXPECT_EQ(pkg.m_bAutoPageTurn, c.autoTurn);
        EXPECT_EQ(pkg.m_nLastFrame, static_cast<int>(c.seconds.size()) - 1);
        for (std::size_t k = 0; k < c.seconds.size(); ++k) {
            EXPECT_EQ(pkg.Frame(static_cast<int>(k)).nPlaySeconds, c.seconds[k]);
            EXPECT_EQ(std::string(pkg.Frame(static_cast<int>(k)).szText), c.texts[k]);
        }
        EXPECT_STREQ(pkg.Frame(static_cast<int>(c.seconds.size())).szText, "");
    }
}

TEST_F(PackageTest, SaveAndOpenEdges) {
    // All empty, empty path, a missing file at save, an unwritable target.
    EXPECT_EQ(pkg.Save(app.file("e.qmx"), 0), 0);
    EXPECT_FALSE(fs::exists(app.file("e.qmx")));
    pkg.SetText(0, "t", 0);
    pkg.m_strPath = app.file("old.qmx");
    // Fails even though m_strPath holds a name.
    EXPECT_EQ(pkg.Save("", 0), 0);
    std::strcpy(pkg.Frame(0).szImage, "00.jpg");  // listed, no file
    // The target folder does not exist, so the save fails and the package stays modified.
    EXPECT_EQ(pkg.Save(app.file("nofile/x.qmx"), 0), 0);
    EXPECT_EQ(pkg.m_bModified, 1);
    // The listed image has no file in the work folder, and the save still succeeds.
    ASSERT_EQ(pkg.Save(app.file("m.qmx"), 0), 1);
    const std::string bytes = ReadFile(app.file("m.qmx"));
    // Listed in QMX.ini, no entry of its own.
    const std::size_t first = bytes.find("00.jpg");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(bytes.find("00.jpg", first + 1), std::string::npos);
    ASSERT_EQ(pkg.Open(app.file("m.qmx")), 1);
    EXPECT_STREQ(pkg.Frame(0).szImage, "00.jpg");
    EXPECT_FALSE(fs::exists(work + "/00.jpg"));
    // A file that is gone leaves an empty package and a cleared folder.
    WriteFile(work + "/stale.txt", "s");
    // Opening a missing package returns 1, while an empty path returns 0.
    EXPECT_EQ(pkg.Open(app.file("gone.qmx")), 1);
    EXPECT_STREQ(pkg.Frame(0).szText, "");
    EXPECT_TRUE(WorkFiles().empty());
    EXPECT_EQ(pkg.Open(""), 0);
}

TEST_F(PackageTest, PicturesSoundsAndApps) {
    struct Pic {
        int w, h;
        const char* ext;
        const char* format;
        int ow, oh;
    };
    // The expected sizes fit within 140 wide and 200 high, keeping the shape, rounded down and at
    // least 1: 300x100 gives 140x46 (100*140/300 = 46.7), 100x400 gives 50x200, 100x100 stays as
    // it is, and 10000x10 gives 140x1.
    const Pic pics[] = {{300, 100, "png", "PNG", 140, 46}, {100, 400, "bmp", "BMP", 50, 200},
                        {100, 100, "png", "PNG", 100, 100}, {10000, 10, "png", "PNG", 140, 1}};
    int frame = 0;
    for (const Pic& p : pics) {
        SCOPED_TRACE(std::to_string(p.w) + "x" + std::to_string(p.h));
        ASSERT_EQ(pkg.SetImage(frame, Picture("p." + std::string(p.ext), p.w, p.h, p.format), 0), 1);
        char name[8];
        std::snprintf(name, sizeof name, "%02d.jpg", frame);
        EXPECT_STREQ(pkg.Frame(frame).szImage, name);
        QImageReader r(QString::fromStdString(work + "/" + name));
        EXPECT_EQ(r.format(), "jpeg");
        EXPECT_EQ(r.size(), QSize(p.ow, p.oh));
        ++frame;
    }
    // A format Qt cannot read, a broken picture, a missing file: frame unchanged.
    WriteFile(src + "/x.pcx", "PCX");
    EXPECT_EQ(pkg.SetImage(5, src + "/x.pcx", 0), 0);
    EXPECT_EQ(pkg.SetImage(5, Src("bad.png", "not a png"), 0), 0);
    EXPECT_EQ(pkg.SetImage(5, src + "/none.png", 0), 0);
    EXPECT_STREQ(pkg.Frame(5).szImage, "");
    // Unknown extension: Qt detects the format.
    Picture("real.png", 20, 20, "PNG");
    fs::rename(src + "/real.png", src + "/real.dat");
    // The .dat extension names no format, so success depends on detecting the content.
    EXPECT_EQ(pkg.SetImage(5, src + "/real.dat", 0), 1);

    // The sound is stored under the frame's number with the .mid extension; a missing source then
    // returns an empty string and leaves the stored name unchanged.
    EXPECT_EQ(pkg.SetSound(6, Src("v.wav", "RIFF")), work + "/06.mid");
    EXPECT_EQ(pkg.SetSound(6, src + "/missing.mp3"), "");
    EXPECT_STREQ(pkg.Frame(6).szSound, "06.mid");
    // Apps are named .sis for a zip and .jar for a JAR in any case, and videos .3gp; an empty path
    // is refused.
    EXPECT_EQ(pkg.SetApp(7, Src("g.zip", "PK")), 1);
    EXPECT_STREQ(pkg.Frame(7).szApp, "07.sis");
    EXPECT_EQ(pkg.SetApp(8, Src("g.JAR", "PK")), 1);
    EXPECT_STREQ(pkg.Frame(8).szApp, "08.jar");
    EXPECT_EQ(pkg.SetVideo(9, Src("m.mp4", "V")), 1);
    EXPECT_STREQ(pkg.Frame(9).szVideo, "09.3gp");
    EXPECT_EQ(pkg.SetApp(9, ""), 0);
}

TEST_F(PackageTest, GifFallbackWriterReadsBack) {
    QImage img(33, 17, QImage::Format_RGB32);
    img.fill(QColor(0, 0, 255));
    img.setPixel(3, 4, qRgb(255, 0, 0));
    const std::string p = work + "/f.gif";
    ASSERT_TRUE(mmspkg::WriteGif(img, p));
    QImage back(QString::fromStdString(p), "gif");
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(33, 17));
    EXPECT_EQ(back.pixel(3, 4), qRgb(255, 0, 0));
    EXPECT_EQ(back.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_FALSE(mmspkg::WriteGif(img, work + "/no/f.gif"));
}

TEST_F(PackageTest, NamesAfterLoadDoNotFollowIndexes) {
    // Frames 1 and 3 load as 0 and 1 holding 01.* and 03.*.
    pkg.SetText(1, "one", 0);
    pkg.SetText(3, "three", 0);
    ASSERT_EQ(pkg.Save(app.file("n.qmx"), 0), 1);
    ASSERT_EQ(pkg.Open(app.file("n.qmx")), 1);
    EXPECT_STREQ(pkg.Frame(0).szText, "01.txt");
    EXPECT_STREQ(pkg.Frame(1).szText, "03.txt");
    // Frame 1's own index name is frame 0's file: it takes the first free one of 20-99.
    pkg.SetText(1, "new", 0);
    EXPECT_STREQ(pkg.Frame(1).szText, "20.txt");
    EXPECT_EQ(ReadFile(work + "/01.txt"), "one");
    // Deleting frame 0's text removes the file it names, not "00.txt" of the index.
    WriteFile(work + "/00.txt", "keep");
    pkg.DeleteText(0);
    EXPECT_FALSE(fs::exists(work + "/01.txt"));
    EXPECT_TRUE(fs::exists(work + "/00.txt"));
    // A name two frames share stays while one still holds it.
    std::strcpy(pkg.Frame(2).szText, "20.txt");
    pkg.DeleteText(1);
    EXPECT_TRUE(fs::exists(work + "/20.txt"));
    // Emptying frame 2's text drops the last holder of 20.txt, so the file is removed.
    pkg.SetText(2, "", 0);
    EXPECT_FALSE(fs::exists(work + "/20.txt"));
}

TEST_F(PackageTest, ClearFolderRemovesPlainFilesOnly) {
    WriteFile(work + "/a.txt", "a");
    fs::create_directories(work + "/sub");
    WriteFile(work + "/sub/b.txt", "b");
    WriteFile(app.file("outside.txt"), "o");
    // The link points outside the work folder; it must be removed without touching its target.
    fs::create_symlink(app.file("outside.txt"), work + "/link.txt");
    pkg.ClearFolder();
    EXPECT_EQ(WorkFiles(), std::vector<std::string>{"sub"});
    EXPECT_TRUE(fs::exists(work + "/sub/b.txt"));
    EXPECT_EQ(ReadFile(app.file("outside.txt")), "o");
}

// Crafted and random package files never write outside the work folder, crash or hang.
TEST_F(PackageTest, ReaderStaysInsideWorkFolder) {
    std::string ini = "[播放时间]=5\r\n00.txt\r\n";
    // 31 frames in all; the check on m_nLastFrame below expects loading to stop at the last frame
    // slot.
    for (int i = 0; i < 30; ++i) ini += "\r\n[播放时间]=5\r\n00.txt\r\n";
    // Entries with a parent step, a slash, a backslash, an empty name, an embedded NUL and "..",
    // then one good entry, and a last one cut to 20 of its 26 bytes so that its data runs past the
    // end of the file.
    const std::string crafted = Entry("QMX.ini", Gbk(ini)) + Entry("../up.txt", "x") + Entry("a/b.txt", "x") +
                                Entry("a\\b.txt", "x") + Entry("", "x") + Entry(std::string("n\0ul", 4), "x") +
                                Entry("..", "x") + Entry("ok.txt", "fine") + Entry("late.txt", std::string(10, 'z')).substr(0, 20);
    const std::string path = app.file("c.qmx");
    WriteFile(path, crafted);
    ASSERT_EQ(pkg.Open(path), 1);
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"QMX.ini", "ok.txt"}));
    EXPECT_EQ(pkg.m_nLastFrame, mmspkg::kFrameCount - 1);
    std::vector<std::string> top;
    for (const auto& e : fs::directory_iterator(app.path())) top.push_back(e.path().filename().string());
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"c.qmx", "src", "work"}));

    std::mt19937 rng(16);
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        const int parts = static_cast<int>(rng() % 6);
        for (int p = 0; p < parts; ++p) {
            std::string name(rng() % 12, '\0');
            // About a third of the name characters are '.', '/', '\\' or NUL, so path-like and
            // truncated names come up often.
            for (char& c : name) c = static_cast<char>(rng() % 3 == 0 ? "./\\\0"[rng() % 4] : 'a' + rng() % 26);
            std::string data(rng() % 64, '\0');
            for (char& c : data) c = static_cast<char>(rng());
            if (p == 0) {
                name = "QMX.ini";
                // The first entry is always QMX.ini starting with the time key, so the random
                // bytes reach the ini reader.
                data = Gbk("[播放时间]=") + data;
            }
            bytes += Entry(name, data);
        }
        // Up to 15 stray bytes after the entries form a truncated header.
        for (int j = static_cast<int>(rng() % 16); j > 0; --j) bytes += static_cast<char>(rng());
        WriteFile(path, bytes);
        pkg.Open(path);
        for (int f = 0; f < mmspkg::kFrameCount; ++f) {
            const char* names[5];
            mmspkg::FrameNames(pkg.Frame(f), names);
            // After any input, each of the frame's five names must be empty or plain.
            for (const char* n : names) EXPECT_TRUE(!*n || mmspkg::IsPlainName(n)) << n;
        }
    }
    top.clear();
    for (const auto& e : fs::directory_iterator(app.path())) top.push_back(e.path().filename().string());
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"c.qmx", "src", "work"}));
    for (const auto& e : fs::directory_iterator(work)) EXPECT_TRUE(e.is_regular_file()) << e.path();
}

}  // namespace

// A power cut at any step of a package save, or of a GIF written by giflib, leaves the old file
// or the new one, never a torn one; once the save returned, the new one.
TEST_F(PackageTest, PowerCutLeavesTheOldOrTheNewFile) {
    const std::string lib = app.file("lib");
    fs::create_directories(lib);
    WriteFile(lib + "/p.qmx", "old package");
    QImage old(20, 20, QImage::Format_RGB32);
    old.fill(QColor(0, 255, 0));
    ASSERT_TRUE(mmspkg::WriteGif(old, lib + "/f.gif"));
    const std::string oldGif = ReadFile(lib + "/f.gif");

    pkg.SetText(0, std::string(6000, 'x'), 0);  // past a page
    pkg.SetSound(0, Src("a.amr", std::string(3000, 'a')));
    QImage img(120, 90, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(x * 2, y * 2, (x ^ y) & 0xFF));
    QTemporaryDir states;
    powercut::Recorder rec(lib);
    ASSERT_EQ(pkg.Save(lib + "/p.qmx", 0), 1);
    // Taken after the save returned; below, it marks the first step whose states must show the new
    // package.
    const std::size_t saved = rec.Mark();
    ASSERT_TRUE(mmspkg::WriteGif(img, lib + "/f.gif"));
    const std::string newPkg = ReadFile(lib + "/p.qmx"), newGif = ReadFile(lib + "/f.gif");
    ASSERT_NE(newGif, oldGif);
    // Both file-system models are checked, each with every cut from the first recorded step and
    // every state from the mark on.
    for (const powercut::Model model : {powercut::Model::Posix, powercut::Model::Ext4Ordered}) {
        rec.ForEachCut(0, model, states.path().toStdString(), [&](const std::string& state, const std::string& what) {
            const std::string p = ReadFile(state + "/p.qmx"), g = ReadFile(state + "/f.gif");
            // Whatever step the cut hits, each file must be wholly old or wholly new.
            EXPECT_TRUE(p == "old package" || p == newPkg) << what << ": " << p.size();
            EXPECT_TRUE(g == oldGif || g == newGif) << what << ": " << g.size();
        });
        rec.ForEachState(saved, model, states.path().toStdString(), [&](const std::string& state, const std::string& what) {
            EXPECT_EQ(ReadFile(state + "/p.qmx"), newPkg) << what;
        });
    }

    // A save whose write or sync fails, or whose ini cannot be written, is not reported as saved,
    // and the file stays as it was.
    const std::pair<powercut::Op, const char*> failures[] = {
        {powercut::Op::Write, "p.qmx"}, {powercut::Op::Sync, "p.qmx"}, {powercut::Op::Rename, "p.qmx"},
        {powercut::Op::Write, "QMX.ini"}};
    for (const auto& [op, part] : failures) {
        rec.FailNext(op, part);
        pkg.SetText(1, "more", 0);
        EXPECT_EQ(pkg.Save(lib + "/p.qmx", 0), 0) << part << " " << static_cast<int>(op);
        // A failed save leaves the package marked modified and the stored file as the last
        // successful save wrote it.
        EXPECT_EQ(pkg.m_bModified, 1);
        EXPECT_EQ(ReadFile(lib + "/p.qmx"), newPkg);
    }
    rec.FailNext(powercut::Op::Sync, "f.gif");
    EXPECT_FALSE(mmspkg::WriteGif(old, lib + "/f.gif"));
    // A failed sync is expected to keep the earlier GIF and to leave no f.gif.tmp behind.
    EXPECT_EQ(ReadFile(lib + "/f.gif"), newGif);
    EXPECT_FALSE(fs::exists(lib + "/f.gif.tmp"));
}
