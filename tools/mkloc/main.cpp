// mkloc OUTDIR TABLE.txt SEGMENTS.gz: makes "index.dat", "addr.dat" and "add.dat" in OUTDIR.
// SEGMENTS.gz is the gzip-compressed UTF-8 segment list: blocks separated by a line
// "----------", each named by its first line:
//   "type":        "<id>,<carrier>" lines;
//   "area":        "<id>,<province> <city>" lines;
//   "number-NNN":  the k-th line after the name (k from 0) is the segment NNN*10000+k,
//                  "<area id>,<type id>", or empty when the segment is unknown.
// TABLE.txt (UTF-8) gives each city's short name, area code and postcode; a city of the segment
// list is found there by province and by its name, one of its other names, or the longest
// table name its full name starts with. Every known segment becomes an "index.dat" record, in
// ascending order; "addr.dat" holds each (province, city, carrier) once; "add.dat" lists the
// provinces and the cities that have segments, in table order.
// Any fault of the inputs fails the run before a file is written; each file is written beside
// its final name and renamed over it once complete (AtomicFileWriter).
#include "platform/AtomicFile.h"
#include "platform/TextCodec.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kProvinceWidth = 24, kCityWidth = 24, kCardWidth = 20;
constexpr std::size_t kAddrRecord = kProvinceWidth + kCityWidth + kCardWidth;  // 68
constexpr std::size_t kAddTextLimit = 3000;
constexpr std::size_t kMaxText = 64u << 20;  // the most the segment list may inflate to
constexpr uint32_t kSegmentsPerBlock = 10000;

struct City {
    std::string province, name;          // UTF-8
    std::string provinceGbk, nameGbk;
    std::vector<std::string> otherNames;  // UTF-8
    uint32_t areaCode = 0, zipCode = 0;   // 0: none known
};

bool Fail(const std::string& msg) {
    std::fprintf(stderr, "mkloc: %s\n", msg.c_str());
    return false;
}

bool ParseNumber(std::string_view s, uint32_t& out) {
    if (s.empty() || s.size() > 9) return false;
    uint32_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint32_t(c - '0');
    }
    out = v;
    return true;
}

// "0" (none known) or "0" followed by the code's digits.
bool ParseAreaCode(const std::string& s, uint32_t& out) {
    if (s == "0") return out = 0, true;
    return s.size() >= 3 && s.size() <= 5 && s[0] == '0' && s[1] != '0' && ParseNumber(s.substr(1), out);
}

// "0" (none known) or six digits.
bool ParseZipCode(const std::string& s, uint32_t& out) {
    if (s == "0") return out = 0, true;
    return s.size() == 6 && ParseNumber(s, out) && out != 0;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (;;) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) return lines;
        text.remove_prefix(nl + 1);
    }
}

bool ReadTable(const std::string& path, std::vector<City>& cities) {
    std::string text;
    if (!files::ReadWholeFile(path, text)) return Fail("cannot read " + path);
    std::set<std::pair<std::string, std::string>> seen;
    std::vector<std::string> provinceOrder;
    int n = 0;
    for (std::string_view raw : SplitLines(text)) {
        ++n;
        const std::string where = path + ":" + std::to_string(n) + ": ";
        if (raw.empty() || raw[0] == '#') continue;
        std::istringstream fields{std::string(raw)};
        std::string area, zip, other;
        City c;
        fields >> c.province >> c.name >> area >> zip;
        while (fields >> other) c.otherNames.push_back(other);
        if (zip.empty() || !ParseAreaCode(area, c.areaCode) || !ParseZipCode(zip, c.zipCode))
            return Fail(where + "bad line");
        c.provinceGbk = codec::ToGbk(c.province);
        c.nameGbk = codec::ToGbk(c.name);
        if (codec::FromGbk(c.provinceGbk) != c.province || codec::FromGbk(c.nameGbk) != c.name)
            return Fail(where + "a name without a GBK form");
        if (c.provinceGbk.size() >= kProvinceWidth || c.nameGbk.size() >= kCityWidth)
            return Fail(where + "name too long");
        if (!seen.insert({c.province, c.name}).second) return Fail(where + "city listed twice");
        // A province's cities stand together, so that "add.dat" names each province once.
        if (provinceOrder.empty() || provinceOrder.back() != c.province) {
            if (std::find(provinceOrder.begin(), provinceOrder.end(), c.province) != provinceOrder.end())
                return Fail(where + "province " + c.province + " apart from its other cities");
            provinceOrder.push_back(c.province);
        }
        cities.push_back(std::move(c));
    }
    if (cities.empty()) return Fail(path + ": no cities");
    return true;
}

