/*
 * Holds one page's pending queues: its own immediate row store and references to the shared timed
 * and cyclic ScheduledStores. Writers build cells, pack them into PackedRows arenas and hand them
 * to Commit. Commit writes each batch to the list's QueueJournal and inserts it into the row store
 * inside the journal's callback, then notifies the count handler. LoadQueues rebuilds the
 * immediate list from the record file plus the journal, then settles fired entries in the stores.
 * SaveImmediate refuses until loaded, syncs the record log, then rewrites the file from a snapshot
 * under the journal's save mutex, which Fire also holds. m_mutex guards the load flags and
 * handlers; m_sizeMutex guards the package size cache.
 */
#include "core/PendingQueues.h"

#include "core/Helpers.h"
#include "core/QueueJournal.h"
#include "core/RecordCodec.h"
#include "core/Scheduler.h"
#include "platform/AppPath.h"
#include "platform/TextCodec.h"

#include <charconv>
#include <cstring>
#include <vector>

using queue::Kind;
using queue::Placement;

PendingQueues::PendingQueues(Kind page)
    : PendingQueues(page, ScheduledStore::Timed(), ScheduledStore::Cyclic()) {}

PendingQueues::PendingQueues(Kind page, ScheduledStore& timed, ScheduledStore& cyclic)
    : m_page(page), m_timed(timed), m_cyclic(cyclic) {}

// The same name also selects the journal (see Journal), so two objects of one page kind share it.
const char* PendingQueues::ImmediateFileName() const {
    return m_page == Kind::Sms ? "SMSMsgWS.dat" : "MsgWS.dat";
}

bool PendingQueues::IsLoaded() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bLoaded;
}

void PendingQueues::SetCountChangedHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_countChanged = std::move(handler);
}

// The handler is copied under the lock and called outside it, so a handler that calls back into
// this object does not block on the non-recursive m_mutex.
void PendingQueues::NotifyCountChanged() {
    std::function<void()> fn;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        fn = m_countChanged;
    }
    if (fn) fn();
}

// A one-entry cache: the size is looked up again only when the package name differs from the
// previous call's.
std::string PendingQueues::CachedPackageSizeText(const std::string& package) {
    std::lock_guard<std::mutex> lock(m_sizeMutex);
    if (!m_bHaveLastSize || package != m_strLastPackage) {
        m_strLastSize = queue::PackageSizeText(package);
        m_strLastPackage = package;
        m_bHaveLastSize = true;
    }
    return m_strLastSize;
}

void PendingQueues::SetLogSync(std::function<bool()> sync) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_logSync = std::move(sync);
}

PendingQueues::Queued PendingQueues::AddSMSItem(int id, std::string numbers, std::string name, std::string text,
                                                std::string schedule, int toTop) {
    // An SMS has no package, but Add takes references, so an empty local stands in.
    std::string package;
    return Add(Kind::Sms, id, numbers, name, text, package, schedule, toTop);
}

PendingQueues::Queued PendingQueues::AddMMSItem(int id, std::string numbers, std::string files, std::string title,
                                                std::string package, std::string schedule, int toTop) {
    return Add(Kind::Mms, id, numbers, files, title, package, schedule, toTop);
}

namespace {
// Cuts to fieldWidth - 1 bytes so a NUL still fits; a text exactly fieldWidth bytes long is cut
// too. A length measured beforehand skips measuring again.
void CutTo(std::string& text, std::size_t fieldWidth, std::size_t gbkLength = PendingQueues::kTextNotMeasured) {
    if (gbkLength == PendingQueues::kTextNotMeasured) gbkLength = codec::GbkLength(text);
    if (gbkLength >= fieldWidth) text = codec::CutToGbkBytes(text, fieldWidth - 1);
}
}  // namespace

