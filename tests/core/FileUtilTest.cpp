/*
 * Exercises the file helpers in a temporary program folder: the id counter kept in "SmsIndex.dat",
 * file extensions and image types, folder cleanup and name checks. The counter tests read back the
 * four stored bytes after each call, so they pin down both the id returned and the value written.
 * Further cases run the counter from sixteen threads at once, with its path taken by a folder,
 * with a sync that fails, and under a recorder that replays the disk states a power cut could
 * leave after each write step.
 */
#include "core/FileUtil.h"
#include "platform/AppPath.h"
#include "platform/Seams.h"
#include "support/PowerCut.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <barrier>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>

using testsupport::ReadFile;
using testsupport::TempAppDir;
using testsupport::WriteFile;

namespace {
// Four bytes in host order, the same layout as the counter file, so stored values can be compared
// byte for byte.
std::string U32(std::uint32_t v) {
    char b[4];
    std::memcpy(b, &v, 4);
    return std::string(b, 4);
}
}  // namespace

TEST(FileUtil, NextSerialFollowsTheStoredCounter) {
    struct Case {
        const char* name;
        std::optional<std::string> file;  // nothing: no file
        int count;
        int want;
        std::uint32_t stored;
    };
    // With a stored value v and a count n, the call returns v + 1 and stores v + n + 2. For
    // example, 10 with count 5 returns 11 and stores 17. A missing file, 0, a value above 990000
    // or a file shorter than four bytes all start over: the call returns 2 and stores 4.
    const Case cases[] = {
        {"missing", std::nullopt, 1, 2, 4},
        {"value", U32(100), 1, 101, 103},
        {"zero", U32(0), 1, 2, 4},
        {"990001 wraps", U32(990001), 1, 2, 4},
        {"990000 does not", U32(990000), 1, 990001, 990003},
        {"short file", std::string("\x05\x00", 2), 1, 2, 4},
        {"count 5", U32(10), 5, 11, 17},
    };
    for (const auto& c : cases) {
        TempAppDir dir;
        if (c.file) WriteFile(dir.file("SmsIndex.dat"), *c.file);
        EXPECT_EQ(CFileUtil::GetNextSerial(c.count), c.want) << c.name;
        EXPECT_EQ(ReadFile(dir.file("SmsIndex.dat")), U32(c.stored)) << c.name;
    }
    TempAppDir dir;
    EXPECT_EQ(CFileUtil::GetNextSerial(1), 2);
    EXPECT_EQ(CFileUtil::GetNextSerial(1), 5);  // consecutive ids differ by 3
}

TEST(FileUtil, NextSerialNeverRepeatsWhenTheFileCannotBeWritten) {
    TempAppDir dir;
    // With a folder in the counter's place, writes fail, yet the five ids are still distinct. This
    // shows the call keeps its own count for the run.
    paths::MakeDirs(dir.file("SmsIndex.dat"));  // a folder where the counter should be
    std::set<int> ids;
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(ids.insert(CFileUtil::GetNextSerial(1)).second);
    EXPECT_EQ(*ids.begin(), 2);
    // Removed behind its back, the counter does not start again within the run.
    TempAppDir other;
    // These calls use the new folder, which has no counter yet, so they start at 2 and store 7.
    // After the file is removed, the next id is 8, not 2.
    EXPECT_EQ(CFileUtil::GetNextSerial(4), 2);
    ::unlink(other.file("SmsIndex.dat").c_str());
    EXPECT_EQ(CFileUtil::GetNextSerial(1), 8);
}

TEST(FileUtilThreads, NextSerialHandsOutUniqueIds) {
    TempAppDir dir;
    // Every round releases all threads at once, so their read-modify-writes meet.
    constexpr int kThreads = 16, kRounds = 150;
    // The barrier holds each round until all 16 threads arrive, so their calls overlap.
    std::barrier start(kThreads);
    std::vector<std::vector<int>> got(kThreads);
    std::vector<std::thread> threads;
    for (auto& g : got)
        threads.emplace_back([&g, &start] {
            for (int i = 0; i < kRounds; ++i) {
                start.arrive_and_wait();
                g.push_back(CFileUtil::GetNextSerial(1));
            }
        });
    for (auto& t : threads) t.join();
    std::set<int> all;
    for (const auto& g : got) all.insert(g.begin(), g.end());
    EXPECT_EQ(all.size(), std::size_t(kThreads * kRounds));
    // 2400 unique ids whose largest is 2 + 2399 × 3 = 7199. That means the ids are exactly 2, 5,
    // …, 7199 with none skipped.
    EXPECT_EQ(*all.rbegin(), 2 + (kThreads * kRounds - 1) * 3);
}

