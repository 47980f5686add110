/*
 * Records file operations under one root folder as a list of steps, then replays them to build the
 * trees a power cut could leave. Recorder installs itself as the files backend and forwards each
 * call to the backend it replaced. For calls that change files, it holds mu_, reconciles its live
 * model with the real disk, and appends a step that Apply also runs on live_. Each node holds
 * durable and current content or entries, plus the pending writes or changes between them, and a
 * sync folds current into durable. ForEachState and ForEachCut replay steps onto a copy of the
 * tree scanned at construction under a chosen Model, and Enumerate writes each distinct mix of
 * file and folder variants into an output folder before calling the check.
 */
#include "support/PowerCut.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace powercut {

namespace fs = std::filesystem;

namespace {

// Page size used to place the cut points of a file's newly written tail.
constexpr long long kPage = 4096;
// Bounds on the variants of one file or folder, so a road's sweep stays short.
constexpr std::size_t kMaxPrefixes = 24;
// At most this many cut points per file, spread over its new pages.
constexpr std::size_t kMaxPageCuts = 8;
// At most this many rewrites in place, each left out in a variant of its own.
constexpr std::size_t kMaxLeftOut = 16;

}  // namespace

// A write since the file's last sync.
struct Pending {
    // Write puts data at offset and pads any gap with zero bytes. Truncate resizes the content to
    // offset. Set replaces the whole content with data.
    enum Kind { Write, Truncate, Set } kind = Write;
    long long offset = 0;      // Write: where; Truncate: the new size
    // Lets FileVariants tell a write that overwrites old bytes (offset below this size) from one
    // that only extends the file.
    long long sizeBefore = 0;  // the file's size before it
    std::string data;          // Write, Set
};

// A folder change since the folder's last sync: a name goes, a name comes, or both (a rename).
struct Change {
    // An empty erase or set means that half is absent. ApplyChange and Describe test for
    // emptiness.
    std::string erase, set;
    int node = -1;  // what set names
};

// One file or folder, addressed by its index in Disk::nodes. For a file, current equals durable
// with pending replayed in order, because each content step both applies to current and appends to
// pending, and Sync sets durable and clears pending.
struct Node {
    bool dir = false;
    std::string label;  // the path under root it was made or last renamed at
    // The content that survives a power cut, and the content as the program now sees it.
    std::string durable, current;
    std::vector<Pending> pending;
    // Folder entries from name to node id, durable and as they are now. These maps stay empty for
    // files.
    std::map<std::string, int> durableEntries, entries;
    std::vector<Change> changes;
};

struct Disk {
    std::vector<Node> nodes;  // nodes[0]: root
    Node& At(int id) {
        // Grows the vector on demand. RecordCreate hands out nodes.size() as a new id, so
        // replaying onto a copy of initial_ creates the node here.
        if (static_cast<std::size_t>(id) >= nodes.size()) nodes.resize(static_cast<std::size_t>(id) + 1);
        return nodes[static_cast<std::size_t>(id)];
    }
};

// Adopt and Forget state what is already durable. The other kinds mirror one backend call, or a
// difference met on disk.
enum class Kind { Adopt, Forget, Create, Write, Truncate, SetContent, Sync, Link, Unlink, Rename, SyncDir };

struct Step {
    Kind kind = Kind::Write;
    int node = -1;
    int dir = -1, dir2 = -1;  // Rename: from dir, to dir
    std::string name, name2;  // Rename: from name, to name
    long long offset = 0;
    std::string data;  // Adopt, Create: durable content; Write, SetContent: the bytes
    bool isDir = false;
    std::string label;  // Adopt, Create, Rename: the node's path now
    // Readable text that ends up in the names handed to the check.
    std::string desc;
};

