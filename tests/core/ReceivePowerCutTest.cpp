// Received polls under a simulated power cut: two polls stored through the spool into a new log
// and into a log that already holds sent records, with the auto-reply engine answering some of
// them. At every step, under both disk models, every disk a cut could leave is settled and stored
// as a start would, and then: every message of a poll whose spool reached the disk is in the log
// once and in order; each was offered to the engine once (its reply-log record there once, an
// answer queued at most once), except those the engine had in hand at the cut, which the run log
// names and which are not offered again; and the log holds whole records only. A failed sync or
// write on the way acknowledges nothing, is named in the run log and loses nothing.
#include "contacts/AutoReply.h"
#include "core/Globals.h"
#include "core/PollReply.h"
#include "core/ReceiveSpool.h"
#include "core/RecordLog.h"
#include "core/WorkerEngine.h"
#include "platform/FileLayer.h"
#include "platform/TextCodec.h"
#include "support/PowerCut.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstring>
#include <map>
#include <memory>
#include <set>

using powercut::Model;
using powercut::Op;
using powercut::Recorder;

namespace {

constexpr int kOldSent = 100;  // records of the old log, ahead of the polls
constexpr int kTestBatch = 64;  // records per batch here: the first poll takes two
const int kPollSize[2] = {kTestBatch + 8, 20};

std::string NumberOf(int poll, int i) { return std::to_string(13800000000LL + poll * 10000 + i); }
// A few messages ask what the engine answers; the others get no answer.
bool Asks(int i) { return i % 32 == 5; }
std::string TextOf(int poll, int i) { return Asks(i) ? "查询" : "第" + std::to_string(poll) + "批第" + std::to_string(i) + "条"; }

std::string ReplyOf(int poll) {
    std::string reply;
    for (int i = 0; i < kPollSize[poll]; ++i) {
        if (i) reply += "|#|";
        reply += std::to_string(i + 1) + "|^|" + NumberOf(poll, i) + "|^|" + TextOf(poll, i) + "|^|2026-12-12 09:00:00";
    }
    return reply;
}

std::string SentRecords(int n) {
    std::string bytes(static_cast<std::size_t>(n) * kMsgRecordSize, '\0');
    for (int i = 0; i < n; ++i) {
        MsgRecord r = msgrec::Empty();
        r.nId = 500000 + i;
        msgrec::SetField(r.szType, "已发送短信");
        msgrec::SetField(r.szNumber, std::to_string(13900000000LL + i));
        msgrec::ToBytes(r, bytes.data() + static_cast<std::size_t>(i) * kMsgRecordSize);
    }
    return bytes;
}

// g_strAppPath pointed at a folder for a scope.
struct AppPathAt {
    std::string old = g_strAppPath;
    explicit AppPathAt(const std::string& dir) { g_strAppPath = dir; }
    ~AppPathAt() { g_strAppPath = old; }
};

// An auto-reply engine on the program folder, installed as the receiver for a scope. Its answers
// are queued into "answers.txt", one synced append each, as a queue writer's call is.
class Engine {
public:
    Engine() {
        const std::string answers = paths::AppFile("answers.txt");
        autoreply::QueueWriters w;
        w.AddSMSItem = [answers](int, const std::string& number, const std::string&, const std::string&) {
            return files::AppendDurable(answers, number + "\n");
        };
        engine_ = std::make_shared<CAutoReply>(w);
        engine_->KeywordList().Append({"查询", "您好"});
        const std::shared_ptr<CAutoReply> e = engine_;
        old_ = SetIncomingReceiver({[e](const std::string& n, const std::string& t, int type) { e->ProcessIncoming(n, t, type); },
                                    [e](bool begin) {
                                        if (!begin) return e->EndRun();
                                        e->BeginRun();
                                        return true;
                                    }});
    }
    ~Engine() { SetIncomingReceiver(std::move(old_)); }

private:
    std::shared_ptr<CAutoReply> engine_;
    IncomingReceiver old_;
};

std::map<std::string, int> CountLines(const std::string& text) {
    std::map<std::string, int> n;
    for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        ++n[text.substr(at, nl - at)];
    return n;
}

// The reply-log records of the folder by sender: their statuses.
std::map<std::string, std::vector<std::string>> ReplyLogBySender(const std::string& dir) {
    std::map<std::string, std::vector<std::string>> out;
    const std::string bytes = testsupport::ReadFile(dir + "/RL.dat");
    for (std::size_t at = 0; at + sizeof(AutoReplyLogRecord) <= bytes.size(); at += sizeof(AutoReplyLogRecord)) {
        AutoReplyLogRecord r;
        std::memcpy(&r, bytes.data() + at, sizeof r);
        out[codec::FromGbkField(r.mobile, sizeof r.mobile)].push_back(codec::FromGbkField(r.status, sizeof r.status));
    }
    return out;
}

// Marks of the recorder at a step of the spool: where each poll's spool was on the disk.
Recorder* g_recorder = nullptr;
std::vector<std::size_t> g_spoolOnDisk;
void NoteSpoolOnDisk(mospool::Step step, std::size_t) {
    if (step == mospool::Step::SpoolSynced && g_recorder) g_spoolOnDisk.push_back(g_recorder->Mark());
}

class ReceivePowerCut : public ::testing::Test {
protected:
    void SetUp() override {
        mospool::SetBatchForTest(kTestBatch);
        ReleaseRecordLockOnce();
        oldServices_ = worker::GetServices();
        worker::GetServices() = {};
        oldBalance_ = g_nSmsBalance.load();
        g_nSmsBalance = 100;
        g_strAutoReplyIni.clear();
    }
    void TearDown() override {
        mospool::SetBatchForTest(0);
        mospool::SetStepHook(nullptr);
        g_recorder = nullptr;
        worker::GetServices() = oldServices_;
        g_nSmsBalance = oldBalance_;
    }
    // The receive job's services on log: the replies of the two polls, then nothing.
    void PollInto(CRecordLog& log) {
        worker::GetServices().ReceiveLog = [&log] { return &log; };
        worker::GetServices().PollMo = [this] { return polls_ < 2 ? ReplyOf(polls_++) : std::string(); };
    }

