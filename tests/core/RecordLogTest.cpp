// The record logs: file format, appends, hand-off of received messages, delivery reports, the
// record lock and the whole-log read.
#include "core/Globals.h"
#include "core/RecordLog.h"
#include "platform/AtomicFile.h"
#include "platform/Seams.h"
#include "platform/TextCodec.h"
#include "support/PowerCut.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <vector>

using testsupport::ReadFile;
using testsupport::WaitUntil;
using testsupport::WriteFile;

namespace {

// Builds a record with a fixed time and a device taken from the id's last digit, so id 31 gets
// device 1. Callers that need another device, as the thread test does, set it afterwards.
MsgRecord Rec(int id, std::string_view type, std::string_view number, std::string_view text = "内容") {
    MsgRecord r = msgrec::Empty();
    r.nId = id;
    msgrec::SetField(r.szType, type);
    msgrec::SetField(r.szNumber, number);
    msgrec::SetField(r.szText, text);
    msgrec::SetField(r.szTime, "2008-05-01 10:00:00");
    r.nDevice = id % 10;
    return r;
}

// Lays records end to end at kMsgRecordSize bytes each, the layout the log file holds, so a file's
// bytes can be compared whole with an expected list. Two records give 2 * 1592 = 3184 bytes.
std::string Bytes(const std::vector<MsgRecord>& recs) {
    std::string out(recs.size() * kMsgRecordSize, '\0');
    for (std::size_t i = 0; i < recs.size(); ++i) msgrec::ToBytes(recs[i], out.data() + i * kMsgRecordSize);
    return out;
}

// SMS notices match by number and carry id 0. Each copy leaves out the last byte of its field, so
// a long number or time is cut rather than running past the field.
ReportNotice* SmsNotice(std::string_view number, std::string_view time) {
    auto* n = new ReportNotice;
    n->nMsgId = 0;
    std::memcpy(n->szNumber, number.data(), std::min(number.size(), sizeof n->szNumber - 1));
    std::memcpy(n->szTime, time.data(), std::min(time.size(), sizeof n->szTime - 1));
    return n;
}

// MMS notices match by id and carry a delivered code; the tests pass 0, 1 and 2.
ReportNotice* MmsNotice(int id, int delivered, std::string_view time) {
    auto* n = new ReportNotice;
    n->nMsgId = id;
    n->nDelivered = delivered;
    std::memcpy(n->szTime, time.data(), std::min(time.size(), sizeof n->szTime - 1));
    return n;
}

// Returns 0 when stat fails. Tests compare inodes before and after a call to tell a log that was
// replaced by a rewrite from one left in place.
ino_t Inode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Runs the UI thread's queue up to everything posted before this call.
void DrainUi() {
    // Since the UI queue runs posts in the order they were made, once done is set every post made
    // before this call has run, including notifications queued by earlier appends.
    std::atomic<bool> done{false};
    seam::PostToUi([&] { done = true; });
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
}

// Records one call to the incoming hook. logSizeAtCall is the size of watch_ at that moment, so a
// test can see whether the record was already on disk when the hand-off ran.
struct HookCall {
    std::string number, text;
    int type;
    long long logSizeAtCall;
};

class RecordLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ReleaseRecordLockOnce();  // made taken; the records pages release it at their start
        g_ReportNoticeList.RemoveAll();
        // The hook runs on whichever thread appends, hence the mutex. The previous hook is kept
        // and put back in TearDown, so the global hook no longer points at this fixture once the
        // fixture is gone.
        oldHook_ = SetIncomingHook([this](const std::string& number, const std::string& text, int type) {
            std::lock_guard<std::mutex> lock(m_);
            calls_.push_back({number, text, type, paths::FileSize(watch_)});
        });
    }
    void TearDown() override {
        SetIncomingHook(std::move(oldHook_));
        g_ReportNoticeList.RemoveAll();
    }
    // Writes the bytes straight to the log path, so set-up records reach the file without the
    // hook, notifications or notice handling that AddLogRecord brings.
    void Store(CRecordLog& log, const std::vector<MsgRecord>& recs) { WriteFile(log.FilePath(), Bytes(recs)); }

    // Declared ahead of the logs, so it is constructed before them and destroyed after them; the
    // FilePath checks show the logs live inside it.
    testsupport::TempAppDir dir_;
    CRecordLog sms_{LogKind::Sms};
    CRecordLog mms_{LogKind::Mms};
    std::mutex m_;
    std::vector<HookCall> calls_;
    IncomingHook oldHook_;
    std::string watch_;  // the log whose size the hook notes
};