bool PendingQueues::MakeCells(Kind kind, Placement placement, int id, std::string& numbers, std::string& col2,
                              std::string& text, std::string& package, std::string& schedule,
                              std::vector<std::string>& cells, std::size_t textGbkLength) {
    // Column 2 lands in the field of the list's kind: the page's own for immediate rows, the
    // entry's for timed and cyclic ones.
    const Kind col2Kind = placement == Placement::Immediate ? m_page : kind;
    const std::size_t col2Width = queue::Column2Width(col2Kind);
    // Only immediate rows check the number, and at the field size or more, because the record
    // keeps a terminating NUL.
    if (placement == Placement::Immediate && codec::GbkLength(numbers) >= sizeof(MsgRecord::szNumber)) {
        WriteRunLog("号码过长，未加入发送队列：" + numbers);
        return false;
    }
    // A file list that is too long refuses the whole row instead of being cut like the other
    // texts.
    if (kind == Kind::Mms && codec::GbkLength(col2) >= col2Width) {
        WriteRunLog("彩信文件列表过长，未加入发送队列：" + std::to_string(id));
        return false;
    }
    CutTo(col2, col2Width);
    CutTo(text, sizeof(MsgRecord::szText), textGbkLength);
    CutTo(schedule, sizeof(MsgRecord::szTime));
    CutTo(package, sizeof(MsgRecord::szPackage));

    // Resets every column, so a vector reused across rows (as in PackItems) carries nothing over.
    cells.assign(queue::kColumnCount, std::string());
    cells[queue::kColType] = queue::TypeText(placement, kind);
    cells[queue::kColNumber] = std::move(numbers);
    cells[queue::kColNameOrFiles] = std::move(col2);
    cells[queue::kColText] = std::move(text);
    // Immediate MMS rows leave the time cell empty; SMS rows and every scheduled row keep the
    // schedule text.
    if (kind == Kind::Sms || placement != Placement::Immediate) cells[queue::kColTime] = schedule;
    // A scheduled row's submit-time cell holds the minute key of its schedule.
    if (placement != Placement::Immediate) cells[queue::kColSubmitTime] = std::to_string(queue::MinuteKey(schedule));
    if (kind == Kind::Mms) {
        cells[queue::kColSize] = CachedPackageSizeText(package);
        cells[queue::kColPackage] = std::move(package);
    }
    cells[queue::kColId] = std::to_string(id);
    return true;
}

namespace {
// Appends a writer's cells to the row being written (each cell up to a NUL it may hold, as
// the record would keep it).
void PackCells(const std::vector<std::string>& cells, std::string& row) {
    // Cells are joined by one NUL each, with none after the last.
    for (std::size_t c = 0; c < cells.size(); ++c) {
        if (c) row.push_back('\0');
        const std::size_t nul = cells[c].find('\0');
        row.append(cells[c], 0, nul);
    }
}
}  // namespace

// Immediate rows use this page's journal; scheduled rows use the shared store's journal.
QueueJournal& PendingQueues::JournalOf(Placement placement) const {
    return placement == Placement::Immediate ? Journal()
           : placement == Placement::Timed   ? m_timed.Journal()
                                             : m_cyclic.Journal();
}

rows::RowStore& PendingQueues::ListOf(Placement placement, Kind kind) {
    return placement == Placement::Immediate ? m_immediate
           : placement == Placement::Timed   ? m_timed.Rows(kind)
                                             : m_cyclic.Rows(kind);
}

namespace {
// The list an addition names in its journal: scheduled stores hold both kinds (0 SMS, 1 MMS).
std::uint32_t JournalList(Placement placement, Kind kind) {
    // Immediate gives 0 whatever the kind, since one immediate list holds both kinds.
    return placement == Placement::Immediate || kind == Kind::Sms ? 0 : 1;
}
}  // namespace

