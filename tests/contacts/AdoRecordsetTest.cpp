/*
 * Exercises the recordset and connection wrappers against fresh copies of the shipped database
 * files, with each test given its own program folder by the fixture. Statements go through
 * CAdoRecordset::Open, whose result of 1, 0 or -1 separates queries that returned rows, statements
 * with no rows, and failures. Rows are read as text with GetFieldValue while walking IsEOF and
 * MoveNext. SetFieldValue stages a change that Update or MoveNext writes back, and Close or
 * Release on either object leaves later calls returning failure values. Later tests check
 * statement splitting, bound values, collation, snapshots, schema attach, transactions and use
 * from two threads.
 */
#include "contacts/AdoConnection.h"
#include "contacts/AdoRecordset.h"
#include "platform/TextCodec.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using db::Texts;
using db::Variant;

namespace {

// The eight contact fields in the order the item table lists them; LinkmanTable holds them after
// its leading DirInfo column, so index i here is field i+1 there.
const char* const kFields[] = {"姓名", "手机号码", "单位", "职务", "办公电话", "电子邮件", "地址", "备注"};

std::string BookConnectString() {
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + g_strAppPath +
           "\\LinkmanBook.mdb;Persist Security Info=False;Jet OLEDB:Database Password=K9%fT2&mQ7!xR4p;";
}

// A program folder holding fresh copies of the shipped databases, both connections open.
class AdoTest : public ::testing::Test {
protected:
    // Both shipped files are copied before anything opens, so every test starts from the shipped
    // contents and its writes never reach the originals; a failed open ends the test and prints
    // the connection's error report.
    void SetUp() override {
        for (const char* name : {"LinkmanBook.mdb", "Smsdb.mdb"})
            fs::copy_file(testsupport::ShippedFile(name), fs::path(app.path()) / name);
        ASSERT_EQ(book.Open(BookConnectString()), 1) << book.GetErrorsText();
        ASSERT_EQ(sms.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + g_strAppPath + "\\Smsdb.mdb;"), 1);
    }

    // Runs one statement on a fresh recordset and returns Open's result; the recordset is
    // destroyed on return, so nothing stays open afterwards.
    int Run(CAdoConnection& conn, const std::string& sql, const std::vector<Variant>& binds = {}) {
        CAdoRecordset rs;
        rs.SetConnection(&conn);
        return rs.Open(sql, 1, 3, 3, binds);
    }

    // An ASSERT inside a void helper only returns from the helper, so the calling test carries on
    // after a failed insert with the failure already recorded.
    void AddContact(const std::string& dir, const std::string& name, const std::string& mobile) {
        ASSERT_EQ(Run(book, "insert into LinkmanTable (DirInfo,姓名,手机号码) values (?,?,?)",
                      Texts({dir, name, mobile})),
                  0);
    }

    // One field of every row of a query, in order.
    std::vector<std::string> Column(CAdoConnection& conn, const std::string& sql, const std::string& field,
                                    const std::vector<Variant>& binds = {}) {
        CAdoRecordset rs;
        rs.SetConnection(&conn);
        std::vector<std::string> out;
        // A failed open gives a single marker entry, so comparisons show the failure rather than
        // an empty list; an open with no rows gives an empty vector because IsEOF is true at once.
        if (rs.Open(sql, 1, 3, 3, binds) < 0) return {"<failed>"};
        while (!rs.IsEOF()) {
            // Preset so a read that writes nothing shows as this marker rather than an empty
            // string or the previous row's value.
            std::string v = "<unread>";
            rs.GetFieldValue(v, field);
            out.push_back(v);
            rs.MoveNext();
        }
        rs.Close();
        return out;
    }

    // The run log is read as GBK bytes and converted so it can be compared with the literal
    // messages in the tests.
    std::string RunLog() { return codec::FromGbk(testsupport::ReadFile(app.file("RunLog.txt"))); }

    // Declared before the connections, so it is destroyed after them, as members are destroyed in
    // reverse order of declaration.
    testsupport::TempAppDir app;
    CAdoConnection book;
    CAdoConnection sms;
};

}  // namespace