// Each of the nine statuses has its own icon from 0 to 8, is exactly one of SMS or MMS, and falls
// in exactly one class from 1 to 5. Class 0 matches every status.
TEST(RecordStatus, IconsKindsAndClasses) {
    struct Case {
        std::string_view status;
        int icon;
        bool sms, mms;
        int cls;
    } cases[] = {
        {"已发送短信", 0, true, false, 1}, {"已送达短信", 1, true, false, 3},
        {"接收短信", 2, true, false, 5},   {"发送失败短信", 3, true, false, 2},
        {"已发送彩信", 4, false, true, 1}, {"已送达彩信", 5, false, true, 3},
        {"被拒收彩信", 6, false, true, 4}, {"接收彩信", 7, false, true, 5},
        {"发送失败彩信", 8, false, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status));
        EXPECT_EQ(recstatus::IconOf(c.status), c.icon);
        EXPECT_EQ(recstatus::IsSms(c.status), c.sms);
        EXPECT_EQ(recstatus::IsMms(c.status), c.mms);
        for (int k = 1; k <= 5; ++k) EXPECT_EQ(recstatus::HasClass(c.status, k), k == c.cls) << k;
        EXPECT_TRUE(recstatus::HasClass(c.status, 0));
    }
    // Lookup is by exact string: an empty string, a trailing space or a bare suffix all give -1.
    EXPECT_EQ(recstatus::IconOf(""), -1);
    EXPECT_EQ(recstatus::IconOf("已发送短信 "), -1);
    EXPECT_EQ(recstatus::IconOf("短信"), -1);
}

TEST_F(RecordLogTest, AppendsWholeRecordsInOrderToItsOwnFile) {
    const MsgRecord a = Rec(4, "已发送短信", "13800000001");
    const MsgRecord b = Rec(7, "发送失败短信", "13800000002");
    const MsgRecord c = Rec(10, "已发送彩信", "13800000003");
    sms_.AddLogRecord(&a);
    sms_.AddLogRecord(&b);
    mms_.AddLogRecord(&c);
    // Each kind has its own file in the app directory, and records of one kind never appear in the
    // other's file.
    EXPECT_EQ(sms_.FilePath(), dir_.file("SMSMsgSL.dat"));
    EXPECT_EQ(mms_.FilePath(), dir_.file("MMSMsgSL.dat"));
    EXPECT_EQ(ReadFile(dir_.file("SMSMsgSL.dat")), Bytes({a, b}));
    EXPECT_EQ(ReadFile(dir_.file("MMSMsgSL.dat")), Bytes({c}));
    // A null record is ignored, so the file stays at two records, 2 * 1592 bytes.
    sms_.AddLogRecord(nullptr);
    EXPECT_EQ(paths::FileSize(sms_.FilePath()), 2 * 1592);
}

TEST_F(RecordLogTest, AFailedAppendIsCutBackNamedAndNeverShown) {
    using powercut::Op;
    const std::vector<MsgRecord> before = {Rec(1, "已发送短信", "13800000001"), Rec(2, "已发送短信", "13800000002")};
    // The same failure is injected once at the write and once at the flush to disk, and both must
    // end the same way.
    for (const Op op : {Op::Write, Op::Sync}) {
        SCOPED_TRACE(op == Op::Write ? "write" : "sync");
        testsupport::TempAppDir dir;
        CRecordLog log(LogKind::Sms);
        Store(log, before);
        int shown = 0;
        log.SetNotify({[&](const MsgRecord&, RecordPlace) { ++shown; }, [] {}});
        powercut::Recorder rec(dir.path());
        rec.FailNext(op, "SMSMsgSL.dat");
        // 700 records at 1592 bytes are 1,114,400 bytes, more than the 1,048,576 bytes of 1 MiB.
        std::vector<MsgRecord> batch;
        // Over 1 MiB: one write of its own.
        for (int i = 0; i < 700; ++i) batch.push_back(Rec(10 + i, "已发送短信", "139" + std::to_string(10000000 + i)));
        bool stored = true;
        std::int64_t wholeAfter = -1;
        // The callback reports whether all records were stored and how many whole records the log
        // holds afterwards. Here that is false and 2, the two stored beforehand.
        EXPECT_FALSE(log.AppendLogRecords(batch.data(), batch.size(), {}, [&](bool all, std::int64_t whole) {
            stored = all;
            wholeAfter = whole;
        }));
        EXPECT_FALSE(stored);
        EXPECT_EQ(wholeAfter, 2);
        // The partial batch is cut back, so the file is byte for byte what it was, and the run log
        // names the failure with its count of 700 in GBK text.
        EXPECT_EQ(ReadFile(log.FilePath()), Bytes(before));
        EXPECT_NE(codec::FromGbk(ReadFile(dir.file("RunLog.txt"))).find("记录文件写入失败，700条记录未能存入"), std::string::npos);
        // The next append goes on where the log ends, and only it is shown.
        log.AddLogRecord(&batch[0]);
        EXPECT_EQ(ReadFile(log.FilePath()), Bytes({before[0], before[1], batch[0]}));
        // After the queue is drained, shown is 1, so none of the 700 failed records ever reached
        // the row callback.
        DrainUi();
        EXPECT_EQ(shown, 1);
    }
}

