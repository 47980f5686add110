// Address-book reads over the shipped LinkmanBook.mdb holding 5000 contacts in one group:
// the number lookup of the auto-reply engine and the ordered list fill of a group.
#include "contacts/AdoConnection.h"
#include "contacts/AdoRecordset.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <filesystem>

namespace {

// Builds the shared book once: a fresh copy of the shipped file in a temporary directory, then
// 5000 contacts in the group @通信录@客户. The name suffix i * 7919 % 5000 runs through 0..4999 exactly
// once, because 7919 and 5000 share no factor. For example, i = 1 gives "张2919" and i = 2 gives
// "Li838". The numbers run from 13800000000 to 13800004999.
struct Book {
    QTemporaryDir dir;
    CAdoConnection conn;
    Book() {
        const std::string path = dir.path().toStdString() + "/LinkmanBook.mdb";
        std::filesystem::copy_file(std::string(SMS_TEST_SHIPPED_DIR) + "/LinkmanBook.mdb", path);
        conn.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";");
        // All 5000 inserts share one transaction and are committed together at the end.
        conn.BeginTrans();
        for (int i = 0; i < 5000; ++i) {
            CAdoRecordset rs;
            rs.SetConnection(&conn);
            rs.Open("insert into LinkmanTable (DirInfo,姓名,手机号码,单位) values (?,?,?,?)", 1, 3, 3,
                    db::Texts({"@通信录@客户", (i % 2 ? "张" : "Li") + std::to_string(i * 7919 % 5000),
                               std::to_string(13800000000LL + i), "某某有限公司"}));
        }
        conn.CommitTrans();
    }
};

// This is a function-local static, so the book is built on the first call only. Both benchmarks
// call it before their timed loop, so the build is never inside a measurement.
Book& TheBook() {
    static Book book;
    return book;
}

void BM_NameOfNumber(benchmark::State& state) {
    Book& book = TheBook();
    int i = 0;
    for (auto _ : state) {
        CAdoRecordset rs;
        rs.SetConnection(&book.conn);
        // Each lookup steps the number by 37 and wraps at 5000. For example, i = 0 asks for
        // 13800000000 and i = 1 asks for 13800000037. Every number asked for was inserted.
        rs.Open("select * from LinkmanTable where 手机号码=?", 1, 3, 3,
                db::Texts({std::to_string(13800000000LL + (i++ * 37) % 5000)}));
        std::string name;
        rs.GetFieldValue(name, "姓名");
        benchmark::DoNotOptimize(name);
    }
}
BENCHMARK(BM_NameOfNumber);

void BM_GroupListByName(benchmark::State& state) {
    Book& book = TheBook();
    for (auto _ : state) {
        CAdoRecordset rs;
        rs.SetConnection(&book.conn);
        // Every contact sits in this one group, so each iteration walks all 5000 rows in 姓名 order.
        rs.Open("select * from LinkmanTable where DirInfo=? order by 姓名", 1, 3, 3, db::Texts({"@通信录@客户"}));
        std::size_t n = 0;
        while (!rs.IsEOF()) {
            std::string v;
            rs.GetFieldValue(v, "姓名");
            rs.GetFieldValue(v, "手机号码");
            // By this point v holds the 手机号码 value, so n sums only the number lengths. The 姓名 read
            // is still inside the timing.
            n += v.size();
            rs.MoveNext();
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_GroupListByName)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
