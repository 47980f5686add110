#pragma once
// The journal beside a pending-queue file ("<name>.jnl"): an append-only list of the changes
// that the next whole save would carry and that a crash or a power cut must not undo (rows
// added by a writer; a row sent, deleted or fired; a cyclic entry's last-send date). Rows are
// named by id and a key of their number cell, since ids repeat after the counter wraps. Every
// append is on the disk before it returns.
//
// A whole save links the new queue file to the journal before it takes the old one's place: a
// Saved entry names the file (size and check of its bytes) and the journal's end its snapshot
// covered. The load applies only the entries after that end when the file on disk is the one
// named, else all of them; once the file is in place the covered entries leave the journal.
// The queue file itself keeps its format, so an older program simply ignores the journal.
#include "platform/FileLayer.h"
#include "platform/RowStore.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qjournal {

enum Op : std::uint32_t { kRemoved = 1, kLastSend = 2, kAdded = 3, kSaved = 4, kFired = 5 };

struct Entry {
    Op op = kRemoved;
    std::int32_t id = 0;
    std::uint64_t key = 0;  // RowKey of the number cell
    std::string value;      // kLastSend: the new column-6 text; kFired: a cyclic entry's new date
    // kAdded: rows in their packed form (one writer call), for list `list` of the lists the
    // load applies to, at its front (in their order, before the first row) or at its back.
    std::string rows;       // per row: cell bytes (uint32), icon (int32), the packed cells
    std::uint32_t count = 0;
    std::uint32_t list = 0;
    bool front = false;
    // kFired: the entry of the cyclic store (else the timed one) that fired; its rows are the
    // addition that follows it, written with it in one append.
    bool cyclic = false;
    // kSaved: the queue file a save wrote (its size and FileCheck) and the journal's end, in
    // bytes, that its snapshot covered.
    std::uint64_t fileSize = 0, fileCheck = 0, mark = 0;
    // Where the entry lies in the journal (Decode sets it).
    std::uint64_t offset = 0, end = 0;
};

// Removed, LastSend, Saved and Fired entries: fixed size. An Added entry: a header of
// kAddedHeaderSize bytes (count and length of its rows), its rows and their check (4 bytes).
constexpr std::size_t kEntrySize = 48;
constexpr std::size_t kAddedHeaderSize = 32;

// An Added entry of one list; rows go in with AddRow.
Entry Added(std::uint32_t list, bool front);
void AddRow(Entry& e, std::string_view packedCells, int icon);
// The header of an Added entry, and the check of its rows, folded row by row.
void AddedHeader(std::uint32_t list, bool front, std::uint32_t count, std::uint64_t rowsLength,
                 char out[kAddedHeaderSize]);
inline constexpr std::uint64_t kFoldStart = 0x9E3779B97F4A7C15ull;
std::uint64_t FoldRow(std::uint64_t h, std::string_view cells, int icon);
inline std::uint32_t FoldEnd(std::uint64_t h) { return static_cast<std::uint32_t>(h ^ (h >> 32)); }
// Calls f(cells, icon) for each of the first count rows of an Added entry's bytes (p, n), in
// order; true when exactly count rows fill the bytes.
template <class F>
bool WalkRows(const char* p, std::size_t n, std::uint32_t count, F&& f);
// Calls f(cells, icon) for each row of an Added entry, in order.
template <class F>
void ForEachRow(const Entry& e, F&& f) {
    WalkRows(e.rows.data(), e.rows.size(), e.count, f);
}

std::uint64_t RowKey(std::string_view numberCell);
// The entry naming a row (cells: its queue cells, or a packed row).
Entry Removed(const std::vector<std::string>& cells);
Entry LastSend(const std::vector<std::string>& cells, std::string date);
// A timed (cyclic: cyclic) entry fired; date: a cyclic entry's new last-send date.
Entry Fired(bool cyclic, const std::vector<std::string>& cells, std::string date);
Entry Saved(std::uint64_t fileSize, std::uint64_t fileCheck, std::uint64_t mark);
// True when the entry names the row of these id and number cells.
bool Names(const Entry& e, std::string_view idCell, std::string_view numberCell);