TEST_F(RecordLogTest, ReceivedMessagesGoToAutoReplyBeforeTheyAreStored) {
    struct Case {
        LogKind kind;
        std::string_view status;
        bool logOpens;
        int expectType;  // -1: no hand-off
    } cases[] = {
        {LogKind::Sms, "接收短信", true, 0},      {LogKind::Sms, "接收短信", false, 0},
        {LogKind::Mms, "接收彩信", true, 1},      {LogKind::Mms, "接收彩信", false, 1},
        {LogKind::Sms, "已发送短信", true, -1},   {LogKind::Sms, "发送失败短信", true, -1},
        {LogKind::Mms, "已发送彩信", true, -1},   {LogKind::Sms, "接收短信。", true, -1},
    };
    // A received SMS hands off type 0 and a received MMS type 1. Sent and failed statuses hand off
    // nothing, and neither does a status with one extra character, since matching is exact.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status) + (c.logOpens ? " opens" : " cannot open"));
        testsupport::TempAppDir dir;
        CRecordLog log(c.kind);
        // Pointing watch_ at this log lets the recorded size tell whether the record was written
        // before the hand-off.
        watch_ = log.FilePath();
        // With a directory at the log path the file cannot be opened, yet the hand-off still
        // happens once, because it comes before the write.
        if (!c.logOpens) {
            ASSERT_TRUE(paths::MakeDirs(log.FilePath()));  // a folder in its place
        }
        calls_.clear();
        const MsgRecord r = Rec(31, c.status, "13912345678", "查询余额");
        log.AddLogRecord(&r);
        if (c.expectType < 0) {
            EXPECT_TRUE(calls_.empty());
        } else {
            ASSERT_EQ(calls_.size(), 1u);
            EXPECT_EQ(calls_[0].number, "13912345678");
            EXPECT_EQ(calls_[0].text, "查询余额");
            EXPECT_EQ(calls_[0].type, c.expectType);
            if (c.logOpens) {
                EXPECT_EQ(calls_[0].logSizeAtCall, -1);  // not written yet
            }
        }
        if (c.logOpens) {
            EXPECT_EQ(ReadFile(log.FilePath()), Bytes({r}));
        } else {
            // The failed open leaves the directory in place and writes nothing.
            EXPECT_TRUE(paths::IsDirectory(log.FilePath()));
        }
    }
}

TEST_F(RecordLogTest, AutoRefreshPostsACopyOfTheRecordAndTheCount) {
    std::vector<MsgRecord> rows;
    int counts = 0;
    // The first callback receives each new row and the second receives the count update.
    sms_.SetNotify({[&](const MsgRecord& r, RecordPlace) { rows.push_back(r); }, [&] { ++counts; }});
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        rows.clear();
        counts = 0;
        sms_.SetAutoRefresh(on);
        MsgRecord r = Rec(on ? 1 : 2, "接收短信", "13900000000");
        sms_.AddLogRecord(&r);
        // Changing the caller's record after the call tests whether the posted row was copied at
        // append time.
        msgrec::SetField(r.szText, "changed after the call");  // the caller keeps its record
        DrainUi();
        if (on) {
            ASSERT_EQ(rows.size(), 1u);
            const MsgRecord expect = Rec(1, "接收短信", "13900000000");
            // The byte comparison with a fresh record shows the row was copied at append time: the
            // change made after the call never reaches it.
            EXPECT_EQ(std::memcmp(&rows[0], &expect, kMsgRecordSize), 0);
            EXPECT_EQ(counts, 1);
        } else {
            // With auto-refresh off nothing is posted, yet the record is still stored; the file
            // ends with both records, 2 * 1592 bytes.
            EXPECT_TRUE(rows.empty());
            EXPECT_EQ(counts, 0);
        }
    }
    EXPECT_EQ(paths::FileSize(sms_.FilePath()), 2 * 1592);
}

