// Resend and forward from both records pages into real queue pages; MMS uploads go to a real
// pyftpdlib server on loopback.
#include "QueueTestSupport.h"
#include "RecordPageSupport.h"

#include "compose/MMSDialogs.h"
#include "compose/MMSPackage.h"
#include "compose/PickerHooks.h"
#include "compose/RecipientInputDlg.h"
#include "core/FileUtil.h"
#include "core/Globals.h"
#include "core/LoginSettings.h"
#include "core/LongAction.h"
#include "core/MMSRecordDlg.h"
#include "core/QueueJournal.h"
#include "core/QueueRow.h"
#include "core/RecordForward.h"
#include "core/SMSSendingListDlg.h"
#include "core/SendingListDlg.h"
#include "platform/Clock.h"
#include "platform/FtpClient.h"
#include "platform/TextCodec.h"
#include "support/FtpFixture.h"

#include "uikit/FlatComboBox.h"
#include "uikit/SkinEdit.h"

#include <gtest/gtest.h>

#include <QRadioButton>
#include <QTimer>

#include <filesystem>
#include <set>

using namespace recordtest;
namespace fs = std::filesystem;

namespace {

// A records page with both pending pages behind the queue writers and an answered open dialog.
template <class Page>
struct ForwardFixture : ::testing::Test, PageFixtureOf<Page> {
    // The two pending pages the records page forwards into. The constructor points the globals at
    // them, so queued rows land here.
    std::unique_ptr<CSMSSendingListDlg> smsQueue = std::make_unique<CSMSSendingListDlg>();
    std::unique_ptr<CSendingListDlg> mmsQueue = std::make_unique<CSendingListDlg>();
    std::optional<std::string> chosen;
    seam::ScopedFileDialog files{[this](const seam::FileDialogRequest&) { return chosen; }};

