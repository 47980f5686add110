#include "core/QueueJournal.h"

#include "core/Helpers.h"
#include "core/QueueRow.h"
#include "platform/AppPath.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <unistd.h>

namespace qjournal {
namespace {

// Entry layout: "QJ01", op, id, 0, key (uint64), value (char[20], NUL-padded), check.
constexpr char kTag[4] = {'Q', 'J', '0', '1'};
// The value field covers bytes 24–43, and the check stored at 44 covers the 44 bytes before it.
constexpr std::size_t kValueOffset = 24, kValueWidth = 20, kCheckOffset = 44;

// memcpy lets values sit at any byte offset of the buffer, in host byte order.
template <class T>
void Put(char* p, T v) { std::memcpy(p, &v, sizeof v); }
// Reads back what Put wrote, again through memcpy so the offset needs no alignment.
template <class T>
T Get(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// 32-bit check over n bytes, used for fixed entries and the added header; each step is invertible
// in h, so changing any one byte changes the result.
std::uint32_t Check(const char* p, std::size_t n) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 16777619u;
    return h;
}

// The check of rows in the entry's form (per row: length, icon, cells); false when they do not
// make exactly count rows.
bool RowsCheck(const char* p, std::size_t n, std::uint32_t count, std::uint32_t& check) {
    std::uint64_t h = kFoldStart;
    // check is set only when the rows parse into exactly count rows; otherwise it keeps its old
    // value.
    if (!WalkRows(p, n, count, [&](std::string_view cells, int icon) { h = FoldRow(h, cells, icon); })) return false;
    check = FoldEnd(h);
    return true;
}

// Added header: "QJ01", op, count, list | front << 16, rows length (uint64), 0, header check;
// the rows follow, then their check (uint32), so a writer checks the rows as it writes them.
constexpr std::size_t kRowsLengthOffset = 16, kHeadCheckOffset = 28, kRowsCheckSize = 4;
// Bounds a length field so a damaged one cannot make the reader allocate without end.
constexpr std::uint64_t kMaxRowsBytes = std::uint64_t(1) << 40;


// Reads an optional minus and the leading digits, and stops once the value reaches 10^10, so long
// digit runs cannot overflow the long long. "42x" gives 42 and "" gives 0.
std::int32_t IdOf(std::string_view idCell) {
    long long v = 0;
    bool neg = false;
    std::size_t i = 0;
    if (i < idCell.size() && idCell[i] == '-') neg = true, ++i;
    for (; i < idCell.size() && idCell[i] >= '0' && idCell[i] <= '9' && v < 10000000000LL; ++i) v = v * 10 + (idCell[i] - '0');
    return static_cast<std::int32_t>(neg ? -v : v);
}

// An entry names a row by the pair of its id cell's value and a hash of its number cell; Names and
// ApplyTo compare rows on the same pair.
Entry Named(Op op, std::string_view numberCell, std::string_view idCell) {
    Entry e;
    e.op = op;
    e.id = IdOf(idCell);
    e.key = RowKey(numberCell);
    return e;
}

// Rebuilds a row's NUL-separated cells with column col replaced by text; every other column is
// copied through rows::PackedCell.
std::string WithCell(std::string_view packed, int col, std::string_view text) {
    std::string out;
    for (int c = 0; c < queue::kColumnCount; ++c) {
        if (c) out += '\0';
        out += c == col ? text : rows::PackedCell(packed, c);
    }
    return out;
}

}  // namespace

// The check of an addition's rows, row by row (so a writer can check rows where they lie):
// eight bytes a step, so a bulk entry of many MB is checked at memory speed.
std::uint64_t FoldRow(std::uint64_t h, std::string_view cells, int icon) {
    const char* p = cells.data();
    const std::size_t n = cells.size();
    // Length and icon are mixed in first as one word, so the same bytes split into rows
    // differently, or carrying another icon, give another check.
    h = (h ^ (n | static_cast<std::uint64_t>(static_cast<std::uint32_t>(icon)) << 32)) * 0x100000001B3ull;
    std::size_t i = 0;
    // Whole 8-byte words come first, then the 0–7 leftover bytes one at a time: a 19-byte row
    // takes two word steps and three byte steps.
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0x100000001B3ull;
        h ^= h >> 29;
    }
    for (; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 0x100000001B3ull;
    return h ^ (h >> 31);
}


// Equal number cells always give equal keys, but different numbers can collide, which is why the
// id is compared too.
std::uint64_t RowKey(std::string_view numberCell) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char ch : numberCell) h = (h ^ ch) * 1099511628211ull;
    return h;
}

// A missing id or number cell counts as empty, so a short cell vector still gives an entry.
Entry Removed(const std::vector<std::string>& cells) {
    static const std::string none;
    return Named(kRemoved, cells.size() > queue::kColNumber ? cells[queue::kColNumber] : none,
                 cells.size() > queue::kColId ? cells[queue::kColId] : none);
}