    // A start on the folder dir (a disk a cut left, or the one of a failure): the spool settled
    // and stored, a new engine answering; then the promise checked. spoolOnDisk[p]: poll p's
    // spool was on the disk at the cut, so all of it must be there.
    static void StartAndCheck(const std::string& dir, const std::string& what, bool oldLog,
                              const bool spoolOnDisk[2]) {
        AppPathAt at(dir);
        CRecordLog log(LogKind::Sms);
        {
            Engine engine;
            EXPECT_TRUE(mospool::Settle(log)) << what;
            EXPECT_NE(mospool::Store(log), mospool::Result::Failed) << what;
        }
        EXPECT_FALSE(files::Exists(mospool::SpoolPath(log))) << what;
        EXPECT_FALSE(files::Exists(mospool::SpoolPath(log) + ".bad")) << what;

        // The log: the old records, then a part of poll 0 and of poll 1, each once, in order.
        const std::string bytes = testsupport::ReadFile(log.FilePath());
        EXPECT_EQ(bytes.size() % kMsgRecordSize, 0u) << what;
        const std::size_t count = bytes.size() / kMsgRecordSize;
        const std::size_t old = oldLog ? kOldSent : 0;
        ASSERT_GE(count, old) << what;
        EXPECT_EQ(bytes.substr(0, old * kMsgRecordSize), SentRecords(static_cast<int>(old))) << what;
        int have[2] = {0, 0};
        std::vector<std::pair<int, int>> stored;  // (poll, message) in log order
        bool inOrder = true;
        for (std::size_t k = old; k < count; ++k) {
            MsgRecord r;
            std::memcpy(&r, bytes.data() + k * kMsgRecordSize, sizeof r);
            const int poll = have[0] < kPollSize[0] && msgrec::GetField(r.szNumber) == NumberOf(0, have[0]) ? 0 : 1;
            const int i = have[poll];
            inOrder = inOrder && i < kPollSize[poll] && msgrec::GetField(r.szType) == "接收短信" &&
                      msgrec::GetField(r.szNumber) == NumberOf(poll, i) && msgrec::GetField(r.szText) == TextOf(poll, i) &&
                      (poll == 0 || have[1] > 0 || have[0] == kPollSize[0]);
            stored.emplace_back(poll, i);
            ++have[poll];
        }
        EXPECT_TRUE(inOrder) << what;
        for (int p = 0; p < 2; ++p) {
            if (spoolOnDisk[p]) {
                EXPECT_EQ(have[p], kPollSize[p]) << what << ": poll " << p;
            }
        }

        // Offers: once each, its record in the reply log once, an answer queued at most once;
        // those in the engine's hand at the cut named in the run log and not offered again.
        const auto replyLog = ReplyLogBySender(dir);
        const auto answers = CountLines(testsupport::ReadFile(dir + "/answers.txt"));
        const std::string runLog = codec::FromGbk(testsupport::ReadFile(dir + "/RunLog.txt"));
        std::vector<std::pair<int, int>> named;
        int wrong = 0;
        for (const auto& [poll, i] : stored) {
            const std::string number = NumberOf(poll, i);
            const bool isNamed = runLog.find("接收短信未能确定是否已自动回复：" + number + "\r\n") != std::string::npos;
            if (isNamed) named.emplace_back(poll, i);
            const auto rl = replyLog.find(number);
            const std::size_t records = rl == replyLog.end() ? 0 : rl->second.size();
            const auto an = answers.find(number);
            const int answered = an == answers.end() ? 0 : an->second;
            const bool repliedRecord = records == 1 && rl->second[0] == "已回复";
            bool good = records <= 1 && answered <= 1 && (!repliedRecord || answered == 1) && (answered == 0 || Asks(i));
            if (!isNamed) good = good && records == 1 && answered == (Asks(i) ? 1 : 0) && repliedRecord == Asks(i);
            if (!good) {
                if (++wrong <= 3)
                    ADD_FAILURE() << what << ": message " << poll << "/" << i << " records " << records << " answers "
                                  << answered << (isNamed ? " (named)" : "");
            }
        }
        // Those named are one batch's, or a part of it.
        if (!named.empty()) {
            const auto [poll, first] = named.front();
            const int batch = first / static_cast<int>(mospool::Batch());
            for (std::size_t k = 0; k < named.size(); ++k)
                EXPECT_TRUE(named[k].first == poll && named[k].second == first + static_cast<int>(k) &&
                            named[k].second / static_cast<int>(mospool::Batch()) == batch)
                    << what << ": named " << named[k].first << "/" << named[k].second;
        }
        EXPECT_EQ(runLog.find("损坏"), std::string::npos) << what;
    }