// The 64-bit check of a queue file's bytes, fed in pieces of any size.
class FileCheck {
public:
    void Add(const void* data, std::size_t n);
    std::uint64_t Value() const;
    static std::uint64_t Of(std::string_view bytes);

private:
    void Block(const unsigned char* p);
    std::uint64_t m_lane[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                               0x27D4EB2F165667C5ull};
    unsigned char m_tail[32] = {};
    std::size_t m_tailSize = 0;
    std::uint64_t m_total = 0;
};

void Encode(const Entry& e, char out[kEntrySize]);
// Any entry's bytes.
std::string EncodeAny(const Entry& e);
// Whole, well-formed entries from the start of data; stops at the first bad one (a torn or
// damaged tail, a partly written Added entry among them, a Fired entry without its whole
// addition) and, when goodBytes is given, says where it ends.
std::vector<Entry> Decode(std::string_view data, std::size_t* goodBytes = nullptr);

// The entries a load applies to the queue file it read (there: the file exists; bytes: its
// content): those after the mark of the last Saved entry that names this very file, or all
// when none does.
std::vector<Entry> ForImage(std::vector<Entry> entries, bool there, std::string_view bytes);

// Applies entries in journal order to rows loaded from the queue file (one or more lists,
// matched in that order): an addition puts its rows into its list, and each removal or
// last-send entry changes at most one row, the first in list order; Saved and Fired entries
// change no row. Returns the entries that found their row (an addition always does).
std::size_t ApplyTo(const std::vector<Entry>& entries, std::vector<std::vector<rows::PackedRow>*> lists);

template <class F>
bool WalkRows(const char* p, std::size_t n, std::uint32_t count, F&& f) {
    const char* const end = p + n;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (end - p < 8) return false;
        std::uint32_t len;
        std::int32_t icon;
        std::memcpy(&len, p, 4);
        std::memcpy(&icon, p + 4, 4);
        p += 8;
        if (static_cast<std::size_t>(end - p) < len) return false;
        f(std::string_view(p, len), static_cast<int>(icon));
        p += len;
    }
    return p == end;
}

}  // namespace qjournal

// A new queue file being written by a save, beside the queue file; its bytes are checked as
// they go.
class QueueFileWriter {
public:
    bool Write(const void* data, std::size_t n);
    bool ok() const { return m_file.ok() && !m_bFailed; }

private:
    friend class QueueJournal;
    explicit QueueFileWriter(const std::string& target);
    ~QueueFileWriter();
    bool Flush();
    std::string m_strTemp;
    files::File m_file;
    std::string m_buf;
    std::uint64_t m_written = 0;
    bool m_bFailed = false;
    qjournal::FileCheck m_check;
};

class QueueJournal {
public:
    // The journal of a queue file of the program folder ("SMSMsgWS.dat", "MsgTS.dat", ...).
    static QueueJournal& For(const std::string& queueFile);

    const std::string& QueueFile() const { return m_strFile; }
    std::string Path() const;