    // Both immediate lists start empty, so a test can count the rows that one action added.
    ForwardFixture() {
        g_pSMSSendingListDlg = smsQueue.get();
        g_pSendingListDlg = mmsQueue.get();
        smsQueue->ImmediateList().Clear();
        mmsQueue->ImmediateList().Clear();
    }
    // The globals are cleared before the pages are destroyed, since the destructor body runs
    // before the members go. clk::Reset undoes the held clock that some tests set.
    ~ForwardFixture() override {
        g_pSMSSendingListDlg = nullptr;
        g_pSendingListDlg = nullptr;
        clk::Reset();
    }
    // The records listed, the given view rows selected.
    void List(const std::vector<MsgRecord>& recs, std::initializer_list<int> selected) {
        // The log is reloaded before selecting, so the selection applies to the freshly listed
        // view rows.
        this->WriteLog(recs);
        this->page->OnSearchAgain();
        this->Select(selected);
    }
    std::vector<rows::RowData> Sms() { return smsQueue->ImmediateList().Snapshot(); }
    std::vector<rows::RowData> Mms() { return mmsQueue->ImmediateList().Snapshot(); }
    // Reads the queue id cell as a number; std::stoi throws on a cell that is not numeric.
    static int Id(const rows::RowData& r) { return std::stoi(r.cells[queue::kColId]); }
};

using SmsForward = ForwardFixture<CSMSRecordDlg>;
using MmsForward = ForwardFixture<CMMSRecordDlg>;

// An MMS record whose text is "标题" plus its id. That text is the preset a forward's title dialog
// shows. The record also carries the given package and file list.
MsgRecord MmsRec(int id, std::string_view status, std::string_view number, std::string_view package,
              std::string_view files = "") {
    MsgRecord r = Rec(id, status, number, "标题" + std::to_string(id));
    msgrec::SetField(r.szPackage, package);
    msgrec::SetField(r.szFiles, files);
    return r;
}

// Record 2's two-digit number is skipped without a word. The other two records are queued with
// their names and texts, an empty time and distinct new ids. A set is compared so the order of the
// two queued rows does not matter.
TEST_F(SmsForward, ResendQueuesEachValidRowUnderAFreshId) {
    List({Rec(1, "已发送短信", "13900000001", "一", "2008-05-01 10:00:00", "甲"),
          Rec(2, "接收短信", "12", "二"),
          Rec(3, "发送失败短信", "13900000003", "三", "2008-05-01 10:00:00", "丙")},
         {0, 1, 2});
    // The new ids must be at least two above the serial read here.
    const int next = CFileUtil::GetNextSerial(0) + 2;
    page->OnResend();
    const auto rows = Sms();
    ASSERT_EQ(rows.size(), 2u);
    std::set<std::string> seen;
    for (const auto& r : rows) {
        EXPECT_GE(Id(r), next);
        seen.insert(r.cells[queue::kColNumber] + "|" + r.cells[queue::kColNameOrFiles] + "|" + r.cells[queue::kColText] +
                    "|" + r.cells[queue::kColTime]);
    }
    // The time column is emptied in queued rows, so each key ends in '|'.
    EXPECT_EQ(seen, (std::set<std::string>{"13900000001|甲|一|", "13900000003|丙|三|"}));
    EXPECT_NE(Id(rows[0]), Id(rows[1]));
    EXPECT_EQ(messages, std::vector<std::string>{recforward::kResendDoneText});

    messages.clear();
    Select({1});  // the two-digit number only: nothing, no message
    page->OnResend();
    EXPECT_EQ(Sms().size(), 2u);
    EXPECT_TRUE(messages.empty());
    // With no selection at all the page prompts instead.
    Select({});
    page->OnResend();
    EXPECT_EQ(messages, std::vector<std::string>{"请先选择要重发的信息！"});
}

// Forwards the first selected record to numbers read from a text file, one per line. CR LF and LF
// both end a line, and the last line needs no line end. Surrounding spaces are trimmed. Lines that
// are not a full number, such as "123", "12", "abc" and "xyzw", are dropped, and a duplicate
// stays.
TEST_F(SmsForward, NumberFilesForwardTheFirstSelectedRecord) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> numbers;
    } cases[] = {
        {"five CR LF lines", "13900000001\r\n13900000002\r\n13900000003\r\n13900000004\r\n13900000005\r\n",
         {"13900000001", "13900000002", "13900000003", "13900000004", "13900000005"}},
        {"short line, last without line end", "123\r\n13900000001\r\n13900000002", {"13900000001", "13900000002"}},
        {"LF lines, blanks, a duplicate kept", "  13900000002 \n13900000001\n13900000002\nabc\n",
         {"13900000002", "13900000001", "13900000002"}},
        {"nothing valid", "12\r\nxyzw\r\n", {}},
    };
    // The record's name is not carried over: each queued row has an empty name cell and the
    // record's text.
    List({Rec(7, "接收短信", "13800000000", "转发的内容", "2008-05-01 10:00:00", "张三")}, {0});
    for (const Case& c : cases) {
        smsQueue->ImmediateList().Clear();
        testsupport::WriteFile(dir.file("n.txt"), c.bytes);
        chosen = dir.file("n.txt");
        // Queued ids run base, base+1 and on. For five numbers that is base through base+4, and
        // the next serial afterwards is base+8.
        const int base = CFileUtil::GetNextSerial(0) + 2;
        page->OnForwardFromText();
        const auto rows = Sms();
        ASSERT_EQ(rows.size(), c.numbers.size()) << c.name;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].cells[queue::kColNumber], c.numbers[i]) << c.name;
            EXPECT_EQ(Id(rows[i]), base + static_cast<int>(i)) << c.name;
            EXPECT_EQ(rows[i].cells[queue::kColNameOrFiles], "") << c.name;
            EXPECT_EQ(rows[i].cells[queue::kColText], "转发的内容") << c.name;
        }
        // One id block of k + 1 is used up, also for no number.
        EXPECT_EQ(CFileUtil::GetNextSerial(0), base + static_cast<int>(c.numbers.size()) + 3) << c.name;
    }
    smsQueue->ImmediateList().Clear();
    chosen = dir.file("missing.txt");  // cannot be opened: silently nothing
    page->OnForwardFromText();
    chosen.reset();  // cancelled
    page->OnForwardFromText();
    EXPECT_TRUE(Sms().empty());
    EXPECT_TRUE(messages.empty());
}

// Typed numbers and address-book numbers both reach the queue. The picker's "1" is dropped and a
// cancelled picker adds nothing, leaving four numbers in order.
TEST_F(SmsForward, TypedAndAddressBookNumbers) {
    List({Rec(7, "已发送短信", "13800000000", "内容")}, {0});
    {
        ScopedModalRun run([](CSkinDialog& d) {
            // static_cast assumes the only dialog this forward opens is the recipient dialog.
            auto& r = static_cast<CRecipientInputDlg&>(d);
            r.ShowForHook();
            r.m_editNumbers->setPlainText("13900000001\n13900000002");
            r.OnOK();
            return r.result();
        });
        page->OnForwardManually();
    }
    // SetLinkmanPicker hands back the previous picker, which is put back below so later code sees
    // it again.
    auto old = picker::SetLinkmanPicker(
        [](QWidget*) { return std::optional<std::vector<std::string>>({"13900000003", "1", "13900000004"}); });
    page->OnForwardFromAddressBook();
    picker::SetLinkmanPicker([](QWidget*) { return std::nullopt; });
    page->OnForwardFromAddressBook();  // cancelled
    picker::SetLinkmanPicker(std::move(old));
    std::vector<std::string> numbers;
    for (const auto& r : Sms()) numbers.push_back(r.cells[queue::kColNumber]);
    EXPECT_EQ(numbers, (std::vector<std::string>{"13900000001", "13900000002", "13900000003", "13900000004"}));

    // With no selection the general forward only prompts.
    Select({});
    page->OnForward();
    EXPECT_EQ(messages, std::vector<std::string>{"请先选择要转发信息的条目！"});
}