// The log is destroyed before DrainUi runs its queued notifications, and neither callback is
// called, so posts that arrive after a log is gone are dropped.
TEST_F(RecordLogTest, NotificationsOfADestroyedLogAreDropped) {
    int calls = 0;
    {
        CRecordLog log(LogKind::Mms);
        log.SetNotify({[&](const MsgRecord&, RecordPlace) { ++calls; }, [&] { ++calls; }});
        const MsgRecord r = Rec(1, "已发送彩信", "13900000000");
        log.AddLogRecord(&r);
    }
    DrainUi();
    EXPECT_EQ(calls, 0);
}

TEST_F(RecordLogTest, MoreThanAHundredWaitingNoticesAreAppliedByAnAppend) {
    // An append leaves 100 waiting SMS notices alone; with 101 it applies them all.
    for (int waiting : {100, 101}) {
        SCOPED_TRACE(waiting);
        g_ReportNoticeList.RemoveAll();
        const MsgRecord sent = Rec(4, "已发送短信", "13800000001");
        Store(sms_, {sent});
        for (int i = 0; i < waiting; ++i) g_ReportNoticeList.AddTail(SmsNotice("13800000001", "2008-05-01 10:00:05"));
        for (int i = 0; i < 5; ++i) g_ReportNoticeList.AddTail(MmsNotice(4, 1, "x"));  // not this log's
        const MsgRecord next = Rec(7, "已发送短信", "13800000002");
        sms_.AddLogRecord(&next);
        std::vector<MsgRecord> recs;
        ASSERT_TRUE(sms_.ReadRecords(recs));
        ASSERT_EQ(recs.size(), 2u);
        // With 101 notices the first record becomes delivered and every SMS notice is used up.
        // With 100 it stays sent and all 100 remain. The five MMS notices stay either way, because
        // an SMS log only takes notices of its own kind.
        EXPECT_EQ(msgrec::GetField(recs[0].szType), waiting > 100 ? "已送达短信" : "已发送短信");
        EXPECT_EQ(g_ReportNoticeList.GetCount(LogKind::Sms), waiting > 100 ? 0 : 100);
        EXPECT_EQ(g_ReportNoticeList.GetCount(LogKind::Mms), 5);
    }
}

TEST_F(RecordLogTest, NoNoticeOfItsKindLeavesTheLogUntouched) {
    const std::vector<MsgRecord> recs = {Rec(4, "已发送短信", "13800000001"), Rec(7, "接收短信", "13800000002")};
    Store(sms_, recs);
    // If the inode is unchanged, the file was not replaced.
    const ino_t before = Inode(sms_.FilePath());
    sms_.ApplyDeliveryReports();  // nothing waits
    g_ReportNoticeList.AddTail(MmsNotice(4, 1, "2008-05-01 10:00:05"));
    sms_.ApplyDeliveryReports();  // an MMS notice is not for the SMS log
    // Neither call replaced the file or changed its bytes, and the one MMS notice is still
    // waiting.
    EXPECT_EQ(Inode(sms_.FilePath()), before);
    EXPECT_EQ(ReadFile(sms_.FilePath()), Bytes(recs));
    EXPECT_EQ(g_ReportNoticeList.GetCount(), 1);

    // A missing or empty log keeps the notices for a later call.
    g_ReportNoticeList.AddTail(SmsNotice("13800000001", "t"));
    mms_.ApplyDeliveryReports();
    // With no file, the MMS log does not create one.
    EXPECT_FALSE(paths::FileExists(mms_.FilePath()));
    WriteFile(mms_.FilePath(), "");
    mms_.ApplyDeliveryReports();
    // An empty file stays empty, and the MMS notice is still counted after both calls.
    EXPECT_EQ(paths::FileSize(mms_.FilePath()), 0);
    EXPECT_EQ(g_ReportNoticeList.GetCount(LogKind::Mms), 1);

    // A busy run on the same log makes a second one return at once.
    g_bSMSReportsBusy = 1;
    sms_.ApplyDeliveryReports();
    g_bSMSReportsBusy = 0;
    // While the busy flag is set, the call leaves the SMS notice and the file alone. The flag is
    // cleared straight away so no later test starts with it set.
    EXPECT_EQ(g_ReportNoticeList.GetCount(LogKind::Sms), 1);
    EXPECT_EQ(Inode(sms_.FilePath()), before);
}