PendingQueues::Queued PendingQueues::Commit(Placement placement, Kind kind, bool front, rows::PackedRows packed) {
    const std::size_t n = packed.Count();
    // No rows means no journal entry and no notification; the result is {0, false}.
    if (n == 0) return {};
    rows::RowStore& list = ListOf(placement, kind);
    // The store takes the arena over; the rows do not move, so they are journalled first.
    const rows::PackedRows& rowsRef = packed;
    std::vector<rows::PackedRows> blocks;
    // The reference is taken before the callback moves the arena into the store. The journal
    // writes the rows first, then runs the insert.
    const bool written = JournalOf(placement).ApplyAdded(JournalList(placement, kind), front, rowsRef, [&] {
        blocks.push_back(std::move(packed));
        list.InsertPacked(front ? 0 : rows::kEnd, std::move(blocks));
    });
    // Journal failure: nothing is inserted, the result is marked failed and no notification is
    // sent.
    if (!written) return {0, true};
    NotifyCountChanged();
    return {n, false};
}

bool PendingQueues::MakeRow(Kind kind, int id, std::string& numbers, std::string& col2, std::string& text,
                            std::string& package, std::string& schedule, int toTop, Placement& placement, bool& front,
                            rows::PackedRows& packed) {
    // The schedule text alone decides the list: immediate, timed or cyclic.
    placement = queue::PlacementOf(schedule);
    std::vector<std::string> cells;
    if (!MakeCells(kind, placement, id, numbers, col2, text, package, schedule, cells)) return false;
    // Only the immediate list takes a row at its top.
    front = placement == Placement::Immediate && toTop == 1;
    PackCells(cells, packed.Text());
    packed.EndRow(kind == Kind::Sms ? queue::kIconSms : queue::kIconMms, 0);
    return true;
}

PendingQueues::Queued PendingQueues::Add(Kind kind, int id, std::string& numbers, std::string& col2,
                                         std::string& text, std::string& package, std::string& schedule,
                                         int toTop) {
    Placement placement;
    bool front = false;
    // The second argument is 4096 (4 << 10).
    rows::PackedRows packed(queue::kColumnCount, std::size_t{4} << 10);
    // A refused row gives {} (0 rows, not failed), so a refusal is not reported as a disk failure.
    if (!MakeRow(kind, id, numbers, col2, text, package, schedule, toTop, placement, front, packed)) return {};
    return Commit(placement, kind, front, std::move(packed));
}

namespace {
// In pure ASCII the byte count equals the GBK length, so the conversion is skipped.
bool IsAsciiText(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}
std::string_view UpToNul(std::string_view s) { return s.substr(0, s.find('\0')); }
}  // namespace

PendingQueues::Queued PendingQueues::AddSMSItems(std::vector<SmsItem> items, bool toFront) {
    // The rows are written straight into the arena: an immediate SMS row is its type, number,
    // name and text, eight empty cells and its id.
    rows::PackedRows packed(queue::kColumnCount);
    const std::string_view type = queue::kTypeImmediateSms;
    const std::size_t nameWidth = queue::Column2Width(m_page);
    for (SmsItem& item : items) {
        // The ASCII shortcut avoids measuring most plain numbers.
        const std::size_t numberLength = IsAsciiText(item.numbers) ? item.numbers.size() : codec::GbkLength(item.numbers);
        // A refused item is skipped and logged; the rest are still queued.
        if (numberLength >= sizeof(MsgRecord::szNumber)) {
            WriteRunLog("号码过长，未加入发送队列：" + item.numbers);
            continue;
        }
        // An empty name is left as it is, without being measured.
        if (!item.name.empty()) CutTo(item.name, nameWidth);
        CutTo(item.text, sizeof(MsgRecord::szText), item.textGbkLength);
        const std::string_view number = UpToNul(item.numbers), name = UpToNul(item.name), text = UpToNul(item.text);
        char id[16];
        // 16 bytes hold any int, sign included.
        const auto idEnd = std::to_chars(id, id + sizeof id, item.id).ptr;
        const auto idLength = static_cast<std::size_t>(idEnd - id);
        // The room matches the writes below exactly: each cell's bytes plus one NUL between each
        // pair of columns.
        char* const start = packed.RowRoom(type.size() + number.size() + name.size() + text.size() + idLength +
                                           queue::kColumnCount - 1);
        char* at = start;
        const auto put = [&at](std::string_view cell) {
            std::memcpy(at, cell.data(), cell.size());
            at += cell.size();
        };
        put(type);
        *at++ = '\0';
        put(number);
        *at++ = '\0';
        put(name);
        *at++ = '\0';
        put(text);
        // time, resource id, submit time, package, state, device, size: empty
        std::memset(at, 0, 8);
        at += 8;
        put(std::string_view(id, idLength));
        packed.EndRowAt(at, queue::kIconSms, 0);
    }
    // One commit for all items. If every item was refused, Commit returns {} without journalling.
    return Commit(Placement::Immediate, Kind::Sms, toFront, std::move(packed));
}