TEST_F(AdoTest, ShippedAddressBookHasItsFieldsAndTables) {
    EXPECT_EQ(Column(book, "select * from LinkmanItemTable order by ItemIndex", "LinkmanItem"),
              std::vector<std::string>(std::begin(kFields), std::end(kFields)));
    CAdoRecordset rs;
    rs.SetConnection(&book);
    // Returns 0 because the shipped table holds no rows.
    EXPECT_EQ(rs.Open("select * from LinkmanTable", 1, 3, 3), 0);
    ASSERT_EQ(rs.GetFieldCount(), 9);
    EXPECT_EQ(rs.GetFieldName(0), "DirInfo");
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rs.GetFieldName(i + 1), kFields[i]);
    // An index past the last field gives an empty name rather than failing.
    EXPECT_EQ(rs.GetFieldName(9), "");
    EXPECT_EQ(rs.Open("select FatherDir, ChildDir from DirTable", 1, 3, 3), 0);
    // The message file is checked through the schema table; 0 means it lists nothing.
    EXPECT_EQ(Run(sms, "select * from sqlite_schema"), 0);  // Smsdb.mdb ships empty

    // Every column of the three tables is text and compares with ASCII case folded.
    db::Database& conn = *book.GetConnection();
    // Table names are collected only when they change from the previous row, so the final list
    // relies on the schema rows being grouped by table in name order.
    const auto columns = conn.SchemaColumns();
    ASSERT_TRUE(columns.has_value());
    std::vector<std::string> tables;
    // The probe inserts run inside a transaction that is rolled back, leaving the shipped tables
    // unchanged.
    ASSERT_EQ(book.BeginTrans(), 1);
    for (const auto& row : columns->rows) {
        const std::string& table = row[0].s;
        const std::string& column = row[1].s;
        if (tables.empty() || tables.back() != table) tables.push_back(table);
        const auto type = conn.Run("select type from pragma_table_info(?) where name=?", Texts({table, column}));
        ASSERT_TRUE(type && type->rows.size() == 1) << table << "." << column;
        EXPECT_EQ(type->rows[0][0].s, "TEXT") << table << "." << column;
        // Each insert adds a row with only this column set; the shipped tables hold no value equal
        // to it, so the count with the opposite ASCII case is exactly 1 only if comparison folds
        // case.
        ASSERT_TRUE(conn.Run("insert into \"" + table + "\" (\"" + column + "\") values ('Ab阿')"));
        const auto hit = conn.Run("select count(*) from \"" + table + "\" where \"" + column + "\"='aB阿'");
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->rows[0][0].i, 1) << table << "." << column;
    }
    EXPECT_EQ(book.RollbackTrans(), 1);
    EXPECT_EQ(tables, (std::vector<std::string>{"DirTable", "LinkmanItemTable", "LinkmanTable"}));
}