    worker::Services oldServices_;
    int oldBalance_ = 0;
    int polls_ = 0;
};

}  // namespace

TEST_F(ReceivePowerCut, TwoPollsIntoANewAndAnOldLogKeepThePromiseInEveryState) {
    for (const bool oldLog : {false, true}) {
        SCOPED_TRACE(oldLog ? "an old log" : "a new log");
        testsupport::TempAppDir dir;
        if (oldLog) testsupport::WriteFile(dir.file("SMSMsgSL.dat"), SentRecords(kOldSent));
        QTemporaryDir outDir;
        const std::string out = outDir.path().toStdString();
        polls_ = 0;
        g_spoolOnDisk.clear();

        Recorder rec(dir.path());
        g_recorder = &rec;
        mospool::SetStepHook(NoteSpoolOnDisk);
        CRecordLog log(LogKind::Sms);
        PollInto(log);
        {
            Engine engine;
            EXPECT_EQ(ReceiveSms(), 1);
            EXPECT_EQ(ReceiveSms(), 1);
        }
        mospool::SetStepHook(nullptr);
        ASSERT_EQ(g_spoolOnDisk.size(), 2u);
        ASSERT_EQ(polls_, 2);
        EXPECT_TRUE(rec.Unmodelled().empty());
        int asking = 0;
        for (int p = 0; p < 2; ++p)
            for (int i = 0; i < kPollSize[p]; ++i) asking += Asks(i);
        EXPECT_EQ(CountLines(testsupport::ReadFile(dir.file("answers.txt"))).size(), static_cast<std::size_t>(asking));

        std::size_t states = 0;
        for (const Model model : {Model::Posix, Model::Ext4Ordered}) {
            for (std::size_t cut = 0; cut <= rec.Mark(); ++cut) {
                const bool onDisk[2] = {cut >= g_spoolOnDisk[0], cut >= g_spoolOnDisk[1]};
                rec.ForEachState(cut, model, out, [&](const std::string& state, const std::string& what) {
                    StartAndCheck(state, what, oldLog, onDisk);
                });
                states += rec.StatesBuilt();
                if (HasFailure()) return;
            }
        }
        RecordProperty(oldLog ? "statesOldLog" : "statesNewLog", static_cast<int>(states));
    }
}

