// The address-book page and the recipient picker over a large book: 100,000 contacts in 1,000
// groups three levels deep (10 top-level groups, each with 9 sub-groups of 10 sub-groups; 100
// contacts in every group, so 10,000 below each top-level group; names repeat across groups),
// built with plain SQLite. Each measure has a plain baseline in the same run: prepared
// statements on the C API reading the same columns.
#include "compose/RecipientList.h"
#include "compose/SendSMSDlg.h"
#include "contacts/LinkmanBookDlg.h"
#include "contacts/LinkmanEditDlg.h"
#include "contacts/SelectLinkmanDlg.h"
#include "platform/AppPath.h"
#include "platform/Database.h"
#include "uikit/SortListCtrl.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <filesystem>

namespace {

// Group paths join their segments with '@'.
constexpr const char* kOpenGroup = "@通信录@T3@S4";  // 10 sub-groups, 100 contacts
constexpr const char* kTopGroup = "@通信录@T6";      // 10,000 contacts below it

// Within a group, names run from 联系人100 to 联系人199, one for each i % 100. They repeat in every
// group, and i = 7 gives 联系人107.
std::string Name(int i) { return "联系人" + std::to_string(i % 100 + 100); }

struct Fixture {
    QTemporaryDir dir;
    // The global application path is saved here and restored by the destructor.
    std::string oldAppPath = g_strAppPath;
    sqlite3* db = nullptr;
    std::unique_ptr<CLinkmanBookDlg> page;
    std::vector<std::pair<std::string, std::string>> topContacts;  // (name, path) below kTopGroup