// The title dialog answered: cancelled, or OK with a new title; the preset it showed.
struct TitleAnswer {
    // Decides how the next title dialog is answered. It is read when the dialog opens, so a test
    // may flip it between forwards.
    bool ok = false;
    // The title the dialog showed before any edit.
    std::string preset;
    ScopedModalRun run{[this](CSkinDialog& d) {
        // dynamic_cast to a reference throws std::bad_cast if a different dialog opens, which
        // fails the test.
        auto& t = dynamic_cast<CMMSTitleDlg&>(d);
        t.ShowForHook();
        preset = codec::FromQ(t.m_editTitle->text());
        if (!ok) {
            t.OnCancel();
            return t.result();
        }
        t.m_editTitle->setText(codec::ToQ("新标题"));
        t.OnOK();
        return t.result();
    }};
};

// The title dialog comes first. Cancelled, nothing is queued. Answered, "12" is dropped and the
// two valid numbers are queued with consecutive ids, the record's file list and package, and the
// new title as text.
TEST_F(MmsForward, MmsForwardAsksTheTitleAndKeepsTheUploadedList) {
    List({MmsRec(4, "已发送彩信", "13900000004", "组\\包", "41-00.txt#41-00.gif#")}, {0});
    TitleAnswer title;
    std::vector<std::string> numbers{"13900000001", "12", "13900000002"};
    page->ForwardRecords(numbers);  // cancelled
    EXPECT_TRUE(Mms().empty());
    // The dialog offers the record's own title as preset.
    EXPECT_EQ(title.preset, "标题4");
    title.ok = true;
    const int base = CFileUtil::GetNextSerial(0) + 2;
    page->ForwardRecords(numbers);
    const auto rows = Mms();
    ASSERT_EQ(rows.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Id(rows[i]), base + i);
        EXPECT_EQ(rows[i].cells[queue::kColNumber], numbers[i == 0 ? 0 : 2]);
        EXPECT_EQ(rows[i].cells[queue::kColNameOrFiles], "41-00.txt#41-00.gif#");
        EXPECT_EQ(rows[i].cells[queue::kColText], "新标题");
        EXPECT_EQ(rows[i].cells[queue::kColPackage], "组\\包");
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(SmsForward, TheCountComesBackAfterTheForwardsProgress) {
    List({Rec(7, "已发送短信", "13800000000", "内容"), Rec(8, "接收短信", "13800000001", "其他")}, {0});
    std::vector<std::string> numbers;
    // 2·kBatchRows+1 numbers show up as 4001 in the label, so kBatchRows is 2000 and the forward
    // runs in three batches.
    for (std::size_t i = 0; i < 2 * recforward::kBatchRows + 1; ++i) numbers.push_back(std::to_string(13700000000LL + i));
    // Each pump takes 150 ms of the held clock: the label shows the progress from the second call.
    clk::SetSteadyFixed(0);
    std::vector<std::string> shown;
    // The probe runs at each event pump of the long action: it reads the count label and moves the
    // held clock on.
    CLongAction::SetPumpProbeForTest([&](int) {
        shown.push_back(codec::FromQ(CountLabel()));
        clk::AdvanceSteady(150);
    });
    page->ForwardRecords(numbers);
    CLongAction::SetPumpProbeForTest({});
    // The first pump still sees the count text; the label then shows 4000 and 4001 of 4001, and
    // the count comes back when the forward ends.
    EXPECT_EQ(shown, (std::vector<std::string>{"列表中显示信息2条。", "正在转发信息：4000/4001", "正在转发信息：4001/4001"}));
    EXPECT_EQ(CountLabel(), "列表中显示信息2条。");
    EXPECT_EQ(Sms().size(), numbers.size());
}

// An MMS record forwarded from the SMS page goes to the MMS queue after the title dialog, but
// without its file list.
TEST_F(SmsForward, MmsRecordOnTheSmsPageGoesWithoutFiles) {
    List({MmsRec(4, "已发送彩信", "13900000004", "包", "41-00.txt#")}, {0});
    TitleAnswer title;
    title.ok = true;
    std::vector<std::string> numbers{"13900000001"};
    page->ForwardRecords(numbers);
    const auto rows = Mms();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cells[queue::kColNameOrFiles], "");
    EXPECT_EQ(rows[0].cells[queue::kColText], "新标题");
}

// A received MMS cannot be forwarded. The menu action and a direct ForwardRecords both say so, and
// neither queues anything.
TEST_F(MmsForward, ReceivedMmsForwardIsRefused) {
    fs::create_directories(dir.file("recv/88"));
    List({MmsRec(1, "接收彩信", "13900000001", "", dir.file("recv/88"))}, {0});
    page->OnForward();
    std::vector<std::string> numbers{"13900000002"};
    page->ForwardRecords(numbers);
    EXPECT_EQ(messages, (std::vector<std::string>{recforward::kReceivedMmsText, recforward::kReceivedMmsText}));
    EXPECT_TRUE(Mms().empty());
}