TEST_F(ReceivePowerCut, AFailedSyncOrWriteAcknowledgesNothingAndLosesNothing) {
    using mospool::Step;
    struct Case {
        const char* what;
        Step armAt;  // the failure is armed when the spool reaches this step
        Op op;
        const char* path;
        int count;
        const char* named;  // in the run log
    } cases[] = {
        {"the log's sync", Step::BatchInFlight, Op::Sync, "SMSMsgSL.dat", 1, "记录文件写入失败"},
        {"the log's write", Step::BatchInFlight, Op::Write, "SMSMsgSL.dat", 1, "记录文件写入失败"},
        {"a run's note's sync", Step::SpoolSynced, Op::Sync, "SMSMsgSL.dat.spool", 1, "接收短信暂存文件无法写入"},
        {"a batch's note's sync", Step::BatchWritten, Op::Sync, "SMSMsgSL.dat.spool", 1, "接收短信暂存文件无法写入"},
        {"the reply log's syncs", Step::SpoolSynced, Op::Sync, "RL.dat", 100, "自动回复记录未能写入"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempAppDir dir;
        testsupport::WriteFile(dir.file("SMSMsgSL.dat"), SentRecords(kOldSent));
        QTemporaryDir outDir;
        polls_ = 0;
        Recorder rec(dir.path());
        CRecordLog log(LogKind::Sms);
        PollInto(log);
        std::size_t shown = 0;
        log.SetNotify({[&](const MsgRecord&, RecordPlace) { ++shown; }, {}});
        const auto inLog = [&log] {
            return static_cast<std::size_t>(paths::FileSize(log.FilePath())) / kMsgRecordSize - kOldSent;
        };
        {
            Engine engine;
            static Recorder* armed;
            static const Case* failing;
            armed = &rec;
            failing = &c;
            mospool::SetStepHook([](mospool::Step step, std::size_t) {
                if (step == failing->armAt && armed) {
                    armed->FailNext(failing->op, failing->path, failing->count);
                    armed = nullptr;
                }
            });
            EXPECT_EQ(ReceiveSms(), 1);
            mospool::SetStepHook(nullptr);
            rec.Heal();
            // Not all stored: the spool stays and the platform is not asked again meanwhile.
            EXPECT_TRUE(files::Exists(mospool::SpoolPath(log)));
            EXPECT_EQ(polls_, 1);
            const std::string runLog = codec::FromGbk(testsupport::ReadFile(dir.file("RunLog.txt")));
            EXPECT_NE(runLog.find(c.named), std::string::npos) << runLog;
            // The records page shows exactly the records the log holds.
            testsupport::WaitUntil([&] { return shown == inLog(); });
            EXPECT_EQ(shown, inLog());

            // What the disk holds at the failure keeps the promise under a cut, too.
            const bool onDisk[2] = {true, false};
            for (const Model model : {Model::Posix, Model::Ext4Ordered})
                rec.ForEachState(rec.Mark(), model, outDir.path().toStdString(),
                                 [&](const std::string& state, const std::string& what) {
                                     StartAndCheck(state, what, true, onDisk);
                                 });

            // The next pass stores the rest and polls again.
            EXPECT_EQ(ReceiveSms(), 1);
            EXPECT_FALSE(files::Exists(mospool::SpoolPath(log)));
            EXPECT_EQ(polls_, 2);
        }
        const bool onDisk[2] = {true, true};
        StartAndCheck(dir.path(), c.what, true, onDisk);
    }
}

TEST_F(ReceivePowerCut, ASettleAfterAKillCountsOnlyRecordsOnTheDisk) {
    testsupport::TempAppDir dir;
    testsupport::WriteFile(dir.file("SMSMsgSL.dat"), SentRecords(kOldSent));
    QTemporaryDir outDir;
    Recorder rec(dir.path());
    CRecordLog log(LogKind::Sms);
    {
        // The kill: the first batch noted in flight, its records written and never synced.
        struct Killed {};
        Engine engine;
        mospool::SetStepHook([](mospool::Step step, std::size_t) {
            if (step == mospool::Step::BatchInFlight) throw Killed{};
        });
        EXPECT_THROW(mospool::Receive(log, ReplyOf(0)), Killed);
        mospool::SetStepHook(nullptr);
    }
    std::string batch;
    for (int i = 0; i < static_cast<int>(mospool::Batch()); ++i) {
        char bytes[kMsgRecordSize];
        msgrec::ToBytes(pollreply::ReceivedRecord({NumberOf(0, i), TextOf(0, i), "2026-12-12 09:00:00"}, 7000 + i), bytes);
        batch.append(bytes, sizeof bytes);
    }
    {
        files::File f(log.FilePath(), files::OpenMode::Append);
        ASSERT_TRUE(f.Append(batch));
    }

    // The restart settles; a cut then leaves only what the settling counted as on the disk.
    const std::size_t from = rec.Mark();
    EXPECT_TRUE(mospool::Settle(log));
    const bool onDisk[2] = {true, false};
    for (const Model model : {Model::Posix, Model::Ext4Ordered})
        for (std::size_t cut = from; cut <= rec.Mark(); ++cut)
            rec.ForEachState(cut, model, outDir.path().toStdString(), [&](const std::string& state, const std::string& what) {
                StartAndCheck(state, what, true, onDisk);
            });
}
