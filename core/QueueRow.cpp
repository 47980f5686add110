/*
 * Converts queue rows between two forms: fixed-width MsgRecord fields in GBK, and packed rows of
 * NUL-separated UTF-8 cells. RowPacker builds a packed row from a record, and RecordFiller fills a
 * record from one. Each keeps, per column slot, the last text it converted, so one object reused
 * across rows skips conversions when a value repeats. ASCII text passes through unconverted. The
 * free functions classify a schedule text, give type texts, sort keys and sizes, read a queue file
 * whole, and check a record before it is used.
 */
#include "core/QueueRow.h"

#include "core/RecordCodec.h"
#include "core/Helpers.h"
#include "core/Scheduler.h"
#include "platform/AppPath.h"
#include "platform/AtomicFile.h"
#include "platform/RowStore.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <cerrno>
#include <vector>
#include <cstring>

namespace queue {

namespace {
// An empty range counts as ASCII; any byte of 0x80 or above does not, because only those bytes
// differ between GBK and UTF-8.
bool IsAscii(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
    return true;
}
}  // namespace

// A leading '[' marks a cyclic schedule; otherwise fewer than 6 GBK bytes (an empty text among
// them) is immediate and anything longer is timed.
Placement PlacementOf(std::string_view schedule) {
    if (!schedule.empty() && schedule.front() == '[') return Placement::Cyclic;
    if (codec::GbkLength(schedule) < 6) return Placement::Immediate;
    return Placement::Timed;
}

const char* TypeText(Placement placement, Kind kind) {
    const bool sms = kind == Kind::Sms;
    switch (placement) {
        case Placement::Immediate: return sms ? kTypeImmediateSms : kTypeImmediateMms;
        case Placement::Timed: return sms ? kTypeTimedSms : kTypeTimedMms;
        case Placement::Cyclic: return sms ? kTypeCyclicSms : kTypeCyclicMms;
    }
    // Reached only for a value outside the three placements.
    return "";
}

// Column 2 holds the name for SMS and the file list for MMS, so its width is that field's size.
std::size_t Column2Width(Kind kind) {
    return kind == Kind::Sms ? sizeof(MsgRecord::szName) : sizeof(MsgRecord::szFiles);
}

// The key grows with month, day, hour and minute within a year, e.g. 3/5 10:20 gives
// ((3*31+5)*24+10)*60+20 = 141740. A text that does not parse keeps all four at -1 and gives
// -46141, below any parsed date.
int MinuteKey(std::string_view schedule) {
    int month = -1, day = -1, hour = -1, minute = -1;
    if (const auto t = sched::ParseDateTime(schedule)) {
        month = t->month;
        day = t->day;
        hour = t->hour;
        minute = t->minute;
    }
    return ((month * 31 + day) * 24 + hour) * 60 + minute;
}

// Whole thousands of bytes plus one: 2500 bytes gives "3K", and a missing package (negative size)
// gives "1K".
std::string PackageSizeText(const std::string& package) {
    long long size = paths::FileSize(paths::AppFile("MMSSink\\" + package + ".qmx"));
    if (size < 0) size = 0;
    return std::to_string(size / 1000 + 1) + "K";
}

FileBytes ReadQueueFile(const std::string& fsPath) {
    FileBytes f;
    files::File in(fsPath, files::OpenMode::Read);
    if (!in.ok()) {
        // Only ENOENT counts as missing; any other open error is unreadable.
        f.status = in.OpenError() == ENOENT ? FileBytes::Missing : FileBytes::Unreadable;
        return f;
    }
    const long long size = in.Size();
    if (size < 0) {
        f.status = FileBytes::Unreadable;
        return f;
    }
    const auto bytes = static_cast<std::size_t>(size);
    // At least one byte is allocated, so an empty file still gets a buffer.
    f.data.reset(new char[bytes ? bytes : 1]);
    std::size_t got = 0;
    // A file that shrank meanwhile: what is there.
    if (!in.Read(f.data.get(), bytes, got, 0)) {
        f.status = FileBytes::Unreadable;
        f.data.reset();
        return f;
    }
    f.size = got;
    f.status = FileBytes::Read;
    return f;
}

// Returns null for a usable record, else the reason text; with checkNumber false the number field
// is not checked.
const char* RecordFault(const MsgRecord& r, bool checkNumber) {
    const auto ends = [](const char* field, std::size_t width) { return std::memchr(field, '\0', width) != nullptr; };
    if (!ends(r.szType, sizeof r.szType) || !ends(r.szResourceId, sizeof r.szResourceId) ||
        !ends(r.szName, sizeof r.szName) || (checkNumber && !ends(r.szNumber, sizeof r.szNumber)) ||
        !ends(r.szText, sizeof r.szText) || !ends(r.szTime, sizeof r.szTime) ||
        !ends(r.szSubmitTime, sizeof r.szSubmitTime) || !ends(r.szPackage, sizeof r.szPackage) ||
        !ends(r.szFiles, sizeof r.szFiles) || !ends(r.szSize, sizeof r.szSize))
        return "文本字段没有结束符";
    // The six type texts in GBK, as the record holds them.
    static const std::vector<std::string> types = [] {
        // Built once, on the first call.
        std::vector<std::string> v;
        for (const char* t : {kTypeImmediateSms, kTypeTimedSms, kTypeCyclicSms, kTypeImmediateMms, kTypeTimedMms,
                              kTypeCyclicMms})
            v.push_back(codec::ToGbk(t));
        return v;
    }();
    const std::string_view type(r.szType, std::strlen(r.szType));
    if (std::find(types.begin(), types.end(), type) == types.end()) return "类型不是队列类型";
    return nullptr;
}

void KeepBadCopy(const std::string& fileName, std::string_view bytes, const LoadStop& stop) {
    // The bad bytes go beside the queue file as "<name>.bad"; the log line names the entry and
    // reason and says whether that copy was written.
    const bool kept = files::WriteFileAtomic(paths::AppFile(fileName) + ".bad", bytes);
    WriteRunLog("队列文件 " + fileName + " 第 " + std::to_string(stop.entry) + " 条记录无效（" + stop.why +
                "），其后的记录未读入；" + (kept ? "原文件已复制为 " + fileName + ".bad" : "无法写入 " + fileName + ".bad"));
}

// --- RowPacker ----------------------------------------------------------------------------

void RowPacker::AppendField(int slot, const char* field, std::size_t width, std::string& out) {
    const void* nul = std::memchr(field, '\0', width);
    // A field without a NUL takes its whole width.
    const std::size_t len = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : width;
    if (IsAscii(field, len)) {
        out.append(field, len);
        return;
    }
    Last& last = m_last[slot];
    // A cache hit needs the same GBK bytes as this slot's last field; only then is the earlier
    // UTF-8 reused.
    if (last.gbk.size() != len || std::memcmp(last.gbk.data(), field, len) != 0) {
        last.gbk.assign(field, len);
        last.utf8 = codec::FromGbk(last.gbk);
    }
    out.append(last.utf8);
}

void RowPacker::Pack(const MsgRecord& r, std::string_view col0, std::string_view col1, Kind col2Kind,
                     std::string& out) {
    // Cells in order: col0, col1, name or files, text, time, resource id, submit time, package,
    // state and device (both empty), size, id: twelve cells, eleven separators.
    out.append(col0);
    out.push_back('\0');
    // Col1 uses slot kColumnCount, a cache slot apart from the column slots.
    AppendField(kColumnCount, col1.data(), col1.size(), out);
    out.push_back('\0');
    if (col2Kind == Kind::Sms) AppendField(kColNameOrFiles, r.szName, sizeof r.szName, out);
    else AppendField(kColNameOrFiles, r.szFiles, sizeof r.szFiles, out);
    out.push_back('\0');
    AppendField(kColText, r.szText, sizeof r.szText, out);
    out.push_back('\0');
    AppendField(kColTime, r.szTime, sizeof r.szTime, out);
    out.push_back('\0');
    AppendField(kColResourceId, r.szResourceId, sizeof r.szResourceId, out);
    out.push_back('\0');
    AppendField(kColSubmitTime, r.szSubmitTime, sizeof r.szSubmitTime, out);
    out.push_back('\0');
    AppendField(kColPackage, r.szPackage, sizeof r.szPackage, out);
    out.push_back('\0');
    out.push_back('\0');  // 8: state
    out.push_back('\0');  // 9: device
    AppendField(kColSize, r.szSize, sizeof r.szSize, out);
    out.push_back('\0');
    out.append(std::to_string(r.nId));
}

// --- RecordFiller -------------------------------------------------------------------------

const std::string& RecordFiller::Gbk(int slot, std::string_view utf8) {
    Last& last = m_last[slot];
    // Until valid is set, no comparison counts as a hit.
    if (!last.valid || last.utf8 != utf8) {
        last.utf8.assign(utf8);
        last.gbk = codec::ToGbk(utf8);
        last.valid = true;
    }
    return last.gbk;
}

void RecordFiller::Put(int slot, char* field, std::size_t width, std::string_view utf8) {
    // An empty cell leaves the field as it was.
    if (utf8.empty()) return;
    std::string_view gbk;
    if (IsAscii(utf8.data(), utf8.size())) gbk = utf8;
    else gbk = Gbk(slot, utf8);
    // At most width-1 bytes are copied, so the field's last byte is never written.
    const std::string_view cut = codec::CutGbkBytes(gbk, width - 1);
    std::memcpy(field, cut.data(), cut.size());
}

void RecordFiller::Fill(std::string_view packed, Kind col2Kind, bool numberInRecord, MsgRecord& r) {
    std::string_view cells[kColumnCount];
    std::string_view rest = packed;
    for (int c = 0; c < kColumnCount; ++c) {
        const std::size_t n = rest.find('\0');
        cells[c] = rest.substr(0, n);
        // Without another NUL the cell runs to the end, and any later cells stay empty views.
        if (n == std::string_view::npos) break;
        rest.remove_prefix(n + 1);
    }
    long long id = 0;
    {
        // The integer value of column 11 (leading blanks, sign, digits).
        std::string_view s = cells[kColId];
        std::size_t i = 0;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        bool neg = false;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && id < 10000000000LL) id = id * 10 + (s[i++] - '0');
        if (neg) id = -id;
        if (id > INT32_MAX || id < INT32_MIN) id = 0;
    }
    r.nId = static_cast<std::int32_t>(id);
    Put(kColType, r.szType, sizeof r.szType, cells[kColType]);
    // With numberInRecord false the number field is left untouched.
    if (numberInRecord) Put(kColNumber, r.szNumber, sizeof r.szNumber, cells[kColNumber]);
    if (col2Kind == Kind::Sms) Put(kColNameOrFiles, r.szName, sizeof r.szName, cells[kColNameOrFiles]);
    else Put(kColNameOrFiles, r.szFiles, sizeof r.szFiles, cells[kColNameOrFiles]);
    Put(kColText, r.szText, sizeof r.szText, cells[kColText]);
    Put(kColTime, r.szTime, sizeof r.szTime, cells[kColTime]);
    Put(kColResourceId, r.szResourceId, sizeof r.szResourceId, cells[kColResourceId]);
    Put(kColSubmitTime, r.szSubmitTime, sizeof r.szSubmitTime, cells[kColSubmitTime]);
    Put(kColPackage, r.szPackage, sizeof r.szPackage, cells[kColPackage]);
    Put(kColSize, r.szSize, sizeof r.szSize, cells[kColSize]);
}

}  // namespace queue