bool Gunzip(const std::string& gz, const std::string& path, std::string& out) {
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return Fail("zlib: cannot start");
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    zs.avail_in = uInt(gz.size());
    if (gz.size() > UINT32_MAX) {
        inflateEnd(&zs);
        return Fail(path + ": too large");
    }
    int rc = Z_OK;
    char chunk[65536];
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.append(chunk, sizeof chunk - zs.avail_out);
        if (out.size() > kMaxText) rc = Z_MEM_ERROR;
    }
    const bool whole = rc == Z_STREAM_END && zs.avail_in == 0;
    inflateEnd(&zs);
    if (!whole) return Fail(path + ": not a whole gzip stream" + (rc == Z_MEM_ERROR ? " (too large)" : ""));
    return true;
}

struct Segment {
    uint32_t prefix;
    std::size_t area, type;  // indexes into the area and type lists
};

struct SegmentList {
    std::vector<std::string> types;                       // carrier names, UTF-8
    std::vector<std::pair<std::string, std::string>> areas;  // province, city as the data names them
    std::vector<Segment> segments;
};

// "<id>,<rest>" lines of a block into a list; ids map to list positions.
bool ReadIdBlock(const std::vector<std::string_view>& lines, const std::string& block,
                 std::map<std::string, std::size_t>& ids, std::vector<std::string>& values) {
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        const std::size_t comma = lines[i].find(',');
        if (comma == 0 || comma == std::string_view::npos || comma + 1 == lines[i].size())
            return Fail("block " + block + ", line " + std::to_string(i) + ": not \"id,text\"");
        if (!ids.emplace(std::string(lines[i].substr(0, comma)), values.size()).second)
            return Fail("block " + block + ": id " + std::string(lines[i].substr(0, comma)) + " twice");
        values.emplace_back(lines[i].substr(comma + 1));
    }
    if (values.empty()) return Fail("block " + block + " is empty");
    return true;
}

bool ParseSegments(const std::string& text, SegmentList& list) {
    // The blocks, by name; the number blocks are read once the ids are known.
    std::map<std::string, std::vector<std::string_view>> blocks;
    std::vector<std::string_view> current;
    // Trailing empty lines are unknown segments at a block's end: dropped, so that a block of
    // none (the text after the last separator) is no block.
    const auto close = [&]() {
        while (!current.empty() && current.back().empty()) current.pop_back();
        if (current.empty()) return true;
        const std::string name(current.front());
        if (!blocks.emplace(name, std::move(current)).second) return Fail("block " + name + " twice");
        current.clear();
        return true;
    };
    for (std::string_view line : SplitLines(text)) {
        if (line == "----------") {
            if (!close()) return false;
        } else {
            current.push_back(line);
        }
    }
    if (!close()) return false;

    std::map<std::string, std::size_t> typeIds, areaIds;
    std::vector<std::string> areaTexts;
    if (!blocks.count("type") || !blocks.count("area")) return Fail("no \"type\" or \"area\" block");
    if (!ReadIdBlock(blocks["type"], "type", typeIds, list.types) ||
        !ReadIdBlock(blocks["area"], "area", areaIds, areaTexts))
        return false;
    for (const std::string& a : areaTexts) {
        const std::size_t space = a.find(' ');
        if (space == 0 || space == std::string::npos || a.find(' ', space + 1) != std::string::npos)
            return Fail("area \"" + a + "\": not \"province city\"");
        list.areas.emplace_back(a.substr(0, space), a.substr(space + 1));
    }
    for (auto& [name, lines] : blocks) {
        if (name == "type" || name == "area") continue;
        uint32_t head = 0;
        if (name.size() != 10 || name.compare(0, 7, "number-") != 0 || !ParseNumber(name.substr(7), head) ||
            head < 100)
            return Fail("unknown block \"" + name + "\"");
        const std::size_t count = lines.size() - 1;
        if (count > kSegmentsPerBlock) return Fail("block " + name + ": more than 10000 segments");
        for (std::size_t k = 0; k < count; ++k) {
            const std::string_view line = lines[k + 1];
            if (line.empty()) continue;
            const std::size_t comma = line.find(',');
            const auto area = areaIds.find(std::string(line.substr(0, comma)));
            const auto type =
                comma == std::string_view::npos ? typeIds.end() : typeIds.find(std::string(line.substr(comma + 1)));
            if (area == areaIds.end() || type == typeIds.end())
                return Fail("block " + name + ", segment " + std::to_string(k) + ": \"" + std::string(line) +
                            "\" names no known area and type");
            list.segments.push_back(Segment{head * kSegmentsPerBlock + uint32_t(k), area->second, type->second});
        }
    }
    std::sort(list.segments.begin(), list.segments.end(),
              [](const Segment& a, const Segment& b) { return a.prefix < b.prefix; });
    if (list.segments.empty()) return Fail("no segments");
    return true;
}