rows::PackedRows PendingQueues::PackItems(std::vector<Item>& items) {
    rows::PackedRows packed(queue::kColumnCount);
    std::vector<std::string> cells;
    std::string schedule;
    for (Item& item : items) {
        // An empty schedule sends every item to the immediate list.
        schedule.clear();
        // An SMS gets no package cell, so any package given is dropped.
        if (item.kind == Kind::Sms) item.package.clear();
        if (!MakeCells(item.kind, Placement::Immediate, item.id, item.numbers, item.col2, item.text, item.package,
                       schedule, cells))
            continue;
        PackCells(cells, packed.Text());
        packed.EndRow(item.kind == Kind::Sms ? queue::kIconSms : queue::kIconMms, 0);
    }
    return packed;
}

PendingQueues::Queued PendingQueues::AddItems(std::vector<Item> items) {
    // The kind only matters for scheduled lists, so the page's kind stands in here.
    return Commit(Placement::Immediate, m_page, false, PackItems(items));
}

void PendingQueues::Batch::AddSMSItem(int id, std::string numbers, std::string name, std::string text,
                                      std::string schedule, int toTop) {
    std::string package;
    // The result is dropped: a refused row simply stays out of the batch.
    Add(Kind::Sms, id, numbers, name, text, package, schedule, toTop);
}

void PendingQueues::Batch::AddMMSItem(int id, std::string numbers, std::string files, std::string title,
                                      std::string package, std::string schedule, int toTop) {
    Add(Kind::Mms, id, numbers, files, title, package, schedule, toTop);
}

void PendingQueues::Batch::Add(Kind kind, int id, std::string& numbers, std::string& col2, std::string& text,
                               std::string& package, std::string& schedule, int toTop) {
    Placement placement;
    bool front = false;
    rows::PackedRows row(queue::kColumnCount, std::size_t{4} << 10);
    if (!m_q.MakeRow(kind, id, numbers, col2, text, package, schedule, toTop, placement, front, row)) return;
    // Rows of one list and place gather in one group.
    Group* g = nullptr;
    // Immediate groups ignore kind because one list holds both kinds; scheduled groups split by
    // kind as each kind has its own list. A group is created only when none matches, so at most
    // one matches.
    for (Group& each : m_groups)
        if (each.placement == placement && (placement == Placement::Immediate || each.kind == kind) &&
            each.front == front)
            g = &each;
    if (!g) g = &m_groups.emplace_back(Group{placement, kind, front, rows::PackedRows(queue::kColumnCount)});
    // Copies the single row's cells and icon out of the temporary arena.
    g->rows.Text().append(row.Cells(0));
    g->rows.EndRow(row.Icon(0), 0);
}

PendingQueues::Queued PendingQueues::Batch::Commit() {
    Queued q;
    // Moving the groups out leaves the batch empty and reusable even when a group fails.
    std::vector<Group> groups = std::move(m_groups);
    m_groups.clear();
    for (Group& g : groups) {
        if (g.front) {
            // At the top the later call stands first, as separate calls would leave them.
            rows::PackedRows reversed(queue::kColumnCount);
            // For example, front calls A, B and C become C, B, A, so C ends on top.
            for (std::size_t i = g.rows.Count(); i-- > 0;) {
                reversed.Text().append(g.rows.Cells(i));
                reversed.EndRow(g.rows.Icon(i), 0);
            }
            g.rows = std::move(reversed);
        }
        // Each group is its own journal entry, so a failed group does not undo groups committed
        // before it; failed is ORed across groups.
        const Queued one = m_q.Commit(g.placement, g.kind, g.front, std::move(g.rows));
        q.rows += one.rows;
        q.failed = q.failed || one.failed;
    }
    return q;
}