namespace {

// Grows s with zero bytes when the write ends past its end. For example, 3 bytes of content plus a
// 2-byte write at 5 gives 7 bytes, with bytes 3 and 4 zero.
void Put(std::string& s, long long offset, const std::string& data) {
    const auto at = static_cast<std::size_t>(offset);
    if (s.size() < at + data.size()) s.resize(at + data.size(), '\0');
    s.replace(at, data.size(), data);
}

void ApplyPending(std::string& s, const Pending& p) {
    switch (p.kind) {
    case Pending::Write: Put(s, p.offset, p.data); break;
    case Pending::Truncate: s.resize(static_cast<std::size_t>(p.offset), '\0'); break;
    case Pending::Set: s = p.data; break;
    }
}

// Erase and set act as one change, so a rename within one folder is never half applied in any
// variant. Set overwrites an existing name, as a rename over a file does.
void ApplyChange(std::map<std::string, int>& entries, const Change& c) {
    if (!c.erase.empty()) entries.erase(c.erase);
    if (!c.set.empty()) entries[c.set] = c.node;
}

// Everything the folder lists now becomes durable, so no later variant can drop these changes.
void CommitDir(Node& d) {
    d.durableEntries = d.entries;
    d.changes.clear();
}

// Applies the change to entries as it is recorded, so entries always equal durableEntries with
// changes replayed.
void AddChange(Node& d, Change c) {
    ApplyChange(d.entries, c);
    d.changes.push_back(std::move(c));
}

// Runs one step on a model disk. live_ always uses Posix, while replays use the chosen model. Only
// Sync and SyncDir depend on the model.
void Apply(Disk& disk, const Step& s, Model model) {
    switch (s.kind) {
    case Kind::Adopt: {
        Node& n = disk.At(s.node);
        if (s.isDir && n.dir) {  // a known folder: its entries stay, taken as durable
            CommitDir(n);
        } else {
            // Anything else is taken fresh: no pending writes, and its content durable.
            n = Node{};
            n.dir = s.isDir;
            n.durable = n.current = s.data;
        }
        disk.At(s.node).label = s.label;
        Node& d = disk.At(s.dir);
        // The name goes straight into both maps, so an adopted entry is present in every variant.
        d.entries[s.name] = s.node;
        d.durableEntries[s.name] = s.node;
        break;
    }
    case Kind::Forget: {
        Node& d = disk.At(s.dir);
        d.entries.erase(s.name);
        // Removed from both maps at once, so the removal is never offered as a change that could
        // be lost.
        d.durableEntries.erase(s.name);
        break;
    }
    case Kind::Create: {
        Node& n = disk.At(s.node);
        // A created node starts with its given content already durable (empty when it comes from
        // RecordCreate). Only its name in the folder is pending, so a variant may lack it.
        n = Node{};
        n.dir = s.isDir;
        n.label = s.label;
        n.durable = n.current = s.data;
        AddChange(disk.At(s.dir), Change{{}, s.name, s.node});
        break;
    }
    case Kind::Write:
    case Kind::Truncate:
    case Kind::SetContent: {
        Node& n = disk.At(s.node);
        Pending p;
        p.kind = s.kind == Kind::Write ? Pending::Write : s.kind == Kind::Truncate ? Pending::Truncate : Pending::Set;
        p.offset = s.offset;
        // Taken before the step is applied, so FileVariants can tell overwrites from appends.
        p.sizeBefore = static_cast<long long>(n.current.size());
        p.data = s.data;
        ApplyPending(n.current, p);
        n.pending.push_back(std::move(p));
        break;
    }
    case Kind::Sync: {
        Node& n = disk.At(s.node);
        // The file's own data becomes durable. Under Posix its folder entry stays pending until a
        // SyncDir on that folder.
        n.durable = n.current;
        n.pending.clear();
        // ext4 ordered: the journal commit of an fsync carries every metadata change before it.
        if (model == Model::Ext4Ordered)
            for (Node& d : disk.nodes)
                if (d.dir) CommitDir(d);
        break;
    }
    case Kind::Link: AddChange(disk.At(s.dir), Change{{}, s.name, s.node}); break;
    // Only the name goes. The node keeps its data, so a variant that drops this change still shows
    // the file as it was.
    case Kind::Unlink: AddChange(disk.At(s.dir), Change{s.name, {}, -1}); break;
    case Kind::Rename:
        disk.At(s.node).label = s.label;
        // Within one folder the move is one change, so a variant shows either the old name or the
        // new one, never both.
        if (s.dir == s.dir2) {
            AddChange(disk.At(s.dir), Change{s.name, s.name2, s.node});
        } else {
            // Across folders the move is two changes in two folders, so a state may hold the node
            // under both names or under neither.
            AddChange(disk.At(s.dir2), Change{{}, s.name2, s.node});
            AddChange(disk.At(s.dir), Change{s.name, {}, -1});
        }
        break;
    case Kind::SyncDir:
        if (model == Model::Ext4Ordered) {  // one journal commit for all of them
            for (Node& d : disk.nodes)
                if (d.dir) CommitDir(d);
        } else {
            // Under Posix only the synced folder's entries become durable.
            CommitDir(disk.At(s.dir));
        }
        break;
    }
}

// Up to max indices of [first, last], evenly spread, both ends included.
std::vector<std::size_t> Spread(std::size_t first, std::size_t last, std::size_t max) {
    std::vector<std::size_t> out;
    if (last < first) return out;
    const std::size_t n = last - first + 1;
    if (n <= max) {
        for (std::size_t i = first; i <= last; ++i) out.push_back(i);
        return out;
    }
    // Index k is first + k*(n-1)/(max-1), so both ends are always kept. For example, first 1, last
    // 100 and max 24 gives 1, 5, 9, 13 and so on up to 100. Every caller passes a max of at least
    // 8.
    for (std::size_t k = 0; k < max; ++k) out.push_back(first + k * (n - 1) / (max - 1));
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// One possible content of a file after a cut. Its hash feeds the tree signature in Enumerate.
struct FileVariant {
    std::string content;
    std::string desc;
    std::size_t hash = 0;
};

struct DirVariant {
    std::map<std::string, int> entries;
    std::string desc;
};

// Lists the distinct contents a file could hold after a power cut: none of its pending writes, all
// of them, in-order prefixes, the full content cut at page boundaries, and all writes with one
// in-place step left out. add keeps the first description of any duplicate content, so index 0 is
// always the durable content and index 1 is the full content whenever it differs.
std::vector<FileVariant> FileVariants(const Node& n) {
    std::vector<FileVariant> v;
    auto add = [&v](std::string content, std::string desc) {
        for (const auto& have : v)
            if (have.content == content) return;
        const std::size_t h = std::hash<std::string>{}(content);
        v.push_back({std::move(content), std::move(desc), h});
    };
    const std::size_t count = n.pending.size();
    add(n.durable, "none of " + std::to_string(count) + " writes");
    add(n.current, "all " + std::to_string(count) + " writes");

    // In-order prefixes of the writes; the smallest size the file had on the way.
    long long smallest = static_cast<long long>(n.durable.size());
    {
        // count is at least 1 here, because Enumerate calls this only for files with pending
        // writes. With a count of 1 the range is empty. Prefixes 0 and count equal none and all,
        // which are already added.
        const auto keep = Spread(1, count - 1, kMaxPrefixes);
        std::size_t next = 0;
        std::string c = n.durable;
        for (std::size_t j = 0; j < count; ++j) {
            ApplyPending(c, n.pending[j]);
            // Tracks the smallest size the file passed through, durable size included, to set
            // where page cuts may start.
            smallest = std::min(smallest, static_cast<long long>(c.size()));
            if (next < keep.size() && keep[next] == j + 1) {
                add(c, "first " + std::to_string(j + 1) + " of " + std::to_string(count) + " writes");
                ++next;
            }
        }
    }
    // All the writes, the new pages cut at a 4 KiB boundary.
    const long long size = static_cast<long long>(n.current.size());
    // The first page boundary strictly above the smallest size seen. For example, a smallest size
    // of 5000 and a current size of 20000 give firstCut 8192 and a range of (19999-8192)/4096 = 2,
    // so cuts fall at 8192, 12288 and 16384.
    const long long firstCut = (smallest / kPage + 1) * kPage;
    if (firstCut < size) {
        const auto cuts = Spread(0, static_cast<std::size_t>((size - 1 - firstCut) / kPage), kMaxPageCuts);
        for (std::size_t k : cuts) {
            const long long at = firstCut + static_cast<long long>(k) * kPage;
            add(n.current.substr(0, static_cast<std::size_t>(at)), "all writes, cut at " + std::to_string(at));
        }
    }
    // Each rewrite in place (or truncation) left out, the rest kept.
    std::vector<std::size_t> inPlace;
    for (std::size_t i = 0; i < count; ++i) {
        const Pending& p = n.pending[i];
        // An overwrite of old bytes (offset below the size at that moment), a truncate, or a set
        // counts as in place. Pure appends are never left out here.
        if (p.kind != Pending::Write || p.offset < p.sizeBefore) inPlace.push_back(i);
    }
    if (!inPlace.empty()) {
        for (std::size_t k : Spread(0, inPlace.size() - 1, kMaxLeftOut)) {
            const std::size_t skip = inPlace[k];
            std::string c = n.durable;
            for (std::size_t j = 0; j < count; ++j)
                if (j != skip) ApplyPending(c, n.pending[j]);
            // Replays every step but the skipped one, in order, from the durable content, so the
            // old bytes show through where that step would have written.
            add(std::move(c), "all writes but #" + std::to_string(skip + 1) + " (old there)");
        }
    }
    return v;
}

// The same scheme for a folder's entries: none of its changes, all of them, spread prefixes, and
// all but one.
std::vector<DirVariant> DirVariants(const Node& d) {
    std::vector<DirVariant> v;
    auto add = [&v](std::map<std::string, int> entries, std::string desc) {
        for (const auto& have : v)
            if (have.entries == entries) return;
        v.push_back({std::move(entries), std::move(desc)});
    };
    const std::size_t count = d.changes.size();
    add(d.durableEntries, "none of " + std::to_string(count) + " changes");
    add(d.entries, "all " + std::to_string(count) + " changes");
    {
        const auto keep = Spread(1, count - 1, kMaxPrefixes);
        std::size_t next = 0;
        auto e = d.durableEntries;
        // Stops once the last kept prefix has been added, since later changes would not be used.
        for (std::size_t j = 0; j < count && next < keep.size(); ++j) {
            ApplyChange(e, d.changes[j]);
            if (keep[next] == j + 1) {
                add(e, "first " + std::to_string(j + 1) + " of " + std::to_string(count) + " changes");
                ++next;
            }
        }
    }
    // Skips only up to count-2, because leaving out the last change gives the count-1 prefix,
    // which Spread keeps as its end. With a single change, all-but-one would equal none.
    if (count >= 2) {
        for (std::size_t skip : Spread(0, count - 2, kMaxPrefixes)) {
            auto e = d.durableEntries;
            for (std::size_t j = 0; j < count; ++j)
                if (j != skip) ApplyChange(e, d.changes[j]);
            add(std::move(e), "all changes but #" + std::to_string(skip + 1));
        }
    }
    return v;
}

// Gives +a for a new name, -a for a removal and a->b for a rename within the folder.
std::string Describe(const Change& c) {
    if (c.erase.empty()) return "+" + c.set;
    if (c.set.empty()) return "-" + c.erase;
    return c.erase + "->" + c.set;
}

// Makes out if it is absent and removes everything inside it, throwing on any listing or removal
// error, so each state is built into an empty folder.
void EmptyFolder(const std::string& out) {
    std::error_code ec;
    fs::create_directories(out, ec);
    for (fs::directory_iterator it(out, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code rm;
        fs::remove_all(it->path(), rm);
        if (rm) throw std::runtime_error("powercut: cannot empty " + out + ": " + rm.message());
    }
    if (ec) throw std::runtime_error("powercut: cannot list " + out + ": " + ec.message());
}

// Goes through the real backend rather than the recorder, so building states adds no steps. The
// handle is closed before any throw.
void WriteReal(const std::string& path, const std::string& content) {
    files::Backend& real = files::RealBackend();
    const int h = real.Open(path, files::OpenMode::Replace, 0644);
    if (h < 0) throw std::runtime_error("powercut: cannot write " + path);
    const bool good = real.WriteAt(h, content.data(), content.size(), 0);
    real.Close(h);
    if (!good) throw std::runtime_error("powercut: cannot write " + path);
}

// Read past the recorder (which may hold its lock).
bool ReadReal(const std::string& path, std::string& out) {
    out.clear();
    files::Backend& real = files::RealBackend();
    const int h = real.Open(path, files::OpenMode::Read, 0);
    if (h < 0) return false;
    char buf[1 << 16];
    bool good = true;
    // Reads 64 KiB at a time until a read returns 0. A negative read stops the loop and makes the
    // result false, leaving in out what was read before it.
    for (long long at = 0;;) {
        const long long n = real.ReadAt(h, buf, sizeof buf, at);
        if (n < 0) good = false;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
    real.Close(h);
    return good;
}

const char* ModelName(Model m) { return m == Model::Posix ? "posix" : "ext4-ordered"; }

}  // namespace

// Scans root recursively into initial_, giving ids in the order entries are found and marking all
// content and entries as durable. It then copies that tree to live_ and installs itself as the
// backend. The backend it displaces, kept in before_, receives every forwarded call.
Recorder::Recorder(std::string root) : root_(Norm(root)), initial_(std::make_unique<Disk>()) {
    // The tree as it is now, all durable.
    Node& r = initial_->At(0);
    r.dir = true;
    std::function<void(const std::string&, int)> scan = [&](const std::string& dir, int id) {
        std::vector<fs::directory_entry> found;
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) found.push_back(*it);
        if (ec) throw std::runtime_error("powercut: cannot list " + dir + ": " + ec.message());
        for (const auto& e : found) {
            // The next id is the current size, and At extends the vector to hold it.
            const int child = static_cast<int>(initial_->nodes.size());
            Node& n = initial_->At(child);
            const std::string path = e.path().string();
            n.label = Rel(path);
            // A symlink is never walked into as a folder; it takes the file branch and has its
            // content read.
            if (e.is_directory() && !e.is_symlink()) {
                n.dir = true;
            } else if (!ReadReal(path, n.current)) {
                throw std::runtime_error("powercut: cannot read " + path);
            }
            n.durable = n.current;
            const std::string name = e.path().filename().string();
            initial_->At(id).entries[name] = child;
            initial_->At(id).durableEntries[name] = child;
            // n.dir is read before recursing, since the recursion may grow the vector and move n.
            if (n.dir) scan(path, child);
        }
    };
    scan(root_, 0);
    // live_ moves on with each step, while initial_ stays as the starting point of every replay.
    live_ = std::make_unique<Disk>(*initial_);
    before_ = files::SetBackend(this);
}

// Restores the backend that was in place before, handing over null when that was the real backend.
Recorder::~Recorder() { files::SetBackend(before_ == &files::RealBackend() ? nullptr : before_); }

// The number of steps recorded so far. Passing it to ForEachState as a cut later replays only what
// came before.
std::size_t Recorder::Mark() const {
    std::lock_guard<std::mutex> lock(mu_);
    return steps_.size();
}

// Relative paths found changed by something outside the recorder, in the order met. A path may
// appear more than once.
std::vector<std::string> Recorder::Unmodelled() const {
    std::lock_guard<std::mutex> lock(mu_);
    return unmodelled_;
}

// Makes a path absolute and lexically normal, then strips trailing slashes except for "/".
// Symlinks are not resolved, so later comparisons go by spelling.
std::string Recorder::Norm(const std::string& path) const {
    fs::path p(path);
    std::error_code ec;
    if (p.is_relative()) p = fs::absolute(p, ec);
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// With root /tmp/r, both /tmp/r and /tmp/r/x are under it, but /tmp/rx is not, because the
// character after the prefix must be a slash.
bool Recorder::Under(const std::string& norm) const {
    return norm == root_ || (norm.size() > root_.size() && norm.compare(0, root_.size(), root_) == 0 &&
                             norm[root_.size()] == '/');
}

// The path below the root without its leading slash; the root itself gives an empty string.
// Expects a path that Under accepts.
std::string Recorder::Rel(const std::string& norm) const {
    return norm.size() > root_.size() ? norm.substr(root_.size() + 1) : std::string();
}

// Walks live_ one path part at a time and returns the node id, or -1. The root gives 0, and any
// path outside the root gives -1.
int Recorder::Lookup(const std::string& norm, int* parent, std::string* name) const {
    if (parent) *parent = -1;
    if (!Under(norm) || norm == root_) return norm == root_ ? 0 : -1;
    const std::string rel = Rel(norm);
    int at = 0;
    std::size_t start = 0;
    for (;;) {
        const auto slash = rel.find('/', start);
        const std::string part = rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const Node& d = live_->nodes[static_cast<std::size_t>(at)];
        if (slash == std::string::npos) {
            // parent is set only when every folder above the last part is known and the final
            // parent is a folder. Callers use it to add a name that does not exist yet.
            if (parent) *parent = d.dir ? at : -1;
            if (name) *name = part;
            const auto it = d.entries.find(part);
            return d.dir && it != d.entries.end() ? it->second : -1;
        }
        const auto it = d.entries.find(part);
        if (!d.dir || it == d.entries.end()) return -1;
        at = it->second;
        start = slash + 1;
    }
}

// An Adopt step for what the disk holds at norm now, under the node id given.
Step Recorder::AdoptStep(const std::string& norm, int node, int parent, const std::string& name, bool isDir) {
    Step s;
    s.kind = Kind::Adopt;
    s.node = node;
    s.dir = parent;
    s.name = name;
    s.isDir = isDir;
    s.label = Rel(norm);
    // Reads the content on disk now. A failed read leaves whatever was read before the failure.
    if (!isDir) ReadReal(norm, s.data);
    s.desc = "adopt " + s.label;
    return s;
}

// Brings live_ in line with the real disk for norm, ancestors first by recursion, and returns its
// node id or -1. A path on disk but not in the model is recorded as created, and a known path now
// gone is recorded as unlinked. A file whose size differs from the model gets its content taken
// anew. A file is compared by size alone, and each such path is added to unmodelled_.
int Recorder::Reconcile(const std::string& norm) {
    if (!Under(norm)) return -1;
    if (norm == root_) return 0;
    const int parentNode = Reconcile(files::ParentDir(norm));
    int parent = -1;
    std::string name;
    const int node = Lookup(norm, &parent, &name);
    // A missing parent, or a parent that is not a folder, keeps the path out of the model.
    if (parentNode < 0 || parent < 0) return -1;
    struct stat st {};
    // lstat does not follow a final symlink, so a link counts as present even when its target is
    // missing.
    const bool real = ::lstat(norm.c_str(), &st) == 0;
    const bool isDir = real && S_ISDIR(st.st_mode);
    // What someone else did around the layer is taken as done but not synced: its folder
    // change and its content may both be lost.
    if (real && node < 0) {
        unmodelled_.push_back(Rel(norm));
        const int id = RecordCreate(parent, name, Rel(norm), isDir, "met");
        if (!isDir) RecordContent(norm, id);
        return id;
    }
    if (!real && node >= 0) {
        unmodelled_.push_back(Rel(norm));
        RecordUnlink(parent, name, "met gone " + Rel(norm));
        return -1;
    }
    if (real && !isDir) {
        const Node& n = live_->nodes[static_cast<std::size_t>(node)];
        if (!n.dir && static_cast<long long>(n.current.size()) != static_cast<long long>(st.st_size)) {
            unmodelled_.push_back(Rel(norm));
            RecordContent(norm, node);
        }
    }
    return node;
}

// Records the bytes now on disk as the node's whole content, pending like any write.
void Recorder::RecordContent(const std::string& norm, int node) {
    Step s;
    s.kind = Kind::SetContent;
    s.node = node;
    ReadReal(norm, s.data);
    s.desc = "met content of " + Rel(norm);
    Record(std::move(s));
}

// Callers hold mu_. Only current content and entries of live_ are read elsewhere, and those do not
// depend on the model.
void Recorder::Record(Step step) {
    Apply(*live_, step, Model::Posix);
    steps_.push_back(std::move(step));
}

// Declares path and everything under it durable exactly as it now stands on disk. A known path
// that is now gone is recorded as forgotten instead. The steps are recorded so replays reach the
// same tree.
void Recorder::Adopt(const std::string& path) {
    std::lock_guard<std::mutex> lock(mu_);
    const std::string norm = Norm(path);
    if (!Under(norm)) return;
    std::function<void(const std::string&)> adopt = [&](const std::string& p) {
        struct stat st {};
        const bool real = ::lstat(p.c_str(), &st) == 0;
        // The root itself gets no step; only its children are adopted.
        if (p != root_) {
            if (Reconcile(files::ParentDir(p)) < 0) return;
            int parent = -1;
            std::string name;
            int node = Lookup(p, &parent, &name);
            if (!real) {
                if (node >= 0) {
                    Step s;
                    s.kind = Kind::Forget;
                    s.dir = parent;
                    s.name = name;
                    s.desc = "forget " + Rel(p);
                    Record(std::move(s));
                }
                return;
            }
            // A new path gets the next id. A known path keeps its id, so handles that point at it
            // stay attached.
            if (node < 0) node = static_cast<int>(live_->nodes.size());
            Record(AdoptStep(p, node, parent, name, S_ISDIR(st.st_mode)));
        }
        if (real && S_ISDIR(st.st_mode)) {
            std::error_code ec;
            std::vector<std::string> children;
            // A listing error simply ends the listing; the children found so far are still
            // adopted.
            for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec))
                children.push_back(it->path().string());
            for (const auto& c : children) adopt(c);
        }
    };
    adopt(norm);
}

// Callers hold mu_. Takes the first queued failure for op whose part occurs in either path, uses
// up one of its counts, and sets errno to ENOSPC for writes, EIO for syncs and EACCES otherwise.
// Callers test this before forwarding, so a failed call reaches no backend and records nothing. An
// empty part matches every path.
bool Recorder::Failing(Op op, const std::string& path, const std::string& path2) {
    for (auto it = failures_.begin(); it != failures_.end(); ++it) {
        if (it->op != op) continue;
        if (path.find(it->part) == std::string::npos && (path2.empty() || path2.find(it->part) == std::string::npos))
            continue;
        if (--it->count <= 0) failures_.erase(it);
        switch (op) {
        case Op::Write: errno = ENOSPC; break;
        case Op::Sync:
        case Op::SyncDir: errno = EIO; break;
        default: errno = EACCES; break;
        }
        return true;
    }
    return false;
}

// Queues count failures of op for paths that contain pathPart; a count of zero or less is ignored.
// Queued entries are tried in the order added.
void Recorder::FailNext(Op op, const std::string& pathPart, int count) {
    std::lock_guard<std::mutex> lock(mu_);
    if (count > 0) failures_.push_back({op, pathPart, count});
}

void Recorder::Heal() {
    std::lock_guard<std::mutex> lock(mu_);
    failures_.clear();
}

int Recorder::Open(const std::string& path, files::OpenMode how, unsigned mode) {
    std::lock_guard<std::mutex> lock(mu_);
    const std::string norm = Norm(path);
    if (Failing(Op::Open, norm)) return -1;
    // Reconciled before the real open, so a Replace on a file changed elsewhere first records the
    // outside content and then the emptying.
    int node = Reconcile(norm);
    const int h = before_->Open(path, how, mode);
    if (h < 0) return -1;
    Handle hd;
    hd.path = norm;
    hd.append = how == files::OpenMode::Append;
    if (Under(norm)) {
        // A path under root that is still unknown after a successful open was created by that
        // open.
        if (node < 0) {
            int parent = -1;
            std::string name;
            Lookup(norm, &parent, &name);
            if (parent >= 0) node = RecordCreate(parent, name, Rel(norm), false, "create");
        } else if (how == files::OpenMode::Replace && !live_->nodes[static_cast<std::size_t>(node)].current.empty()) {
            Step s;
            s.kind = Kind::Truncate;
            s.node = node;
            s.offset = 0;
            s.desc = "empty " + Rel(norm);
            Record(std::move(s));
        }
        // A handle on a folder gets no node, so writes and syncs through it are not modelled;
        // SyncDir covers folders.
        if (node >= 0 && live_->nodes[static_cast<std::size_t>(node)].dir) node = -1;
    }
    hd.node = node;
    handles_[h] = hd;
    return h;
}

// Finds the handle's entry. A descriptor opened elsewhere is resolved once through /proc/self/fd
// and cached. Returns end() for a negative or unresolvable descriptor.
std::map<int, Recorder::Handle>::iterator Recorder::Known(int h) {
    auto it = handles_.find(h);
    if (it != handles_.end() || h < 0) return it;
    // Opened before the recorder was in place: found by what the descriptor points at.
    char buf[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(h)).c_str(), buf, sizeof buf - 1);
    if (n <= 0) return it;
    Handle hd;
    hd.path = Norm(std::string(buf, static_cast<std::size_t>(n)));
    const int flags = ::fcntl(h, F_GETFL);
    hd.append = flags >= 0 && (flags & O_APPEND);
    // Its position now, used for writes that pass a negative offset.
    hd.pos = ::lseek(h, 0, SEEK_CUR);
    hd.node = Reconcile(hd.path);
    if (hd.node >= 0 && live_->nodes[static_cast<std::size_t>(hd.node)].dir) hd.node = -1;
    return handles_.emplace(h, std::move(hd)).first;
}