TEST_F(AdoTest, OpenResults) {
    CAdoRecordset detached;
    // With no connection set, Open fails with -1.
    EXPECT_EQ(detached.Open("select * from DirTable", 1, 3, 3), -1);

    // The cases run in order on one connection: the insert lets the third query find a row, the
    // update renames it, and the last select sees the table emptied by the delete.
    struct Case {
        const char* sql;
        int result;
    } const cases[] = {
        {"insert into DirTable (FatherDir,ChildDir) values ('@通信录','@A')", 0},
        {"select * from DirTable where FatherDir='nobody'", 0},
        {"select * from DirTable where FatherDir='@通信录'", 1},
        {"update DirTable set ChildDir='@B' where ChildDir='@A'", 0},
        {"selec * from DirTable", -1},
        {"select * from NoSuchTable", -1},
        {"", -1},
        {"delete from DirTable", 0},
        {"select * from DirTable", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(book, c.sql), c.result) << c.sql;

    CAdoRecordset rs;
    rs.SetConnection(&book);
    // The same text that succeeded with 1 as the second argument fails with 2.
    EXPECT_EQ(rs.Open("select * from DirTable", 2, 3, 3), -1);  // only command text is run
}

TEST_F(AdoTest, FieldValuesAsText) {
    // Columns declared with no type keep each bound value's own kind, so the cases reach
    // GetFieldValue as null, text, real or integer.
    ASSERT_EQ(Run(sms, "create table t (k, v)"), 0);
    // Each pair is a stored value and the text GetFieldValue must give: text is trimmed and exact
    // NULL reads as empty, whole numbers print without decimals, and other reals show two decimals
    // with the point dropped when both are zero, so 12.005 reads as 12 and 3.5 as 3.50.
    const std::vector<std::pair<Variant, std::string>> cases = {
        {Variant::Null(), ""},
        {Variant::Text("  两头有空格 \t"), "两头有空格"},
        {Variant::Text("   "), ""},
        {Variant::Text("NULL"), ""},
        {Variant::Text(" NULL "), "NULL"},  // only the exact four letters read as empty
        {Variant::Text("null"), "null"},
        {Variant::Double(13812345678.0), "13812345678"},
        {Variant::Int64(13812345678), "13812345678"},
        {Variant::Double(12.25), "12.25"},
        {Variant::Double(12.005), "12"},
        {Variant::Double(3.5), "3.50"},
    };
    // k holds the case index so order by k reads the rows back in case order.
    for (std::size_t i = 0; i < cases.size(); ++i)
        ASSERT_EQ(Run(sms, "insert into t (k, v) values (?, ?)",
                      {Variant::Int64(static_cast<std::int64_t>(i)), cases[i].first}),
                  0);
    CAdoRecordset rs;
    rs.SetConnection(&sms);
    ASSERT_EQ(rs.Open("select * from t order by k", 1, 3, 3), 1);
    EXPECT_EQ(rs.GetRecordCount(), static_cast<long>(cases.size()));
    for (const auto& c : cases) {
        ASSERT_FALSE(rs.IsEOF());
        std::string v = "old";
        EXPECT_EQ(rs.GetFieldValue(v, "v"), 1);
        EXPECT_EQ(v, c.second);
        EXPECT_EQ(rs.MoveNext(), 1);
    }
    // After the last row IsEOF is nonzero and a further MoveNext returns 0.
    EXPECT_NE(rs.IsEOF(), 0);
    EXPECT_EQ(rs.MoveNext(), 0);

    // Past the last row: nothing read, nothing logged.
    std::string v = "kept";
    EXPECT_EQ(rs.GetFieldValue(v, "v"), 0);
    EXPECT_EQ(v, "kept");
    EXPECT_EQ(RunLog(), "");

    // Closed: nothing read, one run-log line.
    EXPECT_EQ(rs.Close(), 1);
    // A closed recordset also returns 0 and keeps the string, but unlike the end of rows it writes
    // the run-log message with a CRLF ending.
    EXPECT_EQ(rs.GetFieldValue(v, "v"), 0);
    EXPECT_EQ(v, "kept");
    EXPECT_NE(RunLog().find("数据库可能已经断开。\r\n"), std::string::npos);
}

TEST_F(AdoTest, FieldLookupAndBytes) {
    ASSERT_EQ(Run(sms, "create table t (Name, data)"), 0);
    // The second value is bound as a two-byte blob so a non-text field can be read.
    ASSERT_EQ(Run(sms, "insert into t values (?, ?)", {Variant::Text("x"), Variant::Blob("\x01\x02")}), 0);
    CAdoRecordset rs;
    rs.SetConnection(&sms);
    ASSERT_EQ(rs.Open("select * from t", 1, 3, 3), 1);
    std::string v;
    EXPECT_EQ(rs.GetFieldValue(v, "NAME"), 1);  // field names fold ASCII case
    EXPECT_EQ(v, "x");
    // An unknown field returns 0 as well, and neither failure here touches v or the run log.
    EXPECT_EQ(rs.GetFieldValue(v, "missing"), 0);
    EXPECT_EQ(rs.GetFieldValue(v, "data"), 0);  // bytes have no text
    EXPECT_EQ(v, "x");
    EXPECT_EQ(RunLog(), "");
}

TEST_F(AdoTest, ClosingWhatNeverOpened) {
    CAdoConnection conn;
    // A never-opened connection reports 0 from Close while a never-opened recordset below reports
    // 1; the recordset's other calls give end of rows, count 0, field count -1 and no field set.
    EXPECT_EQ(conn.Close(), 0);
    EXPECT_EQ(conn.GetErrorsText(), "");
    CAdoRecordset rs;
    EXPECT_EQ(rs.Close(), 1);
    EXPECT_NE(rs.IsEOF(), 0);
    EXPECT_EQ(rs.MoveNext(), 0);
    EXPECT_EQ(rs.GetRecordCount(), 0);
    EXPECT_EQ(rs.GetFieldCount(), -1);
    EXPECT_EQ(rs.GetFields(), nullptr);
    EXPECT_EQ(rs.Update(), 0);
    // book was opened in SetUp, so its first Close returns 1 and the second 0.
    EXPECT_EQ(book.Close(), 1);
    EXPECT_EQ(book.Close(), 0);
}

TEST_F(AdoTest, ReleasedObjectsFailEverything) {
    CAdoRecordset rs;
    rs.SetConnection(&book);
    ASSERT_EQ(rs.Open("select * from LinkmanItemTable", 1, 3, 3), 1);
    // After Release, Open gives -1, reads give 0 and IsEOF reports the end, so a caller's read
    // loop exits at once.
    EXPECT_EQ(rs.Release(), 1);
    EXPECT_EQ(rs.Open("select * from LinkmanItemTable", 1, 3, 3), -1);
    std::string v;
    EXPECT_EQ(rs.GetFieldValue(v, "LinkmanItem"), 0);
    int rounds = 0;
    while (!rs.IsEOF() && rounds < 3) ++rounds;  // the usual loop ends at once
    EXPECT_EQ(rounds, 0);

    // A released connection has no database behind it: Open returns 0 instead of reopening, Close
    // has nothing to close and OpenSchema returns null.
    EXPECT_EQ(book.Release(), 1);
    EXPECT_EQ(book.GetConnection(), nullptr);
    EXPECT_EQ(book.Open(BookConnectString()), 0);
    EXPECT_EQ(book.Close(), 0);
    EXPECT_EQ(book.OpenSchema(4), nullptr);
}

TEST_F(AdoTest, ClosingTheConnectionClosesItsRecordsets) {
    CAdoRecordset rs;
    rs.SetConnection(&book);
    ASSERT_EQ(rs.Open("select * from LinkmanItemTable", 1, 3, 3), 1);
    // Closing the connection ends the recordset opened on it, which then reports end of rows and
    // fails reads with the run-log message.
    EXPECT_EQ(book.Close(), 1);
    EXPECT_NE(rs.IsEOF(), 0);
    std::string v;
    EXPECT_EQ(rs.GetFieldValue(v, "LinkmanItem"), 0);
    EXPECT_NE(RunLog().find("数据库可能已经断开。"), std::string::npos);
    // Opening again does not bring the old recordset back.
    ASSERT_EQ(book.Open(BookConnectString()), 1);
    EXPECT_NE(rs.IsEOF(), 0);
    // The recordset opens again without a second SetConnection call, as it still holds the
    // connection pointer.
    EXPECT_EQ(rs.Open("select * from LinkmanItemTable", 1, 3, 3), 1);
}

TEST_F(AdoTest, ConnectionOpensExistingDatabasesOnly) {
    CAdoConnection conn;
    const std::string missing = app.file("Missing.mdb");
    // Open never creates a file: the missing file stays absent, text and empty files fail as well,
    // and the empty file is left at zero bytes.
    EXPECT_EQ(conn.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + g_strAppPath + "\\Missing.mdb;"), 0);
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_EQ(conn.GetErrorsText().rfind("Description: unable to open database file", 0), 0u);

    testsupport::WriteFile(app.file("Text.mdb"), "this is not a database, only text and more text\n");
    EXPECT_EQ(conn.Open("Data Source=" + g_strAppPath + "\\Text.mdb"), 0);
    EXPECT_NE(conn.GetErrorsText().find("not a database"), std::string::npos);

    testsupport::WriteFile(app.file("Empty.mdb"), "");
    EXPECT_EQ(conn.Open("Data Source=" + g_strAppPath + "\\Empty.mdb"), 0);
    EXPECT_EQ(fs::file_size(app.file("Empty.mdb")), 0u);

    EXPECT_EQ(conn.Open("Provider=MSDASQL;DSN=TFE1;UID=;PWD=;"), 0);  // no file named
    // The path may be quoted; a second Open while this file is open returns 0, and the Close below
    // still returns 1.
    EXPECT_EQ(conn.Open("Data Source=\"" + g_strAppPath + "\\Smsdb.mdb\""), 1);
    EXPECT_EQ(conn.Open("Data Source=" + g_strAppPath + "\\Smsdb.mdb"), 0);  // already open
    EXPECT_EQ(conn.Close(), 1);
}

