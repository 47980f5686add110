// A write or a sync of the queues' files that fails (a full disk, an I/O error): nothing is
// acknowledged that is not on the disk, the failure is named in the run log, and nothing on the
// disk is lost.
#include "QueueTestSupport.h"

#include "core/QueueJournal.h"
#include "core/RecordForward.h"
#include "core/SmsBatch.h"
#include "platform/AppPath.h"
#include "platform/TextCodec.h"
#include "support/PowerCut.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace queuetest;
using powercut::Op;

namespace {

std::string RunLog(const Pages& p) { return codec::FromGbk(testsupport::ReadFile(p.dir.file("RunLog.txt"))); }

std::vector<std::string> Texts(const rows::RowStore& s) { return Column(s, queue::kColText); }

// A backend over the current one whose next write of at least `from` bytes to a path holding
// `part` writes its first half and then fails, as a disk that fills up in the middle does.
class HalfWrite : public powercut::Layered {
public:
    HalfWrite(std::string part, std::size_t from) : m_part(std::move(part)), m_from(from) {}
    bool hit = false;

    int Open(const std::string& path, files::OpenMode how, unsigned mode) override {
        const int h = Below().Open(path, how, mode);
        if (h >= 0) m_paths[h] = path;
        return h;
    }
    bool Close(int h) override {
        m_paths.erase(h);
        return Below().Close(h);
    }
    bool WriteAt(int h, const void* b, std::size_t n, long long o) override {
        if (!hit && n >= m_from && m_paths[h].find(m_part) != std::string::npos) {
            hit = true;
            Below().WriteAt(h, b, n / 2, o);
            errno = ENOSPC;
            return false;
        }
        return Below().WriteAt(h, b, n, o);
    }

private:
    std::string m_part;
    std::size_t m_from;
    std::map<int, std::string> m_paths;
};

// Each writer road, and the list and journal it writes.
struct Road {
    const char* what;
    std::function<PendingQueues::Queued(Pages&, int id)> call;
    std::function<rows::RowStore&(Pages&)> list;
    const char* journal;
};

const Road kRoads[] = {
    {"one row", [](Pages& p, int id) { return p.sms->AddSMSItem(id, "1380000000" + std::to_string(id % 10), "", "t" + std::to_string(id), "", 0); },
     [](Pages& p) -> rows::RowStore& { return p.sms->Immediate(); }, "SMSMsgWS.dat.jnl"},
    {"bulk", [](Pages& p, int id) {
         return p.sms->AddSMSItems({{id, "13900000001", "", "t" + std::to_string(id)}, {id + 1, "13900000002", "", "u"}});
     },
     [](Pages& p) -> rows::RowStore& { return p.sms->Immediate(); }, "SMSMsgWS.dat.jnl"},
    {"MMS", [](Pages& p, int id) { return p.mms->AddMMSItem(id, "13700000001", "a.gif#", "t" + std::to_string(id), "G\\N", "", 0); },
     [](Pages& p) -> rows::RowStore& { return p.mms->Immediate(); }, "MsgWS.dat.jnl"},
    {"timed", [](Pages& p, int id) { return p.sms->AddSMSItem(id, "13600000001 13600000002", "", "t" + std::to_string(id), "2030-01-01 08:00:00", 0); },
     [](Pages& p) -> rows::RowStore& { return p.sms->Timed(); }, "MsgTS.dat.jnl"},
    {"the MMS page's batch", [](Pages& p, int id) {
         PendingQueues::Batch b(*p.mms);
         for (int i = 0; i < 3; ++i) b.AddMMSItem(id + i, "1350000000" + std::to_string(i), "a.gif#", "t" + std::to_string(id), "G\\N", "", 0);
         return b.Commit();
     },
     [](Pages& p) -> rows::RowStore& { return p.mms->Immediate(); }, "MsgWS.dat.jnl"},
};

TEST(QueueFailure, AWriterCallThatCannotReachTheDiskQueuesNothingAndSaysSo) {
    for (const Road& road : kRoads)
        for (const Op op : {Op::Write, Op::Sync}) {
            SCOPED_TRACE(std::string(road.what) + (op == Op::Write ? ", write fails" : ", sync fails"));
            Pages p;
            p.LoadBoth();
            ASSERT_FALSE(road.call(p, 10).failed);
            p.SaveBoth();
            ASSERT_FALSE(road.call(p, 20).failed);
            const std::vector<std::string> before = Texts(road.list(p));
            const std::string journal = testsupport::ReadFile(p.dir.file(road.journal));
            {
                powercut::Recorder rec(p.dir.path());
                rec.FailNext(op, road.journal);
                const PendingQueues::Queued q = road.call(p, 30);
                EXPECT_TRUE(q.failed);
                EXPECT_EQ(q.rows, 0u);
            }
            EXPECT_EQ(Texts(road.list(p)), before);
            EXPECT_EQ(testsupport::ReadFile(p.dir.file(road.journal)), journal) << "cut back";
            EXPECT_NE(RunLog(p).find("无法写入队列日志"), std::string::npos);
            // The next call goes in behind the whole entries; a restart loads each row once.
            ASSERT_FALSE(road.call(p, 40).failed);
            const std::vector<std::string> after = Texts(road.list(p));
            p.Restart();
            p.LoadBoth();
            EXPECT_EQ(Texts(road.list(p)), after);
            EXPECT_EQ(after.size(), before.size() * 3 / 2);
        }
}

// A removal of 22,000 rows in one call is one journal write of more than 1 MiB (the straight
// road past the write buffer); cut off in its middle, it is cut back like a small one.
TEST(QueueFailure, ALargeEntryWrittenHalfIsCutBackAndNamed) {
    constexpr int kRows = 22000;
    static_assert(kRows * qjournal::kEntrySize >= (std::size_t{1} << 20));
    Pages p;
    p.LoadBoth();
    std::vector<PendingQueues::SmsItem> items;
    for (int i = 0; i < kRows; ++i) items.push_back({i + 1, std::to_string(13800000000LL + i), "", "t"});
    ASSERT_EQ(p.sms->AddSMSItems(std::move(items)).rows, std::size_t(kRows));
    p.SaveBoth();
    ASSERT_FALSE(p.sms->AddSMSItem(kRows + 1, "13900000000", "", "after the save", "", 0).failed);
    const std::string journal = testsupport::ReadFile(p.sms->Journal().Path());
    CSmsBatch batch(p.sms->Immediate());
    batch.SetJournal(&p.sms->Journal());
    {
        HalfWrite half(".jnl", std::size_t{1} << 20);
        // The user's cancel of them all: the rows leave the list all the same (the next save
        // carries it), but the journal holds no part of the entry.
        EXPECT_EQ(batch.DeleteRows(p.sms->Immediate().Ids()), std::size_t(kRows + 1));
        EXPECT_TRUE(half.hit);
    }
    EXPECT_EQ(testsupport::ReadFile(p.sms->Journal().Path()), journal);
    EXPECT_NE(RunLog(p).find("无法写入队列日志 SMSMsgWS.dat.jnl"), std::string::npos);
    ASSERT_FALSE(p.sms->AddSMSItem(kRows + 2, "13900000001", "", "next", "", 0).failed);
    p.Restart();
    p.LoadBoth();
    EXPECT_EQ(p.sms->Immediate().Count(), std::size_t(kRows + 2));
    EXPECT_EQ(Texts(p.sms->Immediate()).back(), "next");
}

// Every step of a whole save that can fail: the rows come back once each at the next start,
// those queued while the save ran among them; before the rename the old file stays.
TEST(QueueFailure, ASaveThatFailsAtAnyStepLosesAndRepeatsNothing) {
    const struct {
        const char* what;
        Op op;
        const char* part;
        bool oldFileStays;
    } cases[] = {
        {"the new file's write", Op::Write, "SMSMsgWS.dat.tmp", true},
        {"the new file's sync", Op::Sync, "SMSMsgWS.dat.tmp", true},
        {"the link's write", Op::Write, "SMSMsgWS.dat.jnl", true},
        {"the link's sync", Op::Sync, "SMSMsgWS.dat.jnl", true},
        {"the rename", Op::Rename, "SMSMsgWS.dat", true},
        {"the folder's sync", Op::SyncDir, "", false},
        {"the journal's cut", Op::Truncate, "SMSMsgWS.dat.jnl", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pages p;
        p.LoadBoth();
        for (int i = 0; i < 5; ++i) ASSERT_FALSE(p.sms->AddSMSItem(i, std::to_string(13800000000LL + i), "", "a", "", 0).failed);
        p.SaveBoth();
        const std::string oldFile = testsupport::ReadFile(p.dir.file("SMSMsgWS.dat"));
        for (int i = 5; i < 9; ++i) ASSERT_FALSE(p.sms->AddSMSItem(i, std::to_string(13800000000LL + i), "", "b", "", 0).failed);
        std::vector<rows::RowData> first = p.sms->Immediate().Snapshot();
        p.sms->Journal().Apply({qjournal::Removed(first[0].cells)}, [&] { p.sms->Immediate().Remove(first[0].id); });
        const std::vector<std::string> want = Column(p.sms->Immediate(), queue::kColNumber);
        {
            powercut::Recorder rec(p.dir.path());
            rec.FailNext(c.op, c.part);
            p.sms->SaveImmediate();
        }
        if (c.oldFileStays) {
            EXPECT_EQ(testsupport::ReadFile(p.dir.file("SMSMsgWS.dat")), oldFile);
        }
        EXPECT_TRUE(RunLog(p).find("队列文件") != std::string::npos || RunLog(p).find("队列日志") != std::string::npos);
        p.Restart();
        p.LoadBoth();
        EXPECT_EQ(Column(p.sms->Immediate(), queue::kColNumber), want);
        // And the next save and start agree too.
        p.SaveBoth();
        p.Restart();
        p.LoadBoth();
        EXPECT_EQ(Column(p.sms->Immediate(), queue::kColNumber), want);
    }
}

TEST(QueueFailure, ADueEntryWhoseRowsCannotBeQueuedStaysDue) {
    ClockGuard clock;
    for (const bool cyclic : {false, true}) {
        SCOPED_TRACE(cyclic ? "cyclic" : "timed");
        Pages p;
        p.LoadBoth();
        ASSERT_FALSE(p.sms->AddSMSItem(1, "13800000001 13800000002", "", "due", cyclic ? "[每日]8时30分" : "2026-12-08 08:00:00", 0).failed);
        clk::SetFixed(2026, 12, 8, 8, 30, 0);
        const std::vector<std::string> lastSend = Column(p.sms->Cyclic(), queue::kColSubmitTime);
        const auto fire = [&] {
            if (cyclic) p.sms->CheckCyclicItems(1000);
            else p.sms->CheckTimedItems();
        };
        {
            powercut::Recorder rec(p.dir.path());
            rec.FailNext(Op::Sync, "SMSMsgWS.dat.jnl");
            fire();
        }
        EXPECT_EQ(p.sms->Immediate().Count(), 0u);
        ASSERT_EQ((cyclic ? p.sms->Cyclic() : p.sms->Timed()).Count(), 1u);
        EXPECT_EQ(Column(p.sms->Cyclic(), queue::kColSubmitTime), lastSend);
        EXPECT_NE(RunLog(p).find("无法写入队列日志 SMSMsgWS.dat.jnl"), std::string::npos);
        fire();  // the next tick
        EXPECT_EQ(p.sms->Immediate().Count(), 2u);
        EXPECT_EQ((cyclic ? p.sms->Cyclic() : p.sms->Timed()).Count(), cyclic ? 1u : 0u);
        p.Restart();
        p.LoadBoth();
        clk::SetFixed(2026, 12, 8, 8, 31, 0);
        fire();
        EXPECT_EQ(p.sms->Immediate().Count(), 2u) << "fired once";
    }
}

// The sent batch's records are on the disk before its rows' removal is journalled; records the
// log cannot take are named, and the rows still leave (the platform has them).
TEST(QueueFailure, ASentBatchIsRecordedBeforeItsRowsLeave) {
    for (const bool stored : {true, false}) {
        Pages p;
        p.LoadBoth();
        for (int i = 0; i < 3; ++i) p.sms->AddSMSItem(i, std::to_string(13800000000LL + i), "", "a", "", 0);
        CSmsBatch batch(p.sms->Immediate());
        batch.SetJournal(&p.sms->Journal());
        const std::size_t journalBefore = testsupport::ReadFile(p.sms->Journal().Path()).size();
        std::size_t journalAtRecords = 0, records = 0;
        batch.SetRecordsSink([&](const MsgRecord*, std::size_t n) {
            journalAtRecords = testsupport::ReadFile(p.sms->Journal().Path()).size();
            records += n;
            return stored;
        });
        std::string numbers, text;
        ASSERT_EQ(batch.FetchSMSBatch(0, numbers, text), 3);
        batch.FinishSMSBatch(0, 1, 3);
        EXPECT_EQ(records, 3u);
        EXPECT_EQ(journalAtRecords, journalBefore) << "records first, in one call";
        EXPECT_EQ(p.sms->Immediate().Count(), 0u);
        EXPECT_EQ(p.sms->Journal().Read().size(), 6u);  // three additions, then the removals in one append
        EXPECT_EQ(RunLog(p).find("没有记录") != std::string::npos, !stored);
    }
}

// A resend or forward stops at the writer call that failed; what went in before stays.
TEST(QueueFailure, AResendOrForwardStopsAtTheFailedCall) {
    Pages p;
    p.LoadBoth();
    std::vector<recforward::RecordRow> rows;
    for (int i = 0; i < 10; ++i) rows.push_back({"已发送短信", "", std::to_string(13800000000LL + i), "重发", "", ""});
    const std::vector<std::string> numbers = {"13900000001", "13900000002", "13900000003", "13900000004"};
    recforward::ResendResult res;
    int forwarded = 0;
    bool forwardFailed = false;
    {
        powercut::Recorder rec(p.dir.path());
        rec.FailNext(Op::Write, "SMSMsgWS.dat.jnl");
        res = recforward::ResendRecords(rows, recforward::WritersOf(p.sms.get(), nullptr), nullptr, nullptr, {4});
        rec.Heal();
        ASSERT_FALSE(p.sms->AddSMSItem(99, "13700000000", "", "x", "", 0).failed);  // a write in between
        rec.FailNext(Op::Sync, "SMSMsgWS.dat.jnl");
        forwarded = recforward::ForwardRecord(rows[0], numbers, "", false, recforward::WritersOf(p.sms.get(), nullptr),
                                              {}, 2, &forwardFailed);
    }
    EXPECT_TRUE(res.writeFailed);
    EXPECT_EQ(res.queued, 0);
    EXPECT_TRUE(forwardFailed);
    EXPECT_EQ(forwarded, 0);
    EXPECT_EQ(p.sms->Immediate().Count(), 1u);
}

TEST(QueueFailure, ASaveWaitsWhileTheRecordLogCannotBeSynced) {
    Pages p;
    p.LoadBoth();
    p.sms->AddSMSItem(1, "13800000001", "", "a", "", 0);
    bool logSynced = false;
    p.sms->SetLogSync([&] { return logSynced; });
    p.sms->SaveImmediate();
    EXPECT_FALSE(paths::FileExists(p.dir.file("SMSMsgWS.dat")));
    EXPECT_NE(RunLog(p).find("记录文件无法写入磁盘"), std::string::npos);
    logSynced = true;
    p.sms->SaveImmediate();
    EXPECT_EQ(testsupport::ReadFile(p.dir.file("SMSMsgWS.dat")).size(), kMsgRecordSize);
    EXPECT_TRUE(p.sms->Journal().Read().empty());
}

}  // namespace