// Resend and forward over real queue objects: bulk writer calls, their journal and a restart.
struct BulkResend : ::testing::Test {
    queuetest::Pages p;
    // Every progress call, as (done, total).
    std::vector<std::pair<std::size_t, std::size_t>> steps;
    std::size_t stopAfter = 0;  // 0: never stop
    // Returns false at the stopAfter-th call and true before it. With stopAfter 2, the first call
    // goes on and the second asks to stop.
    recforward::Progress progress = [this](std::size_t done, std::size_t total) {
        steps.emplace_back(done, total);
        return stopAfter == 0 || steps.size() < stopAfter;
    };
    BulkResend() { p.LoadBoth(); }

    // Counts the journal's add entries, which in these tests is one per writer call whatever its
    // row count.
    static std::size_t Additions(PendingQueues& q) {
        std::size_t n = 0;
        for (const auto& e : q.Journal().Read()) n += e.op == qjournal::kAdded ? 1 : 0;
        return n;
    }
    // Rows of a resend: every 500th number too short; a run of one text, then a text too long
    // for its field, then another run.
    static std::vector<recforward::RecordRow> Records(std::size_t n) {
        // For n = 4005 the short numbers fall at 7, 507, … 3507, eight rows in all. Row n/2
        // carries 600 'x', more than the text field holds.
        std::vector<recforward::RecordRow> rows;
        for (std::size_t i = 0; i < n; ++i)
            rows.push_back({"已发送短信", "名" + std::to_string(i), i % 500 == 7 ? "12" : std::to_string(13900000000LL + i),
                            i < n / 2 ? "前半" : i == n / 2 ? std::string(600, 'x') : "后半", "", ""});
        return rows;
    }
    // (number, name, text, id) of each row.
    static std::vector<std::string> Keys(rows::RowStore& s) {
        // Joins the number, name, text, id and type cells of each row, so a restart must bring
        // back all five unchanged.
        std::vector<std::string> out;
        for (const auto& r : s.Snapshot())
            out.push_back(r.cells[queue::kColNumber] + "|" + r.cells[queue::kColNameOrFiles] + "|" +
                          r.cells[queue::kColText] + "|" + r.cells[queue::kColId] + "|" + r.cells[queue::kColType]);
        return out;
    }
    // After a start without a save the list is what the journal holds.
    void ExpectSameAfterRestart(bool mms = false) {
        // The keys are taken before the restart and compared once both pages are loaded again.
        const auto before = Keys(mms ? p.mms->Immediate() : p.sms->Immediate());
        p.Restart();
        p.LoadBoth();
        EXPECT_EQ(Keys(mms ? p.mms->Immediate() : p.sms->Immediate()), before);
    }
};

TEST_F(BulkResend, SmsRowsGoInBatchesOfOneJournalEntryEachAndComeBackAfterARestart) {
    // With kBatchRows 2000, n is 4005. Progress comes after 2000, 4000 and 4005 input rows,
    // counting skipped rows too, and each of the three writer calls adds one journal entry.
    constexpr std::size_t n = 2 * recforward::kBatchRows + 5;
    const auto records = Records(n);
    const int before = CFileUtil::GetNextSerial(1);
    // No upload function is given, since SMS rows need none, and WritersOf gets only the SMS page.
    const auto res = recforward::ResendRecords(records, recforward::WritersOf(p.sms.get(), nullptr), nullptr, progress);
    EXPECT_FALSE(res.stopped);
    EXPECT_EQ(steps, (std::vector<std::pair<std::size_t, std::size_t>>{
                         {recforward::kBatchRows, n}, {2 * recforward::kBatchRows, n}, {n, n}}));
    EXPECT_EQ(Additions(*p.sms), 3u);
    // In order, each to its own number with its name and text, ids as one call per row gives.
    const auto rows = p.sms->Immediate().Snapshot();
    std::size_t at = 0;
    int id = before;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 500 == 7) continue;
        ASSERT_LT(at, rows.size());
        // Each queued id is three above the previous one, starting three above the serial read
        // before. Skipped short numbers take no id.
        id += 3;
        EXPECT_EQ(rows[at].cells[queue::kColNumber], records[i].number) << i;
        EXPECT_EQ(rows[at].cells[queue::kColNameOrFiles], records[i].name) << i;
        // The 600-character text is cut to 511 characters.
        EXPECT_EQ(rows[at].cells[queue::kColText], i == n / 2 ? std::string(511, 'x') : records[i].text) << i;
        EXPECT_EQ(rows[at].cells[queue::kColId], std::to_string(id)) << i;
        ++at;
    }
    EXPECT_EQ(at, rows.size());
    EXPECT_EQ(res.queued, static_cast<int>(rows.size()));
    // The serial afterwards is three above the last id.
    EXPECT_EQ(CFileUtil::GetNextSerial(1), id + 3);
    ExpectSameAfterRestart();
}

