/*
 * Answers location queries over the program folder's number-location files, reading them afresh on
 * each call. A lookup opens "index.dat" and "addr.dat" as DataFile objects, streams the index
 * through ScanIndex in fixed-size chunks, and decodes the three GBK fields of the matching
 * "addr.dat" record. FindSegments instead loads all of "addr.dat" into memory and tests each
 * distinct record once while scanning the index. RangeFor turns the dialog's range choice and
 * edits into the prefix bounds that FindSegments takes, and ParseAreaText builds the province and
 * city tree from "add.dat".
 */
#include "contacts/NumberLocation.h"

#include "core/Helpers.h"
#include "platform/AppPath.h"
#include "platform/FileLayer.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/types.h>
#include <unordered_map>

namespace numloc {

namespace {

// The three field widths add up to kAddrRecord: 24 + 24 + 20 = 68 bytes.
constexpr std::size_t kProvinceWidth = 24, kCityWidth = 24, kCardWidth = 20;
// Records per read, so each pass of ScanIndex reads at most 4096 * 16 = 65536 bytes.
constexpr std::size_t kIndexChunkRecords = 4096;

struct IndexRecord {
    uint32_t prefix7, areaCode, zipCode, offset;
};

// Assembles a little-endian uint32: bytes 01 02 00 00 give 0x0201 = 513.
uint32_t U32At(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void LogUnreadable(const std::string& name) {
    WriteRunLog("号码查询：无法读取文件 " + name + "（" + std::strerror(errno) + "）");
}

// One data file of the program folder, opened read-only for one query.
class DataFile {
public:
    // The file stays open for the object's life; a failed open is kept rather than thrown, and is
    // reported by ok() or OpenOrLog.
    explicit DataFile(const char* name) : name_(name), file_(paths::AppFile(name), files::OpenMode::Read) {}
    bool ok() const { return file_.ok(); }
    // Up to len bytes at offset; got is how many. False on a read error.
    bool Read(void* buf, std::size_t len, std::size_t& got, long long offset) const {
        return file_.Read(buf, len, got, offset);
    }
    // True when open; a missing or unopenable file is named in the run log.
    bool OpenOrLog() const {
        if (!file_.ok()) {
            // errno is set from the open error so that the strerror in LogUnreadable names why the
            // open failed, not whatever the last call left there.
            errno = file_.OpenError();
            LogUnreadable(name_);
        }
        return file_.ok();
    }
    void LogReadError() const { LogUnreadable(name_); }

private:
    std::string name_;
    // Mutable so that the const Read and OpenOrLog can use the handle.
    mutable files::File file_;
};

// Calls fn for every whole 16-byte record of "index.dat" in order until fn returns false.
// A trailing partial record is ignored. False on a read error (logged).
template <class Fn>
bool ScanIndex(const DataFile& index, Fn&& fn) {
    // have counts the bytes carried over from the previous read; new data is read in after them.
    std::vector<unsigned char> buf(kIndexChunkRecords * kIndexRecord);
    std::size_t have = 0;
    long long at = 0;
    for (;;) {
        std::size_t n = 0;
        if (!index.Read(buf.data() + have, buf.size() - have, n, at)) {
            index.LogReadError();
            return false;
        }
        // End of file; any partial record still in buf is dropped.
        if (n == 0) return true;
        at += static_cast<long long>(n);
        have += n;
        // Example: with 4 bytes carried and 20 read, have is 24 and whole is 16, so one record
        // goes to fn and 8 bytes move to the front for the next read.
        const std::size_t whole = have / kIndexRecord * kIndexRecord;
        for (std::size_t pos = 0; pos < whole; pos += kIndexRecord) {
            const unsigned char* p = buf.data() + pos;
            if (!fn(IndexRecord{U32At(p), U32At(p + 4), U32At(p + 8), U32At(p + 12)})) return true;
        }
        std::memmove(buf.data(), buf.data() + whole, have - whole);
        have -= whole;
    }
}

// Reads up to 68 bytes of "addr.dat" at offset into a zero-filled record; the bytes read (-1 on
// an error, logged).
ssize_t ReadAddr(const DataFile& addr, uint32_t offset, char (&rec)[kAddrRecord]) {
    // Zero-filling first means a short read near the end of the file leaves the missing fields as
    // empty NUL-padded text.
    std::memset(rec, 0, sizeof rec);
    std::size_t got = 0;
    if (!addr.Read(rec, sizeof rec, got, offset)) {
        addr.LogReadError();
        return -1;
    }
    return ssize_t(got);
}

enum class Match { Prefix, AreaCode };

std::optional<NumberLocation> Lookup(Match by, const std::string& digits) {
    const std::optional<uint32_t> value = LeadingNumber(digits);
    DataFile index("index.dat"), addr("addr.dat");
    // Short-circuit: when "index.dat" fails, "addr.dat" is neither checked nor logged. Both opens
    // are checked before the value, so a missing file is logged even for input with no usable
    // value.
    if (!index.OpenOrLog() || !addr.OpenOrLog() || !value) return std::nullopt;
    // An area code of 0 stands for none known: no code finds it.
    if (by == Match::AreaCode && *value == 0) return std::nullopt;
    std::optional<IndexRecord> hit;
    // The first matching record wins: the lambda returns false to stop the scan, and ScanIndex
    // then reports success.
    if (!ScanIndex(index, [&](const IndexRecord& r) {
            if ((by == Match::Prefix ? r.prefix7 : r.areaCode) != *value) return true;
            hit = r;
            return false;
        }))
        return std::nullopt;
    if (!hit) return std::nullopt;
    char rec[kAddrRecord];
    if (ReadAddr(addr, hit->offset, rec) < 0) return std::nullopt;
    NumberLocation loc;
    loc.prefix7 = hit->prefix7;
    loc.areaCode = hit->areaCode;
    loc.zipCode = hit->zipCode;
    // The province, city and card type fields sit back to back at offsets 0, 24 and 48.
    loc.province = codec::FromGbkField(rec, kProvinceWidth);
    loc.city = codec::FromGbkField(rec + kProvinceWidth, kCityWidth);
    loc.cardType = codec::FromGbkField(rec + kProvinceWidth + kCityWidth, kCardWidth);
    return loc;
}

}  // namespace

// Example: "0101234" gives 101234, "" or "abc" gives 0, and "4294967296" gives none because the
// sum passes UINT32_MAX at its last digit. Checking after every digit keeps v within 64 bits,
// since v is at most UINT32_MAX before each multiply.
std::optional<uint32_t> LeadingNumber(const std::string& text) {
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        v = v * 10 + uint64_t(c - '0');
        if (v > UINT32_MAX) return std::nullopt;
    }
    return uint32_t(v);
}

std::optional<NumberLocation> LookupPrefix(const std::string& number) {
    // Only the first seven characters count: "13800138000" is looked up as 1380013.
    return Lookup(Match::Prefix, number.substr(0, 7));
}

// "010" and "10" both parse to 10, the form the index stores.
std::optional<NumberLocation> LookupAreaCode(const std::string& code) { return Lookup(Match::AreaCode, code); }

// Example for choice 2: start "38000" and end "38999" give low 1338000 and high 1338999; an end
// not above the start, such as two equal edits, is refused. Any choice other than 1, 2 or 3 gives
// the full 1300000 to 1399999 range.
SegmentRange RangeFor(int nRange, const std::string& start, const std::string& end) {
    SegmentRange r;
    switch (nRange) {
    case 1:
        r.low = 1340000, r.high = 1399999;
        break;
    case 3:
        r.low = 1300000, r.high = 1339999;
        break;
    case 2: {
        // The edits take digits only, so a length of five is five digits.
        const auto fiveDigits = [](const std::string& s) {
            // LeadingNumber cannot fail on five characters; the find test refuses any non-digit
            // among them.
            return s.size() == 5 && LeadingNumber(s) && s.find_first_not_of("0123456789") == std::string::npos;
        };
        if (!fiveDigits(start)) {
            r.error = "在起始号码框中请填5位数！";
            break;
        }
        if (!fiveDigits(end)) {
            r.error = "在结束号码框中请填5位数！";
            break;
        }
        // Both dereferences hold: "13" plus five checked digits is a seven-digit number.
        r.low = *LeadingNumber("13" + start);
        r.high = *LeadingNumber("13" + end);
        if (r.high <= r.low) r.error = "结束号码应该大于起始号码！";
        break;
    }
    default:
        r.low = 1300000, r.high = 1399999;
        break;
    }
    return r;
}

std::vector<uint32_t> FindSegments(const std::string& name, uint32_t low, uint32_t high) {
    std::vector<uint32_t> found;
    DataFile index("index.dat"), addr("addr.dat");
    if (!index.OpenOrLog() || !addr.OpenOrLog()) return found;
    // "addr.dat" read once; each record is then taken from memory as a pread of it would give it.
    std::string all;
    for (char chunk[65536];;) {
        std::size_t n = 0;
        if (!addr.Read(chunk, sizeof chunk, n, static_cast<long long>(all.size()))) {
            addr.LogReadError();
            return found;
        }
        if (n == 0) break;
        all.append(chunk, n);
    }
    // Many segments share one "addr.dat" record: each record's bytes and city test once.
    struct AddrTest {
        std::size_t got;
        bool match;
    };
    // Keyed by offset: got is how many bytes a read at that offset would have returned, match
    // whether the decoded city contains name; an empty name matches every record.
    std::unordered_map<uint32_t, AddrTest> tested;
    ScanIndex(index, [&](const IndexRecord& r) {
        auto it = tested.find(r.offset);
        if (it == tested.end()) {
            char rec[kAddrRecord] = {};
            // An offset at or past the end gives 0 bytes; the source pointer then stays at the
            // buffer start, so memcpy gets a valid address while copying nothing.
            const std::size_t got = r.offset < all.size() ? std::min(all.size() - r.offset, sizeof rec) : 0;
            std::memcpy(rec, all.data() + (got ? r.offset : 0), got);
            const bool match = codec::FromGbkField(rec + kProvinceWidth, kCityWidth).find(name) != std::string::npos;
            it = tested.emplace(r.offset, AddrTest{got, match}).first;
        }
        // A record with fewer than 4 bytes available stops the whole scan, so index records after
        // it are not examined.
        if (it->second.got < 4) return false;
        // Bounds are inclusive: with low 1300000 and high 1399999 every prefix starting with 13
        // qualifies.
        if (r.prefix7 >= low && r.prefix7 <= high && it->second.match) found.push_back(r.prefix7);
        return true;
    });
    return found;
}

std::string TotalText(std::size_t count) {
    // Each segment is a seven-digit prefix with four free digits, so it holds 10000 numbers: 3
    // segments give 30000.
    return "总计：  " + std::to_string(count) + "个号码段   " + std::to_string(count * 10000ull) + "个号码";
}

std::vector<AreaItem> ParseAreaText(const std::string& gbk) {
    std::string_view text(gbk);
    // The text ends at its first NUL or after kAddTextLimit bytes, whichever comes first.
    text = text.substr(0, std::min(text.find('\0'), kAddTextLimit));
    std::vector<AreaItem> items;
    // Always the last element of items: each push made while it is set is followed at once by
    // reassigning it, so growth of items never leaves it dangling.
    AreaItem* province = nullptr;
    for (;;) {
        const std::size_t star = codec::GbkFind(text, "*");
        const std::size_t hash = codec::GbkFind(text, "#");
        if (star == std::string_view::npos && hash == std::string_view::npos) break;
        // The nearer delimiter ends the piece: "A*b#c#B*d#" gives A with b and c, then B with d.
        // Text after the last delimiter is dropped.
        const std::size_t at = std::min(star, hash);
        std::string piece = codec::FromGbk(text.substr(0, at));
        if (at == star) {
            items.push_back(AreaItem{std::move(piece), {}});
            province = &items.back();
        } else if (province) {
            province->children.push_back(std::move(piece));
        } else {
            items.push_back(AreaItem{std::move(piece), {}});
        }
        text.remove_prefix(at + 1);
    }
    return items;
}

std::vector<AreaItem> ReadAreaTree() {
    DataFile add("add.dat");
    // ok() rather than OpenOrLog: a missing "add.dat" gives an empty tree with no log entry.
    if (!add.ok()) return {};
    std::string buf(kAddTextLimit, '\0');
    std::size_t got = 0;
    add.Read(buf.data(), buf.size(), got, 0);  // an error ends the text there
    // Only the bytes read are parsed; the zero fill past them is cut off.
    buf.resize(got);
    return ParseAreaText(buf);
}

}  // namespace numloc