TEST_F(AdoTest, ErrorsTextFormat) {
    EXPECT_EQ(Run(book, "selec * from DirTable"), -1);
    // The report is Description, a blank line, then State, Native code and Source, each line
    // ending in CRLF.
    EXPECT_EQ(book.GetErrorsText(),
              "Description: near \"selec\": syntax error\r\n\r\nState: SQLITE_ERROR, Native: 1, Source: SQLite\r\n");
    // A later success leaves no stale report behind.
    EXPECT_EQ(Run(book, "select * from DirTable"), 0);
    EXPECT_EQ(book.GetErrorsText(), "");
}

TEST_F(AdoTest, OneStatementPerText) {
    AddContact("@通信录", "甲", "13800000001");
    // Text holding two statements is refused whole: neither the insert nor the delete runs, as the
    // two column checks show.
    EXPECT_EQ(Run(book, "insert into DirTable (FatherDir,ChildDir) values ('@通信录','@A'); delete from LinkmanTable"), -1);
    EXPECT_NE(book.GetErrorsText(), "");
    EXPECT_EQ(Column(book, "select * from DirTable", "ChildDir"), std::vector<std::string>{});
    EXPECT_EQ(Column(book, "select * from LinkmanTable", "姓名"), std::vector<std::string>{"甲"});
    // The explicit length keeps the embedded NUL and the text after it: 26 characters, the NUL,
    // then 26 more make 53, and the text is refused rather than cut at the NUL.
    EXPECT_EQ(Run(book, std::string("select * from LinkmanTable\0; delete from LinkmanTable", 53)), -1);
    // A closing ";", blanks and comments are no second statement.
    EXPECT_EQ(Run(book, "select * from LinkmanTable ;  -- done\n"), 1);
    // Bound values must match the placeholders in both directions, so too few and too many both
    // give -1.
    EXPECT_EQ(Run(book, "select * from LinkmanTable where 姓名=?", {}), -1);  // a value is missing
    EXPECT_EQ(Run(book, "select * from LinkmanTable", Texts({"extra"})), -1);
}