TEST_F(BulkResend, AStopAtABatchBoundaryKeepsExactlyTheFinishedBatches) {
    // 6000 rows with stopAfter 2: the second progress call asks to stop. The first two batches are
    // kept, each holding four of the short numbers, and the third is never written.
    constexpr std::size_t n = 3 * recforward::kBatchRows;
    stopAfter = 2;
    const auto res = recforward::ResendRecords(Records(n), recforward::WritersOf(p.sms.get(), nullptr), nullptr, progress);
    EXPECT_TRUE(res.stopped);
    EXPECT_EQ(steps.size(), 2u);
    const auto numbers = queuetest::Column(p.sms->Immediate(), queue::kColNumber);
    ASSERT_EQ(numbers.size(), 2 * recforward::kBatchRows - 8);  // four short numbers among them
    EXPECT_EQ(res.queued, static_cast<int>(numbers.size()));
    // The last queued number is the final row of the second batch.
    EXPECT_EQ(numbers.back(), std::to_string(13900000000LL + 2 * recforward::kBatchRows - 1));
    EXPECT_EQ(Additions(*p.sms), 2u);
    ExpectSameAfterRestart();

    // A stop asked for at the last call stops nothing.
    p.sms->Immediate().Clear();
    steps.clear();
    // Ten rows make one batch and one progress call, so a stop asked there has nothing left to
    // stop.
    stopAfter = 1;
    EXPECT_FALSE(recforward::ResendRecords(Records(10), recforward::WritersOf(p.sms.get(), nullptr), nullptr, progress)
                     .stopped);
}

// 2010 numbers with "abc" at index 3. 2009 are queued with consecutive ids from base, and the
// progress total counts only those 2009 valid numbers.
TEST_F(BulkResend, ForwardToManyNumbersInBatchesAndItsStop) {
    std::vector<std::string> numbers;
    for (std::size_t i = 0; i < recforward::kBatchRows + 10; ++i)
        numbers.push_back(i == 3 ? "abc" : std::to_string(13700000000LL + i));
    const recforward::RecordRow sms{"接收短信", "张三", "13800000000", "转发的内容", "", ""};
    const int base = CFileUtil::GetNextSerial(0) + 2;
    EXPECT_EQ(recforward::ForwardRecord(sms, numbers, "", false, recforward::WritersOf(p.sms.get(), p.mms.get()), progress),
              static_cast<int>(numbers.size() - 1));
    EXPECT_EQ(steps, (std::vector<std::pair<std::size_t, std::size_t>>{
                         {recforward::kBatchRows, numbers.size() - 1}, {numbers.size() - 1, numbers.size() - 1}}));
    EXPECT_EQ(Additions(*p.sms), 2u);
    const auto rows = p.sms->Immediate().Snapshot();
    ASSERT_EQ(rows.size(), numbers.size() - 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Past index 3, each queued row takes the input number one place further on, because "abc"
        // was dropped.
        EXPECT_EQ(rows[i].cells[queue::kColNumber], numbers[i < 3 ? i : i + 1]) << i;
        EXPECT_EQ(rows[i].cells[queue::kColId], std::to_string(base + static_cast<int>(i))) << i;
        EXPECT_EQ(rows[i].cells[queue::kColNameOrFiles], "") << i;
    }
    ExpectSameAfterRestart();

    // An MMS record: the file list and package go along; a stop after the first call.
    steps.clear();
    stopAfter = 1;
    const recforward::RecordRow mms{"已发送彩信", "", "13800000000", "旧标题", "组\\包", "a.txt#b.gif#"};
    // The stop asked at the first progress call keeps exactly the first batch of 2000 rows.
    EXPECT_EQ(recforward::ForwardRecord(mms, numbers, "新标题", true, recforward::WritersOf(p.sms.get(), p.mms.get()),
                                        progress),
              static_cast<int>(recforward::kBatchRows));
    EXPECT_EQ(Additions(*p.mms), 1u);
    const auto mrows = p.mms->Immediate().Snapshot();
    ASSERT_EQ(mrows.size(), recforward::kBatchRows);
    // Row 5 carries numbers[6] because "abc" was dropped. The package sits at index 7 of the queue
    // row, and the size reads "1K".
    EXPECT_EQ(mrows[5].cells, (std::vector<std::string>{"待发彩信", numbers[6], "a.txt#b.gif#", "新标题", "", "", "",
                                                        "组\\包", "", "", "1K", mrows[5].cells[queue::kColId]}));
    ExpectSameAfterRestart(true);
}

