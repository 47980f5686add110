// Number-location lookups over the staged files (every known segment of the data, build/app/),
// each against reading the files whole; then the page's own handlers, timed as the window is held
// by them, with whether the wait cursor was up. Run offscreen:
// QT_QPA_PLATFORM=offscreen build/bench/bench_numloc
#include "bench/BenchSupport.h"
#include "contacts/NumberLocation.h"
#include "contacts/NumberLocationDlg.h"
#include "platform/AppPath.h"
#include "platform/AtomicFile.h"
#include "platform/Seams.h"
#include "platform/TextCodec.h"
#include "uikit/SkinEdit.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>

#include <cstdio>
#include <cstring>

namespace {

std::string Whole(const char* name) {
    std::string s;
    files::ReadWholeFile(paths::AppFile(name), s);
    return s;
}
uint32_t U32(const std::string& s, std::size_t pos) {
    uint32_t v;
    std::memcpy(&v, s.data() + pos, 4);
    return v;
}
// Baseline: both files read whole, the first record whose field (0 prefix, 1 area) matches.
void BaselineLookup(int field, uint32_t value, benchmark::State& st) {
    for (auto _ : st) {
        const std::string index = Whole("index.dat"), addr = Whole("addr.dat");
        std::string city;
        for (std::size_t p = 0; p + 16 <= index.size(); p += 16)
            if (U32(index, p + 4 * field) == value) {
                city = codec::FromGbkField(addr.data() + U32(index, p + 12) + 24, 24);
                break;
            }
        benchmark::DoNotOptimize(city);
    }
}
// The last segment of the file: a lookup that reads all of "index.dat".
uint32_t LastPrefix() {
    const std::string index = Whole("index.dat");
    return index.size() >= 16 ? U32(index, index.size() / 16 * 16 - 16) : 0;
}

void BM_LookupPrefixLast(benchmark::State& st) {
    const std::string number = std::to_string(LastPrefix());
    for (auto _ : st) benchmark::DoNotOptimize(numloc::LookupPrefix(number));
}
void BM_BaselinePrefixLast(benchmark::State& st) { BaselineLookup(0, LastPrefix(), st); }
void BM_LookupPrefixBeijing(benchmark::State& st) {
    for (auto _ : st) benchmark::DoNotOptimize(numloc::LookupPrefix("1380013"));
}
void BM_BaselinePrefixBeijing(benchmark::State& st) { BaselineLookup(0, 1380013, st); }
void BM_LookupAreaNone(benchmark::State& st) {
    for (auto _ : st) benchmark::DoNotOptimize(numloc::LookupAreaCode("9999"));
}
void BM_BaselineAreaNone(benchmark::State& st) { BaselineLookup(1, 9999, st); }
void BM_SegmentsBeijing(benchmark::State& st) {
    for (auto _ : st) benchmark::DoNotOptimize(numloc::FindSegments("北京", 1300000, 1399999));
}
void BM_BaselineSegmentsBeijing(benchmark::State& st) {
    for (auto _ : st) {
        const std::string index = Whole("index.dat"), addr = Whole("addr.dat");
        std::vector<uint32_t> found;
        for (std::size_t p = 0; p + 16 <= index.size(); p += 16) {
            const uint32_t prefix = U32(index, p);
            if (prefix >= 1300000 && prefix <= 1399999 &&
                codec::FromGbkField(addr.data() + U32(index, p + 12) + 24, 24).find("北京") != std::string::npos)
                found.push_back(prefix);
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_LookupPrefixLast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BaselinePrefixLast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookupPrefixBeijing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BaselinePrefixBeijing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookupAreaNone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BaselineAreaNone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SegmentsBeijing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineSegmentsBeijing)->Unit(benchmark::kMillisecond);

// The page's handlers: the best of five runs, in milliseconds, and whether the list filled under
// the wait cursor. The window is held past 100 ms only under the wait cursor.
void PageFigures() {
    std::vector<std::string> messages;
    seam::ScopedMessageBox box{[&](const std::string& t, int) {
        messages.push_back(t);
        return 1;
    }};
    CNumberLocationDlg page;
    page.m_editNumber->setText(QString::number(LastPrefix()) + "0000");
    const double query = benchsupport::Best(5, [&] { page.OnBtnQueryNumber(); });
    bool waitShown = false;
    QObject::connect(page.m_list->model(), &QAbstractItemModel::rowsInserted,
                     [&] { waitShown = QGuiApplication::overrideCursor() != nullptr; });
    const double list = benchsupport::Best(5, [&] { page.ListSegments("北京"); });
    std::printf("page: number query (last block)   %8.1f ms %s\n", query * 1e3,
                query <= 0.1 ? "ok" : "OVER 100 ms");
    std::printf("page: segments of 北京, %5d lines %8.1f ms, wait cursor %s %s\n", page.m_list->count(), list * 1e3,
                waitShown ? "shown" : "not shown", list <= 0.1 || waitShown ? "ok" : "OVER 100 ms without it");
    if (!messages.empty()) std::printf("page: unexpected message %s\n", messages.front().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    g_strAppPath = paths::ExecutableFolder() + "/../app";
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PageFigures();
    return 0;
}
