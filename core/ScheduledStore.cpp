/*
 * Keeps one scheduled-message file's entries in two row stores, one for SMS and one for MMS; the
 * timed and cyclic files each get a single store from a function-local static. Load reads the file
 * once and parses each fixed-size record and the number list after it into packed rows. The
 * journal then replays its entries over those rows before they replace the stores. Save snapshots
 * both stores under the journal's save lock and rewrites the file, unless nothing changed.
 * Removals and last-send changes pass through the journal, and SettleFired applies a journal's
 * fired notes with them after a load.
 */
#include "core/ScheduledStore.h"

#include "core/Helpers.h"
#include "core/QueueJournal.h"
#include "core/RecordCodec.h"
#include "platform/AppPath.h"
#include "platform/AtomicFile.h"

#include <cstring>

using queue::Kind;

ScheduledStore::ScheduledStore(std::string fileName, bool cyclic)
    : m_strFile(std::move(fileName)), m_bCyclic(cyclic) {}

ScheduledStore& ScheduledStore::Timed() {
    static ScheduledStore store("MsgTS.dat", false);
    return store;
}

ScheduledStore& ScheduledStore::Cyclic() {
    static ScheduledStore store("MsgCS.dat", true);
    return store;
}

bool ScheduledStore::IsLoaded() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bLoaded;
}

namespace {
// The length field: decimal digits up to its NUL; 0 when it is anything else or too big.
std::size_t ListLength(const MsgRecord& r) {
    std::size_t n = 0;
    std::size_t i = 0;
    for (; i < sizeof r.szNumber && r.szNumber[i] >= '0' && r.szNumber[i] <= '9'; ++i) {
        // Checked before multiplying, so a run of digits past 2^40 is reported as 0 (invalid)
        // instead of growing further.
        if (n > (std::size_t(1) << 40)) return 0;
        n = n * 10 + static_cast<std::size_t>(r.szNumber[i] - '0');
    }
    // The digits must end in a NUL inside the field: "12\0" gives 12, while "12x" or a field
    // filled with digits gives 0.
    if (i == sizeof r.szNumber || r.szNumber[i] != '\0') return 0;
    return n;
}
}  // namespace

queue::LoadStop ScheduledStore::Parse(std::string_view data, bool cyclic, std::vector<rows::PackedRow>& sms,
                                      std::vector<rows::PackedRow>& mms) {
    queue::RowPacker packer;
    std::string scratch;
    std::size_t pos = 0;
    std::size_t entry = 0;
    while (pos < data.size()) {
        ++entry;
        // Every entry needs its whole record plus at least one list byte, so a trailing fragment
        // stops the load at its 1-based entry number.
        if (data.size() - pos < kMsgRecordSize + 1) return {entry, "记录不完整"};
        const auto* r = reinterpret_cast<const MsgRecord*>(data.data() + pos);
        const std::size_t len = ListLength(*r);
        // The length counts the list's final NUL, as Save writes it, and must fit in the bytes
        // left after the record.
        if (len == 0 || len > data.size() - pos - kMsgRecordSize) return {entry, "号码列表长度无效"};
        if (const char* fault = queue::RecordFault(*r, false)) return {entry, fault};
        const std::string_view list(data.data() + pos + kMsgRecordSize, len);
        if (list.find('\0') == std::string_view::npos) return {entry, "号码列表没有结束符"};
        // An empty package field marks an SMS entry, and any other value marks an MMS entry.
        const Kind kind = r->szPackage[0] == '\0' ? Kind::Sms : Kind::Mms;
        const auto placement = cyclic ? queue::Placement::Cyclic : queue::Placement::Timed;
        // One buffer is reused for every entry; each row copies it when pushed.
        scratch.clear();
        packer.Pack(*r, queue::TypeText(placement, kind), list, kind, scratch);
        auto& out = kind == Kind::Sms ? sms : mms;
        out.push_back({scratch, kind == Kind::Sms ? queue::kIconSms : queue::kIconMms, 0});
        pos += kMsgRecordSize + len;
    }
    return {};
}

bool ScheduledStore::Load() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bLoaded) return true;
    const std::string path = paths::AppFile(m_strFile);
    const queue::FileBytes file = queue::ReadQueueFile(path);
    // Only an unreadable file fails the load. A missing file skips parsing, and the journal is
    // applied to empty rows.
    if (file.status == queue::FileBytes::Unreadable) {
        WriteRunLog("无法读取队列文件 " + m_strFile + "，本次运行不会改写它");
        return false;
    }
    std::vector<rows::PackedRow> sms, mms;
    // When parsing stops early, the rows parsed before the stop are kept and a copy of the file is
    // set aside.
    if (file.status == queue::FileBytes::Read)
        if (const queue::LoadStop stop = Parse(file.view(), m_bCyclic, sms, mms))
            queue::KeepBadCopy(m_strFile, file.view(), stop);
    // Entries added since that file was written (in this run too, before the load) come back
    // from the journal, so the result takes the place of the rows.
    Journal().Load(
        file.status == queue::FileBytes::Read, file.view(),
        [&](const std::vector<qjournal::Entry>& entries) {
            // Journal entries are applied to the parsed rows first, and only the result replaces
            // the stores' contents.
            qjournal::ApplyTo(entries, {&sms, &mms});
            m_sms.AssignPacked(std::move(sms));
            m_mms.AssignPacked(std::move(mms));
        },
        [](std::vector<qjournal::Entry>&) {});
    // The rows may hold more than the file (entries queued before the load, or by another
    // thread meanwhile), so the first save always writes.
    m_savedSms = m_savedMms = kNeverSaved;
    m_bLoaded = true;
    return true;
}