bool Recorder::Close(int h) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        // The entry is dropped even if the real close then fails.
        handles_.erase(h);
    }
    return before_->Close(h);
}

long long Recorder::ReadAt(int h, void* buf, std::size_t len, long long offset) {
    // Reads change nothing, so they are forwarded unlocked and unrecorded.
    return before_->ReadAt(h, buf, len, offset);
}

// Records the write at the offset it really landed at. A failed write is recorded as whatever
// content the file now holds.
bool Recorder::WriteAt(int h, const void* buf, std::size_t len, long long offset) {
    std::lock_guard<std::mutex> lock(mu_);
    const auto it = Known(h);
    if (Failing(Op::Write, it == handles_.end() ? std::string() : it->second.path)) return false;
    const bool good = before_->WriteAt(h, buf, len, offset);
    if (it == handles_.end() || it->second.node < 0) return good;
    // Keeps errno from the real write across the recording, which makes calls of its own, and
    // restores it for the caller.
    const int saved = errno;
    Handle& hd = it->second;
    const Node& n = live_->nodes[static_cast<std::size_t>(hd.node)];
    Step s;
    s.node = hd.node;
    if (good) {
        s.kind = Kind::Write;
        // An append lands at the model's current size. A negative offset means the handle's own
        // position: with pos 100 and len 20, the write lands at 100 and pos becomes 120. Otherwise
        // the given offset is used.
        s.offset = hd.append ? static_cast<long long>(n.current.size()) : offset < 0 ? hd.pos : offset;
        s.data.assign(static_cast<const char*>(buf), len);
        if (!hd.append && offset < 0) hd.pos = s.offset + static_cast<long long>(len);
        s.desc = "write " + Rel(hd.path) + " " + std::to_string(len) + " B at " + std::to_string(s.offset);
    } else {
        // Some of it may be there: take the file as it is now.
        s.kind = Kind::SetContent;
        // Reads the whole file back through the wrapped backend, stopping at the first empty or
        // failed read, and records that as a SetContent.
        const long long size = before_->Size(h);
        s.data.resize(static_cast<std::size_t>(std::max(0LL, size)));
        std::size_t got = 0;
        while (got < s.data.size()) {
            const long long r = before_->ReadAt(h, s.data.data() + got, s.data.size() - got, static_cast<long long>(got));
            if (r <= 0) break;
            got += static_cast<std::size_t>(r);
        }
        s.data.resize(got);
        s.desc = "failed write " + Rel(hd.path);
    }
    Record(std::move(s));
    errno = saved;
    return good;
}