TEST_F(AdoTest, BoundValuesAreStoredAsTheyAre) {
    // Values bound for placeholders are stored and compared exactly as given, so quotes inside
    // names neither break the statement nor widen its match.
    const std::string crafted = "x' or '1'='1";
    AddContact("@通信录", "甲", "13800000001");
    AddContact("@通信录", crafted, "13800000002");
    AddContact("@通信录", "O'Brien \"Bob\"", "13800000003");
    // Only the row whose name equals the quoted text matches, giving its number 13800000002.
    EXPECT_EQ(Column(book, "select * from LinkmanTable where 姓名=?", "手机号码", Texts({crafted})),
              std::vector<std::string>{"13800000002"});
    EXPECT_EQ(Run(book, "delete from LinkmanTable where DirInfo=? and 姓名=?", Texts({"@通信录", crafted})), 0);
    EXPECT_EQ(Column(book, "select * from LinkmanTable order by 手机号码", "姓名"),
              (std::vector<std::string>{"甲", "O'Brien \"Bob\""}));

    // Update binds what SetFieldValue was given.
    const std::string typed[] = {"O'Brien", "x', 手机号码='0"};
    // Each pass reopens the same row by its number and renames it; the second name holds a quote
    // and an assignment to the number column, and the number check shows that column unchanged.
    for (const std::string& name : typed) {
        CAdoRecordset rs;
        rs.SetConnection(&book);
        ASSERT_EQ(rs.Open("select * from LinkmanTable where 手机号码=?", 1, 3, 3, Texts({"13800000001"})), 1);
        rs.SetFieldValue("姓名", Variant::Text(name));
        EXPECT_EQ(rs.Update(), 1) << name;
        rs.Close();
        EXPECT_EQ(Column(book, "select * from LinkmanTable order by 手机号码", "姓名"),
                  (std::vector<std::string>{name, "O'Brien \"Bob\""}));
        EXPECT_EQ(Column(book, "select * from LinkmanTable order by 手机号码", "手机号码"),
                  (std::vector<std::string>{"13800000001", "13800000003"}));
    }
}