TEST_F(RecordLogTest, SmsReportChangesOnlyTheNewestSentRecordOfItsNumber) {
    std::vector<MsgRecord> recs = {
        Rec(1, "已发送短信", "13800000001"),    // older sent
        Rec(4, "发送失败短信", "13800000001"),  // never changed
        Rec(7, "已发送短信", "13800000001"),    // newest sent: the one
        Rec(10, "发送失败短信", "13800000001"), // newer, but failed
        Rec(13, "已发送短信", "138000000011"),  // another number
        Rec(16, "已发送短信", "13800000002"),
    };
    // Only the third record changes. It is the last record in file order with the sent status
    // whose number equals the notice's exactly; 138000000011 has one digit too many. Failed
    // records are skipped even when they are newer.
    Store(sms_, recs);
    g_ReportNoticeList.AddTail(SmsNotice("13800000001", "2008-05-01 10:00:05"));
    g_ReportNoticeList.AddTail(SmsNotice("13800000009", "2008-05-01 10:00:06"));  // matches nothing
    g_ReportNoticeList.AddTail(MmsNotice(13, 1, "2008-05-01 10:00:07"));          // the MMS log's
    sms_.ApplyDeliveryReports();
    // Delivery sets the delivered status and copies the notice time into szSubmitTime; nothing
    // else in the file changes.
    msgrec::SetField(recs[2].szType, "已送达短信");
    msgrec::SetField(recs[2].szSubmitTime, "2008-05-01 10:00:05");
    EXPECT_EQ(ReadFile(sms_.FilePath()), Bytes(recs));
    // Both SMS notices are used up, the matching one and the one for 13800000009 that matched
    // nothing. The MMS notice waits for its own log.
    EXPECT_EQ(g_ReportNoticeList.GetCount(LogKind::Sms), 0);
    EXPECT_EQ(g_ReportNoticeList.GetCount(LogKind::Mms), 1);

    // Only failed records of the number: nothing changes and the notice is dropped.
    const std::vector<MsgRecord> failed = {Rec(1, "发送失败短信", "13900000001")};
    Store(sms_, failed);
    g_ReportNoticeList.AddTail(SmsNotice("13900000001", "t"));
    sms_.ApplyDeliveryReports();
    EXPECT_EQ(ReadFile(sms_.FilePath()), Bytes(failed));
    EXPECT_EQ(g_ReportNoticeList.GetCount(LogKind::Sms), 0);
}

TEST_F(RecordLogTest, MmsReportMarksTheNewestRecordOfItsId) {
    struct Case {
        int delivered;
        std::string_view status;
    } cases[] = {{0, "被拒收彩信"}, {1, "已送达彩信"}, {2, "被拒收彩信"}};
    // A delivered code of 1 marks the record delivered; 0 and 2 both mark it refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delivered);
        // Two records share id 7. The later one is changed even though its status is failed,
        // unlike the SMS rule, and id 8 is left alone.
        std::vector<MsgRecord> recs = {Rec(7, "已发送彩信", "13800000001"), Rec(7, "发送失败彩信", "13800000002"),
                                       Rec(8, "已发送彩信", "13800000003")};
        Store(mms_, recs);
        g_ReportNoticeList.AddTail(MmsNotice(7, c.delivered, "2008-05-01 10:00:05"));
        g_ReportNoticeList.AddTail(SmsNotice("13800000001", "t"));  // the SMS log's
        mms_.ApplyDeliveryReports();
        msgrec::SetField(recs[1].szType, c.status);
        msgrec::SetField(recs[1].szSubmitTime, "2008-05-01 10:00:05");
        EXPECT_EQ(ReadFile(mms_.FilePath()), Bytes(recs));
        // The SMS notice stays for the SMS log, and RemoveAll clears it so each round starts with
        // no notices.
        EXPECT_EQ(g_ReportNoticeList.GetCount(LogKind::Sms), 1);
        g_ReportNoticeList.RemoveAll();
    }
}

TEST_F(RecordLogTest, AReportTimeNeverRunsPastItsField) {
    const std::vector<MsgRecord> recs = {Rec(7, "已发送彩信", "13800000001")};
    Store(mms_, recs);
    auto* n = MmsNotice(7, 1, "");
    std::memset(n->szTime, '9', sizeof n->szTime);  // not terminated
    g_ReportNoticeList.AddTail(n);
    mms_.ApplyDeliveryReports();
    std::vector<MsgRecord> out;
    ASSERT_TRUE(mms_.ReadRecords(out));
    ASSERT_EQ(out.size(), 1u);
    // The time is copied only up to 39 characters, so the stored field stays terminated and
    // szSendId, compared next, keeps its bytes.
    EXPECT_EQ(msgrec::GetField(out[0].szSubmitTime), std::string(39, '9'));
    EXPECT_EQ(std::memcmp(out[0].szSendId, recs[0].szSendId, sizeof recs[0].szSendId), 0);
}

