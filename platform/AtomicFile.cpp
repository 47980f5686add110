/*
 * Implements crash-safe whole-file rewrites and logs of fixed-size records. AtomicFileWriter
 * buffers writes into a temporary beside the target; Commit flushes, syncs, closes, renames it
 * over the target and syncs the parent folder, and reports each step to an optional observer.
 * AppendRecords, RepairTornTail and DropRecords serialize on the per-path mutex from PathMutex and
 * cut or keep a torn tail so that records stay aligned. RemoveStaleTemps deletes temporaries whose
 * owning process has ended.
 */
#include "platform/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <vector>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {
namespace {

// Writer buffer size of 1 MiB. A single write at least this large bypasses the buffer.
constexpr std::size_t kBufSize = 1 << 20;

}  // namespace

bool SyncFileData(const std::string& path) {
    File f(path, OpenMode::Read);
    return f.ok() && f.Sync() && f.Close();
}

namespace {

std::string TempNameFor(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    // Example: "log.dat.tmp1234-0". The pid lets RemoveStaleTemps find the owner, and the counter
    // keeps two writers of the same path in one process apart.
    return path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

// The pid of a temporary name made by TempNameFor, or 0 when the name is not one.
pid_t TempOwner(const std::string& name) {
    const auto tmp = name.rfind(".tmp");
    if (tmp == std::string::npos || tmp == 0) return 0;
    const std::string rest = name.substr(tmp + 4);
    const auto dash = rest.find('-');
    // "a.tmp1234-7" gives rest "1234-7" and pid 1234, while "a.tmp-7", "a.tmp1234-" and any
    // non-digit give 0. Allowing at most nine digits before the dash keeps stol in range.
    if (dash == 0 || dash == std::string::npos || dash + 1 == rest.size() || dash > 9) return 0;
    for (std::size_t i = 0; i < rest.size(); ++i)
        if (i != dash && (rest[i] < '0' || rest[i] > '9')) return 0;
    return static_cast<pid_t>(std::stol(rest.substr(0, dash)));
}

std::atomic<CommitObserver> g_commitObserver{nullptr};

void Report(CommitStep step, const std::string& target) {
    // The observer is loaded once, so a concurrent SetCommitObserver cannot null it between the
    // test and the call.
    if (const CommitObserver o = g_commitObserver.load()) o(step, target);
}

// Sync of a temporary about to be renamed over target.
bool SyncToDisk(File& f, const std::string& target) {
    if (!f.Sync()) return false;
    Report(CommitStep::Synced, target);
    return true;
}

}  // namespace

void SetCommitObserver(CommitObserver observer) { g_commitObserver = observer; }

std::size_t RemoveStaleTemps(const std::string& folder) {
    namespace fs = std::filesystem;
    std::size_t removed = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        const pid_t owner = TempOwner(it->path().filename().string());
        // This process's own temporaries may belong to writers still open, so they are skipped.
        if (owner <= 0 || owner == ::getpid()) continue;
        // Signal 0 only probes. Success, or any error other than ESRCH such as EPERM, means the
        // owner may still exist, so its file stays.
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;  // its writer still runs
        if (Remove(it->path().string())) ++removed;
    }
    return removed;
}

AtomicFileWriter::AtomicFileWriter(std::string path, unsigned mode)
    : path_(std::move(path)), tmp_(TempNameFor(path_)) {
    struct stat st {};
    // An existing target's permission bits are carried over, so the rename does not change them.
    if (::stat(path_.c_str(), &st) == 0) mode = st.st_mode & 07777;
    file_ = File(tmp_, OpenMode::Replace, mode);
    buf_.reserve(kBufSize);
}

AtomicFileWriter::~AtomicFileWriter() {
    // A file still open here means Commit did not run: the temporary is closed and removed, and
    // the target stays as it was.
    if (file_.ok()) {
        file_.Close();
        Remove(tmp_);
    }
}

bool AtomicFileWriter::FlushBuffer() {
    if (!buf_.empty()) {
        if (!file_.Write(buf_.data(), buf_.size(), written_)) failed_ = true;
        // written_ is the offset passed to the next positional write, so it moves by each flushed
        // chunk.
        written_ += static_cast<long long>(buf_.size());
        buf_.clear();
    }
    return !failed_;
}

bool AtomicFileWriter::Write(const void* data, std::size_t len) {
    if (!ok()) return false;
    const char* p = static_cast<const char*>(data);
    // Flushing what is buffered first keeps the bytes in order; smaller writes accumulate until
    // they would pass 1 MiB.
    if (len >= kBufSize) {
        if (!FlushBuffer()) return false;
        if (!file_.Write(p, len, written_)) failed_ = true;
        written_ += static_cast<long long>(len);
        return !failed_;
    }
    if (buf_.size() + len > kBufSize && !FlushBuffer()) return false;
    buf_.append(p, len);
    return true;
}

bool AtomicFileWriter::Commit() {
    if (!ok()) return false;
    bool good = FlushBuffer() && SyncToDisk(file_, path_);
    // Close runs even after a failed flush or sync, so the descriptor is released before the
    // temporary is removed.
    good = file_.Close() && good;
    if (good) good = Rename(tmp_, path_);
    if (!good) {
        Remove(tmp_);
        return false;
    }
    Report(CommitStep::Renamed, path_);
    // Renamed but not yet durable: not reported as done.
    return SyncParentDir(path_);
}