    // Appends the entries (on the disk when it returns), then runs change() (the in-memory
    // side), under the journal's lock, so a save's snapshot sees either neither or both. A
    // removal is made in memory even when its entry cannot be written (the run log names the
    // failure; the next whole save carries it). True when the entries are on the disk.
    template <class F>
    bool Apply(const std::vector<qjournal::Entry>& entries, F&& change) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const bool written = Append(entries);
        change();
        return written;
    }

    // Journals rows added to list `list` (see qjournal::Entry) as one entry, on the disk, then
    // runs change(), under the journal's lock. When the entry cannot be written or synced it is
    // cut off again, change() does not run and the run log names the failure; false then.
    template <class F>
    bool ApplyAdded(std::uint32_t list, bool front, const rows::PackedRows& rows, F&& change) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!AppendAdded(nullptr, list, front, rows)) return false;
        change();
        return true;
    }
    // The same, with a Fired entry before the addition, in one append: both or neither.
    template <class F>
    bool ApplyFired(const qjournal::Entry& fired, std::uint32_t list, const rows::PackedRows& rows, F&& change) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!AppendAdded(&fired, list, false, rows)) return false;
        change();
        return true;
    }

    // At a load: runs load(entries) under the lock with the entries to apply to the queue file
    // read (there: it exists; bytes: its content), and fired(entries) with every Fired entry,
    // so no change is journalled between the read and what load() makes of it. A torn tail is
    // cut off the journal first.
    template <class F, class G>
    void Load(bool there, std::string_view bytes, F&& load, G&& fired) {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<qjournal::Entry> all = ReadLocked(true);
        std::vector<qjournal::Entry> firedEntries;
        for (const auto& e : all)
            if (e.op == qjournal::kFired) firedEntries.push_back(e);
        load(qjournal::ForImage(std::move(all), there, bytes));
        fired(firedEntries);
    }

    // Whole saves of the queue file, one at a time: hold this across the snapshot and Save.
    std::mutex& SaveMutex() { return m_saveMutex; }
    // Runs snapshot() under the lock and returns the journal size it goes with.
    template <class F>
    std::uint64_t Snapshot(F&& snapshot) {
        std::lock_guard<std::mutex> lock(m_mutex);
        snapshot();
        return SizeLocked();
    }
    // The save of the snapshot taken at mark: write() writes the new file's bytes; the file
    // is synced, a Saved entry naming it and mark is journalled and synced, then the file is
    // renamed over the queue file and the folder synced; last the entries up to mark leave the
    // journal. The queue file keeps its old content when any step before the rename fails.
    // True when the new file is in place and on the disk. Failures go to the run log.
    bool Save(std::uint64_t mark, const std::function<bool(QueueFileWriter&)>& write);
    // Drops the entries up to mark (and every Saved entry), on the disk: the entries after it
    // were made since the snapshot and stay.
    void Truncate(std::uint64_t mark);

    // The entries on disk now.
    std::vector<qjournal::Entry> Read() const;

private:
    explicit QueueJournal(std::string queueFile) : m_strFile(std::move(queueFile)) {}
    bool Append(const std::vector<qjournal::Entry>& entries);
    bool AppendAdded(const qjournal::Entry* first, std::uint32_t list, bool front, const rows::PackedRows& rows);
    // Appends what produce(put) puts (bytes of it) and syncs it; a failed write or sync is cut
    // back, synced, and named in the run log (what: the change refused).
    template <class F>
    bool Write(std::uint64_t bytes, const char* what, F&& produce);
    // The entries on disk; cut: a torn tail is cut off first (the load's read).
    std::vector<qjournal::Entry> ReadLocked(bool cut) const;
    // The end of the whole entries on disk; cuts a torn tail off first, so appends always
    // follow whole entries.
    std::uint64_t SizeLocked();
    // Opens the journal for an append and says where its whole entries end; false on failure.
    bool OpenLocked(files::File& f, std::uint64_t& size);
    // Cuts the open journal back to its whole entries (size of data: what was read).
    bool CutTo(files::File& f, const std::string& data, std::uint64_t& size) const;
    void NoteFile(const std::string& path, std::uint64_t size) const;
    void ForgetFile() const { m_strKnownPath.clear(); }

    const std::string m_strFile;
    mutable std::mutex m_mutex;
    std::mutex m_saveMutex;
    std::string m_writeBuffer;  // Write's, at most 1 MB
    // The file as this process last left it: its path and size (all whole entries).
    mutable std::string m_strKnownPath;
    mutable std::uint64_t m_knownSize = 0;
};