// Row 1's number "5" is dropped before any upload, and row 2's package 组\\无 is missing, so five
// rows upload. The third upload, for row 4, returns an empty list and that row is dropped, leaving
// rows 0, 3, 5 and 6.
TEST_F(BulkResend, MmsRowsAreUploadedOneByOneAndQueuedInBulk) {
    fs::create_directories(p.dir.file("MMSSink/组"));
    testsupport::WriteFile(p.dir.file("MMSSink/组/包.qmx"), std::string(1500, 'x'));
    std::vector<recforward::RecordRow> rows;
    for (int i = 0; i < 7; ++i)
        rows.push_back({"已发送彩信", "", i == 1 ? "5" : std::to_string(13900000000LL + i), "标题" + std::to_string(i),
                        i == 2 ? "组\\无" : "组\\包", ""});
    std::vector<std::string> uploaded;
    const recforward::UploadFn upload = [&](const std::string& path) {
        uploaded.push_back(path);
        // The fourth upload fails.
        return uploaded.size() == 3 ? std::string() : "f" + std::to_string(uploaded.size()) + ".txt#";
    };
    // Three rows a call, never held back for time.
    auto res = recforward::ResendRecords(rows, recforward::WritersOf(nullptr, p.mms.get()), upload, progress,
                                         {3, std::chrono::hours(1)});
    // Every upload gets the package's full path under g_strAppPath, with backslashes.
    EXPECT_EQ(uploaded, std::vector<std::string>(5, g_strAppPath + "\\MMSSink\\组\\包.qmx"));
    EXPECT_TRUE(res.missingPackage);
    EXPECT_EQ(res.queued, 4);
    // Progress is called once per input row, skipped rows included: seven calls.
    EXPECT_EQ(steps.size(), rows.size());  // one step per row
    const auto entries = p.mms->Journal().Read();
    ASSERT_EQ(entries.size(), 2u);
    // Three rows a call: rows 0, 3 and 5 in the first and row 6 in the second.
    EXPECT_EQ(entries[0].count, 3u);
    EXPECT_EQ(entries[1].count, 1u);
    const auto queued = p.mms->Immediate().Snapshot();
    ASSERT_EQ(queued.size(), 4u);
    const char* expected[][3] = {{"13900000000", "f1.txt#", "标题0"}, {"13900000003", "f2.txt#", "标题3"},
                                 {"13900000005", "f4.txt#", "标题5"}, {"13900000006", "f5.txt#", "标题6"}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(queued[i].cells[queue::kColNumber], expected[i][0]);
        EXPECT_EQ(queued[i].cells[queue::kColNameOrFiles], expected[i][1]);
        EXPECT_EQ(queued[i].cells[queue::kColText], expected[i][2]);
        EXPECT_EQ(queued[i].cells[queue::kColPackage], "组\\包");
        // The 1500-byte package shows as "2K".
        EXPECT_EQ(queued[i].cells[queue::kColSize], "2K");
        // Ids step by three between queued rows, as in the SMS resend.
        if (i) EXPECT_EQ(std::stoi(queued[i].cells[queue::kColId]), std::stoi(queued[i - 1].cells[queue::kColId]) + 3);
    }
    ExpectSameAfterRestart(true);

    // A stop after the fourth row: the uploads so far are queued, no more go up.
    p.mms->Immediate().Clear();
    uploaded.clear();
    steps.clear();
    // The fourth progress call follows row 3. Rows 0 and 3 are uploaded by then, and they are
    // queued at the stop although the batch of 100 is not full.
    stopAfter = 4;
    res = recforward::ResendRecords(rows, recforward::WritersOf(nullptr, p.mms.get()), upload, progress,
                                    {100, std::chrono::hours(1)});
    EXPECT_TRUE(res.stopped);
    EXPECT_EQ(uploaded.size(), 2u);
    EXPECT_EQ(queuetest::Column(p.mms->Immediate(), queue::kColNumber),
              (std::vector<std::string>{"13900000000", "13900000003"}));

    // A stop asked at the last row stops nothing: every row is queued.
    p.mms->Immediate().Clear();
    uploaded.clear();
    steps.clear();
    // The seventh call is the one after the last row.
    stopAfter = rows.size();
    res = recforward::ResendRecords(rows, recforward::WritersOf(nullptr, p.mms.get()), upload, progress,
                                    {100, std::chrono::hours(1)});
    EXPECT_FALSE(res.stopped);
    EXPECT_EQ(res.queued, 4);
    EXPECT_EQ(p.mms->Immediate().Count(), 4u);

    // Held back for no time: one call per upload.
    p.SaveBoth();
    // Additions must come to exactly this run's four entries, so the save left no earlier add
    // entries in the journal. With a zero hold, each uploaded row is written at once in its own
    // call.
    uploaded.clear();
    steps.clear();
    stopAfter = 0;
    res = recforward::ResendRecords(rows, recforward::WritersOf(nullptr, p.mms.get()), upload, progress,
                                    {100, std::chrono::milliseconds(0)});
    EXPECT_EQ(res.queued, 4);
    EXPECT_EQ(Additions(*p.mms), 4u);
}