bool WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode) {
    AtomicFileWriter w(path, mode);
    return w.Write(data) && w.Commit();
}

bool CopyFileAtomic(const std::string& from, const std::string& to) {
    std::string content;
    // The whole source is read into memory first; a failed read leaves the target untouched.
    return ReadWholeFile(from, content) && WriteFileAtomic(to, content);
}

bool ReadWholeFile(const std::string& path, std::string& out) {
    out.clear();
    File f(path, OpenMode::Read);
    return f.ok() && f.ReadAll(out);
}

std::mutex& PathMutex(const std::string& path, PathLock kind) {
    static std::mutex mapMutex;
    static std::map<std::pair<int, std::string>, std::unique_ptr<std::mutex>> mutexes;
    std::error_code ec;
    // The key is absolute and lexically normalised, so "a/../b" and "b" share a mutex; symlinks
    // are not resolved.
    std::string key = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec) key = path;
    std::lock_guard<std::mutex> lock(mapMutex);
    // The kind is part of the key, so Log and Profile locks on one file are separate. Entries are
    // never erased, so returned references stay valid.
    auto& m = mutexes[{static_cast<int>(kind), key}];
    if (!m) m = std::make_unique<std::mutex>();
    return *m;
}

namespace {
// Cuts the torn tail of an open log; keeps the torn bytes in path + ".bad".
bool CutTornTail(File& f, const std::string& path, std::size_t recordSize) {
    const long long size = f.Size();
    if (size < 0) return false;
    // Example: size 1030 with recordSize 100 gives whole 1000. The 30 torn bytes are copied to
    // ".bad" and the file is cut to 1000.
    const long long whole = size - size % static_cast<long long>(recordSize);
    if (whole == size) return true;
    std::string torn(static_cast<std::size_t>(size - whole), '\0');
    std::size_t got = 0;
    if (f.Read(torn.data(), torn.size(), got, whole) && got == torn.size()) WriteFileAtomic(path + ".bad", torn);
    return f.Truncate(whole);
}
}  // namespace

bool AppendRecords(const std::string& path, std::size_t recordSize, const void* data,
                   std::size_t count, bool sync) {
    if (recordSize == 0) return false;
    File f;
    {
        // One lock per log: a torn-tail check must never see another thread's append half-written.
        std::lock_guard<std::mutex> lock(PathMutex(path, PathLock::Log));
        // Checked before the open, which creates the file, to learn whether the parent folder must
        // be synced.
        const bool existed = Exists(path);
        f = File(path, OpenMode::Append);
        if (!f.ok()) return false;
        // A new log's entry reaches the disk before any append to it counts.
        if (!existed && !SyncParentDir(path)) return false;
        if (!CutTornTail(f, path, recordSize)) return false;
        if (!f.Append(data, recordSize * count)) return false;
    }
    if (sync && !f.Sync()) return false;
    return f.Close();
}

bool RepairTornTail(const std::string& path, std::size_t recordSize) {
    if (recordSize == 0) return false;
    std::lock_guard<std::mutex> lock(PathMutex(path, PathLock::Log));
    File f(path, OpenMode::Update);
    if (!f.ok()) return false;
    return CutTornTail(f, path, recordSize) && f.Sync();
}

long long DropRecords(const std::string& path, std::size_t recordSize,
                      const std::function<bool(std::size_t index, const char* record)>& drop) {
    if (recordSize == 0) return -1;
    std::lock_guard<std::mutex> lock(PathMutex(path, PathLock::Log));
    File in(path, OpenMode::Read);
    if (!in.ok()) return in.OpenError() == ENOENT ? 0 : -1;
    AtomicFileWriter out(path);
    // Holds a whole number of records, about 1 MiB and at least one: recordSize 300 gives 3495
    // records, or 1048500 bytes.
    std::vector<char> buf(std::max<std::size_t>(1, (1u << 20) / recordSize) * recordSize);
    std::size_t have = 0, index = 0;
    long long dropped = 0, at = 0;
    bool good = out.ok();
    while (good) {
        std::size_t n = 0;
        if (!in.Read(buf.data() + have, buf.size() - have, n, at)) {
            good = false;
            break;
        }
        at += static_cast<long long>(n);
        have += n;
        // Only complete records are judged. A partial record at the end of a read is moved to the
        // front and completed by the next read.
        const std::size_t whole = have / recordSize * recordSize;
        for (std::size_t off = 0; off < whole && good; off += recordSize, ++index) {
            if (drop(index, buf.data() + off))
                ++dropped;
            else
                good = out.Write(buf.data() + off, recordSize);
        }
        std::memmove(buf.data(), buf.data() + whole, have - whole);
        have -= whole;
        // A read of zero bytes marks the end of the file. Leftover bytes shorter than a record are
        // copied unchanged.
        if (n == 0) {
            if (have > 0 && good) good = out.Write(buf.data(), have);  // the torn tail
            break;
        }
    }
    if (!good) return -1;
    if (dropped == 0) return 0;  // the temporary file goes with the writer
    return out.Commit() ? dropped : -1;
}

}  // namespace files