// Only a successful sync is recorded. After a failed one the writes stay pending, so states may
// still lose them.
bool Recorder::Sync(int h) {
    std::lock_guard<std::mutex> lock(mu_);
    const auto it = Known(h);
    if (Failing(Op::Sync, it == handles_.end() ? std::string() : it->second.path)) return false;
    const bool good = before_->Sync(h);
    if (good && it != handles_.end() && it->second.node >= 0) {
        Step s;
        s.kind = Kind::Sync;
        s.node = it->second.node;
        s.desc = "sync " + Rel(it->second.path);
        Record(std::move(s));
    }
    return good;
}

// Only starts the writing; durability comes from Sync, so nothing is recorded.
void Recorder::StartWriteback(int h) { before_->StartWriteback(h); }

bool Recorder::Truncate(int h, long long size) {
    std::lock_guard<std::mutex> lock(mu_);
    const auto it = Known(h);
    if (Failing(Op::Truncate, it == handles_.end() ? std::string() : it->second.path)) return false;
    const bool good = before_->Truncate(h, size);
    // As with Sync, only a successful truncate on a modelled file is recorded.
    if (good && it != handles_.end() && it->second.node >= 0) {
        Step s;
        s.kind = Kind::Truncate;
        s.node = it->second.node;
        s.offset = size;
        s.desc = "truncate " + Rel(it->second.path) + " to " + std::to_string(size);
        Record(std::move(s));
    }
    return good;
}