// Reuses Removed's id and key and adds the date; Encode keeps at most 19 bytes of it.
Entry LastSend(const std::vector<std::string>& cells, std::string date) {
    Entry e = Removed(cells);
    e.op = kLastSend;
    e.value = std::move(date);
    return e;
}

// True when the row's id and number cells give this entry's pair.
bool Names(const Entry& e, std::string_view idCell, std::string_view numberCell) {
    return e.id == IdOf(idCell) && e.key == RowKey(numberCell);
}

// The cyclic flag is written only for Fired entries.
Entry Fired(bool cyclic, const std::vector<std::string>& cells, std::string date) {
    Entry e = Removed(cells);
    e.op = kFired;
    e.cyclic = cyclic;
    e.value = std::move(date);
    return e;
}

// Links a saved queue file, by its size and FileCheck value, to mark: the journal offset up to
// which the file holds every change.
Entry Saved(std::uint64_t fileSize, std::uint64_t fileCheck, std::uint64_t mark) {
    Entry e;
    e.op = kSaved;
    e.fileSize = fileSize;
    e.fileCheck = fileCheck;
    e.mark = mark;
    return e;
}

// Four lanes of eight bytes a step, so a file of many MB is checked at memory speed.
void FileCheck::Block(const unsigned char* p) {
    // Each of the four lanes takes one 8-byte word of a 32-byte block.
    for (int i = 0; i < 4; ++i) {
        std::uint64_t w;
        std::memcpy(&w, p + 8 * i, 8);
        std::uint64_t& h = m_lane[i];
        h = (h ^ w) * 0x100000001B3ull;
        h ^= h >> 29;
    }
}

// Bytes may come in any split, because a partial block waits in m_tail until later calls fill it.
// For example, 10 bytes then 30: the first call keeps 10, and the second completes a block with 22
// and keeps the last 8.
void FileCheck::Add(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    m_total += n;
    if (m_tailSize > 0) {
        const std::size_t take = std::min(n, sizeof m_tail - m_tailSize);
        std::memcpy(m_tail + m_tailSize, p, take);
        m_tailSize += take;
        p += take;
        n -= take;
        // Still short of a whole block, so everything so far stays in m_tail.
        if (m_tailSize < sizeof m_tail) return;
        Block(m_tail);
        m_tailSize = 0;
    }
    for (; n >= 32; p += 32, n -= 32) Block(p);
    std::memcpy(m_tail, p, n);
    m_tailSize = n;
}

// Mixes in the total length, the four lanes and the leftover tail bytes without changing the
// state, so Value may be taken at any point.
std::uint64_t FileCheck::Value() const {
    std::uint64_t h = m_total * 0x9E3779B97F4A7C15ull;
    for (const std::uint64_t lane : m_lane) h = ((h ^ lane) * 0x100000001B3ull) ^ (h >> 31);
    for (std::size_t i = 0; i < m_tailSize; ++i) h = (h ^ m_tail[i]) * 0x100000001B3ull;
    return h ^ (h >> 29);
}

// One-shot check, equal to feeding the same bytes to a FileCheck in any pieces.
std::uint64_t FileCheck::Of(std::string_view bytes) {
    FileCheck c;
    c.Add(bytes.data(), bytes.size());
    return c.Value();
}

// An empty addition; AddRow fills its rows and count.
Entry Added(std::uint32_t list, bool front) {
    Entry e;
    e.op = kAdded;
    e.list = list;
    e.front = front;
    return e;
}

// Appends one row in the journal's row form: a 4-byte cell length, a 4-byte icon, then the cells.
void AddRow(Entry& e, std::string_view packedCells, int icon) {
    char head[8];
    Put<std::uint32_t>(head, static_cast<std::uint32_t>(packedCells.size()));
    Put<std::int32_t>(head + 4, icon);
    e.rows.append(head, sizeof head);
    e.rows.append(packedCells);
    ++e.count;
}

// Builds an addition's fixed header; list keeps its low 16 bits, and front is stored as bit 16 of
// the same word.
void AddedHeader(std::uint32_t list, bool front, std::uint32_t count, std::uint64_t rowsLength,
                 char out[kAddedHeaderSize]) {
    std::memset(out, 0, kAddedHeaderSize);
    std::memcpy(out, kTag, sizeof kTag);
    Put<std::uint32_t>(out + 4, kAdded);
    Put<std::uint32_t>(out + 8, count);
    Put<std::uint32_t>(out + 12, (list & 0xFFFFu) | (front ? 1u << 16 : 0u));
    Put<std::uint64_t>(out + kRowsLengthOffset, rowsLength);
    // The header check covers the first 28 bytes, so a damaged rows length is caught before Decode
    // uses it.
    Put<std::uint32_t>(out + kHeadCheckOffset, Check(out, kHeadCheckOffset));
}

