// A power cut at every point of the queues' roads: writer calls and whole saves (with writers
// running during the save), send batches with a save between them, a timed and a cyclic entry
// firing. Each disk a cut could leave, under both models, is loaded by the start's own load
// (storeload::LoadStored), and then:
//   (a) every row a writer call accepted before the cut is queued exactly once, a call in
//       flight all or nothing;
//   (b) every batch answered before the cut is in the record log once and not queued again;
//       the batch in flight is queued or logged (or both), never neither;
//   (d) a due timed or cyclic entry has its rows queued exactly once (fired again after the
//       load if the cut came before its fire);
//   (e) every file loads whole: no queue file is put aside and no damage is named.
#include "QueueTestSupport.h"

#include "core/QueueJournal.h"
#include "core/RecordLog.h"
#include "core/SmsBatch.h"
#include "core/StoreLoad.h"
#include "platform/AppPath.h"
#include "platform/TextCodec.h"
#include "support/PowerCut.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <map>
#include <set>

using namespace queuetest;
using powercut::Model;

namespace {

const Model kModels[] = {Model::Posix, Model::Ext4Ordered};

// The stores of one start of the program on a folder, loaded by the start's load.
struct Start {
    ScheduledStore timed{"MsgTS.dat", false};
    ScheduledStore cyclic{"MsgCS.dat", true};
    PendingQueues sms{queue::Kind::Sms, timed, cyclic};
    PendingQueues mms{queue::Kind::Mms, timed, cyclic};
    CRecordLog smsLog{LogKind::Sms};
    CRecordLog mmsLog{LogKind::Mms};
    explicit Start(const std::string& dir) {
        storeload::LoadStored(dir, {&sms, &mms, &smsLog, &mmsLog});
    }
};

// The numbers queued in the four lists the check reads (a scheduled entry's whole list counts as
// one), each with how often it is there.
std::map<std::string, int> Queued(Start& s) {
    std::map<std::string, int> n;
    for (rows::RowStore* list : {&s.sms.Immediate(), &s.mms.Immediate(), &s.sms.Timed(), &s.sms.Cyclic()})
        for (const std::string& number : Column(*list, queue::kColNumber)) ++n[number];
    return n;
}

// (e): the load named no damage and put no queue file aside.
void ExpectWhole(const std::string& dir, const std::string& what) {
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        // A record log cut back keeps its torn bytes aside; a queue file is never damaged.
        if (name.size() > 4 && name.substr(name.size() - 4) == ".bad" && name.find("SL.dat") == std::string::npos)
            ADD_FAILURE() << what << ": " << name;
    }
    const std::string log = codec::FromGbk(testsupport::ReadFile(dir + "/RunLog.txt"));
    EXPECT_EQ(log, "") << what;
}

// One acknowledged change: rows added or removed by one call, and the recorder's marks around it.
struct Call {
    std::size_t begin, end;
    std::vector<std::string> added, removed;
};

std::size_t CutOf(const std::string& what) { return std::stoul(what.substr(4)); }

// (a) for the calls: a number must be there once when its addition returned before the cut and
// no removal did, absent when its addition had not begun or its removal returned; a call in
// flight is all or nothing.
void ExpectCalls(const std::vector<Call>& calls, const std::map<std::string, int>& queued, std::size_t cut,
                 const std::string& what) {
    const auto count = [&](const std::string& n) {
        const auto it = queued.find(n);
        return it == queued.end() ? 0 : it->second;
    };
    // A number whose removal had begun at the cut is the removal's to check.
    std::set<std::string> removing;
    for (const Call& r : calls)
        if (r.begin < cut) removing.insert(r.removed.begin(), r.removed.end());
    std::set<std::string> known;
    for (const Call& c : calls) {
        known.insert(c.added.begin(), c.added.end());
        std::set<int> seen;
        for (const std::string& n : c.added)
            if (!removing.count(n)) seen.insert(count(n));
        if (!seen.empty()) {
            if (cut <= c.begin) EXPECT_EQ(seen, std::set<int>{0}) << what << ": added at " << c.begin;
            else if (cut >= c.end) EXPECT_EQ(seen, std::set<int>{1}) << what << ": added at " << c.begin;
            else EXPECT_EQ(seen.size(), 1u) << what << ": added at " << c.begin << ", all or nothing";
        }
        seen.clear();
        for (const std::string& n : c.removed) seen.insert(count(n));
        if (c.removed.empty() || cut <= c.begin) continue;
        if (cut >= c.end) EXPECT_EQ(seen, std::set<int>{0}) << what << ": removed at " << c.begin;
        else EXPECT_EQ(seen.size(), 1u) << what << ": removed at " << c.begin << ", all or nothing";
    }
    for (const auto& [number, n] : queued) {
        EXPECT_LE(n, 1) << what << ": " << number << " twice";
        EXPECT_TRUE(known.count(number)) << what << ": " << number << " never queued";
    }
}