TEST_F(AdoTest, TextCollationFoldsAsciiAndOrdersByGbk) {
    for (const char* name : {"张", "b", "A", "王", "B", "a", "李", "阿"}) AddContact("@通信录", name, "1");
    // Lower-cases the names read back, so the check does not depend on which of each case-folded
    // pair comes first.
    const auto folded = [](std::vector<std::string> names) {
        for (auto& n : names) n = codec::AsciiLower(n);
        return names;
    };
    // ASCII letters sort first, case folded, then the Chinese names in GBK order.
    const std::vector<std::string> order = {"a", "a", "b", "b", "阿", "李", "王", "张"};
    EXPECT_EQ(folded(Column(book, "select * from LinkmanTable where DirInfo=? order by 姓名", "姓名", Texts({"@通信录"}))),
              order);
    // The same order when the column is named by its place.
    EXPECT_EQ(folded(Column(book, "select 姓名, DirInfo from LinkmanTable order by 1", "姓名")), order);
    // Equality folds ASCII case too, as lookups by name expect.
    EXPECT_EQ(Column(book, "select * from LinkmanTable where 姓名=?", "姓名", Texts({"a"})).size(), 2u);
}

TEST_F(AdoTest, SetFieldValueAndUpdateRewriteRows) {
    AddContact("@通信录@A", "甲", "1");
    AddContact("@通信录@A@D", "乙", "2");
    AddContact("@通信录@AB", "丙", "3");
    {
        CAdoRecordset rs;
        rs.SetConnection(&book);
        // The exact match plus the like pattern takes the @A folder and folders under it but not
        // @AB, so two of the three rows.
        ASSERT_EQ(rs.Open("select * from LinkmanTable where DirInfo=? or DirInfo like ?", 1, 3, 3,
                          Texts({"@通信录@A", "@通信录@A@%"})),
                  1);
        EXPECT_EQ(rs.GetRecordCount(), 2);
        while (!rs.IsEOF()) {
            std::string dir;
            ASSERT_EQ(rs.GetFieldValue(dir, "DirInfo"), 1);
            // Swaps the @通信录@A prefix for @通信录@X and keeps the rest, so @通信录@A@D becomes @通信录@X@D.
            rs.SetFieldValue("DirInfo", Variant::Text("@通信录@X" + dir.substr(std::string("@通信录@A").size())));
            EXPECT_EQ(rs.Update(), 1);
            std::string now;
            rs.GetFieldValue(now, "DirInfo");  // the snapshot shows its own change
            EXPECT_EQ(now.rfind("@通信录@X", 0), 0u);
            rs.MoveNext();
        }
    }
    EXPECT_EQ(Column(book, "select * from LinkmanTable order by 手机号码", "DirInfo"),
              (std::vector<std::string>{"@通信录@X", "@通信录@X@D", "@通信录@AB"}));

    // MoveNext saves what Update was not called for.
    {
        CAdoRecordset rs;
        rs.SetConnection(&book);
        // The alias n still maps back to the name column when the staged change is written.
        ASSERT_EQ(rs.Open("select 姓名 as n, 单位 from LinkmanTable where 手机号码=?", 1, 3, 3, Texts({"3"})), 1);
        rs.SetFieldValue("单位", Variant::Text("公司"));
        rs.SetFieldValue("n", Variant::Text("丁"));
        // Both staged changes are written when MoveNext leaves the row without an Update, before
        // the block's end destroys the recordset.
        EXPECT_EQ(rs.MoveNext(), 1);
    }
    EXPECT_EQ(Column(book, "select * from LinkmanTable where 手机号码='3'", "单位"), std::vector<std::string>{"公司"});
    EXPECT_EQ(Column(book, "select * from LinkmanTable where 手机号码='3'", "姓名"), std::vector<std::string>{"丁"});
}