// Fixed-size entries go through Encode; an addition becomes header, rows and a rows check computed
// by RowsCheck.
std::string EncodeAny(const Entry& e) {
    if (e.op != kAdded) {
        std::string out(kEntrySize, '\0');
        Encode(e, out.data());
        return out;
    }
    std::string out(kAddedHeaderSize, '\0');
    AddedHeader(e.list, e.front, e.count, e.rows.size(), out.data());
    out += e.rows;
    std::uint32_t check = 0;
    RowsCheck(e.rows.data(), e.rows.size(), e.count, check);
    char tail[kRowsCheckSize];
    Put<std::uint32_t>(tail, check);
    out.append(tail, sizeof tail);
    return out;
}

// Saves store size, check and mark at 16, 24 and 32, while other ops store id, cyclic flag, key
// and value. The value is cut to 19 bytes, so at least one NUL ends it.
void Encode(const Entry& e, char out[kEntrySize]) {
    std::memset(out, 0, kEntrySize);
    std::memcpy(out, kTag, sizeof kTag);
    Put<std::uint32_t>(out + 4, e.op);
    if (e.op == kSaved) {
        Put<std::uint64_t>(out + 16, e.fileSize);
        Put<std::uint64_t>(out + 24, e.fileCheck);
        Put<std::uint64_t>(out + 32, e.mark);
    } else {
        Put<std::int32_t>(out + 8, e.id);
        Put<std::uint32_t>(out + 12, e.op == kFired && e.cyclic ? 1u : 0u);
        Put<std::uint64_t>(out + 16, e.key);
        std::memcpy(out + kValueOffset, e.value.data(), std::min(e.value.size(), kValueWidth - 1));
    }
    Put<std::uint32_t>(out + kCheckOffset, Check(out, kCheckOffset));
}

// Reads entries from the start and stops at the first that is short, has another tag, fails its
// check, has an unknown op or has a save mark past its own offset. *goodBytes gets the end of the
// last entry kept. Each entry records its offset and end so callers can copy or skip it.
std::vector<Entry> Decode(std::string_view data, std::size_t* goodBytes) {
    std::vector<Entry> out;
    std::size_t pos = 0;
    // A Fired entry counts only with the whole addition that follows it.
    std::size_t firedAt = std::string_view::npos;
    for (;;) {
        // Fewer than 8 bytes cannot hold the tag and the op.
        if (data.size() - pos < 8) break;
        const char* p = data.data() + pos;
        if (std::memcmp(p, kTag, sizeof kTag) != 0) break;
        if (Get<std::uint32_t>(p + 4) == kAdded) {
            // The header check is verified before the rows length is trusted.
            if (data.size() - pos < kAddedHeaderSize || Get<std::uint32_t>(p + kHeadCheckOffset) != Check(p, kHeadCheckOffset)) break;
            const auto length = Get<std::uint64_t>(p + kRowsLengthOffset);
            // The middle test keeps the last subtraction from wrapping when fewer than 4 bytes
            // follow the header.
            if (length > kMaxRowsBytes || data.size() - pos - kAddedHeaderSize < kRowsCheckSize ||
                length > data.size() - pos - kAddedHeaderSize - kRowsCheckSize)
                break;
            const char* rows = p + kAddedHeaderSize;
            const auto count = Get<std::uint32_t>(p + 8);
            std::uint32_t check = 0;
            // A row walk that does not give count rows and a check mismatch both end decoding
            // here.
            if (!RowsCheck(rows, static_cast<std::size_t>(length), count, check) ||
                Get<std::uint32_t>(rows + length) != check)
                break;
            Entry e;
            e.op = kAdded;
            e.count = count;
            const auto where = Get<std::uint32_t>(p + 12);
            e.list = where & 0xFFFFu;
            e.front = (where >> 16) & 1u;
            e.rows.assign(rows, static_cast<std::size_t>(length));
            e.offset = pos;
            pos += kAddedHeaderSize + static_cast<std::size_t>(length) + kRowsCheckSize;
            e.end = pos;
            out.push_back(std::move(e));
            // An addition right after a Fired entry completes it.
            firedAt = std::string_view::npos;
            continue;
        }
        // Any other entry right after a Fired one ends decoding, and the Fired entry is then
        // dropped below.
        if (firedAt != std::string_view::npos) break;
        if (data.size() - pos < kEntrySize) break;
        if (Get<std::uint32_t>(p + kCheckOffset) != Check(p, kCheckOffset)) break;
        Entry e;
        const auto op = Get<std::uint32_t>(p + 4);
        if (op != kRemoved && op != kLastSend && op != kSaved && op != kFired) break;
        e.op = static_cast<Op>(op);
        if (op == kSaved) {
            e.fileSize = Get<std::uint64_t>(p + 16);
            e.fileCheck = Get<std::uint64_t>(p + 24);
            e.mark = Get<std::uint64_t>(p + 32);
            if (e.mark > pos) break;  // a save covers only entries before its own
        } else {
            e.id = Get<std::int32_t>(p + 8);
            e.key = Get<std::uint64_t>(p + 16);
            e.cyclic = op == kFired && Get<std::uint32_t>(p + 12) == 1u;
            const char* v = p + kValueOffset;
            e.value.assign(v, strnlen(v, kValueWidth));
        }
        e.offset = pos;
        e.end = pos + kEntrySize;
        if (op == kFired) firedAt = out.size();
        out.push_back(std::move(e));
        pos += kEntrySize;
    }
    // Example: for [Removed, Fired, Removed], reading stops at the second Removed. The Fired entry
    // is cut from out and goodBytes becomes its offset, so a cut drops it from the file as well.
    if (firedAt != std::string_view::npos) {
        pos = static_cast<std::size_t>(out[firedAt].offset);
        out.resize(firedAt);
    }
    if (goodBytes) *goodBytes = pos;
    return out;
}

