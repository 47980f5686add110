#include "platform/AtomicFile.h"
#include "platform/FileLayer.h"
#include "support/PowerCut.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

using powercut::Model;
using powercut::Op;
using powercut::Recorder;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

using Tree = std::map<std::string, std::string>;  // path under the folder -> content ("/" for a folder)

Tree ReadTree(const std::string& dir) {
    Tree t;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string rel = std::filesystem::relative(e.path(), dir).string();
        t[rel] = e.is_directory() ? "/" : ReadFile(e.path().string());
    }
    return t;
}

// A recorded folder and a folder for the states.
struct Cut {
    QTemporaryDir rootDir, outDir;
    std::string root = rootDir.path().toStdString();
    std::string out = outDir.path().toStdString();
    std::string at(const std::string& rel) const { return root + "/" + rel; }
};

std::vector<Tree> States(Recorder& rec, const Cut& c, Model model) {
    std::vector<Tree> states;
    rec.ForEachState(rec.Mark(), model, c.out, [&](const std::string& dir, const std::string&) {
        states.push_back(ReadTree(dir));
    });
    return states;
}

std::set<std::string> ContentsOf(const std::vector<Tree>& states, const std::string& rel) {
    std::set<std::string> seen;
    for (const Tree& t : states) {
        const auto it = t.find(rel);
        seen.insert(it == t.end() ? "<missing>" : it->second);
    }
    return seen;
}

const Model kModels[] = {Model::Posix, Model::Ext4Ordered};

}  // namespace

TEST(PowerCut, UnsyncedWritesMayVanishSyncedOnesStay) {
    for (const Model model : kModels) {
        Cut c;
        WriteFile(c.at("log"), "head");
        WriteFile(c.at("ctr"), "0001");
        Recorder rec(c.root);
        const std::string tail(5000, 'a');
        files::File log(c.at("log"), files::OpenMode::Append);
        ASSERT_TRUE(log.Append(tail));
        files::File ctr(c.at("ctr"), files::OpenMode::Update);
        ASSERT_TRUE(ctr.Write("0002", 0));

        // An append: none, cut at the first 4 KiB page, or all; a rewrite in place: old or new.
        auto states = States(rec, c, model);
        EXPECT_EQ(ContentsOf(states, "log"),
                  (std::set<std::string>{"head", ("head" + tail).substr(0, 4096), "head" + tail}));
        EXPECT_EQ(ContentsOf(states, "ctr"), (std::set<std::string>{"0001", "0002"}));
        // One file varies at a time, the others all kept or all lost: a later write of one file
        // can be there while an earlier one of another is not.
        bool laterWithoutEarlier = false;
        for (const Tree& t : states) laterWithoutEarlier |= t.at("log") == "head" && t.at("ctr") == "0002";
        EXPECT_TRUE(laterWithoutEarlier);

        ASSERT_TRUE(log.Sync());
        ASSERT_TRUE(ctr.Sync());
        states = States(rec, c, model);
        EXPECT_EQ(ContentsOf(states, "log"), std::set<std::string>{"head" + tail});
        EXPECT_EQ(ContentsOf(states, "ctr"), std::set<std::string>{"0002"});
        EXPECT_TRUE(rec.Unmodelled().empty());
    }
}