// A backend over the current one that runs a hook once, when a path holding `part` is opened.
class OnOpen : public powercut::Layered {
public:
    OnOpen(std::string part, std::function<void()> hook) : m_part(std::move(part)), m_hook(std::move(hook)) {}
    int Open(const std::string& path, files::OpenMode how, unsigned mode) override {
        if (m_hook && path.find(m_part) != std::string::npos) std::exchange(m_hook, nullptr)();
        return Below().Open(path, how, mode);
    }

private:
    std::string m_part;
    std::function<void()> m_hook;
};

std::vector<std::string> Numbers(long long first, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(std::to_string(first + i));
    return out;
}

TEST(QueuePowerCut, WriterCallsAndSavesWithWritersDuringTheSave) {
    Pages p;
    QTemporaryDir out;
    p.LoadBoth();
    std::vector<Call> calls;
    powercut::Recorder rec(p.dir.path());
    int id = 1;
    // Each writer road once; every row its own number.
    const auto one = [&](long long number, const char* text) {
        Call c{rec.Mark(), 0, {std::to_string(number)}, {}};
        ASSERT_FALSE(p.sms->AddSMSItem(id++, c.added[0], "", text, "", 0).failed);
        c.end = rec.Mark();
        calls.push_back(c);
    };
    const auto bulk = [&](long long first, int n) {
        Call c{rec.Mark(), 0, Numbers(first, n), {}};
        std::vector<PendingQueues::SmsItem> items;
        for (const std::string& number : c.added) items.push_back({id++, number, "", "导入的短信，有些长度的内容"});
        ASSERT_EQ(p.sms->AddSMSItems(std::move(items)).rows, std::size_t(n));
        c.end = rec.Mark();
        calls.push_back(c);
    };
    const auto mmsBatch = [&](long long first, int n) {
        Call c{rec.Mark(), 0, Numbers(first, n), {}};
        PendingQueues::Batch b(*p.mms);
        for (const std::string& number : c.added) b.AddMMSItem(id++, number, "a.gif#", "彩信", "G\\N", "", 0);
        ASSERT_EQ(b.Commit().rows, std::size_t(n));
        c.end = rec.Mark();
        calls.push_back(c);
    };
    const auto timed = [&](long long number) {
        Call c{rec.Mark(), 0, {std::to_string(number)}, {}};
        ASSERT_FALSE(p.sms->AddSMSItem(id++, c.added[0], "", "定时", "2030-01-01 08:00:00", 0).failed);
        c.end = rec.Mark();
        calls.push_back(c);
    };
    const auto remove = [&](const std::string& number) {
        Call c{rec.Mark(), 0, {}, {number}};
        for (const auto& r : p.sms->Immediate().Snapshot())
            if (r.cells[queue::kColNumber] == number)
                p.sms->Journal().Apply({qjournal::Removed(r.cells)}, [&] { p.sms->Immediate().Remove(r.id); });
        c.end = rec.Mark();
        calls.push_back(c);
    };

    one(13800000001, "第一条");
    bulk(13810000000, 300);
    mmsBatch(13820000000, 4);
    timed(13830000001);
    remove("13800000001");
    {
        // Writers go on while the save writes its file: their entries follow the save's mark.
        OnOpen during("SMSMsgWS.dat.tmp", [&] {
            one(13800000002, "保存时加入");
            bulk(13840000000, 40);
            remove("13810000000");
        });
        p.SaveBoth();
    }
    one(13800000003, "保存之后");
    p.SaveBoth();
    one(13800000004, "最后一条");
    EXPECT_TRUE(rec.Unmodelled().empty());

    for (const Model model : kModels) {
        std::size_t states = 0;
        rec.ForEachCut(0, model, out.path().toStdString(), [&](const std::string& dir, const std::string& what) {
            ++states;
            Start s(dir);
            ExpectCalls(calls, Queued(s), CutOf(what), what);
            ExpectWhole(dir, what);
        });
        EXPECT_GT(states, calls.size() * 4);
    }
}