TEST_F(RecordLogTest, TornTailIsNeverReadAndIsCutBeforeTheNextAppend) {
    const std::vector<MsgRecord> recs = {Rec(1, "已发送短信", "13800000001"), Rec(4, "已发送短信", "13800000002"),
                                         Rec(7, "接收短信", "13800000003")};
    // Five bytes are less than one record, so the file holds three whole records followed by a
    // torn tail.
    const std::string tail = "\x01\x02\x03\x04\x05";
    WriteFile(sms_.FilePath(), Bytes(recs) + tail);

    std::vector<MsgRecord> all, newest;
    // Reads stop at the last whole record. ReadRecords with a count returns the newest that many
    // records, and a count of 100, above the three present, returns all three.
    ASSERT_TRUE(sms_.ReadRecords(all));
    EXPECT_EQ(Bytes(all), Bytes(recs));
    ASSERT_TRUE(sms_.ReadRecords(newest, 2));
    EXPECT_EQ(Bytes(newest), Bytes({recs[1], recs[2]}));
    ASSERT_TRUE(sms_.ReadRecords(newest, 100));
    EXPECT_EQ(newest.size(), 3u);

    // A rewrite keeps every byte, the torn tail included.
    g_ReportNoticeList.AddTail(SmsNotice("13800000002", "2008-05-01 10:00:05"));
    sms_.ApplyDeliveryReports();
    std::vector<MsgRecord> expect = recs;
    msgrec::SetField(expect[1].szType, "已送达短信");
    msgrec::SetField(expect[1].szSubmitTime, "2008-05-01 10:00:05");
    EXPECT_EQ(ReadFile(sms_.FilePath()), Bytes(expect) + tail);
    // 3 * 1592 + 5 = 4781, so the rewrite kept the tail bytes.
    EXPECT_EQ(paths::FileSize(sms_.FilePath()), 4781);

    // The next append keeps the torn bytes aside and stays aligned.
    const MsgRecord next = Rec(10, "已发送短信", "13800000004");
    // Before appending, the 5 tail bytes are moved to the file with the .bad suffix, so the new
    // record starts at 4776 and the file holds four whole records.
    sms_.AddLogRecord(&next);
    expect.push_back(next);
    EXPECT_EQ(ReadFile(sms_.FilePath()), Bytes(expect));
    EXPECT_EQ(ReadFile(sms_.FilePath() + ".bad"), tail);
}