// Without a queue file (there false) every entry is returned. Otherwise the latest Saved entry
// whose size and check match bytes decides, and only entries at or past its mark are returned.
// When none matches, all entries are returned.
std::vector<Entry> ForImage(std::vector<Entry> entries, bool there, std::string_view bytes) {
    if (!there) return entries;
    std::uint64_t check = 0;
    bool checked = false;
    for (std::size_t i = entries.size(); i-- > 0;) {
        const Entry& s = entries[i];
        if (s.op != kSaved || s.fileSize != bytes.size()) continue;
        // The file's check is computed at most once, and only when some save's size matches.
        if (!checked) {
            check = FileCheck::Of(bytes);
            checked = true;
        }
        if (s.fileCheck != check) continue;
        // The file is this save's image: it holds every entry before the save's mark.
        const std::uint64_t mark = s.mark;
        std::vector<Entry> after;
        for (Entry& e : entries)
            if (e.offset >= mark) after.push_back(std::move(e));
        return after;
    }
    return entries;
}

// Replays entries onto lists in order and returns how many took effect: additions to an existing
// list, and named entries that found a row. Saved and Fired entries, and additions to a list index
// past the end, are skipped.
std::size_t ApplyTo(const std::vector<Entry>& entries, std::vector<std::vector<rows::PackedRow>*> lists) {
    if (entries.empty()) return 0;
    // Each list as three parts: rows added at its front (latest first), the loaded rows, rows
    // added at its back. A row's place in list order: -1 - k for the k-th front row, i for the
    // i-th loaded row, loaded + k for the k-th back row.
    struct Parts {
        std::vector<rows::PackedRow> front, back;
        std::vector<bool> goneFront, goneBase, goneBack;
    };
    // Every loaded row starts not gone; rows are only marked here, and each changed list is
    // rebuilt once at the end.
    std::vector<Parts> parts(lists.size());
    for (std::size_t li = 0; li < lists.size(); ++li) parts[li].goneBase.assign(lists[li]->size(), false);
    struct Where {
        std::size_t list;
        long long place;
    };
    struct HashPair {
        std::size_t operator()(const std::pair<std::int32_t, std::uint64_t>& k) const {
            return std::hash<std::uint64_t>()(k.second ^ (static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.first)) * 0x9E3779B97F4A7C15ull));
        }
    };
    // (id, key) -> the live rows that carry it; built only when an entry names a row.
    std::unordered_map<std::pair<std::int32_t, std::uint64_t>, std::vector<Where>, HashPair> at;
    // The name index is built on the first removal or date entry. Additions before that only grow
    // the parts, and additions after it are indexed as they come.
    bool indexed = false;
    const auto nameOf = [](std::string_view cells) {
        return std::make_pair(IdOf(rows::PackedCell(cells, queue::kColId)), RowKey(rows::PackedCell(cells, queue::kColNumber)));
    };
    const auto rowAt = [&](const Where& w) -> rows::PackedRow& {
        Parts& pt = parts[w.list];
        const long long base = static_cast<long long>(lists[w.list]->size());
        if (w.place < 0) return pt.front[static_cast<std::size_t>(-1 - w.place)];
        if (w.place < base) return (*lists[w.list])[static_cast<std::size_t>(w.place)];
        return pt.back[static_cast<std::size_t>(w.place - base)];
    };
    const auto markGone = [&](const Where& w) {
        Parts& pt = parts[w.list];
        const long long base = static_cast<long long>(lists[w.list]->size());
        if (w.place < 0) pt.goneFront[static_cast<std::size_t>(-1 - w.place)] = true;
        else if (w.place < base) pt.goneBase[static_cast<std::size_t>(w.place)] = true;
        else pt.goneBack[static_cast<std::size_t>(w.place - base)] = true;
    };
    // Indexes every row of every list under its (id, key), lists in order and each list front,
    // loaded, back.
    const auto index = [&] {
        std::size_t total = 0;
        for (const auto* l : lists) total += l->size();
        for (const auto& pt : parts) total += pt.front.size() + pt.back.size();
        at.reserve(total);
        for (std::size_t li = 0; li < lists.size(); ++li) {
            const Parts& pt = parts[li];
            const long long base = static_cast<long long>(lists[li]->size());
            for (std::size_t k = 0; k < pt.front.size(); ++k)
                if (!pt.goneFront[k]) at[nameOf(pt.front[k].cells)].push_back({li, -1 - static_cast<long long>(k)});
            for (std::size_t i = 0; i < lists[li]->size(); ++i)
                at[nameOf((*lists[li])[i].cells)].push_back({li, static_cast<long long>(i)});
            for (std::size_t k = 0; k < pt.back.size(); ++k)
                if (!pt.goneBack[k]) at[nameOf(pt.back[k].cells)].push_back({li, base + static_cast<long long>(k)});
        }
        indexed = true;
    };
    std::size_t applied = 0;
    for (const Entry& e : entries) {
        if (e.op == kSaved || e.op == kFired) continue;
        if (e.op == kAdded) {
            if (e.list >= lists.size()) continue;
            Parts& pt = parts[e.list];
            const long long base = static_cast<long long>(lists[e.list]->size());
            std::vector<rows::PackedRow> added;
            added.reserve(e.count);
            ForEachRow(e, [&](std::string_view cells, int icon) { added.push_back({std::string(cells), icon, 0}); });
            // Example: adding [A, B] pushes B then A, at places -1 and -2, and a later call adding
            // [C] gives C place -3. The rebuild walks front from its end, so the list starts C, A,
            // B.
            if (e.front) {
                // The first row of the call ends up first: push them latest first.
                for (auto it = added.rbegin(); it != added.rend(); ++it) {
                    pt.front.push_back(std::move(*it));
                    pt.goneFront.push_back(false);
                    if (indexed) at[nameOf(pt.front.back().cells)].push_back({e.list, -static_cast<long long>(pt.front.size())});
                }
            } else {
                for (auto& r : added) {
                    pt.back.push_back(std::move(r));
                    pt.goneBack.push_back(false);
                    if (indexed) at[nameOf(pt.back.back().cells)].push_back({e.list, base + static_cast<long long>(pt.back.size()) - 1});
                }
            }
            ++applied;
            continue;
        }
        if (!indexed) index();
        const auto it = at.find({e.id, e.key});
        if (it == at.end() || it->second.empty()) continue;
        // The first in list order (lists in their order).
        auto& v = it->second;
        // v holds every live row with this name. The lowest list index wins, then the lowest
        // place, i.e. the earliest row in list order.
        std::size_t best = 0;
        for (std::size_t i = 1; i < v.size(); ++i)
            if (v[i].list < v[best].list || (v[i].list == v[best].list && v[i].place < v[best].place)) best = i;
        const Where w = v[best];
        ++applied;
        // A removal also drops the row from the index, so a later entry with the same name reaches
        // the next such row.
        if (e.op == kRemoved) {
            markGone(w);
            v.erase(v.begin() + static_cast<std::ptrdiff_t>(best));
        } else {
            // Any other named op, such as kLastSend, writes its value into the submit-time cell.
            auto& row = rowAt(w);
            row.cells = WithCell(row.cells, queue::kColSubmitTime, e.value);
        }
    }
    for (std::size_t li = 0; li < lists.size(); ++li) {
        Parts& pt = parts[li];
        auto& l = *lists[li];
        const bool anyGone = std::find(pt.goneBase.begin(), pt.goneBase.end(), true) != pt.goneBase.end();
        // Lists with no additions and no removed loaded rows are left as they were.
        if (pt.front.empty() && pt.back.empty() && !anyGone) continue;
        std::vector<rows::PackedRow> out;
        out.reserve(pt.front.size() + l.size() + pt.back.size());
        // Front rows go out from the last pushed to the first, which is list order.
        for (std::size_t k = pt.front.size(); k-- > 0;)
            if (!pt.goneFront[k]) out.push_back(std::move(pt.front[k]));
        for (std::size_t i = 0; i < l.size(); ++i)
            if (!pt.goneBase[i]) out.push_back(std::move(l[i]));
        for (std::size_t k = 0; k < pt.back.size(); ++k)
            if (!pt.goneBack[k]) out.push_back(std::move(pt.back[k]));
        l = std::move(out);
    }
    return applied;
}

}  // namespace qjournal