TEST(PowerCut, FolderChangesNeedAFolderSync) {
    Cut c;
    WriteFile(c.at("a"), "x");
    WriteFile(c.at("other"), "");
    Recorder rec(c.root);
    ASSERT_TRUE(files::Rename(c.at("a"), c.at("b")));
    {
        files::File f(c.at("new"), files::OpenMode::Append);
        ASSERT_TRUE(f.Append("data") && f.Sync());
    }
    ASSERT_TRUE(files::MakeDirs(c.at("sub/deeper")));
    ASSERT_TRUE(files::AppendDurable(c.at("sub/deeper/f"), "in"));  // syncs its own folder only

    auto states = States(rec, c, Model::Posix);
    // The rename undone, the new file's entry lost although its data was synced.
    EXPECT_EQ(ContentsOf(states, "a"), (std::set<std::string>{"x", "<missing>"}));
    EXPECT_EQ(ContentsOf(states, "new"), (std::set<std::string>{"data", "<missing>"}));
    // Folder changes are kept as an in-order prefix or with one left out, never more than one.
    bool leftOutOne = false;
    for (const Tree& t : states) {
        EXPECT_TRUE(t.count("a") + t.count("b") >= 1);
        leftOutOne |= t.count("a") && t.count("new");
    }
    EXPECT_TRUE(leftOutOne);
    // A file in a folder whose own entry is not durable goes with its folder.
    EXPECT_TRUE(ContentsOf(states, "sub/deeper/f").count("<missing>"));

    // ext4 ordered: the file syncs carried the folder changes made before them.
    states = States(rec, c, Model::Ext4Ordered);
    EXPECT_EQ(ContentsOf(states, "a"), std::set<std::string>{"<missing>"});
    EXPECT_EQ(ContentsOf(states, "b"), std::set<std::string>{"x"});
    EXPECT_EQ(ContentsOf(states, "new"), std::set<std::string>{"data"});
    EXPECT_EQ(ContentsOf(states, "sub/deeper/f"), std::set<std::string>{"in"});

    ASSERT_TRUE(files::SyncDir(c.root));
    ASSERT_TRUE(files::SyncDir(c.at("sub")));
    for (const Model model : kModels) {
        for (const Tree& t : States(rec, c, model))
            EXPECT_EQ(t, (Tree{{"b", "x"}, {"new", "data"}, {"other", ""}, {"sub", "/"}, {"sub/deeper", "/"},
                               {"sub/deeper/f", "in"}}));
    }
}

TEST(PowerCut, AtomicCommitIsOldOrNewAtEveryCut) {
    const std::string oldContent(6000, 'o'), newContent(9000, 'n');
    for (const Model model : kModels) {
        Cut c;
        WriteFile(c.at("q.dat"), oldContent);
        Recorder rec(c.root);
        ASSERT_TRUE(files::WriteFileAtomic(c.at("q.dat"), newContent));
        const std::size_t acknowledged = rec.Mark();
        rec.ForEachCut(0, model, c.out, [&](const std::string& dir, const std::string& what) {
            const std::string got = ReadFile(dir + "/q.dat");
            EXPECT_TRUE(got == oldContent || got == newContent) << what << ": " << got.size() << " bytes";
        });
        EXPECT_GT(rec.StatesBuilt(), acknowledged);
        // Once Commit returned, only the new content.
        rec.ForEachState(acknowledged, model, c.out, [&](const std::string& dir, const std::string& what) {
            EXPECT_EQ(ReadFile(dir + "/q.dat"), newContent) << what;
        });
    }
}

TEST(PowerCut, RenameOverBeforeTheDataSyncIsCaught) {
    // A library that writes its own file, renamed over the target without a sync first.
    Cut c;
    WriteFile(c.at("pic.gif"), "old");
    Recorder rec(c.root);
    {
        files::File tmp(c.at("pic.gif.part"), files::OpenMode::Replace);
        ASSERT_TRUE(tmp.Write("new image", 0));
    }
    ASSERT_TRUE(files::Rename(c.at("pic.gif.part"), c.at("pic.gif")));
    ASSERT_TRUE(files::SyncDir(c.root));
    EXPECT_TRUE(ContentsOf(States(rec, c, Model::Posix), "pic.gif").count(""));

    // The layer's commit of a written file syncs its data first.
    WriteFile(c.at("b.gif.part"), "new image");
    rec.Adopt(c.at("b.gif.part"));
    ASSERT_TRUE(files::CommitWrittenFile(c.at("b.gif.part"), c.at("b.gif")));
    EXPECT_EQ(ContentsOf(States(rec, c, Model::Posix), "b.gif"), std::set<std::string>{"new image"});
}