// A writer call whose sync failed is not acknowledged: once it has returned (its entry cut back
// on the disk), no cut brings its rows back.
TEST(QueuePowerCut, ACallThatFailedNeverComesBack) {
    Pages p;
    QTemporaryDir out;
    p.LoadBoth();
    ASSERT_FALSE(p.sms->AddSMSItem(1, "13800000001", "", "a", "", 0).failed);
    powercut::Recorder rec(p.dir.path());
    rec.FailNext(powercut::Op::Sync, "SMSMsgWS.dat.jnl");
    ASSERT_TRUE(p.sms->AddSMSItems({{2, "13800000002", "", "b"}, {3, "13800000003", "", "c"}}).failed);
    const std::size_t failed = rec.Mark();
    ASSERT_FALSE(p.sms->AddSMSItem(4, "13800000004", "", "d", "", 0).failed);
    const std::size_t end = rec.Mark();
    for (const Model model : kModels)
        rec.ForEachCut(0, model, out.path().toStdString(), [&](const std::string& dir, const std::string& what) {
            Start s(dir);
            const auto q = Queued(s);
            const std::size_t rows = q.count("13800000002") + q.count("13800000003");
            if (CutOf(what) >= failed) EXPECT_EQ(rows, 0u) << what;
            else EXPECT_TRUE(rows == 0 || rows == 2) << what;  // in flight: whole or not at all
            EXPECT_EQ(q.count("13800000001"), 1u) << what;
            if (CutOf(what) == end) {
                EXPECT_EQ(q.count("13800000004"), 1u) << what;
            }
        });
}

// Two send batches with a save between them: a batch answered before the cut is logged once and
// not queued; the one in flight is queued, logged or both; the rest stay queued once.
TEST(QueuePowerCut, SendBatchesWithASaveBetween) {
    ReleaseRecordLockOnce();
    Pages p;
    QTemporaryDir out;
    p.LoadBoth();
    const std::vector<std::string> all = Numbers(13800000000, 250);
    {
        std::vector<PendingQueues::SmsItem> items;
        int id = 1;
        for (const std::string& n : all) items.push_back({id++, n, "", "群发"});
        ASSERT_EQ(p.sms->AddSMSItems(std::move(items)).rows, all.size());
    }
    p.SaveBoth();
    CRecordLog log(LogKind::Sms);
    CSmsBatch batch(p.sms->Immediate());
    batch.SetJournal(&p.sms->Journal());
    batch.SetRecordsSink([&](const MsgRecord* r, std::size_t n) { return log.AppendLogRecords(r, n, {}, {}); });
    p.sms->SetLogSync([&] { return log.SyncLog(); });

    powercut::Recorder rec(p.dir.path());
    struct Sent {
        std::size_t begin, end;
        std::vector<std::string> numbers;
    };
    std::vector<Sent> sent;
    const auto sendOne = [&] {
        std::string numbers, text;
        const int n = batch.FetchSMSBatch(0, numbers, text);
        ASSERT_EQ(n, smsbatch::kMaxBatch);
        Sent s{rec.Mark(), 0, {}};
        for (std::size_t at = 0, comma; at <= numbers.size(); at = comma + 1) {
            comma = numbers.find(',', at);
            if (comma == std::string::npos) comma = numbers.size();
            s.numbers.push_back(numbers.substr(at, comma - at));
        }
        batch.FinishSMSBatch(0, 1, n);
        s.end = rec.Mark();
        sent.push_back(s);
    };
    sendOne();
    p.sms->SaveImmediate();
    sendOne();

    for (const Model model : kModels)
        rec.ForEachCut(0, model, out.path().toStdString(), [&](const std::string& dir, const std::string& what) {
            const std::size_t cut = CutOf(what);
            Start s(dir);
            const auto queued = Queued(s);
            std::map<std::string, int> logged;
            std::vector<MsgRecord> records;
            s.smsLog.ReadRecords(records);
            for (const MsgRecord& r : records) ++logged[msgrec::GetField(r.szNumber)];
            std::set<std::string> inBatch;
            for (const Sent& b : sent)
                for (const std::string& n : b.numbers) {
                    inBatch.insert(n);
                    const int q = queued.count(n) ? queued.at(n) : 0, l = logged.count(n) ? logged.at(n) : 0;
                    if (cut >= b.end) {
                        EXPECT_EQ(l, 1) << what << ": " << n << " answered, not logged";
                        EXPECT_EQ(q, 0) << what << ": " << n << " answered, queued again";
                    } else if (cut <= b.begin) {
                        EXPECT_EQ(q, 1) << what << ": " << n;
                        EXPECT_EQ(l, 0) << what << ": " << n;
                    } else {
                        EXPECT_LE(q, 1) << what << ": " << n;
                        EXPECT_LE(l, 1) << what << ": " << n;
                        EXPECT_GE(q + l, 1) << what << ": " << n << " in flight, lost";
                    }
                }
            for (const std::string& n : all)
                if (!inBatch.count(n)) {
                    EXPECT_EQ(queued.count(n) ? queued.at(n) : 0, 1) << what << ": " << n;
                }
            ExpectWhole(dir, what);
        });
}