long long Recorder::Size(int h) { return before_->Size(h); }

bool Recorder::Rename(const std::string& from, const std::string& to) {
    std::lock_guard<std::mutex> lock(mu_);
    const std::string nf = Norm(from), nt = Norm(to);
    if (Failing(Op::Rename, nf, nt)) return false;
    // Source and target folder are reconciled first, so the lookups below see the tree as it was
    // just before the move.
    Reconcile(nf);
    Reconcile(files::ParentDir(nt));
    if (!before_->Rename(from, to)) return false;
    const int saved = errno;
    int fromDir = -1, toDir = -1;
    std::string fromName, toName;
    // The model still holds the old layout here, because the step is recorded only after these
    // lookups.
    const int node = Lookup(nf, &fromDir, &fromName);
    Lookup(nt, &toDir, &toName);
    if (node >= 0 && toDir >= 0) {
        // A rename of a path onto itself changes nothing in the model.
        if (nf != nt) {
            Step s;
            s.kind = Kind::Rename;
            s.node = node;
            s.dir = fromDir;
            s.name = fromName;
            s.dir2 = toDir;
            s.name2 = toName;
            s.label = Rel(nt);
            s.desc = "rename " + Rel(nf) + " to " + Rel(nt);
            Record(std::move(s));
        }
    } else if (node >= 0) {  // moved out of root
        RecordUnlink(fromDir, fromName, "move out " + Rel(nf));
    } else if (toDir >= 0) {  // moved in from outside: its content as it is, its entry a change
        struct stat st {};
        const bool isDir = ::lstat(nt.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        // The moved-in path came from outside the root, so it is listed among the unmodelled
        // paths.
        unmodelled_.push_back(Rel(nt));
        const int id = RecordCreate(toDir, toName, Rel(nt), isDir, "move in");
        if (!isDir) RecordContent(nt, id);
    }
    errno = saved;
    return true;
}

// Gives the next free id, records a Create with empty durable content, and returns the id. Callers
// add content through RecordContent when the path already holds bytes.
int Recorder::RecordCreate(int dir, const std::string& name, const std::string& label, bool isDir,
                           const char* verb) {
    Step s;
    s.kind = Kind::Create;
    s.node = static_cast<int>(live_->nodes.size());
    s.dir = dir;
    s.name = name;
    s.isDir = isDir;
    s.label = label;
    s.desc = std::string(verb) + " " + label;
    const int id = s.node;
    Record(std::move(s));
    return id;
}

void Recorder::RecordUnlink(int dir, const std::string& name, std::string desc) {
    Step s;
    s.kind = Kind::Unlink;
    s.dir = dir;
    s.name = name;
    s.desc = std::move(desc);
    Record(std::move(s));
}

bool Recorder::Remove(const std::string& path) { return RemoveEntry(path, false); }

bool Recorder::RemoveDir(const std::string& path) { return RemoveEntry(path, true); }

// Forwards the removal, then records the loss of the name as a pending change in its folder, so a
// state may still show the entry.
bool Recorder::RemoveEntry(const std::string& path, bool folder) {
    std::lock_guard<std::mutex> lock(mu_);
    const std::string norm = Norm(path);
    if (Failing(Op::Remove, norm)) return false;
    // Reconciled before removal, so something made elsewhere first enters the model and then
    // leaves it.
    const int node = Reconcile(norm);
    if (!(folder ? before_->RemoveDir(path) : before_->Remove(path))) return false;
    if (node >= (folder ? 1 : 0)) {  // the root itself is never an entry
        int parent = -1;
        std::string name;
        Lookup(norm, &parent, &name);
        RecordUnlink(parent, name, (folder ? "remove folder " : "remove ") + Rel(norm));
    }
    return true;
}

bool Recorder::SyncDir(const std::string& dir) {
    std::lock_guard<std::mutex> lock(mu_);
    const std::string norm = Norm(dir);
    if (Failing(Op::SyncDir, norm)) return false;
    const int node = Reconcile(norm);
    if (!before_->SyncDir(dir)) return false;
    // Only a known folder gets a step. Any other path is forwarded alone.
    if (node >= 0 && live_->nodes[static_cast<std::size_t>(node)].dir) {
        Step s;
        s.kind = Kind::SyncDir;
        s.dir = node;
        s.desc = "sync folder " + (norm == root_ ? std::string(".") : Rel(norm));
        Record(std::move(s));
    }
    return true;
}

bool Recorder::MakeDir(const std::string& path, unsigned mode) {
    std::lock_guard<std::mutex> lock(mu_);
    const std::string norm = Norm(path);
    if (Failing(Op::MakeDir, norm)) return false;
    // Existence is checked before the call, so making a folder that already exists adds no step.
    const bool existed = Reconcile(norm) >= 0;
    if (!before_->MakeDir(path, mode)) return false;
    int parent = -1;
    std::string name;
    Lookup(norm, &parent, &name);
    if (!existed && parent >= 0) RecordCreate(parent, name, Rel(norm), true, "make folder");
    return true;
}

// Replays the first cut steps onto a copy of initial_ under model and enumerates the resulting
// states into out. A cut of 0 gives the tree as scanned, and a cut beyond the steps throws
// out_of_range. The steps are copied under the lock, so recording may go on while states are
// built.
void Recorder::ForEachState(std::size_t cut, Model model, const std::string& out,
                            const std::function<void(const std::string&, const std::string&)>& check) {
    std::vector<Step> steps;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (cut > steps_.size()) throw std::out_of_range("powercut: no such cut point");
        steps.assign(steps_.begin(), steps_.begin() + static_cast<std::ptrdiff_t>(cut));
    }
    Disk disk = *initial_;
    for (const Step& s : steps) Apply(disk, s, model);
    statesBuilt_ = 0;
    const std::string name = "cut " + std::to_string(cut) + (cut ? " after " + steps.back().desc : " at the start");
    Enumerate(disk, model, out, name, check);
}