bool ScheduledStore::Save() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bLoaded) return false;
    const std::uint64_t genSms = m_sms.Generation(), genMms = m_mms.Generation();
    const std::string path = paths::AppFile(m_strFile);
    // Skips only when both generations match the last save and the file still exists, so a deleted
    // file is written again.
    if (genSms == m_savedSms && genMms == m_savedMms && paths::FileExists(path)) return true;
    // Taken while the store's own mutex is held, so snapshotting and writing cannot interleave
    // with another save of this journal.
    std::lock_guard<std::mutex> saving(Journal().SaveMutex());
    std::vector<rows::PackedRow> sms, mms;
    // The rows are copied inside the journal's snapshot, and the mark it returns ties the written
    // file to that point in the journal.
    const std::uint64_t mark = Journal().Snapshot([&] {
        sms = m_sms.SnapshotPacked();
        mms = m_mms.SnapshotPacked();
    });
    const bool saved = Journal().Save(mark, [&](QueueFileWriter& out) {
        queue::RecordFiller filler;
        char rec[kMsgRecordSize];
        for (const auto* list : {&sms, &mms}) {
            const Kind kind = list == &sms ? Kind::Sms : Kind::Mms;
            for (const auto& row : *list) {
                MsgRecord r = msgrec::Empty();
                filler.Fill(row.cells, kind, false, r);
                const std::string& numbers = filler.Gbk(queue::kColNumber, rows::PackedCell(row.cells, queue::kColNumber));
                // The length field is the GBK list size plus one for the NUL written after it: a
                // 25-byte list gives "26", which Parse accepts.
                const std::string len = std::to_string(numbers.size() + 1);
                std::memcpy(r.szNumber, len.data(), len.size());
                msgrec::ToBytes(r, rec);
                // Any failed write makes the callback return false, so the saved generations stay
                // unchanged and the next Save tries again.
                if (!out.Write(rec, sizeof rec) || !out.Write(numbers.data(), numbers.size()) || !out.Write("", 1))
                    return false;
            }
        }
        return true;
    });
    if (!saved) return false;
    // These generations were read before the snapshot, so a change made during the write leaves a
    // newer generation and forces another save.
    m_savedSms = genSms;
    m_savedMms = genMms;
    return true;
}

QueueJournal& ScheduledStore::Journal() const { return QueueJournal::For(m_strFile); }

std::size_t ScheduledStore::RemoveRows(Kind kind, const std::vector<rows::RowId>& ids, bool* journalled) {
    rows::RowStore& list = Rows(kind);
    std::size_t n = 0;
    QueueJournal& j = Journal();
    // Journal lock, then the store's: the same order as a save's snapshot.
    std::vector<qjournal::Entry> entries;
    std::vector<rows::RowId> present;
    // Ids no longer present are skipped and get no journal entry.
    for (rows::RowId id : ids)
        if (const auto row = list.Row(id)) {
            entries.push_back(qjournal::Removed(row->cells));
            present.push_back(id);
        }
    // Apply runs the removal together with writing the entries; n counts the rows actually
    // removed.
    const bool written = j.Apply(entries, [&] { n = list.RemoveRows(present); });
    if (journalled) *journalled = written;
    return n;
}

bool ScheduledStore::SetLastSend(Kind kind, rows::RowId id, const std::string& date, bool* journalled) {
    rows::RowStore& list = Rows(kind);
    const auto row = list.Row(id);
    // An unknown id returns false without touching the journal.
    if (!row) return false;
    bool done = false;
    const bool written = Journal().Apply({qjournal::LastSend(row->cells, date)},
                                         [&] { done = list.SetCell(id, queue::kColSubmitTime, date); });
    if (journalled) *journalled = written;
    return done;
}

namespace {
// A last-send date as a number (yyyymmdd, or month * 100 + day in older files); 0 when none.
long long DateValue(std::string_view s) {
    long long v = 0;
    // Reads leading digits only, and stops once the value passes 10^11: "1231x" gives 1231 and
    // "abc" gives 0.
    for (std::size_t i = 0; i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 100000000000LL; ++i) v = v * 10 + (s[i] - '0');
    return v;
}
}  // namespace

void ScheduledStore::SettleFired(const std::vector<qjournal::Entry>& fired) {
    if (!IsLoaded()) return;
    for (const qjournal::Entry& e : fired) {
        if (e.op != qjournal::kFired || e.cyclic != m_bCyclic) continue;
        for (const Kind kind : {Kind::Sms, Kind::Mms}) {
            rows::RowStore& list = Rows(kind);
            rows::RowId id = 0;
            std::string last;
            list.Locked([&](rows::RowStore::Access& a) {
                // Takes the first row whose id and number cells match the note; id 0 stands for no
                // match.
                for (std::size_t i = 0; i < a.Count() && !id; ++i)
                    if (qjournal::Names(e, a.CellAt(i, queue::kColId), a.CellAt(i, queue::kColNumber))) {
                        id = a.IdAt(i);
                        last = std::string(a.CellAt(i, queue::kColSubmitTime));
                    }
            });
            if (!id) continue;
            if (!m_bCyclic) RemoveRows(kind, {id});
            else if (DateValue(last) < DateValue(e.value)) SetLastSend(kind, id, e.value);
            // Stops after the first kind holding a match, so each note settles at most one row.
            break;
        }
    }
}
