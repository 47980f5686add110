#include "core/ReceiveSpool.h"

#include "core/FileUtil.h"
#include "core/Helpers.h"
#include "core/PollReply.h"
#include "core/RecordLog.h"
#include "platform/AppPath.h"
#include "platform/AtomicFile.h"
#include "platform/FileLayer.h"
#include "platform/RunLog.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <future>
#include <limits>
#include <system_error>
#include <vector>

namespace mospool {
namespace {

constexpr char kMagic[8] = {'X', 'F', 'M', 'O', 'S', 'P', 'L', '1'};
constexpr long long kProgressAt = 16;

std::atomic<StepHook> g_hook{nullptr};
std::atomic<std::size_t> g_batch{kBatch};

void Reached(Step step, std::size_t value) {
    if (const StepHook hook = g_hook.load()) hook(step, value);
}

struct Progress {
    std::int32_t stored = 0, offered = 0, offering = 0, inFlight = 0;
    std::int64_t base = 0;
};
static_assert(sizeof(Progress) == 24 && offsetof(Progress, base) == 16, "the header's progress block");

bool Plausible(const Progress& p) {
    return p.stored >= 0 && p.inFlight >= 0 && p.base >= 0 &&
           p.stored + static_cast<std::int64_t>(p.inFlight) <= p.offered && p.offered <= p.offering;
}

// What is at the spool's path: nothing, a file (possibly ours), or something else (a folder, a
// link), which is never used as a spool nor touched.
enum class At { Nothing, File, Other };
At WhatIsAt(const std::string& path) {
    std::error_code ec;
    const auto type = std::filesystem::symlink_status(path, ec).type();
    if (type == std::filesystem::file_type::not_found) return At::Nothing;
    return type == std::filesystem::file_type::regular ? At::File : At::Other;
}

// An open spool and its progress as last noted; without a file (a reply stored from memory) the
// progress is kept in memory only.
class Spool {
public:
    Spool() = default;
    explicit Spool(files::File file) : file_(std::move(file)) {}

    bool Backed() const { return file_.ok(); }
    files::File& file() { return file_; }
    // The progress as read from the header.
    void Read(const char* header) {
        std::memcpy(&p, header + kProgressAt, sizeof p);
        noted_ = p;
    }
    // Writes the progress into the header, in one write, and puts it on the disk. When that
    // fails the progress goes back to the last noted, in memory and in the file as far as it can
    // be written, so a later try starts from what the disk may hold.
    bool Note() {
        if (!Backed()) return true;
        if (Write(p)) {
            noted_ = p;
            return true;
        }
        p = noted_;
        Write(p);
        return false;
    }
    void Close() { file_.Close(); }

    Progress p;

private:
    bool Write(const Progress& progress) {
        char bytes[sizeof(Progress)];
        std::memcpy(bytes, &progress, sizeof bytes);  // little-endian host
        return file_.Write(bytes, sizeof bytes, kProgressAt) && file_.Sync();
    }