// When a staged change cannot map to one stored row, Update returns 0 and drops it, so a second
// Update has nothing to save.
TEST_F(AdoTest, UpdateFailsWhereNoRowCanBeStored) {
    AddContact("@通信录", "甲", "1");
    AddContact("@通信录", "乙", "1");
    struct Case {
        const char* sql;
        long lock;
        const char* field;
    } const cases[] = {
        {"select count(*) as n from LinkmanTable", 3, "n"},
        {"select distinct 手机号码 from LinkmanTable", 3, "手机号码"},
        {"select 手机号码 from LinkmanTable group by 手机号码", 3, "手机号码"},
        {"select a.姓名 from LinkmanTable a, DirTable b", 3, "姓名"},
        {"select 姓名 || '' as n from LinkmanTable", 3, "n"},
        {"select * from LinkmanTable", 1, "姓名"},   // read-only lock
        {"select * from LinkmanTable", 3, "nosuchfield"},
    };
    // DirTable needs a row so the two-table join returns rows and Open gives 1.
    ASSERT_EQ(Run(book, "insert into DirTable values ('@通信录','@A')"), 0);
    for (const Case& c : cases) {
        CAdoRecordset rs;
        rs.SetConnection(&book);
        ASSERT_EQ(rs.Open(c.sql, 1, 3, c.lock), 1) << c.sql;
        rs.SetFieldValue(c.field, Variant::Text("1"));
        EXPECT_EQ(rs.Update(), 0) << c.sql;
        EXPECT_EQ(rs.Update(), 1) << c.sql;  // nothing left to save
    }
    // None of the cases changed a stored name.
    EXPECT_EQ(Column(book, "select * from LinkmanTable", "姓名"), (std::vector<std::string>{"甲", "乙"}));

    // A row deleted after the open cannot be stored.
    CAdoRecordset rs;
    rs.SetConnection(&book);
    ASSERT_EQ(rs.Open("select * from LinkmanTable where 姓名='甲'", 1, 3, 3), 1);
    // The row is deleted behind the open recordset, so Update has nothing to write to and returns
    // 0, and the delete stands.
    ASSERT_EQ(Run(book, "delete from LinkmanTable where 姓名='甲'"), 0);
    rs.SetFieldValue("单位", Variant::Text("x"));
    EXPECT_EQ(rs.Update(), 0);
    EXPECT_EQ(Column(book, "select * from LinkmanTable", "姓名"), std::vector<std::string>{"乙"});
}

// A static cursor keeps the rows of open time: deleting everything and adding one row still leaves
// five rows reading 0 to 4 in order.
TEST_F(AdoTest, StaticCursorIsASnapshot) {
    for (int i = 0; i < 5; ++i) AddContact("@通信录", "n" + std::to_string(i), std::to_string(i));
    CAdoRecordset rs;
    rs.SetConnection(&book);
    ASSERT_EQ(rs.Open("select * from LinkmanTable order by 手机号码", 1, 3, 3), 1);
    ASSERT_EQ(Run(book, "delete from LinkmanTable"), 0);
    AddContact("@通信录", "late", "9");
    EXPECT_EQ(rs.GetRecordCount(), 5);
    int n = 0;
    for (; !rs.IsEOF(); rs.MoveNext(), ++n) {
        std::string v;
        ASSERT_EQ(rs.GetFieldValue(v, "手机号码"), 1);
        EXPECT_EQ(v, std::to_string(n));
    }
    EXPECT_EQ(n, 5);
    // Reopening the same object replaces the earlier snapshot, and the one late row makes Open
    // return 1.
    EXPECT_EQ(rs.Open("select * from LinkmanTable", 1, 0, 1), 1);
    EXPECT_EQ(rs.GetRecordCount(), -1);  // a forward-only cursor cannot tell
}

TEST_F(AdoTest, SchemaColumnsThroughAttach) {
    ASSERT_EQ(Run(sms, "drop table temp"), -1);  // not there yet
    ASSERT_EQ(Run(sms, "create table temp (号码, 内容, extra)"), 0);
    ASSERT_EQ(Run(sms, "create table other (a)"), 0);
    CAdoRecordset rs;
    // Schema number 4 gives column rows with TABLE_NAME, COLUMN_NAME and ORDINAL_POSITION fields,
    // which Attach makes readable like any opened recordset.
    AdoRecordsetPtr schema = sms.OpenSchema(4);
    ASSERT_NE(schema, nullptr);
    EXPECT_EQ(rs.Attach(schema), schema);
    std::vector<std::string> cols;
    std::vector<std::string> positions;
    while (!rs.IsEOF()) {
        std::string table, col, pos;
        ASSERT_EQ(rs.GetFieldValue(table, "TABLE_NAME"), 1);
        ASSERT_EQ(rs.GetFieldValue(col, "COLUMN_NAME"), 1);
        ASSERT_EQ(rs.GetFieldValue(pos, "ORDINAL_POSITION"), 1);
        // Rows of other tables are skipped, leaving temp's columns in declared order with
        // positions counted from 1.
        if (table == "temp") {
            cols.push_back(col);
            positions.push_back(pos);
        }
        rs.MoveNext();
    }
    EXPECT_EQ(cols, (std::vector<std::string>{"号码", "内容", "extra"}));
    EXPECT_EQ(positions, (std::vector<std::string>{"1", "2", "3"}));
    // Attach returns the pointer it was given, so attaching the held pointer again returns it
    // unchanged.
    EXPECT_EQ(rs.Attach(rs.Attach(schema)), schema);  // attaching what is held keeps it
    // An unsupported schema number returns null.
    EXPECT_EQ(sms.OpenSchema(20), nullptr);
    // The drop succeeds while the schema recordset is still attached.
    EXPECT_EQ(Run(sms, "drop table temp"), 0);
}