    Fixture() {
        g_strAppPath = dir.path().toStdString();
        const std::string file = g_strAppPath + "/LinkmanBook.mdb";
        std::filesystem::copy_file(std::string(SMS_TEST_SHIPPED_DIR) + "/LinkmanBook.mdb", file);
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // The baselines' order-by queries run on this handle, with the text collation registered
        // on it.
        db::RegisterTextCollation(db);
        Build();
        page = std::make_unique<CLinkmanBookDlg>();
        page->resize(730, 376);
        while (!page->RootItem()) QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // The page is destroyed before the handle it reads is closed, and the application path is
    // restored last.
    ~Fixture() {
        page.reset();
        sqlite3_close_v2(db);
        g_strAppPath = oldAppPath;
    }

    // Adds the groups and contacts in one transaction. That is 10 top groups, 90 sub-groups and
    // 900 third-level groups, 1,000 groups in all, each holding 100 contacts: 100,000 contacts.
    // Below T6 there are 1 + 9 + 90 = 100 groups, so 10,000 contacts.
    void Build() {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* group = nullptr;
        sqlite3_stmt* contact = nullptr;
        sqlite3_prepare_v2(db, "insert into DirTable (FatherDir,ChildDir) values (?,?)", -1, &group, nullptr);
        sqlite3_prepare_v2(db,
                           "insert into LinkmanTable (DirInfo,姓名,手机号码,单位,职务,办公电话,电子邮件,地址,备注) "
                           "values (?,?,?,?,?,?,?,?,?)",
                           -1, &contact, nullptr);
        long long n = 0;
        // Adds the DirTable row (parent, "@name") and then 100 contacts under parent + "@name".
        // The shared counter n makes every number unique across the whole book, from 13800000000
        // to 13800099999.
        auto addGroup = [&](const std::string& parent, const std::string& name) {
            const std::string child = "@" + name;
            sqlite3_bind_text(group, 1, parent.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(group, 2, child.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(group);
            sqlite3_reset(group);
            const std::string path = parent + child;
            for (int i = 0; i < 100; ++i, ++n) {
                const std::string values[] = {path,           Name(i),       std::to_string(13800000000LL + n),
                                              "某某有限公司", "经理",         "010-12345678",
                                              "a@b.cn",       "北京市海淀区", " "};
                for (int c = 0; c < 9; ++c) sqlite3_bind_text(contact, c + 1, values[c].c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_step(contact);
                sqlite3_reset(contact);
                // This is a prefix test. Only T0 to T9 exist, so it picks exactly the 10,000
                // contacts at or below T6, each kept with its group path.
                if (path.rfind(kTopGroup, 0) == 0) topContacts.emplace_back(values[1], path);
            }
            return path;
        };
        for (int t = 0; t < 10; ++t) {
            const std::string top = addGroup("@通信录", "T" + std::to_string(t));
            for (int s = 0; s < 9; ++s) {
                const std::string sub = addGroup(top, "S" + std::to_string(s));
                for (int u = 0; u < 10; ++u) addGroup(sub, "U" + std::to_string(u));
            }
        }
        sqlite3_finalize(group);
        sqlite3_finalize(contact);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }

    // Runs a prepared query, reading every column of every row as text.
    std::size_t ReadAll(sqlite3_stmt* st) {
        std::size_t bytes = 0;
        const int cols = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < cols; ++c) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                std::string s = t ? t : "";
                bytes += s.size();
            }
        sqlite3_reset(st);
        return bytes;
    }
    sqlite3_stmt* Prepare(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        return st;
    }
};

// Points at the Fixture on main's stack while the benchmarks run, and is null at any other time.
Fixture* g_fixture = nullptr;  // made after the application object, gone before it
Fixture& F() { return *g_fixture; }

// The same columns Build fills, except DirInfo.
const std::string kFieldList = "姓名,手机号码,单位,职务,办公电话,电子邮件,地址,备注";

// Each iteration reopens the same group. The rows counter records what the list shows after the
// last fill.
void BM_OpenGroup_Page(benchmark::State& state) {
    CLinkmanBookDlg& page = *F().page;
    for (auto _ : state) {
        page.m_strPath = kOpenGroup;
        page.FillList();
    }
    state.counters["rows"] = static_cast<double>(page.Rows()->Count());
}
BENCHMARK(BM_OpenGroup_Page)->Unit(benchmark::kMicrosecond);

// The baseline reads the same group with two prepared queries: its 10 child groups and its 100
// contacts, both sorted.
void BM_OpenGroup_Baseline(benchmark::State& state) {
    Fixture& f = F();
    sqlite3_stmt* groups = f.Prepare("select ChildDir from DirTable where FatherDir=? order by ChildDir");
    sqlite3_stmt* contacts = f.Prepare("select " + kFieldList + " from LinkmanTable where DirInfo=? order by 姓名");
    for (auto _ : state) {
        sqlite3_bind_text(groups, 1, kOpenGroup, -1, SQLITE_STATIC);
        sqlite3_bind_text(contacts, 1, kOpenGroup, -1, SQLITE_STATIC);
        benchmark::DoNotOptimize(f.ReadAll(groups) + f.ReadAll(contacts));
    }
    sqlite3_finalize(groups);
    sqlite3_finalize(contacts);
}
BENCHMARK(BM_OpenGroup_Baseline)->Unit(benchmark::kMicrosecond);

// The search dialog answered at once: "联系人107" in the name matches one contact per group.
void BM_Search_Page(benchmark::State& state) {
    CLinkmanBookDlg& page = *F().page;
    // The hook assumes the only modal dialog is the edit dialog used for searching. It puts the
    // name into the first value and confirms.
    ScopedModalRun run([](CSkinDialog& d) {
        auto& e = static_cast<CLinkmanEditDlg&>(d);
        e.m_arrValues[0] = "联系人107";
        e.ShowForHook();
        e.OnOK();
        return e.result();
    });
    for (auto _ : state) page.OnSearch();
    state.counters["rows"] = static_cast<double>(page.Rows()->Count());
}
BENCHMARK(BM_Search_Page)->Unit(benchmark::kMillisecond);

void BM_Search_Baseline(benchmark::State& state) {
    Fixture& f = F();
    sqlite3_stmt* st = f.Prepare("select " + kFieldList +
                                 ",DirInfo from LinkmanTable where DirInfo like ? and 姓名 like ? order by 姓名");
    for (auto _ : state) {
        sqlite3_bind_text(st, 1, "%通信录%", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, "%联系人107%", -1, SQLITE_STATIC);
        benchmark::DoNotOptimize(f.ReadAll(st));
    }
    sqlite3_finalize(st);
}
BENCHMARK(BM_Search_Baseline)->Unit(benchmark::kMillisecond);

void BM_PageTreeFill(benchmark::State& state) {
    CLinkmanBookDlg& page = *F().page;
    // Rebuilds the tree of all 1,000 groups on every iteration.
    for (auto _ : state) page.FillDirTree();
}
BENCHMARK(BM_PageTreeFill)->Unit(benchmark::kMillisecond);

// The picker open on the whole book; each measure on its shown dialog.
template <typename Body> void WithPicker(Body body) {
    F();
    // The hook shows the picker, fills its tree with OnTimer(1) and then runs the whole benchmark
    // body inside the modal call. It returns IDCANCEL at the end so that Pick returns.
    ScopedModalRun run([&](CSkinDialog& d) {
        auto& dlg = static_cast<CSelectLinkmanDlg&>(d);
        dlg.ShowForHook();
        dlg.OnTimer(1);
        body(dlg);
        return static_cast<int>(IDCANCEL);
    });
    // Opens the picker modally; the hook above drives all of it.
    CSelectLinkmanDlg::Pick(nullptr);
}

void BM_PickerTreeFill(benchmark::State& state) {
    WithPicker([&](CSelectLinkmanDlg& dlg) {
        for (auto _ : state) {
            // The tree is cleared first, so each OnTimer(1) fills it from empty.
            dlg.m_tree->clear();
            dlg.OnTimer(1);
        }
    });
}
BENCHMARK(BM_PickerTreeFill)->Unit(benchmark::kMillisecond);

// Double-click a top-level group, then OK: 10,000 numbers.
void BM_Pick10000_Picker(benchmark::State& state) {
    WithPicker([&](CSelectLinkmanDlg& dlg) {
        QTreeWidgetItem* top = nullptr;
        // Looks for the T6 group by its shown text "<T6>".
        for (int i = 0; i < dlg.RootItem()->childCount(); ++i)
            if (dlg.RootItem()->child(i)->text(0) == "<T6>") top = dlg.RootItem()->child(i);
        for (auto _ : state) {
            dlg.m_tree->setCurrentItem(top);
            // The double-click adds the group's contacts to the pick list, and OK collects their
            // numbers into m_arrNumbers.
            dlg.OnDblclkTree();
            dlg.OnOK();
            state.PauseTiming();
            state.counters["numbers"] = static_cast<double>(dlg.m_arrNumbers.size());
            // Emptying the list is untimed, so every iteration picks into an empty list.
            dlg.m_list->selectAll();
            dlg.OnDelete();
            state.ResumeTiming();
        }
    });
}
BENCHMARK(BM_Pick10000_Picker)->Unit(benchmark::kMillisecond);

void BM_Pick10000_Baseline(benchmark::State& state) {
    Fixture& f = F();
    // One lookup for each of the 10,000 contacts below T6, by name and group path.
    sqlite3_stmt* st = f.Prepare("select 手机号码 from LinkmanTable where 姓名=? and DirInfo=?");
    for (auto _ : state) {
        std::vector<std::string> numbers;
        numbers.reserve(f.topContacts.size());
        for (const auto& [name, path] : f.topContacts) {
            sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 2, path.c_str(), -1, SQLITE_STATIC);
            // Names are unique within a group, so each lookup finds exactly one row.
            if (sqlite3_step(st) == SQLITE_ROW)
                numbers.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            sqlite3_reset(st);
        }
        benchmark::DoNotOptimize(numbers);
    }
    sqlite3_finalize(st);
}
BENCHMARK(BM_Pick10000_Baseline)->Unit(benchmark::kMillisecond);

// A book of one group of n contacts, with its own address-book page and a send-SMS page.
struct OneGroupBook {
    QTemporaryDir dir;
    std::string oldAppPath = g_strAppPath;
    std::unique_ptr<CLinkmanBookDlg> page;
    std::unique_ptr<CSendSMSDlg> send;