PendingQueues::Queued PendingQueues::Fire(bool cyclic, rows::RowId entry, const std::vector<std::string>& entryCells,
                                          const std::string& date, std::vector<Item> items) {
    // Items are packed as immediate rows; refused items are dropped.
    rows::PackedRows packed = PackItems(items);
    const std::size_t n = packed.Count();
    ScheduledStore& store = cyclic ? m_cyclic : m_timed;
    {
        // No save of the immediate file between the note and the store's own change: the save
        // would drop the note while the store still holds the entry as due.
        std::lock_guard<std::mutex> noSave(Journal().SaveMutex());
        const rows::PackedRows& rowsRef = packed;
        std::vector<rows::PackedRows> blocks;
        // The note is journalled even with no rows (n == 0), so an entry whose rows were all
        // refused still counts as fired.
        const bool written = Journal().ApplyFired(qjournal::Fired(cyclic, entryCells, date), 0, rowsRef, [&] {
            if (n == 0) return;
            blocks.push_back(std::move(packed));
            m_immediate.InsertPacked(rows::kEnd, std::move(blocks));
        });
        // Journal failure: the list and the store stay unchanged, so the entry remains due.
        if (!written) return {0, true};
        bool journalled = true;
        // A cyclic entry gets its new last-send date; a timed entry is removed.
        if (cyclic) store.SetLastSend(m_page, entry, date, &journalled);
        else store.RemoveRows(m_page, {entry}, &journalled);
        // The note still names the entry; a whole save makes the store's change last all the same.
        if (!journalled) store.Save();
    }
    NotifyCountChanged();
    return {n, false};
}

void PendingQueues::LoadQueues() {
    const std::string path = paths::AppFile(ImmediateFileName());
    const queue::FileBytes file = queue::ReadQueueFile(path);
    bool unreadable = false;
    std::vector<rows::PackedRow> loaded;
    // With an unreadable file the list is built from the journal alone, and the flag set below
    // keeps SaveImmediate from rewriting the file.
    if (file.status == queue::FileBytes::Unreadable) {
        unreadable = true;
        WriteRunLog(std::string("无法读取队列文件 ") + ImmediateFileName() + "，本次运行不会改写它");
    } else if (file.status == queue::FileBytes::Read) {
        // Only whole records are read; a trailing part is reported at the completeness check
        // below.
        const std::size_t count = file.size / kMsgRecordSize;
        loaded.reserve(count);
        queue::RowPacker packer;
        std::string scratch, type;
        queue::LoadStop stop;
        for (std::size_t i = 0; i < count; ++i) {
            const auto* r = reinterpret_cast<const MsgRecord*>(file.data.get() + i * kMsgRecordSize);
            // The first faulty record ends the read; the rows before it are kept.
            if (const char* fault = queue::RecordFault(*r, true)) {
                stop = {i + 1, fault};
                break;
            }
            // A damaged number is never sent to.
            if (!IsValidMobileNumber(std::string(r->szNumber, strnlen(r->szNumber, sizeof r->szNumber)))) {
                stop = {i + 1, "号码无效"};
                break;
            }
            type.clear();
            packer.AppendField(queue::kColType, r->szType, sizeof r->szType, type);
            // The icon comes from the type text; any other type gets the generic icon.
            const int icon = type == queue::kTypeImmediateSms   ? queue::kIconSms
                             : type == queue::kTypeImmediateMms ? queue::kIconMms
                                                                : queue::kIconOther;
            scratch.clear();
            packer.Pack(*r, type, std::string_view(r->szNumber, sizeof r->szNumber), m_page, scratch);
            loaded.push_back({scratch, icon, 0});
        }
        // For example, a file of 2.5 records reads 2 and stops at record 3 as incomplete.
        if (!stop && count * kMsgRecordSize != file.size) stop = {count + 1, "记录不完整"};
        // A copy of the bad file is kept with the stop reason; the rows read still load.
        if (stop) queue::KeepBadCopy(ImmediateFileName(), file.view(), stop);
    }
    // Rows queued since that file was written come back, rows sent, deleted or cancelled
    // leave again; all rows queued in this run are in the journal too, so the result takes
    // the place of whatever the list held.
    std::vector<qjournal::Entry> fired;
    // The first callback replaces the list with the file rows plus journal changes; the second
    // takes the fired-entry notes.
    Journal().Load(
        file.status == queue::FileBytes::Read, file.view(),
        [&](const std::vector<qjournal::Entry>& entries) {
            qjournal::ApplyTo(entries, {&loaded});
            m_immediate.AssignPacked(std::move(loaded));
        },
        [&](std::vector<qjournal::Entry>& entries) { fired = std::move(entries); });
    // The stores load before settling, so SettleFired sees their own files and journals.
    m_timed.Load();
    m_cyclic.Load();
    // An entry whose rows are in this list fired: the store drops it (or sets its date) when its
    // own file and journal do not show that yet.
    m_timed.SettleFired(fired);
    m_cyclic.SettleFired(fired);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Both flags change under one lock, so SaveImmediate never sees a loaded list without its
        // unreadable flag.
        m_bImmediateUnreadable = unreadable;
        m_bLoaded = true;
    }
    NotifyCountChanged();
}