// --- QueueFileWriter ----------------------------------------------------------------------

namespace {
// One MB, the buffer size for both the queue file writer and journal appends.
constexpr std::size_t kBuffer = std::size_t{1} << 20;

// A temporary name beside target, of the form the start-up's clean-up of stale temporaries
// knows ("<name>.tmp<pid>-<n>").
std::string TempNameFor(const std::string& target) {
    // The counter keeps names apart within the process, and the pid keeps them apart across
    // processes.
    static std::atomic<unsigned> counter{0};
    return target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(1000000000u + counter.fetch_add(1));
}
}  // namespace

// The file is written to a temporary beside target; only Save renames it into place.
QueueFileWriter::QueueFileWriter(const std::string& target)
    : m_strTemp(TempNameFor(target)), m_file(m_strTemp, files::OpenMode::Replace, 0644) {
    m_buf.reserve(kBuffer);
}

// Until Save clears m_strTemp after the rename, destruction closes and deletes the temporary, so a
// failed save leaves no partial file behind.
QueueFileWriter::~QueueFileWriter() {
    if (!m_strTemp.empty()) {
        m_file.Close();
        files::Remove(m_strTemp);
    }
}

// Writes the buffered bytes at offset m_written and empties the buffer; returns false once any
// write has failed.
bool QueueFileWriter::Flush() {
    if (!m_buf.empty() && ok()) {
        if (!m_file.Write(m_buf.data(), m_buf.size(), static_cast<long long>(m_written))) m_bFailed = true;
        m_written += m_buf.size();
    }
    m_buf.clear();
    return ok();
}