    files::File file_;
    Progress noted_;
};

Result Failed(const std::string& why) {
    WriteRunLog(why);
    return Result::Failed;
}

// Counts a batch left in flight from the log's whole records; under the record lock, so nothing
// else writes the log meanwhile. The log goes to the disk first: only records on the disk count.
// Empty when settled, else what failed.
std::string SettleInFlight(CRecordLog& log, Spool& spool) {
    Progress& p = spool.p;
    if (p.inFlight <= 0) return {};
    CRecordLock lock(CRecordLock::kAppendTimeoutMs);
    const std::string path = log.FilePath();
    const long long size = paths::FileSize(path);
    if (size > 0 && !log.SyncLog()) return "接收短信记录文件未能写入磁盘：" + path;
    const long long whole = size > 0 ? size / static_cast<long long>(kMsgRecordSize) : 0;
    p.stored += static_cast<std::int32_t>(std::clamp<long long>(whole - p.base, 0, p.inFlight));
    p.inFlight = 0;
    p.base = 0;
    if (!spool.Note()) return "接收短信暂存文件无法写入：" + mospool::SpoolPath(log);
    return {};
}

// Puts a spool that cannot be read as one of ours aside; nothing of it is stored.
Result PutAside(Spool& spool, const std::string& path) {
    spool.Close();
    if (!files::RenameDurable(path, path + ".bad")) return Failed("接收短信暂存文件已损坏且无法改名：" + path);
    WriteRunLog("接收短信暂存文件已损坏，已改存为：" + path + ".bad");
    return Result::None;
}

// The records of a batch of messages, and their senders as they came.
struct Made {
    std::vector<MsgRecord> records;
    std::vector<std::string> senders;
};
void MakeRecords(const std::vector<pollreply::ReceivedSms>& messages, std::size_t b, std::size_t e, const int* ids,
                 Made& out) {
    out.records.resize(e - b);
    out.senders.resize(e - b);
    for (std::size_t i = b; i < e; ++i)
        out.records[i - b] = pollreply::ReceivedRecord(messages[i], ids[i - b], &out.senders[i - b]);
}

// Stores the messages the spool's progress does not count yet, in batches. Each batch: a run of
// offers to the engine (noted before it begins; the engine's reply-log records on the disk when it
// ends), then the append (noted before, synced, and counted in a note, all under the record lock).
// At the end the spool goes and its folder is synced.
Result StoreMessages(CRecordLog& log, Spool& spool, const std::vector<pollreply::ReceivedSms>& messages,
                     const std::string& path) {
    const std::size_t n = messages.size();
    Progress& p = spool.p;
    const auto noteFailed = [&path] { return Failed("接收短信暂存文件无法写入：" + path); };
    if (p.offering > static_cast<std::int64_t>(n) || !Plausible(p)) return PutAside(spool, path);
    if (const std::string why = SettleInFlight(log, spool); !why.empty()) return Failed(why);
    if (p.offering > p.offered) {
        // The engine had these in hand at a cut and may have queued answers to them: they are not
        // offered again, so no answer goes twice, and the run log names them.
        std::vector<std::string> lines;
        for (auto i = static_cast<std::size_t>(p.offered); i < static_cast<std::size_t>(p.offering); ++i)
            lines.push_back("接收短信未能确定是否已自动回复：" + messages[i].number);
        runlog::AppendLines(lines);
        p.offered = p.offering;
        if (!spool.Note()) return noteFailed();
    }
    const auto first = static_cast<std::size_t>(p.stored);
    const std::size_t batchSize = Batch();
    if (first < n) {
        const std::vector<int> ids = CFileUtil::GetNextSerials(n - first);
        const auto make = [&](std::size_t b, Made& out) {
            MakeRecords(messages, b, std::min(n, b + batchSize), ids.data() + (b - first), out);
        };
        // Each batch's records are made while the batch before it is offered and stored.
        Made made[2];
        std::future<void> ahead;
        make(first, made[0]);
        for (std::size_t b = first, k = 0; b < n; ++k) {
            const std::size_t e = std::min(n, b + batchSize);
            if (ahead.valid()) ahead.get();
            Made& now = made[k % 2];
            if (e < n) {
                Made& next = made[(k + 1) % 2];
                try {
                    ahead = std::async(std::launch::async, [&make, e, &next] { make(e, next); });
                } catch (const std::system_error&) {
                    make(e, next);  // no thread to spare: made here
                }
            }
            const std::vector<MsgRecord>& batch = now.records;
            const std::vector<std::string>& senders = now.senders;
            const auto end = static_cast<std::int32_t>(e);
            if (end > p.offered) {
                if (p.offering < end) {
                    p.offering = end;
                    if (!spool.Note()) return noteFailed();
                }
                CIncomingRun run;
                for (auto i = std::max(b, static_cast<std::size_t>(p.offered)); i < e; ++i) {
                    run.Offer(batch[i - b], senders[i - b]);
                    Reached(Step::Offered, i + 1);
                }
                if (!run.End()) return Failed("自动回复记录未能写入磁盘，接收短信暂存文件保留：" + path);
            }
            bool noted = true;
            const auto count = static_cast<std::int32_t>(e - b);
            const bool stored = log.AppendLogRecords(
                batch.data(), batch.size(),
                [&](std::int64_t at) {
                    p.offered = std::max(p.offered, end);
                    p.inFlight = count;
                    p.base = at;
                    noted = spool.Note();
                    if (noted) Reached(Step::BatchInFlight, e);
                    return noted;
                },
                [&](bool all, std::int64_t whole) {
                    if (all) Reached(Step::BatchWritten, e);
                    // A failed append was cut back; one that could not be may have left some of
                    // the batch whole in the log.
                    p.stored += all ? count : static_cast<std::int32_t>(std::clamp<std::int64_t>(whole - p.base, 0, count));
                    p.inFlight = 0;
                    p.base = 0;
                    // The next batch's run is noted with this one's count.
                    if (all && e < n) p.offering = std::max(p.offering, static_cast<std::int32_t>(std::min(n, e + batchSize)));
                    noted = spool.Note();
                });
            if (!noted) return noteFailed();
            if (!stored) return Failed("接收短信未能存入记录文件：" + log.FilePath());
            Reached(Step::BatchNoted, e);
            b = e;
        }
    }
    Reached(Step::AllStored, n);
    if (spool.Backed()) {
        spool.Close();
        // A spool that comes back after a cut is noted as all stored: it only goes again.
        if (!files::RemoveDurable(path)) return Failed("接收短信暂存文件无法删除：" + path);
    }
    return Result::Stored;
}

// Writes the reply whole into a new spool and puts it and its folder entry on the disk; the spool
// stays open for its progress. Not backed when it cannot be written (nothing of it is left then).
Spool WriteSpool(const std::string& path, const std::string& reply) {
    if (reply.size() > std::numeric_limits<std::uint32_t>::max() - kHeaderSize) return {};
    if (WhatIsAt(path) != At::Nothing) return {};
    files::File f(path, files::OpenMode::Create, 0644);
    if (!f.ok()) return {};
    char head[kHeaderSize] = {};
    std::memcpy(head, kMagic, sizeof kMagic);
    const auto len = static_cast<std::uint32_t>(reply.size());
    std::memcpy(head + 8, &len, sizeof len);
    bool good = f.Write(head, sizeof head, 0);
    for (std::size_t at = 0; good && at < reply.size();) {
        const std::size_t piece = std::min(kWritePiece, reply.size() - at);
        good = f.Write(reply.data() + at, piece, static_cast<long long>(kHeaderSize + at));
        at += piece;
        if (good) Reached(Step::SpoolPiece, at);
    }
    good = good && f.Sync() && files::SyncParentDir(path);
    if (!good) {
        f.Close();
        files::Remove(path);
        return {};
    }
    return Spool(std::move(f));
}

}  // namespace

std::string SpoolPath(const CRecordLog& log) { return log.FilePath() + ".spool"; }

void SetStepHook(StepHook hook) { g_hook.store(hook); }

void SetBatchForTest(std::size_t records) { g_batch.store(records ? records : kBatch); }

std::size_t Batch() { return g_batch.load(); }

bool Settle(CRecordLog& log) {
    const std::string path = SpoolPath(log);
    if (WhatIsAt(path) != At::File) return true;
    files::File f(path, files::OpenMode::Update);
    if (!f.ok()) return f.OpenError() == ENOENT;
    Spool spool(std::move(f));
    char head[kHeaderSize];
    std::size_t got = 0;
    // Cut short or not ours: Store deals with it; nothing of such a spool is in flight.
    if (!spool.file().Read(head, sizeof head, got, 0) || got < sizeof head) return true;
    spool.Read(head);
    if (std::memcmp(head, kMagic, sizeof kMagic) != 0 || !Plausible(spool.p)) return true;
    const std::string why = SettleInFlight(log, spool);
    if (!why.empty()) WriteRunLog(why);
    return why.empty();
}

Result Store(CRecordLog& log) {
    const std::string path = SpoolPath(log);
    if (WhatIsAt(path) != At::File) return Result::None;
    files::File f(path, files::OpenMode::Update);
    if (!f.ok()) {
        if (f.OpenError() == ENOENT) return Result::None;
        return Failed("接收短信暂存文件无法打开：" + path);
    }
    std::string bytes;
    if (!f.ReadAll(bytes)) return Failed("接收短信暂存文件无法读取：" + path);
    Spool spool(std::move(f));
    if (bytes.size() < kHeaderSize) {
        // Cut short before its header was whole: it holds no byte of the reply.
        spool.Close();
        if (!files::RemoveDurable(path)) return Failed("接收短信暂存文件无法删除：" + path);
        return Result::None;
    }
    if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return PutAside(spool, path);
    std::uint32_t len = 0;
    std::memcpy(&len, bytes.data() + 8, sizeof len);
    spool.Read(bytes.data());
    const bool whole = bytes.size() - kHeaderSize >= len;
    std::string text = bytes.substr(kHeaderSize, whole ? len : std::string::npos);
    bytes.clear();
    bytes.shrink_to_fit();
    if (!whole) {
        // A cut during the spool's write: the messages before the last separator are whole.
        const std::size_t sep = text.rfind("|#|");
        text.resize(sep == std::string::npos ? 0 : sep);
    }
    return StoreMessages(log, spool, pollreply::ParsePollReply(text, !whole), path);
}

Result Receive(CRecordLog& log, const std::string& reply) {
    if (reply.size() < 10) return Result::None;  // fewer than 10 bytes hold no message
    const std::vector<pollreply::ReceivedSms> messages = pollreply::ParsePollReply(reply);
    if (messages.empty()) return Result::None;
    const std::string path = SpoolPath(log);
    Spool spool = WriteSpool(path, reply);
    if (spool.Backed()) Reached(Step::SpoolSynced, reply.size());
    else WriteRunLog("接收短信暂存文件无法写入，本次收到的短信直接存入记录文件：" + path);
    return StoreMessages(log, spool, messages, path);
}

}  // namespace mospool
