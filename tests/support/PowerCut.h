#pragma once
// A simulated power cut: a file-layer backend that records what reached the disk and builds every
// disk a cut could leave.
#include "platform/FileLayer.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace powercut {

enum class Model { Posix, Ext4Ordered };
// POSIX: any unsynced write or folder change may be lost or kept.
// Ext4Ordered: a file sync also commits every folder change made before it (so does a folder
// sync, in any folder).
enum class Op { Open, Write, Sync, Truncate, Rename, Remove, SyncDir, MakeDir };

struct Disk;
struct Step;

// A backend over the current one, in its place while it lives, that passes every call below; a
// test overrides the calls it changes.
class Layered : public files::Backend {
public:
    Layered() : below_(files::SetBackend(this)) {}
    ~Layered() override { files::SetBackend(below_); }
    int Open(const std::string& p, files::OpenMode how, unsigned mode) override { return below_->Open(p, how, mode); }
    bool Close(int h) override { return below_->Close(h); }
    long long ReadAt(int h, void* b, std::size_t n, long long o) override { return below_->ReadAt(h, b, n, o); }
    bool WriteAt(int h, const void* b, std::size_t n, long long o) override { return below_->WriteAt(h, b, n, o); }
    bool Sync(int h) override { return below_->Sync(h); }
    void StartWriteback(int h) override { below_->StartWriteback(h); }
    bool Truncate(int h, long long s) override { return below_->Truncate(h, s); }
    long long Size(int h) override { return below_->Size(h); }
    bool Rename(const std::string& a, const std::string& b) override { return below_->Rename(a, b); }
    bool Remove(const std::string& p) override { return below_->Remove(p); }
    bool RemoveDir(const std::string& p) override { return below_->RemoveDir(p); }
    bool SyncDir(const std::string& d) override { return below_->SyncDir(d); }
    bool MakeDir(const std::string& p, unsigned m) override { return below_->MakeDir(p, m); }

protected:
    files::Backend& Below() { return *below_; }

private:
    files::Backend* below_;
};

// A files::Backend that passes every call through to the real disk and records it. While it
// lives it is the current backend (files::SetBackend), and it restores the one before on
// destruction. Only paths under root are modelled; the state of root at construction is taken
// as durable.
class Recorder : public files::Backend {
public:
    explicit Recorder(std::string root);
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // The number of steps recorded so far: a cut point.
    std::size_t Mark() const;
    // Builds, one at a time in the folder `out` (emptied first), every disk state a cut right
    // after step `cut` could leave under the model, and calls check(out, what) for each; `what`
    // names the state for a failure message. Each file's unsynced appends are kept as a prefix
    // (none, all, or cut at 4 KiB boundaries); a file rewritten in place is old or new; the
    // folder changes since a folder's last sync are kept as an in-order prefix, or all but one.
    // One file or folder varies at a time; the others are all kept or all lost.
    void ForEachState(std::size_t cut, Model model, const std::string& out,
                      const std::function<void(const std::string& dir, const std::string& what)>& check);
    // ForEachState for every cut point in [from, Mark()].
    void ForEachCut(std::size_t from, Model model, const std::string& out,
                    const std::function<void(const std::string& dir, const std::string& what)>& check);
    // The next `count` calls of op on a path containing `pathPart` fail (errno ENOSPC for
    // writes, EIO for syncs, EACCES otherwise) without touching the disk.
    void FailNext(Op op, const std::string& pathPart, int count = 1);
    void Heal();  // no more failures

    // Takes the file or folder at path (under root) as it is now on the disk as durable: for
    // fixtures made after construction, or files SQLite keeps synced itself.
    void Adopt(const std::string& path);
    // Paths under root that the layer met on the disk changed without its doing (a new file, a
    // new size, a file gone). Each is taken as done but not synced, so a writer that goes around
    // the layer shows as states that lose its work; a non-empty list names such writers.
    std::vector<std::string> Unmodelled() const;
    // How many disk states the last ForEachState / ForEachCut built.
    std::size_t StatesBuilt() const { return statesBuilt_; }

    // files::Backend
    int Open(const std::string& path, files::OpenMode how, unsigned mode) override;
    bool Close(int h) override;
    long long ReadAt(int h, void* buf, std::size_t len, long long offset) override;
    bool WriteAt(int h, const void* buf, std::size_t len, long long offset) override;
    bool Sync(int h) override;
    void StartWriteback(int h) override;
    bool Truncate(int h, long long size) override;
    long long Size(int h) override;
    bool Rename(const std::string& from, const std::string& to) override;
    bool Remove(const std::string& path) override;
    bool RemoveDir(const std::string& path) override;
    bool SyncDir(const std::string& dir) override;
    bool MakeDir(const std::string& path, unsigned mode) override;

private:
    struct Handle {
        std::string path;
        int node = -1;  // -1: not modelled
        bool append = false;
        long long pos = 0;
    };
    struct Failure {
        Op op;
        std::string part;
        int count;
    };

    bool Failing(Op op, const std::string& path, const std::string& path2 = {});
    // The handle's record; a handle opened before the recorder is looked up by its path.
    std::map<int, Handle>::iterator Known(int h);
    std::string Norm(const std::string& path) const;
    bool Under(const std::string& norm) const;
    std::string Rel(const std::string& norm) const;
    // The node at a path of the live tree, or -1; parent gets the folder's node (-1 when missing).
    int Lookup(const std::string& norm, int* parent = nullptr, std::string* name = nullptr) const;
    // Makes the live tree agree with the real disk at norm (and its folders), adopting what the
    // layer did not make. Returns the node there, or -1.
    int Reconcile(const std::string& norm);
    bool RemoveEntry(const std::string& path, bool folder);
    // A new entry name in folder dir (its path under root: label); the new node's id.
    int RecordCreate(int dir, const std::string& name, const std::string& label, bool isDir, const char* verb);
    void RecordUnlink(int dir, const std::string& name, std::string desc);
    Step AdoptStep(const std::string& norm, int node, int parent, const std::string& name, bool isDir);
    // The content the disk holds at norm, as a write of the node not yet synced.
    void RecordContent(const std::string& norm, int node);
    void Record(Step step);
    void Enumerate(Disk& disk, Model model, const std::string& out, const std::string& cutName,
                   const std::function<void(const std::string&, const std::string&)>& check);

    std::string root_;
    files::Backend* before_ = nullptr;
    mutable std::mutex mu_;
    std::unique_ptr<Disk> initial_, live_;
    std::vector<Step> steps_;
    std::map<int, Handle> handles_;
    std::vector<Failure> failures_;
    std::vector<std::string> unmodelled_;
    std::size_t statesBuilt_ = 0;
};

}  // namespace powercut