TEST(PowerCut, FailNextFailsWithoutTouchingTheDisk) {
    struct Case {
        Op op;
        const char* part;
        int err;
    };
    const Case cases[] = {
        {Op::Open, "q.dat.tmp", EACCES},
        {Op::Write, "q.dat", ENOSPC},
        {Op::Sync, "q.dat", EIO},
        {Op::Rename, "q.dat", EACCES},
        {Op::SyncDir, "", EIO},  // renamed, but not durable: not acknowledged
    };
    for (const Case& k : cases) {
        Cut c;
        WriteFile(c.at("q.dat"), "old");
        Recorder rec(c.root);
        int seen = 0;
        rec.FailNext(k.op, k.part, 2);
        for (int i = 0; i < 2; ++i) {
            errno = 0;
            EXPECT_FALSE(files::WriteFileAtomic(c.at("q.dat"), "new")) << static_cast<int>(k.op);
            seen = errno;
        }
        EXPECT_EQ(seen, k.err) << static_cast<int>(k.op);
        if (k.op != Op::SyncDir) {
            EXPECT_EQ(ReadFile(c.at("q.dat")), "old");
            EXPECT_EQ(ContentsOf(States(rec, c, Model::Posix), "q.dat"), std::set<std::string>{"old"});
        }
        EXPECT_TRUE(files::WriteFileAtomic(c.at("q.dat"), "new"));  // the count is used up
        EXPECT_EQ(ReadFile(c.at("q.dat")), "new");
    }

    Cut c;
    Recorder rec(c.root);
    rec.FailNext(Op::Sync, "log");
    rec.FailNext(Op::Truncate, "log");
    rec.FailNext(Op::Remove, "log");
    rec.FailNext(Op::MakeDir, "sub");
    EXPECT_FALSE(files::AppendDurable(c.at("log"), "rec"));
    EXPECT_FALSE(files::TruncateFile(c.at("log"), 0));
    EXPECT_FALSE(files::Remove(c.at("log")));
    EXPECT_FALSE(files::MakeDirs(c.at("sub")));
    EXPECT_EQ(ReadFile(c.at("log")), "rec");  // written, never acknowledged
    rec.FailNext(Op::Write, "log");
    rec.Heal();
    EXPECT_TRUE(files::AppendDurable(c.at("log"), "2"));
}

TEST(PowerCut, WritersAroundTheLayerAreNamed) {
    Cut c;
    WriteFile(c.at("before"), "x");
    Recorder rec(c.root);
    WriteFile(c.at("around"), "y");   // not through the layer
    WriteFile(c.at("before"), "xx");  // rewritten behind its back
    std::string got;
    ASSERT_TRUE(files::ReadWholeFile(c.at("around"), got));
    ASSERT_TRUE(files::ReadWholeFile(c.at("before"), got));
    EXPECT_EQ(rec.Unmodelled(), (std::vector<std::string>{"around", "before"}));
    EXPECT_THROW(rec.ForEachState(0, Model::Posix, c.at("sub"), [](const std::string&, const std::string&) {}),
                 std::invalid_argument);
}

TEST(PowerCutThreads, ConcurrentAppendsAreRecordedInTheirOrder) {
    Cut c;
    Recorder rec(c.root);
    constexpr int kThreads = 4, kEach = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            const std::string record(8, static_cast<char>('a' + t));
            for (int i = 0; i < kEach; ++i) EXPECT_TRUE(files::AppendRecords(c.at("log"), 8, record.data(), 1));
        });
    for (auto& th : threads) th.join();
    const std::string disk = ReadFile(c.at("log"));
    ASSERT_EQ(disk.size(), 8u * kThreads * kEach);
    // Every append was synced: each state holds the log as it is on the disk.
    for (const Model model : kModels)
        EXPECT_EQ(ContentsOf(States(rec, c, model), "log"), std::set<std::string>{disk});
}
