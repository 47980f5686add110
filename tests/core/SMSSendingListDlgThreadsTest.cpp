// The pages under load: the ten sending threads of their kind (SMS 0-9, MMS 10-19), a writer
// thread and the page's handlers on the UI thread, all at once.
#include "core/Globals.h"
#include "core/SMSSendingListDlg.h"
#include "core/SendingListDlg.h"
#include "core/WorkerEngine.h"
#include "platform/RowStoreModel.h"
#include "platform/Seams.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QItemSelectionModel>
#include "uikit/SortListCtrl.h"
#include <map>
#include <mutex>
#include <random>
#include <thread>

using namespace smsbatch;

// The parameter picks the page: false builds a CSMSSendingListDlg and exercises SendSms and
// AddSmsRecords, while true builds a CSendingListDlg and exercises SendMms and AddMmsRecords.
class PendingPageThreads : public ::testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(BothKinds, PendingPageThreads, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Mms" : "Sms"; });

TEST_P(PendingPageThreads, SendersWriterAndHandlersTogether) {
    const bool mms = GetParam();
    testsupport::TempAppDir dir;
    // Every message box is answered with 1, so a handler that asks the user never blocks the UI
    // thread during the run.
    seam::ScopedMessageBox box([](const std::string&, int) { return 1; });
    const worker::Services oldServices = worker::GetServices();
    std::mutex m;
    std::map<std::string, int> sent;  // number -> times sent
    std::map<int, int> logged;        // id -> records
    worker::GetServices() = {};
    // Splits a comma-separated receiver list and counts each number once. For "1,2", the first
    // find gives 1 and counts "1", then find returns npos and substr(2, npos) counts "2". The
    // final checks need every number counted exactly once.
    auto send = [&](const std::string& numbers) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the request's time on the wire
        std::lock_guard<std::mutex> l(m);
        std::size_t start = 0;
        for (;;) {
            const auto comma = numbers.find(',', start);
            ++sent[numbers.substr(start, comma - start)];
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        return 1;
    };
    // Shared by both kinds; sender threads call it concurrently, so it locks m, as the send
    // counter does.
    auto record = [&](const MsgRecord* records, std::size_t n) {
        std::lock_guard<std::mutex> l(m);
        for (std::size_t i = 0; i < n; ++i) ++logged[records[i].nId];
        return true;
    };
    if (mms) {
        worker::GetServices().SendMms = [&](const std::string& numbers, const std::string&, const std::string&) {
            return send(numbers);
        };
        worker::GetServices().ResourceUrl = [] { return std::string("http://127.0.0.1/r/"); };
        worker::GetServices().AddMmsRecords = record;
    } else {
        worker::GetServices().SendSms = [&](const std::string& numbers, const std::string&) { return send(numbers); };
        worker::GetServices().AddSmsRecords = record;
    }

    // The stop flag is cleared before the threads start, and again at the end so later tests do
    // not inherit it.
    g_bStopThreads = 0;
    std::unique_ptr<CPendingPage> page(mms ? static_cast<CPendingPage*>(new CSendingListDlg)
                                           : static_cast<CPendingPage*>(new CSMSSendingListDlg));
    page->List(2).Clear();
    page->List(3).Clear();
    // Shortened pass sleeps make the sending threads loop fast enough to meet the writer and
    // handlers many times within the deadline.
    worker::SetPassSleepsForTest(0, 1);
    StartMsgThreads(0);

    constexpr int kRows = 2000;
    std::atomic<int> written{0};
    std::thread writer([&] {
        for (int i = 0; i < kRows; ++i) {
            // Each row gets a distinct number and id (1 to 2000), so the number of distinct
            // entries in sent and logged shows whether any row was lost.
            const std::string number = std::to_string(13800000000LL + i);
            // Every ninth text is "B", every seventh MMS file is "b.jpg" and every fourth row
            // passes 1 as the last argument, so neighbouring rows differ.
            const char* text = i % 9 == 0 ? "B" : "A";
            if (mms) page->AddMMSItem(i + 1, number, i % 7 == 0 ? "b.jpg" : "a.jpg", text, "p", "", i % 4 == 0 ? 1 : 0);
            else page->AddSMSItem(i + 1, number, "", text, "", i % 4 == 0 ? 1 : 0);
            written = i + 1;
        }
    });

    uikit::CSortListCtrl* view = page->View(1);
    rows::RowStoreModel* model = view->Model();
    // The fixed seed makes the sequence of handler actions the same on every run.
    std::mt19937 rng(7);
    int heldDeletes = 0;
    // Each poll runs one random handler on the UI side and then checks completion: all rows
    // written and every id logged once. The limit is 60 s.
    const bool done = testsupport::WaitUntil([&] {
        model->Sync();
        const int rowsShown = model->rowCount();
        switch (rng() % 3) {
        case 0:
            // Selecting rows 3 and 5 needs at least six shown rows.
            if (rowsShown > 5) {
                view->clearSelection();
                for (int r : {3, 5}) view->SetItemSelected(r, true);
                page->OnPrioritySend();
            }
            break;
        case 1:
            view->SortColumn(static_cast<int>(rng() % 2) ? kNumber : kId);
            break;
        default: {
            // Delete a few rows a sending thread holds: they must still be logged.
            view->clearSelection();
            int picked = 0;
            for (int r = 0; r < rowsShown && picked < 3; ++r) {
                if (model->index(r, kState).data().toString() == kHeld) {
                    view->SetItemSelected(r, true);
                    ++picked;
                }
            }
            if (picked) {
                page->OnDeleteSend();
                ++heldDeletes;
            }
            break;
        }
        }
        // The lock is taken because logged is filled by the sender threads.
        std::lock_guard<std::mutex> l(m);
        return written == kRows && logged.size() == static_cast<std::size_t>(kRows);
    }, 60000);
    writer.join();
    EXPECT_TRUE(worker::StopMsgThreads(10000));
    // Defaults are restored before the ASSERT, so a timeout does not leave fast sleeps or the stop
    // flag for later tests.
    worker::SetPassSleepsForTest(worker::kFirstSleepMs, worker::kSecondSleepMs);
    g_bStopThreads = 0;
    ASSERT_TRUE(done);

    EXPECT_GT(heldDeletes, 0);  // the handlers did meet held rows
    // Nothing is left waiting in the immediate list or parked in the batch, and deleted held rows
    // were still sent and logged exactly once.
    EXPECT_EQ(page->ImmediateList().Count(), 0u);
    EXPECT_EQ(page->Batch().ParkedCount(), 0u);
    EXPECT_EQ(sent.size(), static_cast<std::size_t>(kRows));
    for (const auto& [number, times] : sent) EXPECT_EQ(times, 1) << number;
    for (const auto& [id, times] : logged) EXPECT_EQ(times, 1) << id;
    // The page is destroyed while the test's service hooks are still installed, and only then are
    // the old ones put back.
    page.reset();
    worker::GetServices() = oldServices;
}