// Every byte goes into m_check as given, whether buffered or written directly, so the check covers
// the bytes in the order they reach the file. Pieces of 1 MB or more skip the buffer once it is
// flushed.
bool QueueFileWriter::Write(const void* data, std::size_t n) {
    if (!ok()) return false;
    m_check.Add(data, n);
    if (m_buf.size() + n > kBuffer && !Flush()) return false;
    if (n >= kBuffer) {
        if (!m_file.Write(data, n, static_cast<long long>(m_written))) m_bFailed = true;
        m_written += n;
        return ok();
    }
    m_buf.append(static_cast<const char*>(data), n);
    return true;
}

// --- QueueJournal -------------------------------------------------------------------------

QueueJournal& QueueJournal::For(const std::string& queueFile) {
    // One journal per queue file name for the life of the process. The map's lock makes creation
    // happen once, and the returned reference stays valid because entries are never erased.
    static std::mutex mapMutex;
    static std::map<std::string, std::unique_ptr<QueueJournal>> journals;
    std::lock_guard<std::mutex> lock(mapMutex);
    auto& j = journals[queueFile];
    if (!j) j.reset(new QueueJournal(queueFile));
    return *j;
}

// The journal sits in the application folder, named after the queue file with ".jnl" added.
std::string QueueJournal::Path() const { return paths::AppFile(m_strFile + ".jnl"); }

// Remembers the path and size this process last left the journal at; OpenLocked and SizeLocked
// trust them instead of reading the file.
void QueueJournal::NoteFile(const std::string& path, std::uint64_t size) const {
    m_strKnownPath = path;
    m_knownSize = size;
}

// Sets size to the end of the whole entries in data. If bytes follow them, it truncates the file
// there and syncs, returning false when that fails.
bool QueueJournal::CutTo(files::File& f, const std::string& data, std::uint64_t& size) const {
    std::size_t good = 0;
    qjournal::Decode(data, &good);
    size = good;
    if (good == data.size()) return true;
    if (f.Truncate(static_cast<long long>(good)) && f.Sync()) return true;
    WriteRunLog("无法截去队列日志的不完整部分 " + m_strFile + ".jnl");
    return false;
}

// Opens the journal for appending and sets size to the length of its whole entries.
bool QueueJournal::OpenLocked(files::File& f, std::uint64_t& size) {
    const std::string path = Path();
    const bool known = path == m_strKnownPath;
    f = files::File(path, files::OpenMode::Append);
    if (!f.ok()) return false;
    // Once per path and process: the journal's folder entry is on the disk before any append
    // counts (it may be new, or left unsynced by a run before).
    if (!known && !files::SyncParentDir(path)) return false;
    const long long now = f.Size();
    if (now < 0) return false;
    // Same path and size as this process left them, so no read is needed.
    if (known && static_cast<std::uint64_t>(now) == m_knownSize) {
        size = m_knownSize;
        return true;
    }
    // Not the file this process left: find where its whole entries end and cut the rest.
    std::string data;
    if (!f.ReadAll(data) || !CutTo(f, data, size)) {
        ForgetFile();
        return false;
    }
    NoteFile(path, size);
    return true;
}

