// The reply-log viewer: "RL.dat" read whole, deletes and clears that keep what the engine
// appends meanwhile, and the export read back by freexl and xlrd.
#include "AutoReplyFixture.h"
#include "contacts/AutoReplyDialogs.h"
#include "contacts/AutoReplyLog.h"
#include "platform/AtomicFile.h"
#include "platform/Seams.h"
#include "support/PowerCut.h"
#include "support/XlsReadBack.h"
#include "uikit/SkinButton.h"
#include "uikit/SortListCtrl.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

using namespace autoreply;
using namespace autoreplytest;

namespace {

// Builds one log record image with a fixed time. The port defaults to empty, which leaves that
// field all zero.
std::string Record(const std::string& status, const std::string& mobile, const std::string& query,
                   const std::string& reply, const std::string& port = "") {
    AutoReplyLogRecord r{};
    msgrec::SetField(r.status, status);
    msgrec::SetField(r.time, "2026-12-10 08:30:05");
    msgrec::SetField(r.mobile, mobile);
    msgrec::SetField(r.query, query);
    msgrec::SetField(r.reply, reply);
    msgrec::SetField(r.port, port);
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}
// Record i has a distinct mobile number (i = 7 gives 13910000007) and the query "q<i>", so its
// identity and order can be checked through the query column.
std::string Numbered(int i) { return Record("已回复", "139" + std::to_string(10000000 + i), "q" + std::to_string(i), "r"); }

// The query column of the view's rows, in display order.
std::vector<std::string> Queries(CReplyLogView& v) {
    std::vector<std::string> out;
    for (const rows::RowData& r : v.Rows().Snapshot()) out.push_back(r.cells[kLogQuery]);
    return out;
}
// The query field of each whole record now in the log file, in file order.
std::vector<std::string> FileQueries() {
    std::vector<std::string> out;
    for (const AutoReplyLogRecord& r : ReadLog()) out.push_back(codec::FromGbkField(r.query, sizeof r.query));
    return out;
}
// Tests choose rows by position but hand ids to Delete and FileIndex.
rows::RowId IdAt(CReplyLogView& v, std::size_t i) { return v.Rows().IdAt(i); }

class AutoReplyLog : public ::testing::Test {
protected:
    std::string LogPath() const { return dir.file(kLogFileName); }
    void Write(const std::string& bytes) { testsupport::WriteFile(LogPath(), bytes); }
    testsupport::TempAppDir dir;
};

TEST_F(AutoReplyLog, LoadsWholeRecordsInFileOrder) {
    CReplyLogView v;
    v.Load(LogPath());  // missing
    EXPECT_EQ(v.Rows().Count(), 0u);
    // An empty file, like a missing one, gives no rows.
    Write("");
    v.Load(LogPath());
    EXPECT_EQ(v.Rows().Count(), 0u);

    // The trailing partial record "torn" is ignored, and only the two whole records load.
    Write(Record("未回复", "13900000001", "查询", "<未设置循环回复内容>", "COM1") + Numbered(1) + "torn");
    v.Load(LogPath());
    ASSERT_EQ(v.Rows().Count(), 2u);
    const rows::RowData r = v.Rows().Snapshot()[0];
    // Fields the record leaves unset come back as empty cells. The port is the last of the eight
    // cells.
    EXPECT_EQ(r.cells, (std::vector<std::string>{"未回复", "2026-12-10 08:30:05", "", "13900000001", "查询",
                                                 "<未设置循环回复内容>", "", "COM1"}));
    // FileIndex maps a row back to its record's position in the file.
    EXPECT_EQ(v.FileIndex(IdAt(v, 1)), 1);

    // A log big enough to be read in several slices side by side.
    std::string big;
    // 60000 records. The FileIndex check below samples every 997th row across the whole range.
    for (int i = 0; i < 60000; ++i) big += Numbered(i);
    Write(big + "torn");
    v.Load(LogPath());
    ASSERT_EQ(v.Rows().Count(), 60000u);
    const std::vector<std::string> queries = Queries(v);
    for (int i = 0; i < 60000; ++i) ASSERT_EQ(queries[i], "q" + std::to_string(i));
    for (int i = 0; i < 60000; i += 997) ASSERT_EQ(v.FileIndex(IdAt(v, i)), i);
}

TEST_F(AutoReplyLog, DeleteRemovesTheRecordsOfTheRows) {
    // Identical records: the one of the selected row goes, by its place.
    const std::string same = Numbered(7);
    // The file holds q0, q7, q7, q3, q7 and then the bytes of a torn tail.
    Write(Numbered(0) + same + same + Numbered(3) + same + "tail");
    CReplyLogView v;
    v.Load(LogPath());
    // Rows 2 and 0, given out of order, remove file records 2 and 0, even though record 1 is
    // byte-identical to record 2. The tail bytes are kept untouched.
    ASSERT_TRUE(v.Delete({IdAt(v, 2), IdAt(v, 0)}));
    EXPECT_EQ(Queries(v), (std::vector<std::string>{"q7", "q3", "q7"}));
    EXPECT_EQ(testsupport::ReadFile(LogPath()), same + Numbered(3) + same + "tail");
    // The rows left know their new places.
    EXPECT_EQ(v.FileIndex(IdAt(v, 2)), 2);
    ASSERT_TRUE(v.Delete({IdAt(v, 2)}));
    EXPECT_EQ(testsupport::ReadFile(LogPath()), same + Numbered(3) + "tail");

    // A record changed under the viewer stays; its row goes.
    Write(Numbered(5) + Numbered(3));
    // Delete still succeeds. The record that no longer matches is kept, and only its row leaves
    // the view.
    ASSERT_TRUE(v.Delete({IdAt(v, 0)}));
    EXPECT_EQ(testsupport::ReadFile(LogPath()), Numbered(5) + Numbered(3));
    EXPECT_EQ(Queries(v), (std::vector<std::string>{"q3"}));
}

TEST_F(AutoReplyLog, ClearKeepsRecordsAppendedSinceTheViewerOpened) {
    Write(Numbered(0) + Numbered(1));
    CReplyLogView v;
    v.Load(LogPath());
    const std::string later = Numbered(2);
    // Stands in for the engine appending after the viewer loaded.
    ASSERT_TRUE(files::AppendRecords(LogPath(), kLogRecordSize, later.data(), 1));
    ASSERT_TRUE(v.Clear());
    EXPECT_EQ(v.Rows().Count(), 0u);
    // Only the records the viewer loaded are removed, and the later one stays.
    EXPECT_EQ(testsupport::ReadFile(LogPath()), later);
}

TEST_F(AutoReplyLog, ALogThatCannotBeReadKeepsTheRows) {
    Write(Numbered(0) + Numbered(1));
    CReplyLogView v;
    v.Load(LogPath());
    // Something that opens but does not read as a file (root reads and writes anywhere).
    std::filesystem::remove(LogPath());
    // Both operations must fail, keep both rows and leave the directory where it is.
    std::filesystem::create_directory(LogPath());
    EXPECT_FALSE(v.Delete({IdAt(v, 0)}));
    EXPECT_FALSE(v.Clear());
    EXPECT_EQ(v.Rows().Count(), 2u);
    EXPECT_TRUE(std::filesystem::is_directory(LogPath()));
}

TEST(AutoReplyLogThreads, DeleteAndClearWhileTheEngineAppends) {
    testsupport::TempAppDir dir;
    const std::string path = dir.file(kLogFileName);
    std::string image;
    for (int i = 0; i < 200; ++i) image += Numbered(i);
    testsupport::WriteFile(path, image);
    CReplyLogView v;
    v.Load(path);

    CAutoReply engine;
    std::atomic<int> appended{0};
    std::atomic<bool> stop{false};
    // The engine appends from another thread while the viewer deletes and clears.
    std::thread appender([&] {
        while (!stop) {
            AutoReplyLogRecord r{};
            msgrec::SetField(r.status, "已回复");
            // Each query carries its sequence number, so the final file can be checked for loss,
            // duplication and order.
            msgrec::SetField(r.query, "new" + std::to_string(appended.load()));
            engine.AppendLog(r);
            ++appended;
        }
    });
    // Waits until the appender is running before the delete starts.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return appended >= 20; }));
    std::vector<rows::RowId> picked;
    // Every third loaded row, 67 rows in all.
    for (std::size_t i = 0; i < 200; i += 3) picked.push_back(IdAt(v, i));
    const bool deleted = v.Delete(picked);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return appended >= 60; }));
    // Clear runs after at least 40 more appends and must remove only the loaded records that are
    // left.
    const bool cleared = v.Clear();
    const int before = appended;
    // Appends keep going past the clear before the thread stops.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return appended >= before + 20; }));
    stop = true;
    appender.join();
    // Asserted only after join, so a failing assert cannot leave the thread running.
    ASSERT_TRUE(deleted);
    ASSERT_TRUE(cleared);

    // Only the appended records are left, every one of them, in order.
    const std::vector<std::string> left = FileQueries();
    // Every loaded record is gone, and every appended one remains, with none lost or doubled.
    ASSERT_EQ(left.size(), static_cast<std::size_t>(appended.load()));
    for (int i = 0; i < appended; ++i) EXPECT_EQ(left[i], "new" + std::to_string(i));
}