TEST(FileUtil, ExtensionImageTypeAndFolderCleanup) {
    // The extension is the text after the last dot, in its original case. A name that ends in a
    // dot has none.
    EXPECT_EQ(CFileUtil::GetFileExt("a.b\\c.JPG"), "JPG");
    EXPECT_EQ(CFileUtil::GetFileExt("noext"), "");
    EXPECT_EQ(CFileUtil::GetFileExt("dot."), "");
    struct Case {
        const char* ext;
        int type;
    };
    // Matching ignores case. Unknown or empty extensions give 0.
    const Case types[] = {{"BMP", 1}, {"gif", 2}, {"Jpeg", 3}, {"jpg", 3}, {"png", 4}, {"ico", 5},
                          {"TIF", 6}, {"tiff", 6}, {"tga", 7}, {"pcx", 8}, {"wbmp", 9}, {"emf", 10},
                          {"wmf", 10}, {"jp2", 11}, {"j2k", 11}, {"jpc", 12}, {"j2c", 12}, {"pgx", 13},
                          {"ppm", 14}, {"pgm", 14}, {"pnm", 14}, {"ras", 15}, {"mid", 0}, {"", 0}};
    for (const auto& c : types) EXPECT_EQ(CFileUtil::GetImageType(c.ext), c.type) << c.ext;

    TempAppDir dir;
    paths::MakeDirs(dir.file("SendTemp/sub"));
    WriteFile(dir.file("SendTemp/a.txt"), "1");
    WriteFile(dir.file("SendTemp/图片.jpg"), "2");
    WriteFile(dir.file("SendTemp/sub/keep"), "3");
    // Only files directly in the folder are removed; subfolders and their contents stay. The
    // result is 1 here and also for a folder that does not exist. The path may use backslashes.
    EXPECT_EQ(CFileUtil::DeleteFolderFiles(dir.path() + "\\SendTemp"), 1);
    EXPECT_FALSE(paths::FileExists(dir.file("SendTemp/a.txt")));
    EXPECT_FALSE(paths::FileExists(dir.file("SendTemp/图片.jpg")));
    EXPECT_TRUE(paths::FileExists(dir.file("SendTemp/sub/keep")));
    EXPECT_EQ(CFileUtil::DeleteFolderFiles(dir.file("missing")), 1);
}

TEST(FileUtil, CheckNameRefusesTwelveCharactersWithOneMessage) {
    std::vector<std::string> shown;
    seam::ScopedStandardBox box([&](const std::string& t) { shown.push_back(t); });
    const std::string message = "输入框中不得包含下列字符：\r\n\r\n\\/:*?\"<>|',和空格";
    // Each of the twelve characters is refused with a 0 result and exactly one message.
    for (const char* bad : {"a\\b", "a/b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b", "a'b", "a,b", "a b"}) {
        shown.clear();
        EXPECT_EQ(CFileUtil::CheckName(bad), 0) << bad;
        EXPECT_EQ(shown, std::vector<std::string>{message}) << bad;
    }
    shown.clear();
    // Empty names and names with an underscore pass without any message.
    EXPECT_EQ(CFileUtil::CheckName(""), 1);
    EXPECT_EQ(CFileUtil::CheckName("新分组_1"), 1);
    EXPECT_TRUE(shown.empty());
}

// A power cut at any step of the counter's writes: the file is whole, and no id a call handed
// out before the cut is handed out again after it.
TEST(FileUtil, CounterAfterAPowerCutNeverGoesBackBelowAnIdHandedOut) {
    for (const powercut::Model model : {powercut::Model::Posix, powercut::Model::Ext4Ordered}) {
        TempAppDir dir;
        QTemporaryDir out;
        WriteFile(dir.file("SmsIndex.dat"), U32(100));
        powercut::Recorder rec(dir.path());
        // After each call: the step it returned at, and the largest id handed out so far.
        std::vector<std::pair<std::size_t, int>> calls;
        // For the block of five, the returned id plus 5 is counted as handed out.
        int top = CFileUtil::GetNextSerial(5) + 5;
        calls.emplace_back(rec.Mark(), top);
        const std::vector<int> ids = CFileUtil::GetNextSerials(3);
        calls.emplace_back(rec.Mark(), ids.back());
        calls.emplace_back(rec.Mark(), CFileUtil::GetNextSerial(1));
        // Each cut from step 0 to the last one is tried. `handedOut` is the largest id from calls
        // that had finished by that step, or 0 if none had. Every replayed state must still hold a
        // whole 4-byte counter whose next id exceeds that bound.
        for (std::size_t cut = 0; cut <= rec.Mark(); ++cut) {
            int handedOut = 0;
            for (const auto& [step, id] : calls)
                if (step <= cut) handedOut = id;
            rec.ForEachState(cut, model, out.path().toStdString(), [&](const std::string& state, const std::string& what) {
                const std::string counter = ReadFile(state + "/SmsIndex.dat");
                ASSERT_EQ(counter.size(), 4u) << what;
                std::uint32_t stored = 0;
                std::memcpy(&stored, counter.data(), 4);
                EXPECT_GT(static_cast<int>(stored) + 1, handedOut) << what;  // the next id after a restart
            });
        }
    }
}

TEST(FileUtil, CounterWriteThatFailsIsNamedInTheRunLog) {
    TempAppDir dir;
    WriteFile(dir.file("SmsIndex.dat"), U32(100));
    powercut::Recorder rec(dir.path());
    // The call still hands out 101, but the file keeps 100 and the run log names the file. The
    // next call continues from the kept value 103 and returns 104.
    rec.FailNext(powercut::Op::Sync, "SmsIndex.dat");
    EXPECT_EQ(CFileUtil::GetNextSerial(1), 101);
    EXPECT_EQ(ReadFile(dir.file("SmsIndex.dat")), U32(100));
    EXPECT_NE(ReadFile(dir.file("RunLog.txt")).find("SmsIndex.dat"), std::string::npos);
    EXPECT_EQ(CFileUtil::GetNextSerial(1), 104);  // never handed out again within the run
}
