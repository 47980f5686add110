/*
 * Routes every file operation through one swappable Backend: File objects and the free helpers
 * call CurrentBackend() on each use, which returns a test-installed backend when the atomic
 * pointer holds one and the POSIX one otherwise. The POSIX backend retries calls cut short by
 * signals and loops over short writes. The durable helpers pair each data change with an fdatasync
 * of the file and an fsync of every folder whose entries changed, so a creation, removal or rename
 * is on the disk when they return true.
 */
#include "platform/FileLayer.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {
namespace {

class PosixBackend final : public Backend {
public:
    int Open(const std::string& path, OpenMode how, unsigned mode) override {
        int flags = O_CLOEXEC;
        switch (how) {
        case OpenMode::Read: flags |= O_RDONLY; break;
        case OpenMode::Update: flags |= O_RDWR; break;
        case OpenMode::Append: flags |= O_RDWR | O_CREAT | O_APPEND; break;
        // No O_TRUNC here, so an existing file keeps its bytes.
        case OpenMode::Create: flags |= O_RDWR | O_CREAT; break;
        case OpenMode::Replace: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
        }
        int fd;
        do fd = ::open(path.c_str(), flags, static_cast<mode_t>(mode));
        while (fd < 0 && errno == EINTR);
        // The mode passed to open is masked by the umask and used only when the file is created;
        // fchmod sets the given bits exactly, also on a file that already existed.
        if (fd >= 0 && how == OpenMode::Replace) ::fchmod(fd, static_cast<mode_t>(mode));
        return fd;
    }
    bool Close(int h) override { return ::close(h) == 0; }
    long long ReadAt(int h, void* buf, std::size_t len, long long offset) override {
        for (;;) {
            const ssize_t n = ::pread(h, buf, len, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            // A single pread; a short count is passed up as it is, and File::Read loops for the
            // rest.
            return n;
        }
    }
    bool WriteAt(int h, const void* buf, std::size_t len, long long offset) override {
        const char* p = static_cast<const char*>(buf);
        while (len > 0) {
            // A negative offset writes at the current position, which O_APPEND in Append mode puts
            // at the end; after a short write the loop continues from where it stopped.
            const ssize_t n = offset < 0 ? ::write(h, p, len) : ::pwrite(h, p, len, static_cast<off_t>(offset));
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            p += n;
            len -= static_cast<std::size_t>(n);
            if (offset >= 0) offset += n;
        }
        return true;
    }
    bool Sync(int h) override { return ::fdatasync(h) == 0; }
    // Offset 0 with length 0 makes sync_file_range cover the whole file; where that call is not
    // available the hint does nothing.
    void StartWriteback(int h) override {
#ifdef SYNC_FILE_RANGE_WRITE
        ::sync_file_range(h, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
        (void)h;
#endif
    }
    bool Truncate(int h, long long size) override { return ::ftruncate(h, static_cast<off_t>(size)) == 0; }
    long long Size(int h) override {
        struct stat st {};
        return ::fstat(h, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
    }
    bool Rename(const std::string& from, const std::string& to) override {
        return ::rename(from.c_str(), to.c_str()) == 0;
    }
    // errno is read only when unlink failed, so a path that is already gone counts as removed.
    bool Remove(const std::string& path) override { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }
    bool RemoveDir(const std::string& path) override { return ::rmdir(path.c_str()) == 0 || errno == ENOENT; }
    bool SyncDir(const std::string& dir) override {
        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool good = ::fsync(fd) == 0;
        return (::close(fd) == 0) && good;
    }
    bool MakeDir(const std::string& path, unsigned mode) override {
        if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) return true;
        struct stat st {};
        // An existing path counts as success only when it is a folder.
        return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
};

std::atomic<Backend*> g_backend{nullptr};

}  // namespace

Backend& RealBackend() {
    static PosixBackend real;
    return real;
}

Backend& CurrentBackend() {
    Backend* b = g_backend.load(std::memory_order_acquire);
    return b ? *b : RealBackend();
}

Backend* SetBackend(Backend* backend) {
    Backend* before = g_backend.exchange(backend, std::memory_order_acq_rel);
    // Returns the real backend instead of null, so the caller can pass the result back to restore
    // it.
    return before ? before : &RealBackend();
}

File::File(const std::string& path, OpenMode how, unsigned mode) : path_(path) {
    h_ = CurrentBackend().Open(path, how, mode);
    // A backend that fails without setting errno is reported as EIO, so OpenError is non-zero
    // after every failed open.
    if (h_ < 0) openErrno_ = errno ? errno : EIO;
}

File::~File() { Close(); }

File::File(File&& other) noexcept : path_(std::move(other.path_)), h_(other.h_), openErrno_(other.openErrno_) {
    other.h_ = -1;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        path_ = std::move(other.path_);
        h_ = other.h_;
        openErrno_ = other.openErrno_;
        other.h_ = -1;
    }
    return *this;
}

bool File::Read(void* buf, std::size_t len, std::size_t& got, long long offset) {
    got = 0;
    if (h_ < 0) return false;
    char* p = static_cast<char*>(buf);
    while (got < len) {
        // Each pass asks for what is still missing, at offset + got; a 0-byte read marks the end
        // of the file and returns true with a smaller got.
        const long long n = CurrentBackend().ReadAt(h_, p + got, len - got, offset + static_cast<long long>(got));
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool File::ReadAll(std::string& out) {
    out.clear();
    const long long size = Size();
    if (size < 0) return false;
    out.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    if (!Read(out.data(), out.size(), got, 0)) return false;
    out.resize(got);
    // A file that grew since its size was read.
    char buf[1 << 16];
    for (;;) {
        std::size_t more = 0;
        if (!Read(buf, sizeof buf, more, static_cast<long long>(out.size()))) return false;
        if (more == 0) return true;
        out.append(buf, more);
    }
}

bool File::Write(const void* data, std::size_t len, long long offset) {
    return h_ >= 0 && (len == 0 || CurrentBackend().WriteAt(h_, data, len, offset));
}

bool File::Sync() { return h_ >= 0 && CurrentBackend().Sync(h_); }

void File::StartWriteback() {
    if (h_ >= 0) CurrentBackend().StartWriteback(h_);
}

bool File::Truncate(long long size) { return h_ >= 0 && CurrentBackend().Truncate(h_, size); }

long long File::Size() { return h_ >= 0 ? CurrentBackend().Size(h_) : -1; }

bool File::Close() {
    if (h_ < 0) return true;
    const bool good = CurrentBackend().Close(h_);
    // The handle is dropped even when close fails, so a second Close returns true and never closes
    // the handle twice.
    h_ = -1;
    return good;
}

bool Exists(const std::string& path) {
    struct stat st {};
    // Calls stat directly rather than through the backend, so a test backend never sees this call.
    return ::stat(path.c_str(), &st) == 0;
}

bool Rename(const std::string& from, const std::string& to) { return CurrentBackend().Rename(from, to); }
bool Remove(const std::string& path) { return CurrentBackend().Remove(path); }
bool RemoveDir(const std::string& path) { return CurrentBackend().RemoveDir(path); }
bool SyncDir(const std::string& dir) { return CurrentBackend().SyncDir(dir); }

std::string ParentDir(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const auto slash = p.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : p.substr(0, slash);
}

bool SyncParentDir(const std::string& path) { return SyncDir(ParentDir(path)); }

bool MakeDirs(const std::string& path, bool sync) {
    if (path.empty()) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const std::string parent = ParentDir(path);
    // ParentDir returns the path itself only for "/" and ".", which ends the recursion.
    if (parent != path && !MakeDirs(parent, sync)) return false;
    if (!CurrentBackend().MakeDir(path, 0755)) return false;
    return !sync || SyncDir(parent);
}

bool TruncateFile(const std::string& path, long long size) {
    File f(path, OpenMode::Update);
    return f.Truncate(size) && f.Close();
}

bool AppendDurable(const std::string& path, std::string_view data) {
    // Checked before opening, because Append creates the file; only a new file's entry needs its
    // folder synced.
    const bool existed = Exists(path);
    File f(path, OpenMode::Append);
    if (!f.ok() || (!existed && !SyncParentDir(path))) return false;
    return f.Append(data) && f.Sync() && f.Close();
}

bool EmptyFile(const std::string& path) {
    const bool existed = Exists(path);
    File f(path, OpenMode::Create);
    if (!f.ok() || (!existed && !SyncParentDir(path))) return false;
    return f.Truncate(0) && f.Sync() && f.Close();
}

bool RemoveDurable(const std::string& path) { return Remove(path) && SyncParentDir(path); }

bool RenameDurable(const std::string& from, const std::string& to) {
    if (!Rename(from, to) || !SyncParentDir(to)) return false;
    // A rename changes both folders, so the source folder is synced as well when it differs.
    return ParentDir(from) == ParentDir(to) || SyncParentDir(from);
}

bool CommitWrittenFile(const std::string& written, const std::string& target) {
    File f(written, OpenMode::Read);
    // Opened read-only only to fdatasync data written through another handle before it replaces
    // target.
    const bool good = f.ok() && f.Sync() && f.Close() && Rename(written, target);
    if (!good) {
        // Any failure up to the rename removes written; once the rename has succeeded, only the
        // folder sync can fail, and nothing is removed.
        Remove(written);
        return false;
    }
    return SyncParentDir(target);
}

}  // namespace files