TEST_F(AutoReplyLog, DeleteWhileAppendingRemovesExactlyTheSelection) {
    std::string image;
    for (int i = 0; i < 50; ++i) image += Numbered(i);
    Write(image);
    CReplyLogView v;
    v.Load(LogPath());
    const std::string later = Numbered(99);
    // The appended record sits after all the loaded ones.
    ASSERT_TRUE(files::AppendRecords(LogPath(), kLogRecordSize, later.data(), 1));
    // Deletes the last loaded row, which the appended record now directly follows, and one row
    // from the middle.
    ASSERT_TRUE(v.Delete({IdAt(v, 49), IdAt(v, 10)}));
    std::vector<std::string> expect;
    for (int i = 0; i < 50; ++i)
        if (i != 10 && i != 49) expect.push_back("q" + std::to_string(i));
    EXPECT_EQ(Queries(v), expect);
    expect.push_back("q99");
    EXPECT_EQ(FileQueries(), expect);
}

// ---- Under a power cut -----------------------------------------------------------------------------

namespace {
using powercut::Model;
using powercut::Op;
using powercut::Recorder;

// The record string must hold at least a whole record, because sizeof r bytes are copied.
std::string Mobile(const std::string& record) {
    AutoReplyLogRecord r;
    std::memcpy(&r, record.data(), sizeof r);
    return codec::FromGbkField(r.mobile, sizeof r.mobile);
}
// The senders of the whole records of a reply log.
std::vector<std::string> SendersIn(const std::string& path) {
    const std::string bytes = testsupport::ReadFile(path);
    std::vector<std::string> out;
    // Steps by whole records, so a torn tail is skipped.
    for (std::size_t at = 0; at + kLogRecordSize <= bytes.size(); at += kLogRecordSize)
        out.push_back(Mobile(bytes.substr(at, kLogRecordSize)));
    return out;
}
// Points the program path at one recovered state for this scope and restores it afterwards, so an
// engine built in between appends to that state's log.
struct AppPathAt {
    std::string old = g_strAppPath;
    explicit AppPathAt(const std::string& dir) { g_strAppPath = dir; }
    ~AppPathAt() { g_strAppPath = old; }
};
}  // namespace