TEST_F(RecordLogTest, RewriteAndClearReplaceTheLogWhole) {
    const std::vector<MsgRecord> recs = {Rec(1, "已发送短信", "1"), Rec(4, "已发送短信", "2")};
    // With no file, RewriteLog and ClearLog both return false and create nothing.
    EXPECT_FALSE(sms_.RewriteLog([](std::string&) { return true; }));
    EXPECT_FALSE(sms_.ClearLog());
    EXPECT_FALSE(paths::FileExists(sms_.FilePath()));
    Store(sms_, recs);
    // When the callback returns false its edits are thrown away, and the file keeps both records.
    EXPECT_FALSE(sms_.RewriteLog([](std::string& b) { b.clear(); return false; }));
    EXPECT_EQ(ReadFile(sms_.FilePath()), Bytes(recs));
    // When the callback returns true the changed buffer is stored; dropping the first
    // kMsgRecordSize bytes leaves only the second record.
    EXPECT_TRUE(sms_.RewriteLog([](std::string& b) { b.erase(0, kMsgRecordSize); return true; }));
    EXPECT_EQ(ReadFile(sms_.FilePath()), Bytes({recs[1]}));
    EXPECT_TRUE(sms_.ClearLog());
    // ClearLog leaves an empty file rather than removing it. ReadRecords succeeds on that file
    // with no records, while the MMS log, which has no file, gives false.
    EXPECT_EQ(paths::FileSize(sms_.FilePath()), 0);
    std::vector<MsgRecord> out;
    EXPECT_TRUE(sms_.ReadRecords(out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(mms_.ReadRecords(out));  // no log
}

TEST_F(RecordLogTest, AReaderThatThrowsLeavesNoFileOpen) {
    Store(sms_, {Rec(1, "已发送短信", "1"), Rec(4, "已发送短信", "2")});
    // Counts the entries of /proc/self/fd, which on Linux lists this process's open descriptors.
    // The iterator's own descriptor is included in both counts alike.
    auto openFds = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
    };
    const auto before = openFds();
    // Five throws from the callback leave the count unchanged, so ForEachRecord closes its file
    // when an exception leaves it.
    for (int i = 0; i < 5; ++i)
        EXPECT_THROW(sms_.ForEachRecord([](const MsgRecord&) { throw std::runtime_error("stop"); }), std::runtime_error);
    EXPECT_EQ(openFds(), before);
}

TEST_F(RecordLogTest, ResetViewAndDefaults) {
    // New logs start on view 1 with auto-refresh on, and ResetView goes back to 1 from 3.
    EXPECT_EQ(sms_.GetView(), 1);
    EXPECT_TRUE(sms_.GetAutoRefresh());
    sms_.SetView(3);
    sms_.ResetView();
    EXPECT_EQ(sms_.GetView(), 1);
}

// ---- Threads ---------------------------------------------------------------------------------------

class RecordLogThreads : public RecordLogTest {};

TEST_F(RecordLogThreads, RowsReachTheUiThreadWithoutTheWorkerWaiting) {
    std::vector<int> ids;
    std::vector<bool> onUi;
    int counts = 0;
    sms_.SetNotify({[&](const MsgRecord& r, RecordPlace) {
                        ids.push_back(r.nId);
                        onUi.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
                    },
                    [&] { ++counts; }});
    // The UI thread serves no events while the worker runs: the worker must not wait for it.
    std::thread worker([&] {
        for (int i = 1; i <= 20; ++i) {
            const MsgRecord r = Rec(i, "已发送短信", "13800000001");
            sms_.AddLogRecord(&r);
        }
    });
    // This thread serves no events while it is blocked in join, so nothing has arrived by then and
    // the worker's 20 posts are still queued.
    worker.join();
    EXPECT_TRUE(ids.empty());
    // The rows come in append order, and all of them on the application's thread.
    ASSERT_TRUE(WaitUntil([&] { return ids.size() == 20; }));
    std::vector<int> expect;
    for (int i = 1; i <= 20; ++i) expect.push_back(i);
    EXPECT_EQ(ids, expect);
    EXPECT_EQ(std::count(onUi.begin(), onUi.end(), true), 20);
    // Appends the UI thread had not come round to are served by one call with one count.
    EXPECT_EQ(counts, 1);

    // Later appends get a call of their own.
    const MsgRecord r = Rec(21, "已发送短信", "13800000001");
    sms_.AddLogRecord(&r);
    ASSERT_TRUE(WaitUntil([&] { return counts == 2; }));
    EXPECT_EQ(ids.back(), 21);
}

TEST_F(RecordLogThreads, ARecordLockWaitThatRunsOutIsLoggedAndWaitedForAgain) {
    std::atomic<bool> got{false};
    std::atomic<int> timeouts{0};
    // The holder takes the lock with the append time-out and keeps it until it is reset.
    auto holder = std::make_unique<CRecordLock>(CRecordLock::kAppendTimeoutMs);
    ReleaseRecordLockOnce();  // a records page made while the lock is held lets nobody in
    std::thread second([&] {
        // The second thread waits with a 20 ms time-out. Each run-out is written to RunLog.txt
        // under g_lockRecord and counted, and then the wait goes on.
        CRecordLock lock(20);
        got = true;
        timeouts = lock.timeouts();
    });
    // Seeing the log line while got is still false shows that a run-out does not let the waiter
    // through.
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(dir_.file("RunLog.txt")).find("g_lockRecord") != std::string::npos; }));
    EXPECT_FALSE(got.load());
    holder.reset();
    second.join();
    EXPECT_TRUE(got.load());
    // Once the holder is gone, the second thread gets the lock and reports at least one run-out.
    EXPECT_GE(timeouts.load(), 1);
}

TEST_F(RecordLogThreads, AnAppendWaitsFiveSecondsForTheLockBeforeItLogsATimeOut) {
    // Switches the event clock to manual mode for this test and back on leaving, so a timed wait
    // ends only when Advance moves the clock.
    struct ManualClock {
        ManualClock() { eventclock::SetManual(true); }
        ~ManualClock() { eventclock::SetManual(false); }
    } manual;
    // Counts occurrences of g_lockRecord in the run log, one for each logged time-out.
    const auto lines = [&] {
        const std::string log = ReadFile(dir_.file("RunLog.txt"));
        std::size_t n = 0;
        for (std::size_t at = log.find("g_lockRecord"); at != std::string::npos; at = log.find("g_lockRecord", at + 1))
            ++n;
        return n;
    };
    for (const int waited : {4999, 5001}) {
        SCOPED_TRACE(waited);
        // Emptying the run log makes each round count only its own lines.
        WriteFile(dir_.file("RunLog.txt"), "");
        auto holder = std::make_unique<CRecordLock>(CRecordLock::kAppendTimeoutMs);
        std::thread writer([&] {
            const MsgRecord r = Rec(waited, "已发送短信", "13800000001");
            sms_.AddLogRecord(&r);
        });
        // Waiting for exactly one timed waiter makes sure the writer is inside its lock wait
        // before the clock moves.
        ASSERT_TRUE(WaitUntil([] { return eventclock::TimedWaiters() == 1; }));
        // 4999 ms stays under the 5000 ms limit and logs nothing; 5001 ms passes it and logs one
        // line.
        eventclock::Advance(waited);
        // Past the time-out the wait is logged once and taken up again.
        if (waited > 5000) {
            EXPECT_TRUE(WaitUntil([&] { return lines() == 1; }));
        }
        holder.reset();
        writer.join();
        // The count is checked after the writer has finished, so the resumed wait after a run-out
        // logs no second line.
        EXPECT_EQ(lines(), waited > 5000 ? 1u : 0u);
    }
    std::vector<MsgRecord> stored;
    ASSERT_TRUE(sms_.ReadRecords(stored));
    // Both rounds' appends were stored once the lock was free, however long they waited.
    EXPECT_EQ(stored.size(), 2u);
}