TEST_F(AdoTest, TransactionCommitsOrRollsBack) {
    // One transaction at a time: a nested BeginTrans returns 0, and CommitTrans after the rollback
    // returns 0 since none is open.
    ASSERT_EQ(book.BeginTrans(), 1);
    EXPECT_EQ(book.BeginTrans(), 0);
    AddContact("@通信录", "甲", "1");
    EXPECT_EQ(book.RollbackTrans(), 1);
    EXPECT_EQ(book.CommitTrans(), 0);
    // The rolled-back insert is gone, so the select finds no rows.
    EXPECT_EQ(Run(book, "select * from LinkmanTable"), 0);
    ASSERT_EQ(book.BeginTrans(), 1);
    AddContact("@通信录", "乙", "2");
    EXPECT_EQ(book.CommitTrans(), 1);
    EXPECT_EQ(Column(book, "select * from LinkmanTable", "姓名"), std::vector<std::string>{"乙"});
}

class AdoThreadsTest : public AdoTest {};

// A recordset opened on one thread is read while another thread writes through the same
// connection.
TEST_F(AdoThreadsTest, ReadWhileAnotherWrites) {
    for (int i = 0; i < 20; ++i) AddContact("@通信录", "n" + std::to_string(i), std::to_string(i));
    std::atomic<bool> stop{false};
    std::atomic<int> badReads{0}, reads{0};
    std::thread reader([&] {
        while (!stop) {
            CAdoRecordset rs;
            rs.SetConnection(&book);
            if (rs.Open("select * from LinkmanTable where DirInfo=?", 1, 3, 3, Texts({"@通信录"})) != 1) {
                ++badReads;
                continue;
            }
            long n = 0;
            for (; !rs.IsEOF(); rs.MoveNext(), ++n) {
                std::string name;
                if (rs.GetFieldValue(name, "姓名") != 1 || name.empty()) ++badReads;
            }
            // The walked count must equal the snapshot's own count and include at least the 20
            // rows added first.
            if (n != rs.GetRecordCount() || n < 20) ++badReads;
            // The writer's failed statements must not show up in this thread's error report.
            if (book.GetErrorsText() != "") ++badReads;
            ++reads;
        }
    });
    for (int i = 0; i < 100; ++i) {
        AddContact("@通信录", "w" + std::to_string(i), "w");
        EXPECT_EQ(Run(book, "select * from NoSuchTable"), -1);  // leaves its report on this thread only
        EXPECT_NE(book.GetErrorsText(), "");
    }
    // Waits until the reader has finished three passes before stopping it.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return reads.load() >= 3; }));
    stop = true;
    reader.join();
    EXPECT_EQ(badReads.load(), 0);
    // All 100 writes landed despite the concurrent reads.
    EXPECT_EQ(Column(book, "select * from LinkmanTable where 手机号码='w'", "姓名").size(), 100u);
}

// Statements of another thread wait while a transaction is open and see all of it or none.
TEST_F(AdoThreadsTest, WaitForAnOpenTransaction) {
    ASSERT_EQ(book.BeginTrans(), 1);
    AddContact("@通信录", "甲", "1");
    std::atomic<int> seen{-1};
    // Column runs on the other thread through the same connection and waits while the transaction
    // is open.
    std::thread reader([&] { seen = static_cast<int>(Column(book, "select * from LinkmanTable", "姓名").size()); });
    AddContact("@通信录", "乙", "2");
    // Still -1 after the second insert, since the reader has not finished.
    EXPECT_EQ(seen.load(), -1);
    EXPECT_EQ(book.CommitTrans(), 1);
    reader.join();
    // The reader finished only after the commit and saw both rows.
    EXPECT_EQ(seen.load(), 2);
}