// Journal length for Save's mark test: the remembered size when known, 0 when there is no file,
// otherwise the length left by OpenLocked's cut.
std::uint64_t QueueJournal::SizeLocked() {
    const std::string path = Path();
    if (path == m_strKnownPath) return m_knownSize;
    if (!files::Exists(path)) return 0;
    files::File f;
    std::uint64_t size = 0;
    if (OpenLocked(f, size)) return size;
    // Unreadable: a save's mark then covers nothing, so the journal is never emptied of
    // entries the file does not hold.
    return 0;
}

// Encodes all entries into one buffer and writes them with a single sync, so they become durable
// together or the write is undone.
bool QueueJournal::Append(const std::vector<qjournal::Entry>& entries) {
    if (entries.empty()) return true;
    std::string buf;
    for (const auto& e : entries) buf += qjournal::EncodeAny(e);
    return Write(buf.size(), "队列变动", [&](const auto& put) { put(buf.data(), buf.size()); });
}

// first, when given, is encoded in front of the addition in the same write; Decode keeps a Fired
// entry only when an addition follows it directly. The rows are written straight from rows, in the
// same form as EncodeAny, without building an Entry.
bool QueueJournal::AppendAdded(const qjournal::Entry* first, std::uint32_t list, bool front,
                               const rows::PackedRows& rows) {
    // With no rows and no lead nothing is written; with a lead, an addition of zero rows still
    // follows it.
    if (rows.Count() == 0 && !first) return true;
    const std::string lead = first ? qjournal::EncodeAny(*first) : std::string();
    std::uint64_t length = 0;
    // Each row adds 8 head bytes to its cells, e.g. two rows of 30 and 50 bytes give 96.
    for (std::size_t i = 0; i < rows.Count(); ++i) length += 8 + rows.Cells(i).size();
    const std::string what = std::to_string(rows.Count()) + "条信息未加入发送队列";
    // The total of lead, header, rows and the 4-byte check, used only to size the buffer.
    return Write(lead.size() + qjournal::kAddedHeaderSize + length + 4, what.c_str(), [&](const auto& put) {
        put(lead.data(), lead.size());
        char head[qjournal::kAddedHeaderSize];
        qjournal::AddedHeader(list, front, static_cast<std::uint32_t>(rows.Count()), length, head);
        put(head, sizeof head);
        std::uint64_t h = qjournal::kFoldStart;
        for (std::size_t i = 0; i < rows.Count(); ++i) {
            const std::string_view cells = rows.Cells(i);
            char rowHead[8];
            const auto n = static_cast<std::uint32_t>(cells.size());
            const std::int32_t icon = rows.Icon(i);
            std::memcpy(rowHead, &n, 4);
            std::memcpy(rowHead + 4, &icon, 4);
            put(rowHead, sizeof rowHead);
            put(cells.data(), cells.size());
            // The check is folded as the rows are written, so no second pass over them is needed.
            h = qjournal::FoldRow(h, cells, icon);
        }
        const std::uint32_t check = qjournal::FoldEnd(h);
        put(reinterpret_cast<const char*>(&check), sizeof check);
    });
}

// Appends produce's bytes after the whole entries, syncs once and records the new size. On failure
// the file is cut back to its old size. If even that fails, the remembered size is dropped, so the
// next open reads the file and cuts it again.
template <class F>
bool QueueJournal::Write(std::uint64_t bytes, const char* what, F&& produce) {
    files::File f;
    std::uint64_t size = 0;
    if (!OpenLocked(f, size)) {
        ForgetFile();
        WriteRunLog("无法打开队列日志 " + m_strFile + ".jnl，" + what);
        return false;
    }
    bool good = true;
    std::uint64_t written = 0;
    // Through a buffer of 1 MB: one write for a small entry, few for a bulk one.
    // The journal's own buffer (the lock is held): kept from one append to the next, since
    // fresh memory for every bulk entry costs more than writing it; room for the whole entry.
    std::string& buf = m_writeBuffer;
    buf.clear();
    // Reserves room for the entry, up to 1 MB.
    buf.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, kBuffer)));
    const auto flush = [&] {
        good = good && f.Append(buf.data(), buf.size());
        if (good) written += buf.size();
        // A bulk entry goes to the disk while the rest of it is made, so its sync waits less.
        if (good && buf.size() >= kBuffer / 2) f.StartWriteback();
        buf.clear();
    };
    const auto put = [&](const char* p, std::size_t n) {
        if (!good) return;
        // A piece that would overflow the buffer flushes it first; a piece of 1 MB or more then
        // goes straight to the file.
        if (buf.size() + n > kBuffer) {
            flush();
            if (n >= kBuffer) {  // straight to the file
                good = good && f.Append(p, n);
                if (good) written += n;
                if (good) f.StartWriteback();
                return;
            }
        }
        // Capacity at least doubles, starts from at least 4096 bytes and never grows past 1 MB.
        if (buf.size() + n > buf.capacity())
            buf.reserve(std::min(kBuffer, std::max<std::size_t>({buf.size() + n, 2 * buf.capacity(), 4096})));
        buf.append(p, n);
    };
    produce(put);
    flush();
    // One sync for the whole call: the change is acknowledged only once it is on the disk.
    good = good && f.Sync();
    if (good) {
        NoteFile(Path(), size + written);
        return true;
    }
    // A part written is cut off again, on the disk, so the entry never comes back at a load
    // and the next append follows whole entries.
    if (!f.Truncate(static_cast<long long>(size)) || !f.Sync()) ForgetFile();
    else NoteFile(Path(), size);
    WriteRunLog("无法写入队列日志 " + m_strFile + ".jnl，" + what);
    return false;
}

