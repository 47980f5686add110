// The number-location files made from the segment data: reproducible, sound, byte for byte on a
// small list, refused on faulty input, and true to the data through the page's own queries.
#include "NumberLocationPage.h"

#include "contacts/NumberLocation.h"
#include "contacts/NumberLocationDlg.h"
#include "platform/Seams.h"
#include "platform/TextCodec.h"
#include "support/TestSupport.h"
#include "uikit/SkinEdit.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <zlib.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Validate requires index.dat to hold exactly this many 16-byte records, so any change in the
// segment data must update this count.
constexpr std::size_t kKnownSegments = 317822;  // the segments the data knows

// The result of one tool run. The code stays -1 when the tool times out or does not exit normally,
// and errors holds its standard error text.
struct MklocRun {
    int code = -1;
    std::string errors;
};
// Starts SMS_MKLOC with three arguments (the output folder, the table and the gzip segment file)
// and waits up to 60 seconds. A timeout returns code -1 with no error text; a crash returns -1
// with standard error captured.
MklocRun RunMkloc(const std::string& outDir, const std::string& table, const std::string& segments) {
    QProcess p;
    p.start(SMS_MKLOC, {QString::fromStdString(outDir), QString::fromStdString(table), QString::fromStdString(segments)});
    MklocRun r;
    if (!p.waitForFinished(60000)) return r;
    r.errors = p.readAllStandardError().toStdString();
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// Compresses text as one gzip member. The window bits of 16 + MAX_WBITS make zlib write a gzip
// header and trailer instead of a raw zlib stream. Any failure returns an empty string.
std::string Gzip(const std::string& text) {
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // The buffer is sized by deflateBound, so a single deflate call with Z_FINISH can finish the
    // stream in one pass.
    std::string out(deflateBound(&zs, uLong(text.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = uInt(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    // The buffer is trimmed to the bytes actually written before the stream is freed, because
    // total_out is read from zs.
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return rc == Z_STREAM_END ? out : std::string();
}

// Reads four bytes at pos in host byte order. memcpy avoids an unaligned read. Rec writes in the
// same order, so the byte comparisons expect the tool to write the test machine's order.
uint32_t U32(const std::string& s, std::size_t pos) {
    uint32_t v;
    std::memcpy(&v, s.data() + pos, 4);
    return v;
}

// Decodes one fixed-width GBK field from the record at pos into text.
std::string Field(const std::string& s, std::size_t pos, std::size_t width) {
    return codec::FromGbkField(s.data() + pos, width);
}

// Every rule the three files must keep; the failures as text (empty when sound).
std::vector<std::string> Validate(const std::string& dir) {
    std::vector<std::string> bad;
    const std::string index = ReadFile(dir + "/index.dat"), addr = ReadFile(dir + "/addr.dat"),
                      add = ReadFile(dir + "/add.dat");
    // Sizes are checked first. An index record is 16 bytes (prefix, area code, postcode, offset
    // into addr.dat) and an addr record is 68 bytes (province 24, city 24, carrier 20). Returning
    // early on a bad size keeps the record loops below from reading past the data.
    if (index.size() != kKnownSegments * 16) bad.push_back("index.dat size " + std::to_string(index.size()));
    if (addr.empty() || addr.size() % 68) bad.push_back("addr.dat size " + std::to_string(addr.size()));
    if (add.size() > 3000) bad.push_back("add.dat size " + std::to_string(add.size()));
    if (!bad.empty()) return bad;

    // Each (province, city, carrier) once, each field NUL-terminated within its width.
    std::set<std::string> records;
    std::set<std::pair<std::string, std::string>> places;
    for (std::size_t r = 0; r < addr.size(); r += 68) {
        // The first NUL found from pos must lie inside the field's width, and the field must not
        // start with NUL. This way an empty field and a field that fills its whole width both
        // fail. For example, a 24-byte province with no NUL in its 24 bytes is reported at its
        // offset.
        for (auto [pos, width] : {std::pair{r, 24u}, {r + 24, 24u}, {r + 48, 20u}})
            if (addr.find('\0', pos) >= pos + width || addr[pos] == '\0')
                bad.push_back("addr field at " + std::to_string(pos));
        // Whole 68-byte records are compared, so the same province and city may appear once for
        // each carrier.
        if (!records.insert(addr.substr(r, 68)).second) bad.push_back("addr record twice at " + std::to_string(r));
        // places leaves out the carrier, so it can be compared with the province and city pairs in
        // add.dat's tree.
        places.insert({Field(addr, r, 24), Field(addr, r + 24, 24)});
    }
    // Ascending segments; one area code and postcode per city; every addr record in use.
    std::map<std::pair<std::string, std::string>, std::pair<uint32_t, uint32_t>> codes;
    std::set<uint32_t> used;
    // The scan stops once five failures are collected, so a badly broken index gives a short
    // report instead of one line per segment.
    for (std::size_t i = 0; i < index.size() && bad.size() < 5; i += 16) {
        const uint32_t prefix = U32(index, i), offset = U32(index, i + 12);
        // Prefixes must strictly increase: an equal neighbour counts as out of order, just as a
        // smaller one does.
        if (i && prefix <= U32(index, i - 16)) bad.push_back("prefix " + std::to_string(prefix) + " out of order");
        // The offset must fall on a record boundary with the whole record inside addr.dat.
        // Otherwise the segment is skipped, so Field never reads outside the file.
        if (offset % 68 || offset + 68 > addr.size()) {
            bad.push_back("offset " + std::to_string(offset));
            continue;
        }
        used.insert(offset);
        const auto place = std::make_pair(Field(addr, offset, 24), Field(addr, offset + 24, 24));
        const auto got = std::make_pair(U32(index, i + 4), U32(index, i + 8));
        // emplace keeps the first codes seen for a place. A later segment of the same province and
        // city with a different area code or postcode fails; for example, 北京/北京 with 10/100000 and
        // then with 10/100001.
        if (codes.emplace(place, got).first->second != got) bad.push_back("two codes for " + place.second);
    }
    // Records were already shown to be distinct, so when the number of distinct valid offsets
    // equals the number of records, every record is referenced by at least one segment.
    if (used.size() != records.size()) bad.push_back("addr records without a segment");

    // The tree: each province once, and exactly the places that have segments.
    std::set<std::pair<std::string, std::string>> inTree;
    std::set<std::string> provinces;
    // ParseAreaText splits add.dat into provinces, each with its list of city names.
    for (const numloc::AreaItem& p : numloc::ParseAreaText(add)) {
        if (!provinces.insert(p.text).second) bad.push_back("province twice: " + p.text);
        for (const std::string& c : p.children) inTree.insert({p.text, c});
    }
    // The sets must be equal: the tree may name no place that addr.dat lacks, and it may omit
    // none.
    if (inTree != places) bad.push_back("add.dat and addr.dat name different places");
    if (provinces.size() != 32) bad.push_back("provinces " + std::to_string(provinces.size()));
    return bad;
}

// Two runs on the shipped data must give identical bytes, those bytes must match the files staged
// in SMS_APP_DIR, and the first run's output must pass Validate.
TEST(NumberLocationData, TwoRunsGiveTheStagedBytesAndTheFilesAreSound) {
    QTemporaryDir a, b;
    ASSERT_EQ(RunMkloc(a.path().toStdString(), SMS_NUMLOC_TABLE, SMS_NUMLOC_SEGMENTS).code, 0);
    ASSERT_EQ(RunMkloc(b.path().toStdString(), SMS_NUMLOC_TABLE, SMS_NUMLOC_SEGMENTS).code, 0);
    for (const char* name : {"index.dat", "addr.dat", "add.dat"}) {
        const std::string first = ReadFile(a.path().toStdString() + "/" + name);
        EXPECT_EQ(first, ReadFile(b.path().toStdString() + "/" + name)) << name;
        EXPECT_EQ(first, ReadFile(std::string(SMS_APP_DIR) + "/" + name)) << name << " as staged";
    }
    const std::vector<std::string> bad = Validate(a.path().toStdString());
    // gtest streams the message only when the check fails, so front() is read only when bad is
    // non-empty.
    EXPECT_TRUE(bad.empty()) << bad.front();
}

// A small segment list: full and short names, an unknown segment, a short block.
const char* const kSmallTable = "北京 北京 010 100000\n云南 大理 0872 671000\n香港 香港 0 0\n";
const char* const kSmallList =
    "type\n1,中国联通\n3,中国移动\n----------\n"
    "area\n1,北京 北京\na,云南 大理白族自治州\nb,香港 香港\n----------\n"
    "number-130\n1,1\n\na,3\n1,3\n----------\n"
    "number-186\nb,1\n----------";

// Builds one 16-byte index record in host order. The codes are numbers, so a leading zero is lost:
// 010 is stored as 10 and 0872 as 872.
std::string Rec(uint32_t prefix, uint32_t area, uint32_t zip, uint32_t offset) {
    const uint32_t v[4] = {prefix, area, zip, offset};
    return std::string(reinterpret_cast<const char*>(v), 16);
}
// GBK-encodes the text and pads it with NULs up to width. The encoded text must fit within width.
std::string Padded(const char* utf8, std::size_t width) {
    const std::string gbk = codec::ToGbk(utf8);
    return gbk + std::string(width - gbk.size(), '\0');
}
std::string AddrRec(const char* province, const char* city, const char* card) {
    return Padded(province, 24) + Padded(city, 24) + Padded(card, 20);
}

TEST(NumberLocationData, SmallListByteForByte) {
    testsupport::TempAppDir app;
    WriteFile(app.file("t.txt"), kSmallTable);
    WriteFile(app.file("s.gz"), Gzip(kSmallList));
    const MklocRun run = RunMkloc(app.path(), app.file("t.txt"), app.file("s.gz"));
    ASSERT_EQ(run.code, 0) << run.errors;
    // Table order, then carrier order; 1300001 is unknown.
    EXPECT_EQ(ReadFile(app.file("addr.dat")), AddrRec("北京", "北京", "中国联通") + AddrRec("北京", "北京", "中国移动") +
                                                  AddrRec("云南", "大理", "中国移动") + AddrRec("香港", "香港", "中国联通"));
    // Offsets follow the addr order above: 1300000 points to 北京联通 at 0, 1300002 to 大理移动 at 136,
    // 1300003 to 北京移动 at 68, and 1860000 to 香港联通 at 204.
    EXPECT_EQ(ReadFile(app.file("index.dat")), Rec(1300000, 10, 100000, 0) + Rec(1300002, 872, 671000, 136) +
                                                   Rec(1300003, 10, 100000, 68) + Rec(1860000, 0, 0, 204));
    // add.dat is each table city written as province*city# in table order, using the table's short
    // names.
    EXPECT_EQ(ReadFile(app.file("add.dat")), codec::ToGbk("北京*北京#云南*大理#香港*香港#"));
}

TEST(NumberLocationData, FaultyInputFailsAndWritesNothing) {
    // Builds 31 provinces with 20 long-named cities each, 620 places in all, so that only the tree
    // text's 3000-byte limit is broken.
    std::string bigTable, bigList = "type\n1,中国联通\n----------\narea\n", bigBlock = "number-130\n";
    for (int p = 0; p < 31; ++p)
        for (int c = 0; c < 20; ++c) {
            const std::string place = "省份" + std::to_string(p) + " 很长很长的城市名" + std::to_string(c);
            const std::string id = std::to_string(p * 20 + c);
            bigTable += place + " 0" + std::to_string(100 + c) + " 100000\n";
            bigList += id + "," + place + "\n";
            bigBlock += id + ",1\n";
        }
    bigList += "----------\n" + bigBlock;
    const std::string ok = kSmallList;
    // Replaces the first occurrence of from in the small list; from must occur in it.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = ok;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    struct Case {
        const char* what;
        std::string table, gz, error;
    };
    const Case cases[] = {
        {"a city not in the table", kSmallTable, Gzip(replaced("大理白族自治州", "洱海州")), "云南 洱海州"},
        {"an unknown area id", kSmallTable, Gzip(replaced("a,3\n", "z,3\n")), "z,3"},
        {"an unknown type id", kSmallTable, Gzip(replaced("a,3\n", "a,7\n")), "a,7"},
        {"10001 segments", kSmallTable, Gzip(replaced("number-186\n", "number-186\n" + std::string(10000, '\n'))),
         "more than 10000"},
        {"an unknown block", kSmallTable, Gzip(replaced("number-186", "numbers-18")), "numbers-18"},
        {"a carrier too long", kSmallTable, Gzip(replaced("1,中国联通", "1,中国联合网络通信集团公司")), "中国联合"},
        {"no gzip", kSmallTable, ok, "gzip"},
        {"a cut gzip", kSmallTable, Gzip(ok).substr(0, 40), "gzip"},
        {"a postcode of five digits", "北京 北京 010 10000\n", Gzip(ok), ":1: bad line"},
        {"a province apart", "北京 北京 010 100000\n香港 香港 0 0\n北京 通州 010 101100\n", Gzip(ok), "apart"},
        {"a tree text past 3000 bytes", bigTable, Gzip(bigList), "more than 3000"},
    };
    // Each case runs in a fresh folder and must exit with code 1, name the expected fragment on
    // standard error, and leave none of the three files behind.
    for (const Case& c : cases) {
        testsupport::TempAppDir app;
        WriteFile(app.file("t.txt"), c.table);
        WriteFile(app.file("s.gz"), c.gz);
        const MklocRun run = RunMkloc(app.path(), app.file("t.txt"), app.file("s.gz"));
        EXPECT_EQ(run.code, 1) << c.what;
        EXPECT_NE(run.errors.find(c.error), std::string::npos) << c.what << ": " << run.errors;
        for (const char* name : {"index.dat", "addr.dat", "add.dat"})
            EXPECT_FALSE(QFile::exists(QString::fromStdString(app.file(name)))) << c.what << " " << name;
    }
}

// The page over the files made from the data, with every message caught.
class NumberLocationRealData : public ::testing::Test {
protected:
    // Builds the files from the full data into this test's app folder, then creates the dialog and
    // calls OnTimer(100) before any test runs.
    void SetUp() override {
        const MklocRun run = RunMkloc(app.path(), SMS_NUMLOC_TABLE, SMS_NUMLOC_SEGMENTS);
        ASSERT_EQ(run.code, 0) << run.errors;
        dlg = std::make_unique<CNumberLocationDlg>();
        dlg->OnTimer(100);
    }
    QStringList Results() const { return numloctest::Results(*dlg); }
    QStringList Lines() const { return numloctest::Lines(*dlg); }
    // Returns the tree item whose province and city texts match exactly, or nullptr when none
    // does.
    QTreeWidgetItem* City(const QString& province, const QString& city) {
        for (int i = 0; i < dlg->m_tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* p = dlg->m_tree->topLevelItem(i);
            if (p->text(0) != province) continue;
            for (int k = 0; k < p->childCount(); ++k)
                if (p->child(k)->text(0) == city) return p->child(k);
        }
        return nullptr;
    }
    testsupport::TempAppDir app;
    std::vector<std::string> messages;
    // Records every message box text and answers each one with 1.
    seam::ScopedMessageBox box{[this](const std::string& t, int) {
        messages.push_back(t);
        return 1;
    }};
    std::unique_ptr<CNumberLocationDlg> dlg;
};

TEST_F(NumberLocationRealData, NumberAndAreaQueries) {
    struct Case {
        bool area;
        const char* text;
        QStringList results;  // empty: not found
    };
    const Case cases[] = {
        {false, "13800138000", {"北京", "北京", "中国移动", "010", "100000"}},
        {false, "18612345678", {"北京", "北京", "中国联通", "010", "100000"}},
        {false, "15012345678", {"云南", "昭通", "中国移动", "0870", "657000"}},
        {false, "1300000", {"山东", "济南", "中国联通", "0531", "250000"}},
        {false, "13013360000", {"云南", "大理", "中国联通", "0872", "671000"}},     // 大理白族自治州
        {false, "13448450000", {"内蒙古", "呼伦贝尔", "中国移动", "0470", "021000"}},  // 海拉尔
        {false, "13128190000", {"香港", "香港", "中国联通", "", ""}},               // no codes known
        {false, "14540301234", {}},  // an empty line of its block
        {false, "14599001234", {}},  // past the end of a short block
        {false, "14000001234", {}},  // no block
        {true, "010", {"北京", "北京", "", "010", "100000"}},
        {true, "0871", {"云南", "昆明", "", "0871", "650000"}},
        {true, "872", {"云南", "大理", "", "0872", "671000"}},
        {true, "000", {}},  // 0 stands for no code, not for 香港
        {true, "0852", {}},
    };
    // messages is cleared for each case, so each check sees only the messages from its own query.
    for (const Case& c : cases) {
        messages.clear();
        CSkinEdit* edit = c.area ? dlg->m_editArea : dlg->m_editNumber;
        edit->setText(c.text);
        c.area ? dlg->OnBtnQueryArea() : dlg->OnBtnQueryNumber();
        // A miss must clear all five answer boxes and show exactly one not-found message.
        if (c.results.isEmpty()) {
            EXPECT_EQ(Results(), QStringList(5, QString())) << c.text;
            EXPECT_EQ(messages, std::vector<std::string>{"对不起，没有查询到该号码的归属地！"}) << c.text;
        } else {
            EXPECT_EQ(Results(), c.results) << c.text;
            EXPECT_TRUE(messages.empty()) << c.text;
        }
    }
}

TEST_F(NumberLocationRealData, SegmentsOfBeijingUnderTheWaitCursor) {
    // Each row insertion records the wait cursor depth at that moment. Expecting only depth 1
    // means exactly one wait cursor is up while the list fills, and none remains afterwards.
    std::set<int> depths;  // wait cursors up while the list fills
    QObject::connect(dlg->m_list->model(), &QAbstractItemModel::rowsInserted,
                     [&] { depths.insert(testsupport::WaitCursorDepth()); });
    QTreeWidgetItem* beijing = City("北京", "北京");
    ASSERT_TRUE(beijing);
    dlg->m_tree->setCurrentItem(beijing);
    // 4,900 of the data's segments of 北京 lie in 130-139: 1,726 below 134, 3,174 from it.
    QStringList lines = Lines();
    EXPECT_EQ(lines.size(), 4900);
    // 4900 segments with four trailing digits each cover 4900 × 10000 = 49000000 numbers.
    EXPECT_EQ(dlg->m_total->text(), "总计：  4900个号码段   49000000个号码");
    EXPECT_EQ(lines.front(), "1300010xxxx");
    EXPECT_TRUE(lines.contains("1380013xxxx"));
    // 1300000 belongs to 济南 in the query test, so it must not appear among 北京's segments.
    EXPECT_FALSE(lines.contains("1300000xxxx"));  // 济南
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
    EXPECT_EQ(depths, std::set<int>{1});
    EXPECT_EQ(testsupport::WaitCursorDepth(), 0);

    QTest::mouseClick(dlg->m_radio[1], Qt::LeftButton);  // 移动号码
    // The carrier filters split 北京's 4900 segments into 3174 for 中国移动 and 1726 for 中国联通.
    EXPECT_EQ(Lines().size(), 3174);
    QTest::mouseClick(dlg->m_radio[3], Qt::LeftButton);  // 联通号码
    EXPECT_EQ(Lines().size(), 1726);
    // A city known by a full name lists under its short one.
    QTest::mouseClick(dlg->m_radio[0], Qt::LeftButton);
    QTreeWidgetItem* dali = City("云南", "大理");
    ASSERT_TRUE(dali);
    dlg->m_tree->setCurrentItem(dali);
    lines = Lines();
    // 1301336 is the segment that the query test resolves to 大理 through the data's full name.
    EXPECT_TRUE(lines.contains("1301336xxxx"));
    EXPECT_TRUE(messages.empty());
    // Saves a screenshot only when SMS_RENDER_DIR is set; the test's result does not depend on it.
    if (const char* out = std::getenv("SMS_RENDER_DIR")) {
        dlg->m_editNumber->setText("13800138000");
        dlg->OnBtnQueryNumber();
        dlg->resize(730, 376);
        dlg->m_tree->expandAll();
        dlg->grab().save(QString(out) + "/numloc-data.png");
    }
}

}  // namespace