class ReplyLogPowerCut : public autoreplytest::EngineFixture {};

// Each file operation is recorded, and the disk states left by a power cut at each step are
// checked under two file-system models, once with older records in the log and once without.
TEST_F(ReplyLogPowerCut, EveryAcknowledgedRecordIsOnTheDiskAndNoneIsThereTwice) {
    for (const bool oldLog : {true, false}) {
        SCOPED_TRACE(oldLog ? "an old log" : "a new log");
        Fresh();
        const std::string path = dir.file(kLogFileName);
        if (oldLog) testsupport::WriteFile(path, Numbered(0) + Numbered(1) + Numbered(2));
        engine->KeywordList().Append({"查询", "您好"});
        QTemporaryDir outDir;
        // Records file operations in the test folder from here on. Mark gives the current step
        // number.
        Recorder rec(dir.path());
        // From step `mark` on (up to step `until`, where its deletion begins), sender there or gone.
        struct Ack {
            std::size_t mark;
            std::string sender;
            bool there;
            std::size_t until = static_cast<std::size_t>(-1);
        };
        std::vector<Ack> acks;
        // An ack is taken right after its operation returns, so from that step on the sender's
        // presence must hold.
        const auto ack = [&](const std::string& sender, bool there = true) { acks.push_back({rec.Mark(), sender, there}); };

        EXPECT_EQ(engine->ProcessIncoming("13800000010", "查询", 0), 1);  // an answer: its record at once
        ack("13800000010");
        // Inside a run, the record of an unanswered message waits in memory.
        engine->BeginRun();
        engine->ProcessIncoming("13800000011", "x", 0);
        EXPECT_EQ(engine->ProcessIncoming("13800000012", "查询", 0), 1);  // takes the waiting one along
        ack("13800000011");
        ack("13800000012");
        engine->ProcessIncoming("13800000013", "x", 0);
        // EndRun writes the record still waiting and must succeed.
        ASSERT_TRUE(engine->EndRun());
        ack("13800000013");
        // The viewer deletes the first answer's record and an old one.
        const std::set<std::string> deleted = {"13800000010", Mobile(Numbered(1))};
        CReplyLogView view;
        view.Load(path);
        std::vector<rows::RowId> picked;
        for (std::size_t i = 0; i < view.Rows().Count(); ++i)
            if (deleted.count(view.Rows().Snapshot()[i].cells[kLogMobile])) picked.push_back(IdAt(view, i));
        for (Ack& a : acks)
            if (deleted.count(a.sender)) a.until = rec.Mark();
        ASSERT_TRUE(view.Delete(picked));
        // Once the delete has returned, these senders must be absent.
        for (const std::string& d : deleted) ack(d, false);
        engine->ProcessIncoming("13800000014", "x", 0);
        ack("13800000014");
        // Every recorded operation must be one the models can replay.
        EXPECT_TRUE(rec.Unmodelled().empty());

        // The order in which records were first written. Any recovered log must be a subsequence
        // of it, and without the old log the first three are simply absent.
        const std::vector<std::string> order = {Mobile(Numbered(0)), Mobile(Numbered(1)), Mobile(Numbered(2)),
                                                "13800000010", "13800000011", "13800000012", "13800000013", "13800000014"};
        for (const Model model : {Model::Posix, Model::Ext4Ordered}) {
            // Cuts at every step from 0 through the last, inclusive.
            for (std::size_t cut = 0; cut <= rec.Mark(); ++cut) {
                rec.ForEachState(cut, model, outDir.path().toStdString(), [&](const std::string& state, const std::string& what) {
                    const std::vector<std::string> got = SendersIn(state + "/" + kLogFileName);
                    // In order, each at most once.
                    std::size_t k = 0;
                    for (const std::string& s : got) {
                        while (k < order.size() && order[k] != s) ++k;
                        // k runs past the end when s is not found in the rest of the order, which
                        // means a repeat or a reordering.
                        EXPECT_LT(k++, order.size()) << what << ": " << s << " out of order or twice";
                    }
                    for (const Ack& a : acks) {
                        // An ack holds only from its mark up to the start of its deletion.
                        if (a.mark <= cut && cut <= a.until) {
                            EXPECT_EQ(std::count(got.begin(), got.end(), a.sender), a.there ? 1 : 0) << what << ": " << a.sender;
                        }
                    }
                    // The next append of a new run cuts a torn tail back to the last whole record.
                    AppPathAt at(state);
                    AutoReplyLogRecord next{};
                    msgrec::SetField(next.mobile, "13800000099");
                    // A fresh engine must append successfully to any recovered state. Afterwards
                    // the file must hold exactly the recovered whole records plus the new one,
                    // with no torn bytes left.
                    EXPECT_TRUE(CAutoReply().AppendLog(next)) << what;
                    std::vector<std::string> after = got;
                    after.push_back("13800000099");
                    EXPECT_EQ(SendersIn(state + "/" + kLogFileName), after) << what;
                    EXPECT_EQ(testsupport::ReadFile(state + "/" + kLogFileName).size(), after.size() * kLogRecordSize) << what;
                });
                // Stops at the first failing cut so one fault doesn't repeat for every later step.
                if (HasFailure()) return;
            }
        }
    }
}