// Applies the steps one at a time to a single copy and enumerates after each step from from
// onward, so each step is replayed only once. statesBuilt_ ends as the total over all cuts. Equal
// trees are skipped within one cut but checked again at other cuts.
void Recorder::ForEachCut(std::size_t from, Model model, const std::string& out,
                          const std::function<void(const std::string&, const std::string&)>& check) {
    std::vector<Step> steps;
    {
        std::lock_guard<std::mutex> lock(mu_);
        steps = steps_;
    }
    if (from > steps.size()) throw std::out_of_range("powercut: no such cut point");
    Disk disk = *initial_;
    std::size_t built = 0;
    for (std::size_t k = 0; k <= steps.size(); ++k) {
        if (k > 0) Apply(disk, steps[k - 1], model);
        if (k < from) continue;
        const std::string name = "cut " + std::to_string(k) + "/" + std::to_string(steps.size()) +
                                 (k ? " after " + steps[k - 1].desc : " at the start");
        Enumerate(disk, model, out, name, check);
        built += statesBuilt_;
    }
    statesBuilt_ = built;
}

// Builds each distinct tree a power cut could leave in disk. It starts from four bases and then
// swaps one file's or one folder's variant at a time. Each new tree is written into out and check
// is called with its path and a description.
void Recorder::Enumerate(Disk& disk, Model model, const std::string& out, const std::string& cutName,
                         const std::function<void(const std::string&, const std::string&)>& check) {
    const std::string outNorm = Norm(out);
    // out must not be the root, lie under it, or contain it, because EmptyFolder removes
    // everything in out.
    if (Under(outNorm) || outNorm == root_ || (root_.size() > outNorm.size() && root_.compare(0, outNorm.size(), outNorm) == 0 && root_[outNorm.size()] == '/'))
        throw std::invalid_argument("powercut: the state folder overlaps the recorded root");
    statesBuilt_ = 0;

    std::map<int, std::vector<FileVariant>> fileVars;
    std::map<int, std::vector<DirVariant>> dirVars;
    // Only nodes with pending writes or changes get variants. All others show their current state
    // in every tree.
    for (std::size_t id = 0; id < disk.nodes.size(); ++id) {
        const Node& n = disk.nodes[id];
        if (!n.dir && !n.pending.empty()) fileVars[static_cast<int>(id)] = FileVariants(n);
        if (n.dir && !n.changes.empty()) dirVars[static_cast<int>(id)] = DirVariants(n);
    }
    std::map<int, std::size_t> plainHash;
    // Caches the content hash of files without variants, which appear in every tree unchanged.
    auto hashOf = [&](int id) {
        auto it = plainHash.find(id);
        if (it == plainHash.end())
            it = plainHash.emplace(id, std::hash<std::string>{}(disk.nodes[static_cast<std::size_t>(id)].current)).first;
        return it->second;
    };

    // The index of the variant chosen for each file and folder in the tree about to be built.
    std::map<int, std::size_t> fileChoice, dirChoice;
    // Signatures of trees already built, so each distinct tree is checked only once per call.
    std::set<std::size_t> seen;
    struct Entry {
        std::string rel;
        int node;
        bool dir;
    };

    auto emit = [&](const std::string& what) {
        // The tree this choice leaves, from root down.
        std::vector<Entry> tree;
        // A running hash over each path, a marker for each folder, each file's content hash, and a
        // marker closing every listing, so moving an entry between folders changes the signature.
        std::size_t sig = 1469598103934665603ull;
        auto mix = [&sig](std::size_t h) { sig = (sig ^ h) * 1099511628211ull + (sig >> 7); };
        std::function<void(int, const std::string&, int)> walk = [&](int dirId, const std::string& rel, int depth) {
            // Descent stops past 64 levels.
            if (depth > 64) return;
            const Node& d = disk.nodes[static_cast<std::size_t>(dirId)];
            const auto dv = dirVars.find(dirId);
            // A folder with variants shows its chosen entries; one without shows its entries as
            // they are now.
            const auto& entries = dv == dirVars.end() ? d.entries : dv->second[dirChoice[dirId]].entries;
            for (const auto& [name, id] : entries) {
                const Node& n = disk.nodes[static_cast<std::size_t>(id)];
                const std::string path = rel.empty() ? name : rel + "/" + name;
                mix(std::hash<std::string>{}(path));
                tree.push_back({path, id, n.dir});
                if (n.dir) {
                    mix(0x5bd1e995);
                    walk(id, path, depth + 1);
                } else {
                    const auto fv = fileVars.find(id);
                    mix(fv == fileVars.end() ? hashOf(id) : fv->second[fileChoice[id]].hash);
                }
            }
            mix(0x9e3779b9);
        };
        walk(0, "", 0);
        // A tree already built under another choice of variants is not written or checked again.
        if (!seen.insert(sig).second) return;

        // tree lists each folder before its contents, so MakeDir always finds its parent already
        // made.
        EmptyFolder(outNorm);
        for (const Entry& e : tree) {
            const std::string path = outNorm + "/" + e.rel;
            if (e.dir) {
                if (!files::RealBackend().MakeDir(path, 0755)) throw std::runtime_error("powercut: cannot make " + path);
                continue;
            }
            const auto fv = fileVars.find(e.node);
            WriteReal(path, fv == fileVars.end() ? disk.nodes[static_cast<std::size_t>(e.node)].current
                                                 : fv->second[fileChoice[e.node]].content);
        }
        // Counts only the trees actually handed to check.
        ++statesBuilt_;
        check(outNorm, cutName + "; " + ModelName(model) + "; " + what);
    };

    // Each base picks variant 0, the durable state, or variant 1, clamped to the last variant.
    // Variant 1 is the full state whenever that differs from the durable one.
    static const struct {
        std::size_t files, dirs;
        const char* name;
    } kBases[] = {
        {0, 0, "all lost"},
        {1, 1, "all kept"},
        {0, 1, "file data lost, folder changes kept"},
        {1, 0, "file data kept, folder changes lost"},
    };
    for (const auto& base : kBases) {
        for (auto& [id, v] : fileVars) fileChoice[id] = std::min(base.files, v.size() - 1);
        for (auto& [id, v] : dirVars) dirChoice[id] = std::min(base.dirs, v.size() - 1);
        emit(base.name);
        // From each base, one file at a time takes each of its other variants while everything
        // else stays at the base. The number of states therefore grows with the sum of the variant
        // counts, not their product.
        for (auto& [id, v] : fileVars) {
            const std::size_t keep = fileChoice[id];
            for (std::size_t k = 0; k < v.size(); ++k) {
                if (k == keep) continue;
                fileChoice[id] = k;
                emit(std::string(base.name) + "; but " + disk.nodes[static_cast<std::size_t>(id)].label + ": " + v[k].desc);
            }
            fileChoice[id] = keep;
        }
        // The same for folders, one folder at a time, with files held at the base.
        for (auto& [id, v] : dirVars) {
            const std::size_t keep = dirChoice[id];
            const Node& d = disk.nodes[static_cast<std::size_t>(id)];
            for (std::size_t k = 0; k < v.size(); ++k) {
                if (k == keep) continue;
                dirChoice[id] = k;
                std::string list;
                // The folder's full change list goes into the name, so a failing check can be
                // traced to the changes it lost.
                for (const Change& c : d.changes) list += (list.empty() ? "" : " ") + Describe(c);
                emit(std::string(base.name) + "; but folder " + (id == 0 ? std::string(".") : d.label) + ": " +
                     v[k].desc + " [" + list + "]");
            }
            dirChoice[id] = keep;
        }
    }
}

}  // namespace powercut