// The uploaded rows of an MMS resend wait outside the queue at most the hold (1 s), counted from
// the first of them to wait; the steady clock is held and moved on by the uploads and the steps.
TEST_F(BulkResend, MmsRowsWaitAtMostTheHoldFromTheFirstWaitingRow) {
    // With 400 ms uploads, rows 0 to 3 are ready at 400, 800, 1200 and 1600 ms. At 1600 row 0 has
    // waited 1200 ms, past the hold, so the four go in one call before the fifth upload. Rows 4 to
    // 7 go the same way and rows 8 and 9 at the end: 4, 4, 2.
    struct Case {
        const char* name;
        std::size_t rows;
        int uploadMs;                 // each upload
        // In the second case the step after row 0 moves the clock from 100 to 1600 ms. Row 0 is
        // written alone before row 1 uploads, and rows 1 to 3 follow together: 1, 3.
        std::vector<int> stepMs;      // the progress after row i (none: 0)
        // In the third case rows 0 to 2 are ready by 900 ms. The 900 ms step after row 2 brings
        // row 0's wait to 1500 ms, so they go as three, then rows 3 and 4 as two.
        std::vector<std::uint32_t> calls;  // rows of each writer call
    } cases[] = {
        {"uploads 400 ms apart", 10, 400, {}, {4, 4, 2}},
        {"a slow step after the first row", 4, 100, {1500}, {1, 3}},
        {"a slow step after the third row", 5, 300, {0, 0, 900}, {3, 2}},
    };
    const recforward::Batching batching;
    // The traces above rely on the default one-second MMS hold.
    ASSERT_EQ(batching.mmsHold, std::chrono::milliseconds(1000));
    queuetest::ClockGuard clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh pages for each case, so its journal holds only its own calls.
        queuetest::Pages q;
        q.LoadBoth();
        fs::create_directories(q.dir.file("MMSSink"));
        testsupport::WriteFile(q.dir.file("MMSSink/包.qmx"), std::string(100, 'x'));
        std::vector<recforward::RecordRow> rows;
        std::vector<std::string> numbers;
        for (std::size_t i = 0; i < c.rows; ++i) {
            numbers.push_back(std::to_string(13900000000LL + i));
            rows.push_back({"已发送彩信", "", numbers.back(), "标题", "包", ""});
        }
        clk::SetSteadyFixed(0);
        std::vector<std::int64_t> uploadedAt;
        const recforward::UploadFn upload = [&](const std::string&) {
            // The oldest row not yet queued has waited less than the hold when an upload begins.
            const std::size_t queued = q.mms->Immediate().Count();
            if (queued < uploadedAt.size()) {
                EXPECT_LT(clk::SteadyMs() - uploadedAt[queued], 1000) << "row " << queued << " at upload " << uploadedAt.size();
            }
            clk::AdvanceSteady(c.uploadMs);
            uploadedAt.push_back(clk::SteadyMs());
            return std::string("f.txt#");
        };
        const recforward::Progress step = [&](std::size_t done, std::size_t) {
            // done counts from 1, so done − 1 picks the step after that row; rows past the list
            // add no time.
            if (done - 1 < c.stepMs.size()) clk::AdvanceSteady(c.stepMs[done - 1]);
            return true;
        };
        const auto res =
            recforward::ResendRecords(std::move(rows), recforward::WritersOf(nullptr, q.mms.get()), upload, step, batching);
        EXPECT_EQ(res.queued, static_cast<int>(c.rows));
        std::vector<std::uint32_t> calls;
        for (const auto& e : q.mms->Journal().Read())
            if (e.op == qjournal::kAdded) calls.push_back(e.count);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(queuetest::Column(q.mms->Immediate(), queue::kColNumber), numbers);
    }
}

// The MMS page resends through a real FTP server.
struct MmsResend : MmsForward {
    testsupport::FtpServerFixture ftp{-1, dir.file("ftproot")};
    MmsResend() {
        EXPECT_TRUE(ftp.ok()) << ftp.Stderr();
        UsePort(ftp.port());
        ftp::SetTimeouts({5000, 5000, 5000});
        // The wall clock and g_nSerialNo are fixed so the uploaded file names expected below are
        // known in advance.
        clk::SetFixed(2026, 11, 6, 14, 3, 9);
        g_nSerialNo = 40;
    }
    // The default timeouts are restored after each test.
    ~MmsResend() override { ftp::SetTimeouts({}); }
    static void UsePort(int port) {
        // Only the server, port and user fields change; the rest of the login stays.
        LoginInfo info = GetLoginInfo();
        info.strFtpServer = "127.0.0.1";
        info.nFtpPort = port;
        info.strFtpUser = testsupport::FtpServerFixture::kWriter;
        info.strFtpPassword = testsupport::FtpServerFixture::kWriterPassword;
        SetLoginInfo(info);
    }
    // A library package of one text frame.
    void Package(const std::string& name, const std::string& text) {
        // Saved into the library as name.qmx, the form a record's package field names without the
        // extension.
        CMMSPackage maker;
        maker.m_strWorkFolder = dir.file("make");
        fs::create_directories(maker.m_strWorkFolder);
        maker.New();
        maker.SetText(0, text, 0);
        fs::create_directories(dir.file("MMSSink"));
        ASSERT_EQ(maker.Save(dir.file("MMSSink/" + name + ".qmx"), 0), 1);
    }
};