TEST_F(ReplyLogPowerCut, AFailedWriteOrSyncIsNamedAndItsRecordsGoWithTheNextAppend) {
    for (const Op op : {Op::Write, Op::Sync}) {
        SCOPED_TRACE(op == Op::Write ? "write" : "sync");
        Fresh();
        // Removed so the search below sees only this round's message.
        std::remove(dir.file("RunLog.txt").c_str());
        engine->KeywordList().Append({"查询", "您好"});
        QTemporaryDir outDir;
        Recorder rec(dir.path());
        engine->BeginRun();
        engine->ProcessIncoming("13800000001", "x", 0);
        // Fails only the next operation of that kind on the log file.
        rec.FailNext(op, kLogFileName);
        EXPECT_FALSE(engine->EndRun());
        // The failed flush leaves nothing in the file.
        EXPECT_EQ(SendersIn(dir.file(kLogFileName)), std::vector<std::string>{});
        EXPECT_NE(codec::FromGbk(testsupport::ReadFile(dir.file("RunLog.txt"))).find("自动回复记录未能写入，1条稍后再写"),
                  std::string::npos);
        // No state after a power cut at that point holds the record either.
        for (const Model model : {Model::Posix, Model::Ext4Ordered})
            rec.ForEachState(rec.Mark(), model, outDir.path().toStdString(), [&](const std::string& state, const std::string& what) {
                EXPECT_EQ(SendersIn(state + "/" + kLogFileName), std::vector<std::string>{}) << what;
            });
        // The next record takes the one that waited along, each once.
        EXPECT_EQ(engine->ProcessIncoming("13800000002", "查询", 0), 1);
        EXPECT_EQ(SendersIn(dir.file(kLogFileName)), (std::vector<std::string>{"13800000001", "13800000002"}));
    }
}