// The table city of each area of the segment list; fails naming every area it cannot place.
bool PlaceAreas(const SegmentList& list, const std::vector<City>& cities, std::vector<std::size_t>& cityOf) {
    std::vector<std::string> unplaced;
    for (const auto& [province, name] : list.areas) {
        std::size_t found = cities.size(), foundLength = 0;
        bool twice = false;
        for (std::size_t c = 0; c < cities.size(); ++c) {
            const City& city = cities[c];
            if (city.province != province) continue;
            const bool other = std::find(city.otherNames.begin(), city.otherNames.end(), name) != city.otherNames.end();
            std::size_t length = 0;
            if (city.name == name || other)
                length = std::string::npos;  // an exact name wins over any start
            else if (name.compare(0, city.name.size(), city.name) == 0)
                length = city.name.size();
            if (length == 0 || length < foundLength) continue;
            twice = length == foundLength;
            found = c, foundLength = length;
        }
        if (found == cities.size() || twice) unplaced.push_back(province + " " + name);
        cityOf.push_back(found);
    }
    if (unplaced.empty()) return true;
    std::string names;
    for (const std::string& u : unplaced) names += (names.empty() ? "" : ", ") + u;
    return Fail("cities not in the table (or matched twice): " + names);
}

void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

void PutField(std::string& out, const std::string& gbk, std::size_t width) {
    out += gbk;
    out.append(width - gbk.size(), '\0');
}

bool WriteWhole(const std::string& path, const std::string& data) {
    files::AtomicFileWriter f(path);
    if (!f.Write(data) || !f.Commit()) return Fail("cannot write " + path);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: mkloc OUTDIR TABLE.txt SEGMENTS.gz\n");
        return 2;
    }
    const std::string outDir = argv[1], segmentsPath = argv[3];
    std::vector<City> cities;
    std::string gz, text;
    SegmentList list;
    std::vector<std::size_t> cityOf;
    if (!ReadTable(argv[2], cities)) return 1;
    if (!files::ReadWholeFile(segmentsPath, gz)) {
        Fail("cannot read " + segmentsPath);
        return 1;
    }
    if (!Gunzip(gz, segmentsPath, text) || !ParseSegments(text, list) || !PlaceAreas(list, cities, cityOf)) return 1;

    std::vector<std::string> typeGbk;
    for (const std::string& t : list.types) {
        typeGbk.push_back(codec::ToGbk(t));
        if (codec::FromGbk(typeGbk.back()) != t || typeGbk.back().size() >= kCardWidth) {
            Fail("carrier \"" + t + "\" does not fit its field");
            return 1;
        }
    }

    // One addr record per (city, carrier) that has segments, in table order, then carrier order.
    std::set<std::pair<std::size_t, std::size_t>> pairs;
    for (const Segment& s : list.segments) pairs.insert({cityOf[s.area], s.type});
    std::map<std::pair<std::size_t, std::size_t>, uint32_t> offsetOf;
    std::string addr;
    for (const auto& [city, type] : pairs) {
        offsetOf[{city, type}] = uint32_t(addr.size());
        PutField(addr, cities[city].provinceGbk, kProvinceWidth);
        PutField(addr, cities[city].nameGbk, kCityWidth);
        PutField(addr, typeGbk[type], kCardWidth);
    }

    std::string index;
    index.reserve(list.segments.size() * 16);
    for (const Segment& s : list.segments) {
        const std::size_t c = cityOf[s.area];
        PutU32(index, s.prefix);
        PutU32(index, cities[c].areaCode);
        PutU32(index, cities[c].zipCode);
        PutU32(index, offsetOf[{c, s.type}]);
    }

    std::string add;
    const std::string* province = nullptr;
    for (std::size_t c = 0; c < cities.size(); ++c) {
        if (pairs.lower_bound({c, 0}) == pairs.end() || pairs.lower_bound({c, 0})->first != c) continue;
        if (!province || *province != cities[c].provinceGbk) add += cities[c].provinceGbk + "*";
        province = &cities[c].provinceGbk;
        add += cities[c].nameGbk + "#";
    }
    if (add.size() > kAddTextLimit) {
        std::fprintf(stderr, "mkloc: add.dat would be %zu bytes, more than %zu\n", add.size(), kAddTextLimit);
        return 1;
    }
    if (!WriteWhole(outDir + "/addr.dat", addr) || !WriteWhole(outDir + "/index.dat", index) ||
        !WriteWhole(outDir + "/add.dat", add))
        return 1;
    std::printf("mkloc: %zu segments, %zu addr records, add.dat %zu bytes\n", list.segments.size(),
                addr.size() / kAddrRecord, add.size());
    return 0;
}