// The record with number "5" is skipped. The other two upload their package under serials 40 and
// 41 and are queued with the new file lists in place of the old one.
TEST_F(MmsResend, EachRowUploadsUnderItsOwnSerialAndIsQueued) {
    Package("pkg", "正文");
    List({MmsRec(1, "已发送彩信", "13900000001", "pkg", "old-00.txt#"), MmsRec(2, "发送失败彩信", "13900000002", "pkg"),
          MmsRec(3, "已发送彩信", "5", "pkg")},
         {0, 1, 2});
    // The window keeps serving its timers during the uploads, and the label shows the progress.
    std::set<std::string> shown;
    // The 1 ms timer only fires if the page keeps pumping events during the resend; each firing
    // records the label text.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { shown.insert(codec::FromQ(CountLabel())); });
    watch.start(1);
    page->OnResend();
    watch.stop();
    ASSERT_TRUE(DrainUi());
    EXPECT_EQ(messages, std::vector<std::string>{recforward::kResendDoneText});
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const std::string& t) { return t.rfind("正在重发信息：", 0) == 0; }))
        << testing::PrintToString(shown);
    // Once the resend ends, the label shows the count of listed records again.
    EXPECT_EQ(CountLabel(), "列表中显示信息3条。");
    const auto rows = Mms();
    ASSERT_EQ(rows.size(), 2u);
    // The same second, two serials: two prefixes, both uploaded.
    std::set<std::string> lists;
    for (const auto& r : rows) {
        lists.insert(r.cells[queue::kColNameOrFiles]);
        EXPECT_EQ(r.cells[queue::kColPackage], "pkg");
        EXPECT_EQ(r.cells[queue::kColTime], "");
    }
    // The two lists differ only in their leading serial, because the clock is held within one
    // second.
    EXPECT_EQ(lists, (std::set<std::string>{"401106140309-00.txt#", "411106140309-00.txt#"}));
    // The text frame reaches the server encoded in GBK.
    EXPECT_EQ(ftp.ReadRemote("401106140309-00.txt"), codec::ToGbk("正文"));
    EXPECT_TRUE(ftp.HasRemote("411106140309-00.txt"));
    // The two uploads took serials 40 and 41, leaving 42.
    EXPECT_EQ(g_nSerialNo.load(), 42);
    EXPECT_TRUE(fs::is_empty(dir.file("MMSListTemp")));
}

// Nothing uploads when the package is missing. One message covers both rows, and the serial stays
// at 40.
TEST_F(MmsResend, FailedUploadAndMissingPackageQueueNothing) {
    Package("pkg", "正文");
    List({MmsRec(1, "已发送彩信", "13900000001", "gone"), MmsRec(2, "已发送彩信", "13900000002", "gone")}, {0, 1});
    page->OnResend();
    ASSERT_TRUE(DrainUi());
    EXPECT_EQ(messages, std::vector<std::string>{recforward::kNoPackageText});
    EXPECT_EQ(g_nSerialNo.load(), 40);  // nothing went up

    messages.clear();
    List({MmsRec(3, "已发送彩信", "13900000003", "pkg")}, {0});
    int closed = 0;
    {
        testsupport::FtpServerFixture probe;
        // A server is started only to learn a port, and it is gone when the scope closes.
        closed = probe.port();
    }
    UsePort(closed);  // nobody listens: the upload fails with its message and uses no serial
    page->OnResend();
    ASSERT_TRUE(DrainUi());
    EXPECT_EQ(messages, std::vector<std::string>{"提交彩信文件时，连接服务器失败。"});
    EXPECT_EQ(g_nSerialNo.load(), 40);
    EXPECT_TRUE(Mms().empty());

    // The server refuses the user: the same.
    messages.clear();
    UsePort(ftp.port());
    LoginInfo info = GetLoginInfo();
    // With the reader account the upload fails at opening the remote file, and again no serial is
    // used.
    info.strFtpUser = testsupport::FtpServerFixture::kReader;
    info.strFtpPassword = testsupport::FtpServerFixture::kReaderPassword;
    SetLoginInfo(info);
    List({MmsRec(4, "已发送彩信", "13900000004", "pkg")}, {0});
    page->OnResend();
    ASSERT_TRUE(DrainUi());
    EXPECT_EQ(messages, std::vector<std::string>{"提交彩信文件时，打开目标文件失败。"});
    EXPECT_EQ(g_nSerialNo.load(), 40);
    EXPECT_TRUE(Mms().empty());

    // The next upload that goes up takes the number.
    messages.clear();
    UsePort(ftp.port());
    List({MmsRec(5, "已发送彩信", "13900000005", "pkg")}, {0});
    page->OnResend();
    ASSERT_TRUE(DrainUi());
    EXPECT_EQ(messages, std::vector<std::string>{recforward::kResendDoneText});
    ASSERT_EQ(Mms().size(), 1u);
    // The first successful upload takes serial 40, which the failures before it left free.
    EXPECT_EQ(Mms()[0].cells[queue::kColNameOrFiles], "401106140309-00.txt#");
    EXPECT_EQ(g_nSerialNo.load(), 41);
    LoadSerialNo();  // "流水号" as saved
    EXPECT_EQ(g_nSerialNo.load(), 41);
}

}  // namespace