// ---- The dialog ------------------------------------------------------------------------------------

class AutoReplyRecordDialog : public AutoReplyLog {
protected:
    // Every message box in these tests goes through Answer, which records its text and returns
    // `answer`.
    void SetUp() override { box = std::make_unique<seam::ScopedMessageBox>(Answer()); }
    seam::MessageBoxFn Answer() {
        return [this](const std::string& t, int) {
            messages.push_back(t);
            return answer;
        };
    }
    std::vector<std::string> messages;
    // 1 confirms and 0 refuses, as the delete below shows.
    int answer = 1;
    std::unique_ptr<seam::ScopedMessageBox> box;
};

TEST_F(AutoReplyRecordDialog, DeleteClearAndTheirQuestions) {
    CAutoReplyRecordDlg empty;
    empty.ShowForHook();
    // Six visible columns, while each row carries eight cells.
    EXPECT_EQ(empty.m_list->GetColumnCount(), 6);
    EXPECT_TRUE(empty.m_list->GridLines());
    // With an empty list, each button only shows its notice and asks nothing.
    empty.m_btnDelete->click();
    empty.m_btnClear->click();
    empty.m_btnExport->click();
    EXPECT_EQ(messages, (std::vector<std::string>{"请先选择要删除的彩信查询记录！", "列表中没有可清除的彩信查询记录！",
                                                  "列表中没有可导出的彩信查询记录！"}));

    Write(Numbered(0) + Numbered(1) + Numbered(2));
    CAutoReplyRecordDlg dlg;
    dlg.ShowForHook();
    ASSERT_EQ(dlg.m_list->GetItemCount(), 3);
    messages.clear();
    dlg.m_list->SetItemSelected(1, true);
    // A refused confirmation leaves the list and the file alone, but the question is still
    // recorded.
    answer = 0;
    dlg.m_btnDelete->click();
    EXPECT_EQ(dlg.m_list->GetItemCount(), 3);
    answer = 1;
    dlg.m_btnDelete->click();
    EXPECT_EQ(dlg.m_list->GetItemCount(), 2);
    EXPECT_EQ(FileQueries(), (std::vector<std::string>{"q0", "q2"}));
    dlg.m_btnClear->click();
    EXPECT_EQ(dlg.m_list->GetItemCount(), 0);
    // With nothing appended since the load, clearing leaves an empty file.
    EXPECT_EQ(testsupport::ReadFile(LogPath()), "");
    EXPECT_EQ(messages, (std::vector<std::string>{"真的要删除选中的彩信查询记录吗？", "真的要删除选中的彩信查询记录吗？",
                                                  "真的要清空列表中的所有彩信查询记录吗？"}));
}

