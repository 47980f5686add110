#pragma once
// The one road to the disk for stored files: open, read, write, sync, truncate, rename, remove
// and folder syncs. Every call goes through a replaceable backend, so a test can watch each
// step, make one fail, or build the disk a power cut would leave.
#include <cstddef>
#include <string>
#include <string_view>

namespace files {

enum class OpenMode {
    Read,     // read only; the file must exist
    Update,   // read and write in place; the file must exist
    Append,   // read, and writes at the end; created when missing
    Create,   // read and write in place; created when missing, never emptied
    Replace,  // write a new content; created or emptied, with exactly the mode bits given
};

class Backend {
public:
    virtual ~Backend() = default;
    // A handle, or -1 with errno set.
    virtual int Open(const std::string& path, OpenMode how, unsigned mode) = 0;
    virtual bool Close(int h) = 0;
    // Bytes read at offset (0 at the end), or -1.
    virtual long long ReadAt(int h, void* buf, std::size_t len, long long offset) = 0;
    // Writes all of len at offset, or at the end when offset is negative.
    virtual bool WriteAt(int h, const void* buf, std::size_t len, long long offset) = 0;
    // The file's data on the disk (fdatasync).
    virtual bool Sync(int h) = 0;
    // Starts writing the file's dirty pages without waiting; a hint.
    virtual void StartWriteback(int) {}
    virtual bool Truncate(int h, long long size) = 0;
    virtual long long Size(int h) = 0;
    virtual bool Rename(const std::string& from, const std::string& to) = 0;
    // False when the path is still there afterwards; a missing path is no failure.
    virtual bool Remove(const std::string& path) = 0;
    virtual bool RemoveDir(const std::string& path) = 0;
    // The folder's entries (creations, renames, removals) on the disk.
    virtual bool SyncDir(const std::string& dir) = 0;
    // True when the folder is there afterwards.
    virtual bool MakeDir(const std::string& path, unsigned mode) = 0;
};

Backend& RealBackend();
Backend& CurrentBackend();
// Puts a backend in place of the current one (nullptr: the real one); returns the one before.
// For tests.
Backend* SetBackend(Backend* backend);

// An open file of the layer; closed when destroyed.
class File {
public:
    File() = default;
    File(const std::string& path, OpenMode how, unsigned mode = 0644);
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool ok() const { return h_ >= 0; }
    // errno of a failed open.
    int OpenError() const { return openErrno_; }
    const std::string& Path() const { return path_; }

    // Reads until len bytes are read or the file ends; got is how many. False on a read error.
    bool Read(void* buf, std::size_t len, std::size_t& got, long long offset);
    // The whole content.
    bool ReadAll(std::string& out);
    bool Write(const void* data, std::size_t len, long long offset);
    bool Write(std::string_view s, long long offset) { return Write(s.data(), s.size(), offset); }
    bool Append(const void* data, std::size_t len) { return Write(data, len, -1); }
    bool Append(std::string_view s) { return Write(s.data(), s.size(), -1); }
    bool Sync();
    void StartWriteback();
    bool Truncate(long long size);
    // -1 on failure.
    long long Size();
    bool Close();

private:
    std::string path_;
    int h_ = -1;
    int openErrno_ = 0;
};

bool Exists(const std::string& path);
bool Rename(const std::string& from, const std::string& to);
bool Remove(const std::string& path);
bool RemoveDir(const std::string& path);
bool SyncDir(const std::string& dir);
// Syncs the folder that holds path.
bool SyncParentDir(const std::string& path);
std::string ParentDir(const std::string& path);
// Makes the folder and the missing ones above it; with sync, each new folder's entry is synced
// in its parent.
bool MakeDirs(const std::string& path, bool sync = false);
bool TruncateFile(const std::string& path, long long size);

// Durable steps: each is on the disk when it returns true.
// Appends data (creating the file, and then syncing its folder entry) and syncs it.
bool AppendDurable(const std::string& path, std::string_view data);
// Empties the file (a missing one is made) and syncs it.
bool EmptyFile(const std::string& path);
bool RemoveDurable(const std::string& path);
bool RenameDurable(const std::string& from, const std::string& to);
// Copies from's content over to, atomically.
bool CopyFileAtomic(const std::string& from, const std::string& to);
// A file written by someone else (a library that writes its own file): its data synced, then
// renamed over target and the folder synced. The written file is removed on failure.
bool CommitWrittenFile(const std::string& written, const std::string& target);

}  // namespace files