// Writes a new queue file and links it to the journal. The steps run in this order: write, flush,
// sync and close the temporary; append a Saved entry with its size, check and mark under m_mutex;
// rename; sync the folder; Truncate(mark). A failure before the rename keeps the old file and the
// whole journal.
bool QueueJournal::Save(std::uint64_t mark, const std::function<bool(QueueFileWriter&)>& write) {
    const std::string target = paths::AppFile(m_strFile);
    QueueFileWriter out(target);
    if (!out.ok()) {
        WriteRunLog("无法写入队列文件 " + m_strFile);
        return false;
    }
    bool good = write(out) && out.Flush() && out.m_file.Sync() && out.m_file.Close();
    if (good) {
        // The link between the new file and the journal is on the disk before the rename.
        std::lock_guard<std::mutex> lock(m_mutex);
        // A journal shorter than mark (an unreadable one counts as 0) fails the save before any
        // Saved entry is written.
        good = SizeLocked() >= mark && Append({qjournal::Saved(out.m_written, out.m_check.Value(), mark)});
    }
    good = good && files::Rename(out.m_strTemp, target);
    if (!good) {
        WriteRunLog("写入队列文件失败 " + m_strFile);
        return false;
    }
    // Clearing the temporary's name keeps the destructor from deleting the renamed file.
    out.m_strTemp.clear();
    if (!files::SyncParentDir(target)) {
        // In place but perhaps not on the disk yet: the journal keeps every entry.
        WriteRunLog("写入队列文件失败 " + m_strFile);
        return false;
    }
    Truncate(mark);
    return true;
}

// Rewrites the journal to hold only the entries at or past mark, leaving out Saved entries.
void QueueJournal::Truncate(std::uint64_t mark) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string path = Path();
    const std::uint64_t size = SizeLocked();
    if (size == 0) return;
    std::string data;
    // A file shorter than the remembered size is not trusted: the remembered size is dropped and
    // nothing is cut.
    if (!files::ReadWholeFile(path, data) || data.size() < size) {
        ForgetFile();
        return;
    }
    // Bytes past the size this process knows are ignored.
    data.resize(static_cast<std::size_t>(size));
    // The entries made since the snapshot, without the saves' links (they name files that
    // are in place now, or never will be).
    std::string kept;
    for (const qjournal::Entry& e : qjournal::Decode(data))
        if (e.offset >= mark && e.op != qjournal::kSaved)
            kept.append(data, static_cast<std::size_t>(e.offset), static_cast<std::size_t>(e.end - e.offset));
    bool good;
    // With nothing left, the file is cut to zero in place; otherwise the kept entries replace it
    // atomically.
    if (kept.empty()) {
        files::File f(path, files::OpenMode::Update);
        good = f.Truncate(0) && f.Sync() && f.Close();
    } else {
        good = files::WriteFileAtomic(path, kept);
    }
    if (good) {
        NoteFile(path, kept.size());
    } else {
        ForgetFile();
        WriteRunLog("无法清空队列日志 " + m_strFile + ".jnl");
    }
}

// Reads every whole entry. With cut, a torn tail is also truncated on disk and the size is
// remembered; without cut, the file is left as it is.
std::vector<qjournal::Entry> QueueJournal::ReadLocked(bool cut) const {
    const std::string path = Path();
    files::File f(path, cut ? files::OpenMode::Update : files::OpenMode::Read);
    std::string data;
    if (!f.ok() || !f.ReadAll(data)) {
        if (cut) ForgetFile();
        return {};
    }
    if (!cut) return qjournal::Decode(data);
    std::uint64_t size = 0;
    if (CutTo(f, data, size)) NoteFile(path, size);
    else ForgetFile();
    // Decodes only up to size, which is the whole-entry length even when the truncate failed.
    return qjournal::Decode(std::string_view(data).substr(0, static_cast<std::size_t>(size)));
}

// Takes m_mutex and reads without changing the file.
std::vector<qjournal::Entry> QueueJournal::Read() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return ReadLocked(false);
}