TEST_F(RecordLogThreads, AppendsReportsAndReadsTogetherKeepEveryRecordOnceAndWhole) {
    constexpr int kThreads = 10, kEach = 150;
    // A record counts as whole when its device equals its id, its text is rec- followed by the id,
    // and its status is a known one. A mixed or torn record would fail one of these checks.
    auto whole = [](const MsgRecord& r) {
        return r.nDevice == r.nId && msgrec::GetField(r.szText) == "rec-" + std::to_string(r.nId) &&
               recstatus::IconOf(msgrec::GetField(r.szType)) >= 0;
    };
    std::atomic<bool> appending{true};
    std::atomic<int> torn{0}, shrunk{0}, reads{0}, applied{0}, appended{0};
    // The reader and the reports take a round each time some more records are in: looping
    // without a pause they would crowd the writers out of the record lock.
    auto someMore = [&](int& seen) {
        while (appending && appended.load() < seen + kThreads * 5) std::this_thread::yield();
        // The loop above returns once 50 more appends (kThreads * 5) are in, or at once after
        // appending has ended; seen then moves up to the current count.
        seen = appended.load();
    };

    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // Ids are t * 1000 + i + 1, so thread 0 writes 1 to 150 and thread 9 writes 9001
                // to 9150, and no two threads share an id.
                const int id = t * 1000 + i + 1;
                // Each thread uses its own number, 1380000 followed by 1000 + t, so the notices
                // can match records from every thread.
                MsgRecord r = Rec(id, "已发送短信", "1380000" + std::to_string(1000 + t), "rec-" + std::to_string(id));
                r.nDevice = id;
                sms_.AddLogRecord(&r);
                ++appended;
            }
        });
    std::thread reports([&] {
        int t = 0, seen = 0;
        bool last = false;
        while (!last) {
            someMore(seen);
            last = !appending;  // one more round once every record is in
            // Notices go round the ten writers' numbers in turn. The final round runs after all
            // writers are done, when every number has sent records, so at least one record ends up
            // delivered.
            g_ReportNoticeList.AddTail(SmsNotice("1380000" + std::to_string(1000 + t), "2008-05-01 10:00:05"));
            t = (t + 1) % kThreads;
            sms_.ApplyDeliveryReports();
            ++applied;
        }
    });
    std::thread reader([&] {
        std::size_t before = 0;
        int more = 0;
        while (appending) {
            someMore(more);
            std::size_t seen = 0;
            sms_.ForEachRecord([&](const MsgRecord& r) {
                if (!whole(r)) ++torn;
                ++seen;
            });
            if (seen < before) ++shrunk;  // a rewrite never drops a record
            before = seen;
            ++reads;
        }
    });
    for (std::thread& w : writers) w.join();
    appending = false;
    reports.join();
    reader.join();

    std::vector<MsgRecord> recs;
    ASSERT_TRUE(sms_.ReadRecords(recs));
    std::multiset<int> ids;
    int delivered = 0;
    for (const MsgRecord& r : recs) {
        EXPECT_TRUE(whole(r)) << r.nId;
        ids.insert(r.nId);
        delivered += msgrec::GetField(r.szType) == "已送达短信";
    }
    EXPECT_GE(delivered, 1);
    // 10 threads × 150 = 1500 records, and the file is exactly 1500 × 1592 = 2,388,000 bytes, so
    // no record was lost, doubled or left torn.
    EXPECT_EQ(recs.size(), std::size_t(kThreads * kEach));
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), ids.size());
    EXPECT_EQ(paths::FileSize(sms_.FilePath()), kThreads * kEach * 1592);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(shrunk.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_GT(applied.load(), 0);
    // The busy flag is clear again after every apply call has ended.
    EXPECT_EQ(g_bSMSReportsBusy.load(), 0);
}

}  // namespace