QueueJournal& PendingQueues::Journal() const { return QueueJournal::For(ImmediateFileName()); }

// Immediate first, then timed, then cyclic; each save decides on its own.
void PendingQueues::SaveQueues() {
    SaveImmediate();
    m_timed.Save();
    m_cyclic.Save();
}

void PendingQueues::SaveImmediate() {
    std::function<bool()> logSync;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_bLoaded) return;  // never rewrite the files from lists that were not loaded
        if (m_bImmediateUnreadable) return;
        logSync = m_logSync;
    }
    // Rows sent leave the file only once their records are on the disk.
    if (logSync && !logSync()) {
        WriteRunLog(std::string("记录文件无法写入磁盘，未保存队列文件 ") + ImmediateFileName());
        return;
    }
    // Held for the whole save; Fire takes the same mutex, so no save falls between its note and
    // the store change.
    std::lock_guard<std::mutex> saving(Journal().SaveMutex());
    std::vector<rows::PackedRow> rowsNow;
    // The rows are taken inside Snapshot's callback, and the mark it returns goes to Save with
    // them.
    const std::uint64_t mark = Journal().Snapshot([&] { rowsNow = m_immediate.SnapshotPacked(); });
    Journal().Save(mark, [&](QueueFileWriter& out) {
        queue::RecordFiller filler;
        // Records are made in place in chunks of over 1 MB, which the writer passes straight
        // to the file.
        constexpr std::size_t kChunk = 660;
        // One buffer of 660 records, reused for each chunk.
        std::vector<char> buf(kChunk * kMsgRecordSize);
        std::size_t inBuf = 0;
        for (const auto& row : rowsNow) {
            auto* r = reinterpret_cast<MsgRecord*>(buf.data() + inBuf * kMsgRecordSize);
            // Zeroed first, so field bytes the filler leaves unset are zero.
            std::memset(r, 0, kMsgRecordSize);
            filler.Fill(row.cells, m_page, true, *r);
            if (++inBuf == kChunk) {
                // A failed write ends the callback with false.
                if (!out.Write(buf.data(), inBuf * kMsgRecordSize)) return false;
                inBuf = 0;
            }
        }
        // Writes the last partial chunk; with no rows this writes 0 bytes.
        return out.Write(buf.data(), inBuf * kMsgRecordSize);
    });
}

// Both schedulers run in Scheduler with this object.
void PendingQueues::CheckTimedItems() { sched::CheckTimedItems(*this); }
void PendingQueues::CheckCyclicItems(int balance) { sched::CheckCyclicItems(*this, balance); }