TEST_F(AutoReplyRecordDialog, ExportReadBack) {
    // An apostrophe, a backslash and records with empty fields go through the export.
    Write(Record("已回复", "13900000001", "it's", "彩信文件：G\\N", "COM3") + Record("查询限制", "", "", "") +
          Record("未回复", "13900000002", "天气", "<未设置循环回复内容>"));
    const std::string xls = dir.file("out.xls");
    // A file already at the target path is replaced.
    testsupport::WriteFile(xls, "old content");
    std::vector<seam::FileDialogRequest> asked;
    seam::ScopedFileDialog files([&](const seam::FileDialogRequest& r) {
        asked.push_back(r);
        return std::optional<std::string>(xls);
    });
    CAutoReplyRecordDlg dlg;
    dlg.ShowForHook();
    // Saves a screenshot only when SMS_RENDER_DIR is set; processEvents lets the dialog lay out
    // first.
    if (const char* out = std::getenv("SMS_RENDER_DIR")) {
        QCoreApplication::processEvents();
        dlg.grab().save(QString(out) + "/autoreply-log.png");
    }
    dlg.m_btnExport->click();
    EXPECT_EQ(messages, std::vector<std::string>{"Excel文件写入成功！"});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].save);
    EXPECT_EQ(asked[0].title, "输入记录保存的Excel文件名");
    EXPECT_EQ(asked[0].defaultExt, "XLS");

    // Empty fields export as a single space, and the name column is always blank here.
    const xlsread::Rows expect = {
        {"状态", "时间", "姓名", "手机号", "查询短信内容", "彩信名称", "途经串口"},
        {"已回复", "2026-12-10 08:30:05", " ", "13900000001", "it's", "彩信文件：G\\N", "COM3"},
        {"查询限制", "2026-12-10 08:30:05", " ", " ", " ", " ", " "},
        {"未回复", "2026-12-10 08:30:05", " ", "13900000002", "天气", "<未设置循环回复内容>", " "},
    };
    // The export is read back by two separate readers: freexl here and xlrd through Python below.
    const xlsread::Sheet sheet = xlsread::ReadFreexl(xls);
    ASSERT_EQ(sheet.error, 0);
    EXPECT_EQ(sheet.name, "彩信记录");
    EXPECT_EQ(sheet.rows, expect);
    // The xlrd dump gives the sheet name, then the row count including the header, then
    // pipe-joined rows.
    std::string dump = "彩信记录\n4\n";
    for (const auto& row : expect) {
        for (std::size_t i = 0; i < row.size(); ++i) dump += (i ? "|" : "") + row[i];
        dump += "\n";
    }
    EXPECT_EQ(xlsread::RunPython(xlsread::kXlrdDump, xls), dump);
}

TEST_F(AutoReplyRecordDialog, ExportFailures) {
    Write(Numbered(0));
    CAutoReplyRecordDlg dlg;
    dlg.ShowForHook();
    // A folder of that name is not deleted.
    const std::string folder = dir.file("folder.xls");
    // A directory at the chosen path can't be deleted, so the export reports that and stops.
    std::filesystem::create_directory(folder);
    {
        seam::ScopedFileDialog files([&](const seam::FileDialogRequest&) { return std::optional<std::string>(folder); });
        dlg.m_btnExport->click();
    }
    // A target whose folder is missing cannot be written.
    {
        seam::ScopedFileDialog files(
            [&](const seam::FileDialogRequest&) { return std::optional<std::string>(dir.file("none/out.xls")); });
        dlg.m_btnExport->click();
    }
    EXPECT_EQ(messages, (std::vector<std::string>{"删除原有Excel文件失败！\n请选择新的Excel文件名",
                                                  "Excel驱动没有安装，Excel文件写入失败！"}));
    // The export doesn't create missing folders.
    EXPECT_FALSE(std::filesystem::exists(dir.file("none")));

    // More rows than one sheet holds: the first 65,535 written, the others told.
    rows::RowStore many(kLogCells);
    // 65537 empty rows, two more than the 65535 that fit under the header row.
    std::vector<rows::PackedRow> packed(65537);
    many.AssignPacked(std::move(packed));
    EXPECT_EQ(ExportLog(many, dir.file("many.xls")),
              "Excel 97-2003工作表最多容纳65535行记录：已写入65535行，其余2行未导出！");
    // The header plus 65535 data rows.
    EXPECT_EQ(xlsread::ReadFreexl(dir.file("many.xls")).rows.size(), 65536u);
    many.Remove(many.IdAt(0));  // exactly one row past the sheet
    EXPECT_EQ(ExportLog(many, dir.file("many.xls")),
              "Excel 97-2003工作表最多容纳65535行记录：已写入65535行，其余1行未导出！");
    EXPECT_EQ(xlsread::ReadFreexl(dir.file("many.xls")).rows.size(), 65536u);
    many.Remove(many.IdAt(0));
    // At 65535 rows everything fits.
    EXPECT_EQ(ExportLog(many, dir.file("many.xls")), "Excel文件写入成功！");
}

}  // namespace