    explicit OneGroupBook(int n) {
        g_strAppPath = dir.path().toStdString();
        const std::string file = g_strAppPath + "/LinkmanBook.mdb";
        std::filesystem::copy_file(std::string(SMS_TEST_SHIPPED_DIR) + "/LinkmanBook.mdb", file);
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        db::RegisterTextCollation(db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "insert into DirTable (FatherDir,ChildDir) values ('@通信录','@大组')", nullptr, nullptr,
                     nullptr);
        sqlite3_stmt* contact = nullptr;
        sqlite3_prepare_v2(db, "insert into LinkmanTable (DirInfo,姓名,手机号码) values ('@通信录@大组',?,?)", -1,
                           &contact, nullptr);
        for (int i = 0; i < n; ++i) {
            const std::string name = "联系人" + std::to_string(100000 + i), mobile = std::to_string(13800000000LL + i);
            sqlite3_bind_text(contact, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(contact, 2, mobile.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(contact);
            sqlite3_reset(contact);
        }
        sqlite3_finalize(contact);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // The raw handle is closed before the page opens the book.
        sqlite3_close_v2(db);
        page = std::make_unique<CLinkmanBookDlg>();
        while (!page->RootItem()) QApplication::processEvents(QEventLoop::AllEvents, 10);
        send = std::make_unique<CSendSMSDlg>();
        send->resize(730, 376);
        // The send-SMS page is shown and events are processed, so its recipient list is laid out
        // before any measurement.
        send->show();
        QApplication::processEvents();
    }
    // The pages are torn down before the application path is restored.
    ~OneGroupBook() {
        send.reset();
        page.reset();
        g_strAppPath = oldAppPath;
    }
};

// 名片夹导入接收号码 on the send-SMS page, whose list holds 1,003 numbers already: the group
// chosen (not timed), then OK: the numbers into the page's recipient list, its count label
// refreshed and the page painted.
void BM_PickOneGroup(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    constexpr int kBefore = 1003;
    OneGroupBook book(n);
    CRecipientList* list = book.send->Recipients();
    std::vector<std::string> before;
    for (int i = 0; i < kBefore; ++i) before.push_back(std::to_string(13900000000LL + i));
    // Finding the group and double-clicking it are untimed. Timing resumes just before OnOK, which
    // hands the numbers back.
    ScopedModalRun run([&](CSkinDialog& d) {
        state.PauseTiming();
        auto& dlg = static_cast<CSelectLinkmanDlg&>(d);
        dlg.ShowForHook();
        dlg.OnTimer(1);
        dlg.m_tree->setCurrentItem(dlg.RootItem()->child(0));
        dlg.OnDblclkTree();
        state.ResumeTiming();
        dlg.OnOK();
        return dlg.result();
    });
    // The expected start of the count label. For example, n = 10000 gives "当前设定 11003 个发送对象".
    const QString label = QString("当前设定 %1 个发送对象").arg(n + kBefore);
    for (auto _ : state) {
        state.PauseTiming();
        // The 1,003 existing numbers start at 13900000000, so none of them clash with the book's
        // 138 numbers.
        list->AddEntries(before);
        QApplication::processEvents();
        state.ResumeTiming();
        list->OnImportFromAddressBook();
        QApplication::processEvents();
        state.PauseTiming();
        // The list must hold the new and the existing numbers together, and the label must show
        // that total.
        if (list->GetCount() != n + kBefore || !book.send->m_labelLength->text().startsWith(label)) {
            state.SkipWithError("numbers or count label wrong");
            break;
        }
        // The list is emptied without timing before the next iteration.
        list->ResetContent();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["numbers"] = n;
}
// Runs once for 10,000 contacts and once for 100,000, with three iterations each.
BENCHMARK(BM_PickOneGroup)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    {
        // The fixture is built after QApplication and destroyed at the end of this block, before
        // the application object goes away.
        Fixture fixture;
        g_fixture = &fixture;
        benchmark::RunSpecifiedBenchmarks();
        g_fixture = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