// A due timed and a due cyclic entry fire, then the saves: after any cut and a load, the
// scheduler's next tick leaves each of their numbers queued exactly once.
TEST(QueuePowerCut, TimedAndCyclicFires) {
    ClockGuard clock;
    Pages p;
    QTemporaryDir out;
    p.LoadBoth();
    // The timed entry's rows take more than a page of the journal, so a cut can fall inside them.
    const std::vector<std::string> timedNumbers = Numbers(13800000000, 200), cyclicNumbers = Numbers(13900000000, 2);
    const auto joined = [](const std::vector<std::string>& v) {
        std::string s;
        for (const std::string& n : v) s += n + " ";
        return s;
    };
    ASSERT_FALSE(p.sms->AddSMSItem(1, joined(timedNumbers), "", "定时", "2026-12-08 08:00:00", 0).failed);
    ASSERT_FALSE(p.sms->AddSMSItem(2, joined(cyclicNumbers), "", "循环", "[每日]8时30分", 0).failed);
    ASSERT_FALSE(p.sms->AddSMSItem(3, "13700000000", "", "另一条", "2030-01-01 08:00:00", 0).failed);
    p.SaveBoth();
    clk::SetFixed(2026, 12, 8, 8, 30, 0);

    powercut::Recorder rec(p.dir.path());
    p.sms->CheckCyclicItems(1000);
    p.sms->CheckTimedItems();
    ASSERT_EQ(p.sms->Immediate().Count(), 202u);
    p.SaveBoth();
    p.sms->AddSMSItem(4, "13600000000", "", "之后", "", 0);
    p.SaveBoth();

    for (const Model model : kModels)
        rec.ForEachCut(0, model, out.path().toStdString(), [&](const std::string& dir, const std::string& what) {
            Start s(dir);
            ExpectWhole(dir, what);
            s.sms.CheckCyclicItems(1000);
            s.sms.CheckTimedItems();
            const auto queued = Queued(s);
            for (const auto* list : {&timedNumbers, &cyclicNumbers})
                for (const std::string& n : *list) EXPECT_EQ(queued.count(n) ? queued.at(n) : 0, 1) << what << ": " << n;
            EXPECT_EQ(s.sms.Timed().Count(), 1u) << what;  // only the later entry
            EXPECT_EQ(Column(s.sms.Cyclic(), queue::kColSubmitTime), (std::vector<std::string>{"20261208"})) << what;
        });
}

// The start's load on a fresh folder: torn record-log tails cut back, the queues loaded with
// their journals; a folder without any file loads empty and writes nothing.
TEST(StoreLoad, LoadsAFreshFolder) {
    QTemporaryDir empty;
    {
        Start s(empty.path().toStdString());
        EXPECT_EQ(s.sms.Immediate().Count(), 0u);
        EXPECT_TRUE(s.sms.IsLoaded());
        EXPECT_TRUE(s.mms.IsLoaded());
    }
    EXPECT_TRUE(std::filesystem::is_empty(empty.path().toStdString()));

    Pages p;
    p.LoadBoth();
    p.sms->AddSMSItem(1, "13800000001", "", "a", "", 0);
    p.mms->AddMMSItem(2, "13800000002", "a.gif#", "b", "G\\N", "", 0);
    p.sms->AddSMSItem(3, "13800000003", "", "c", "2030-01-01 08:00:00", 0);
    const std::string torn = std::string(kMsgRecordSize, 'r') + std::string(100, 't');
    testsupport::WriteFile(p.dir.file("SMSMsgSL.dat"), torn);
    Start s(p.dir.path());
    EXPECT_EQ(Column(s.sms.Immediate(), queue::kColText), (std::vector<std::string>{"a"}));
    EXPECT_EQ(Column(s.mms.Immediate(), queue::kColText), (std::vector<std::string>{"b"}));
    EXPECT_EQ(Column(s.sms.Timed(), queue::kColText), (std::vector<std::string>{"c"}));
    EXPECT_EQ(testsupport::ReadFile(p.dir.file("SMSMsgSL.dat")).size(), kMsgRecordSize);
}

}  // namespace
