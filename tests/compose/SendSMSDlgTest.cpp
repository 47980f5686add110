// The send paths of the send-SMS page against the SMS pending page's queues, the balance asked
// of the in-process platform simulator.
#include "compose/CyclePeriodDlg.h"
#include "compose/MultiLineEdit.h"
#include "compose/PickerHooks.h"
#include "compose/RecipientInputDlg.h"
#include "compose/WapPushHelpDlg.h"
#include "compose/RecipientList.h"
#include "compose/SendListImport.h"
#include "compose/SendSMSDlg.h"
#include "compose/SmsCompose.h"
#include "compose/TimedSendDlg.h"
#include "core/Globals.h"
#include "core/LoginSettings.h"
#include "core/PlatformClient.h"
#include "core/QueueJournal.h"
#include "core/QueueRow.h"
#include "core/SMSSendingListDlg.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/Seams.h"
#include "platform/TextCodec.h"
#include "support/PowerCut.h"
#include "support/TestSupport.h"
#include "tools/platform-sim/PlatformSim.h"
#include "uikit/SkinCheckBox.h"
#include "uikit/SkinEdit.h"

#include <QRadioButton>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <cstring>
#include <set>

using codec::FromQ;
using codec::ToQ;

namespace {
// Each SendFixture starts a new simulator account and a new temp app directory. The constructor's
// order matters: the SMS and MMS servers point at the simulator, the global number prefix is
// cleared, and the queue page is built and published in g_pSMSSendingListDlg, all before the send
// page exists. A sender name file written here is therefore already on disk when the page is
// built.
struct SendFixture {
    testsupport::TempAppDir dir;
    platformsim::PlatformSim sim;
    std::vector<std::string> messages, standard;
    // The box seam stores the text and this depth together. Tests use them to check that no wait
    // cursor is up while a question or message shows.
    std::set<int> messageCursors;  // wait cursors shown at the messages
    // This value is what every message box returns. 1 answers a question with yes, and 0 turns
    // down the empty-text question in ImmediateRefusals.
    int answer = 1;
    seam::ScopedMessageBox box{[this](const std::string& t, int) {
        messages.push_back(t);
        messageCursors.insert(testsupport::WaitCursorDepth());
        return answer;
    }};
    seam::ScopedStandardBox stdBox{[this](const std::string& t) { standard.push_back(t); }};
    std::unique_ptr<CSMSSendingListDlg> queue;
    std::unique_ptr<CSendSMSDlg> page;

    // The balance becomes the simulator account's remaining message count. A non-empty senderFile
    // is written to "SM.mp", and the page loads its sender name from there when it is constructed.
    explicit SendFixture(int balance = 1000, const std::string& senderFile = {}) {
        http::GlobalInit();
        EXPECT_TRUE(sim.Start());
        sim.AddAccount({"E-1", "user", "pw", {}, balance, 0});
        LoginInfo li = GetLoginInfo();
        li.strSmsServer = sim.HostPort();
        li.strMmsServer = sim.HostPort();
        SetLoginInfo(li);
        SetLoginCredentials("E-1", "user", "pw", "01");
        if (!senderFile.empty()) testsupport::WriteFile(dir.file("SM.mp"), senderFile);
        // The prefix is a process-wide global that ScheduledSends sets with strcpy. It is zeroed
        // here and in the destructor so that no case inherits another's prefix.
        std::memset(g_SysInfo.szNumberPrefix, 0, sizeof g_SysInfo.szNumberPrefix);
        queue = std::make_unique<CSMSSendingListDlg>();
        g_pSMSSendingListDlg = queue.get();
        // Lists 2 and 3 are the timed and cyclic queues. List 1 is the immediate queue; see
        // Rows(kind + 1) in the wait cursor test.
        queue->List(2).Clear();
        queue->List(3).Clear();
        page = std::make_unique<CSendSMSDlg>();
    }
    // Teardown runs in reverse. The page goes first, while g_pSMSSendingListDlg still points at a
    // live queue, and the global is nulled before the queue itself is destroyed.
    ~SendFixture() {
        page.reset();
        g_pSMSSendingListDlg = nullptr;
        queue.reset();
        std::memset(g_SysInfo.szNumberPrefix, 0, sizeof g_SysInfo.szNumberPrefix);
        sim.Stop();
    }
    // Entries are added to whatever the list already holds. A successful send empties the list, so
    // a second Setup after a send, as in WapPushStep, starts from an empty list.
    void Setup(const std::string& text, std::vector<std::string> entries) {
        page->m_editContent->SetText(ToQ(text));
        page->Recipients()->AddEntries(entries);
    }
    // Returns a copy of the rows of queue list 1, 2 or 3, so later changes to the queue do not
    // alter it.
    std::vector<rows::RowData> Rows(int list) { return queue->List(list).Snapshot(); }
    static std::string Cell(const rows::RowData& r, int c) { return r.cells[c]; }
};

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}
}  // namespace

// QueuedNumber takes the global prefix and a typed entry. It returns the text to queue, or "" when
// the number is refused.
TEST(SendSMSDlg, QueuedNumberFillsTheFieldWidthWithThePrefixAndNoMore) {
    const std::string digits16(16, '8');
    struct Case {
        const char* prefix;
        std::string entry;
        std::string queued;  // empty: refused
    };
    // The limit is the 19-byte number field, counted in GBK after blanks are trimmed. "中" is 2 GBK
    // bytes, so "中" with 17 digits is 19 bytes and fits, even though it is 20 bytes in UTF-8. Any
    // non-digit in the entry, as in "12a", refuses it.
    const Case cases[] = {
        {"+86", digits16, "+86" + digits16},                    // 19 bytes: the field's width
        {"+86", digits16 + "8", ""},                            // 20
        {"+86", " " + digits16 + "\t", "+86" + digits16},       // blanks are not counted
        {"中", digits16 + "8", "中" + digits16 + "8"},          // 19 GBK bytes, 20 UTF-8 bytes
        {"中", digits16 + "88", ""},                            // 20 GBK bytes
        {"", std::string(19, '8'), std::string(19, '8')},
        {"", std::string(20, '8'), ""},
        {"+86", "12a", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compose::QueuedNumber(c.prefix, c.entry), c.queued) << c.prefix << "|" << c.entry;
}

// The immediate send joins the text and the sender name. Up to 200 GBK bytes fit one row; at 201
// and above the text becomes a long text. The list holds one invalid entry ("abc") and one padded
// entry, so two rows are queued.
TEST(SendSMSDlg, ImmediateLengthsIdsAndLongTexts) {
    struct Case {
        std::string text, sender;
        bool longText;
    } cases[] = {
        {std::string(196, 'a'), "ABCD", false},  // 200 bytes with the name: queued whole
        {std::string(197, 'a'), "ABCD", true},   // 201 bytes
        {Repeat("中", 100) + "x", "", true},     // 201 bytes of Chinese text
    };
    for (const Case& c : cases) {
        SendFixture f;
        f.page->m_editSenderName->setText(ToQ(c.sender));
        f.Setup(c.text, {"13800000001", "abc", " 13800000002 "});
        f.page->OnBtnSendNow();
        EXPECT_EQ(f.messages, std::vector<std::string>{"已将要发送的短消息加入了发送队列！"});
        const auto rows = f.Rows(1);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(f.Cell(rows[0], queue::kColNumber), "13800000001");
        EXPECT_EQ(f.Cell(rows[1], queue::kColNumber), "13800000002");  // queued trimmed
        const int id0 = std::stoi(f.Cell(rows[0], queue::kColId));
        EXPECT_EQ(std::stoi(f.Cell(rows[1], queue::kColId)), id0 + 1);
        // The sender name is appended after the text, not before it.
        const std::string full = c.text + c.sender;
        if (!c.longText) {
            EXPECT_EQ(f.Cell(rows[0], queue::kColText), full);
        } else {
            // The marker holds the first id, the rows the next ones.
            const int marker = id0 - 1;
            // A long text's row holds only its first 140 GBK bytes, cut on a character boundary,
            // followed by the marker <<#<id>#>. The whole text is written in GBK to
            // SMSText/<id>.txt.
            const std::string head = codec::FromGbk(codec::CutGbkBytes(codec::ToGbk(full), 140));
            EXPECT_EQ(f.Cell(rows[0], queue::kColText), head + "<<#<" + std::to_string(marker) + ">#>");
            EXPECT_EQ(testsupport::ReadFile(f.dir.file("SMSText/" + std::to_string(marker) + ".txt")),
                      codec::ToGbk(full));
        }
        // After a successful send the recipient list is emptied and the label counts zero
        // recipients.
        EXPECT_EQ(f.page->Recipients()->GetCount(), 0);
        EXPECT_EQ(FromQ(f.page->m_labelLength->text()).rfind("当前设定 0 个发送对象；", 0), 0u);
    }
}

// A long text whose file does not reach the disk is said, and nothing is queued.
TEST(SendSMSDlg, LongTextWhoseFileFailsQueuesNothing) {
    // The recorder makes the next sync of a file under SMSText fail. The long text (101 × 2 = 202
    // GBK bytes) cannot be saved, so no row may point at it.
    SendFixture f;
    powercut::Recorder rec(f.dir.path());
    rec.FailNext(powercut::Op::Sync, "SMSText");
    f.Setup(Repeat("中", 101), {"13800000001"});
    f.page->OnBtnSendNow();
    EXPECT_EQ(f.messages, std::vector<std::string>{"长短信内容文件写入失败，短信未加入发送队列！请检查程序目录是否可以写入。"});
    EXPECT_TRUE(f.Rows(1).empty());
    // The recipients stay, so the user can send again once the directory is writable.
    EXPECT_EQ(f.page->Recipients()->Entries(), std::vector<std::string>{"13800000001"});
}

// 优先发送: the numbers go to the top as an insert at the top per number would leave them (the
// last first), in one journal entry, and come back so after a restart without a save.
TEST(SendSMSDlg, PriorityRowsAtTheTopSurviveARestart) {
    SendFixture f;
    // An existing row with id 7 shows that the priority rows are placed above rows already queued.
    f.queue->AddSMSItem(7, "13900000000", {}, "earlier", {}, 0);
    f.page->m_checkPriority->setChecked(true);
    f.Setup("hello", {"13800000001", "13800000002", "13800000003"});
    f.page->OnBtnSendNow();
    const auto numbers = [](const std::vector<rows::RowData>& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r.cells[queue::kColNumber]);
        return out;
    };
    // The entries were 1, 2, 3, and they end up 3, 2, 1 above the earlier row, as if each number
    // had been inserted at the top in turn.
    const std::vector<std::string> expected{"13800000003", "13800000002", "13800000001", "13900000000"};
    const auto rows = f.Rows(1);
    EXPECT_EQ(numbers(rows), expected);
    ASSERT_EQ(rows.size(), 4u);
    // Ids are still given in entry order. The top row, the last entry, has the first entry's id
    // plus 2.
    EXPECT_EQ(std::stoi(f.Cell(rows[0], queue::kColId)), std::stoi(f.Cell(rows[2], queue::kColId)) + 2);
    // The journal has two entries: one from AddSMSItem and one for the whole three-row priority
    // batch.
    EXPECT_EQ(f.queue->Queues().Journal().Read().size(), 2u);  // one entry per writer call

    // A second queue page loads from the journal alone. This shows the reversed order was
    // journaled as it stands, with no save needed.
    CSMSSendingListDlg restarted;
    restarted.LoadQueues();
    EXPECT_EQ(numbers(restarted.List(1).Snapshot()), expected);
}

// A send or an import whose rows cannot reach the disk queues nothing, and the page says so.
TEST(SendSMSDlg, AQueueThatCannotBeWrittenQueuesNoneAndSaysSo) {
    // Both the page's own send and a list import through sendlist::QueuePairs must queue nothing
    // when the journal cannot be written.
    SendFixture f;
    f.Setup("hello", {"13800000001", "13800000002"});
    {
        powercut::Recorder rec(f.dir.path());
        // A failed write of the immediate queue's journal makes OnBtnSendNow show
        // kQueueWriteFailedText. That is the only message expected below.
        rec.FailNext(powercut::Op::Write, "SMSMsgWS.dat.jnl");
        f.page->OnBtnSendNow();
        // A failed sync gives the import kQueueWriteFailed as its return value and shows no box,
        // since messages holds just one text.
        rec.FailNext(powercut::Op::Sync, "SMSMsgWS.dat.jnl");
        EXPECT_EQ(sendlist::QueuePairs({{"13800000003", "导入"}}, {160, {}}), sendlist::kQueueWriteFailed);
    }
    EXPECT_EQ(f.messages, std::vector<std::string>{kQueueWriteFailedText});
    EXPECT_TRUE(f.Rows(1).empty());
    EXPECT_EQ(f.page->Recipients()->GetCount(), 2);  // kept for another try
    // Once the recorder is gone the same import queues its one pair, so nothing from the failed
    // attempts blocked the queue.
    EXPECT_EQ(sendlist::QueuePairs({{"13800000003", "导入"}}, {160, {}}), 1);
}

// Each case is refused at a different check: no valid number, a balance below the number of
// recipients, the empty-text question, or the 250-unit length limit. Units are characters, so 250
// "中" pass even though they are 500 GBK bytes.
TEST(SendSMSDlg, ImmediateRefusals) {
    struct Case {
        const char* name;
        int balance;
        std::string text;
        std::vector<std::string> entries;
        int answer;
        std::vector<std::string> messages;
        std::size_t rows;
    } cases[] = {
        {"no entry", 1000, "t", {}, 1, {"还没有指定短信接收对象！"}, 0},
        {"all invalid", 1000, "t", {"ab", "12"}, 1, {"还没有指定短信接收对象！"}, 0},
        {"wider than the number field", 1000, "t", {"12345678901234567890"}, 1, {"还没有指定短信接收对象！"}, 0},
        {"short balance", 1, "t", {"13800000001", "13800000002"}, 1, {"剩余可发送短信条数不够！"}, 0},
        {"empty text, cancel", 1000, "", {"13800000001"}, 0, {"真的要发送一个空消息吗？"}, 0},
        {"empty text, ok", 1000, "", {"13800000001"}, 1,
         {"真的要发送一个空消息吗？", "已将要发送的短消息加入了发送队列！"}, 1},
        {"250 units", 1000, Repeat("中", 250), {"13800000001"}, 1, {"已将要发送的短消息加入了发送队列！"}, 1},
        {"251 units", 1000, Repeat("中", 251), {"13800000001"}, 1,
         {"发送长度过长（最长250字），请删除一部分后再发送！"}, 0},
    };
    for (const Case& c : cases) {
        SendFixture f(c.balance);
        f.answer = c.answer;
        f.Setup(c.text, c.entries);
        f.page->OnBtnSendNow();
        EXPECT_EQ(f.messages, c.messages) << c.name;
        const auto rows = f.Rows(1);
        ASSERT_EQ(rows.size(), c.rows) << c.name;
        if (c.rows == 0) {
            EXPECT_EQ(f.page->Recipients()->Entries(), c.entries) << c.name;  // the list stays
            // A refused send leaves the list as typed and never creates SmsIndex.dat.
            EXPECT_FALSE(QFile::exists(QString::fromStdString(f.dir.file("SmsIndex.dat")))) << c.name;
        } else if (c.text.empty()) {
            // An accepted empty text is queued as three spaces.
            EXPECT_EQ(f.Cell(rows[0], queue::kColText), "   ");
        }
    }
    // A failed balance request counts as -1.
    SendFixture f;
    // With the simulator stopped the balance request fails. The page counts this as -1 and refuses
    // with the short-balance message even for one recipient.
    f.sim.Stop();
    f.Setup("t", {"13800000001"});
    f.page->OnBtnSendNow();
    EXPECT_EQ(f.messages, std::vector<std::string>{"剩余可发送短信条数不够！"});
}

TEST(SendSMSDlg, WapPushStep) {
    struct Case {
        std::string in, out;
        bool wap;
    } cases[] = {
        {"<http://a.b/c>###999###<t>", "<a.b/c>###999###<t>", true},
        {"<HTTP://a.b/c>###999###<t>", "<a.b/c>###999###<t>", true},
        {"1234http://x>###999###<t>", "1234x>###999###<t>", true},   // index 4
        {"12345http://x>###999###<t>", "12345http://x>###999###<t>", true},  // index 5 stays
        {"http://x>###999###<t>", "http://x>###999###<t>", true},    // index 0 stays
        {">###999###<http://x", ">###999###<http://x", false},       // begins with the mark
        {"中http://x>###999###<t", "中x>###999###<t", true},          // byte index 2
    };
    for (const Case& c : cases) {
        std::string t = c.in;
        bool wap = false;
        SendFixture f;
        EXPECT_EQ(f.page->PrepareMessageText(t, wap), 1);
        EXPECT_EQ(t, c.out) << c.in;
        EXPECT_EQ(wap, c.wap) << c.in;
    }
    // A WAP Push text gets no sender name; a plain one does.
    SendFixture f;
    f.page->m_editSenderName->setText("Me");
    f.Setup("<http://x>###999###<t>", {"13800000001"});
    f.page->OnBtnSendNow();
    f.Setup(">###999###<t", {"13800000001"});
    f.page->OnBtnSendNow();
    const auto rows = f.Rows(1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(f.Cell(rows[0], queue::kColText), "<x>###999###<t>");
    EXPECT_EQ(f.Cell(rows[1], queue::kColText), ">###999###<tMe");
}

TEST(SendSMSDlg, ScheduledSends) {
    // The clock is fixed one day before a year change. The timed dialog's default, accepted with
    // OK, is 24 hours later, which is the "2027-01-01 10:15:30" expected below.
    clk::SetFixed(2026, 12, 31, 10, 15, 30);
    struct Case {
        const char* name;
        bool cyclic;
        std::string text, sender;
        std::vector<std::string> entries;
        std::string prefix;
        std::vector<std::string> messages;
        // Timed and cyclic sends queue one row, with the valid numbers joined by single spaces and
        // each given the prefix. Their limit is 500 GBK bytes of text and 511 bytes with the name.
        // For example, 494 + 8 and 500 + 11 pass, while 501 + 0 and 500 + 12 are refused.
        std::string numbers, queuedText, schedule;
    } cases[] = {
        {"timed, prefix, blanks", false, "hi", "", {"13800000001", "x", " 13800000002"}, "+86",
         {"已将要发送的短消息加入了发送队列！"}, "+8613800000001 +8613800000002", "hi", "2027-01-01 10:15:30"},
        {"cyclic daily", true, "hi", "S", {"13800000001"}, "", {"已将要发送的短消息加入了发送队列！"},
         "13800000001", "hiS", "[每日]9时0分"},
        {"empty text", false, "", "", {"13800000001"}, "",
         {"真的要发送一个空消息吗？", "已将要发送的短消息加入了发送队列！"}, "13800000001", "   ",
         "2027-01-01 10:15:30"},
        {"494 bytes and an 8-byte name", false, std::string(494, 'a'), "【星帆】", {"13800000001"}, "",
         {"已将要发送的短消息加入了发送队列！"}, "13800000001", std::string(494, 'a') + "【星帆】",
         "2027-01-01 10:15:30"},
        {"500 bytes and the name to 511", false, Repeat("中", 250), Repeat("x", 11), {"13800000001"}, "",
         {"已将要发送的短消息加入了发送队列！"}, "13800000001", Repeat("中", 250) + Repeat("x", 11),
         "2027-01-01 10:15:30"},
        {"text over 500 bytes", false, std::string(501, 'a'), "", {"13800000001"}, "",
         {"发送长度过长（最长500字节），请删除一部分后再发送！"}, "", "", ""},
        {"name past the field", false, std::string(500, 'a'), Repeat("x", 12), {"13800000001"}, "",
         {"发送长度过长（最长500字节），请删除一部分后再发送！"}, "", "", ""},
        {"all invalid", true, "hi", "", {"ab"}, "", {"还没有指定短信接收对象！"}, "", "", ""},
    };
    for (const Case& c : cases) {
        SendFixture f;
        std::strcpy(g_SysInfo.szNumberPrefix, c.prefix.c_str());
        f.page->m_editSenderName->setText(ToQ(c.sender));
        f.Setup(c.text, c.entries);
        if (c.cyclic) {
            f.page->m_editSenderName->setText(ToQ(c.sender));
            int runs = 0;
            // The hook answers the cyclic dialog with radio 3, which the expected schedule shows
            // as daily. runs counts how often the dialog opened.
            ScopedModalRun run([&](CSkinDialog& d) {
                ++runs;
                auto& p = static_cast<CCyclePeriodDlg&>(d);
                p.m_radio[3]->click();
                p.OnOK();
                return p.result();
            });
            f.page->OnBtnSendCyclic();
            // With no valid number the cyclic dialog is never opened, because the recipient check
            // comes first.
            EXPECT_EQ(runs, c.numbers.empty() ? 0 : 1) << c.name;
        } else {
            ScopedModalRun run([](CSkinDialog& d) {
                d.OnOK();
                return d.result();
            });
            f.page->OnBtnSendTimed();
        }
        EXPECT_EQ(f.messages, c.messages) << c.name;
        // The schedule string is cleared after every attempt, whether or not it queued.
        EXPECT_TRUE(f.page->m_strSchedule.empty());
        // Timed rows go to list 2 and cyclic rows to list 3.
        const auto rows = f.Rows(c.cyclic ? 3 : 2);
        if (c.numbers.empty()) {
            EXPECT_TRUE(rows.empty()) << c.name;
            EXPECT_EQ(f.page->Recipients()->GetCount(), static_cast<int>(c.entries.size()));
            continue;
        }
        ASSERT_EQ(rows.size(), 1u) << c.name;
        EXPECT_EQ(f.Cell(rows[0], queue::kColNumber), c.numbers) << c.name;
        EXPECT_EQ(f.Cell(rows[0], queue::kColText), c.queuedText) << c.name;
        EXPECT_EQ(f.Cell(rows[0], queue::kColTime), c.schedule) << c.name;
        EXPECT_EQ(f.page->Recipients()->GetCount(), 0);
    }
    // Cancel of the dialog queues nothing and keeps the list.
    SendFixture f;
    f.Setup("hi", {"13800000001"});
    // Cancel in the timed dialog leaves queue 2 empty and keeps the one entry.
    ScopedModalRun run([](CSkinDialog& d) {
        d.OnCancel();
        return d.result();
    });
    f.page->OnBtnSendTimed();
    EXPECT_TRUE(f.Rows(2).empty());
    EXPECT_EQ(f.page->Recipients()->GetCount(), 1);
    // The fixed clock is global and is restored for later tests.
    clk::Reset();
}

// The wait cursor from the numbers' check through the balance query, and again over the
// queueing and the list's reset (the list's own inside it); none at any question or message.
TEST(SendSMSDlg, WaitCursorOverTheSendsButNotTheirQuestions) {
    const std::vector<std::string> entries{"13800000001", "13800000002"};
    // SCOPED_TRACE labels failures with the kind. Rows(kind + 1) maps the three kinds onto queue
    // lists 1, 2 and 3.
    for (const int kind : {0, 1, 2}) {  // immediate with an empty text, timed, cyclic
        SCOPED_TRACE(kind);
        SendFixture f;
        f.Setup(kind == 0 ? "" : "hi", entries);
        std::set<int> reset, asked;
        int balance = -1;
        // The model reset fires when the list is cleared after queueing. The depth recorded there
        // must include both the page's cursor and the list's own.
        QObject::connect(f.page->Recipients()->Model(), &QAbstractItemModel::modelReset,
                         [&] { reset.insert(testsupport::WaitCursorDepth()); });
        ScopedModalRun run([&](CSkinDialog& d) {
            asked.insert(testsupport::WaitCursorDepth());
            if (auto* p = dynamic_cast<CCyclePeriodDlg*>(&d)) p->m_radio[3]->click();
            d.OnOK();
            return d.result();
        });
        if (kind == 0) {
            // Runs while the balance is asked off the UI thread.
            QTimer::singleShot(0, [&] { balance = testsupport::WaitCursorDepth(); });
            f.page->OnBtnSendNow();
            EXPECT_EQ(balance, 1);
            EXPECT_EQ(f.messages, (std::vector<std::string>{"真的要发送一个空消息吗？", "已将要发送的短消息加入了发送队列！"}));
        } else {
            if (kind == 1) f.page->OnBtnSendTimed();
            else f.page->OnBtnSendCyclic();
            // The timed and cyclic dialogs open with no wait cursor.
            EXPECT_EQ(asked, std::set<int>{0});
            EXPECT_EQ(f.messages, std::vector<std::string>{"已将要发送的短消息加入了发送队列！"});
        }
        EXPECT_EQ(f.Rows(kind + 1).size(), kind == 0 ? 2u : 1u);
        EXPECT_EQ(reset, std::set<int>{2});
        EXPECT_EQ(f.messageCursors, std::set<int>{0});
        // Every cursor pushed by the sends has been popped again.
        EXPECT_EQ(testsupport::WaitCursorDepth(), 0);
    }
    // Nothing to send to: the message without the cursor, the list kept.
    SendFixture f;
    // The only entry is invalid, so both sends stop at the recipient check, with no cursor and the
    // list kept.
    f.Setup("hi", {"ab"});
    f.page->OnBtnSendNow();
    f.page->OnBtnSendTimed();
    EXPECT_EQ(f.messages, (std::vector<std::string>(2, "还没有指定短信接收对象！")));
    EXPECT_EQ(f.messageCursors, std::set<int>{0});
    EXPECT_EQ(f.page->Recipients()->GetCount(), 1);
}

// The sender name file is read only up to its NUL, giving 40 bytes. That is over 30, so each send
// stops with the standard box before any question, queueing or simulator request.
TEST(SendSMSDlg, SenderNameLabelAndPhrases) {
    // A name of more than 30 bytes from "SM.mp" stops every send with the standard box.
    SendFixture f(1000, std::string(40, 'N') + std::string(1, '\0') + "rest");
    EXPECT_EQ(FromQ(f.page->m_editSenderName->text()), std::string(40, 'N'));
    f.Setup("t", {"13800000001"});
    f.page->OnBtnSendNow();
    f.page->OnBtnSendTimed();
    EXPECT_EQ(f.standard, std::vector<std::string>(2, "末尾发送者名称最多30个字节，请删减后再发送！"));
    EXPECT_TRUE(f.messages.empty());
    EXPECT_TRUE(f.Rows(1).empty());
    // Neither the balance page nor the other simulator endpoint was requested.
    EXPECT_EQ(f.sim.RequestCount("/Account.asp") + f.sim.RequestCount("/YFMsg.asp"), 0u);

    // The label counts UTF-16 units of the text and the name.
    f.page->m_editSenderName->setText("");
    f.page->m_editContent->SetText("");
    f.page->UpdateLengthLabel();
    // With no name the label uses the wording that mentions the name and counts 0.
    EXPECT_EQ(FromQ(f.page->m_labelLength->text()), "当前设定 1 个发送对象；短消息正文（含发送者名称）长度0字。");
    f.page->m_editSenderName->setText(ToQ("张三"));
    f.page->m_editContent->SetText(ToQ("你好\r\nab"));
    // The label updates on its own when the edits change. "你好\r\nab" is 6 UTF-16 units, since \r\n
    // counts as two, and the 2-unit name brings the total to 8.
    EXPECT_EQ(FromQ(f.page->m_labelLength->text()), "当前设定 1 个发送对象；当前长度8字。");

    // Phrases: refused over 600 bytes, the result cut to 799 bytes; Cancel changes nothing.
    auto old = picker::SetPhrasePicker([](QWidget*) { return std::optional<std::string>(std::string(300, 'p')); });
    f.page->m_editContent->SetText(ToQ(std::string(601, 'a')));
    f.page->OnBtnInsertPhrase();
    EXPECT_EQ(f.messages.back(), "短信内容已严重超长！\n请先删减部分短信内容后再执行本操作。");
    EXPECT_EQ(FromQ(f.page->m_editContent->Text()), std::string(601, 'a'));
    f.page->m_editContent->SetText(ToQ(std::string(600, 'a')));
    f.page->OnBtnInsertPhrase();
    // 600 + 300 = 900 bytes is cut to 799, so 199 of the phrase's bytes are kept.
    EXPECT_EQ(FromQ(f.page->m_editContent->Text()), std::string(600, 'a') + std::string(199, 'p'));
    f.page->m_editContent->SetText(ToQ(Repeat("中", 250)));
    picker::SetPhrasePicker([](QWidget*) { return std::optional<std::string>(Repeat("好", 200)); });
    f.page->OnBtnInsertPhrase();
    // 500 bytes of text plus 400 bytes of "好" is cut to 798, not 799, because a 2-byte GBK
    // character is never split.
    EXPECT_EQ(codec::GbkLength(FromQ(f.page->m_editContent->Text())), 798u);
    // A picker returning nullopt acts as Cancel and leaves the text unchanged.
    picker::SetPhrasePicker([](QWidget*) { return std::nullopt; });
    f.page->m_editContent->SetText("x");
    f.page->OnBtnInsertPhrase();
    EXPECT_EQ(FromQ(f.page->m_editContent->Text()), "x");
    picker::SetPhrasePicker(std::move(old));

    // The salutation note.
    f.messages.clear();
    // Checking the salutation box shows one note. Unchecking it shows none.
    f.page->m_checkSalutation->click();
    ASSERT_EQ(f.messages.size(), 1u);
    EXPECT_EQ(f.messages[0].rfind("请注意：", 0), 0u);
    f.page->m_checkSalutation->click();
    EXPECT_EQ(f.messages.size(), 1u);
}

// Offscreen pictures of the page and its dialogs, for a look (SMS_SHOT_DIR set).
TEST(SendSMSDlg, RenderForReview) {
    const char* out = std::getenv("SMS_SHOT_DIR");
    // The test is skipped unless SMS_SHOT_DIR names a directory. It saves offscreen grabs of the
    // filled page and then of each dialog in turn.
    if (!out) GTEST_SKIP() << "SMS_SHOT_DIR not set";
    SendFixture f;
    f.page->resize(730, 376);
    f.page->m_editContent->SetText(ToQ("各位客户：\r\n本周六门店全场八折，欢迎光临！"));
    f.page->m_editSenderName->setText(ToQ("星帆商城"));
    std::vector<std::string> entries;
    for (int i = 0; i < 60; ++i) entries.push_back(std::to_string(13800000000LL + i));
    f.page->Recipients()->AddEntries(entries);
    f.page->UpdateLengthLabel();
    f.page->show();
    QApplication::processEvents();
    f.page->grab().save(QString(out) + "/page137.png");
    CTimedSendDlg t;
    CCyclePeriodDlg c;
    CWapPushHelpDlg w;
    CRecipientInputDlg r;
    r.m_editNumbers->setPlainText("13800000001\n13800000002");
    for (std::pair<CSkinDialog*, const char*> d : {std::pair<CSkinDialog*, const char*>{&t, "211"}, {&c, "513"}, {&w, "421"}, {&r, "228"}}) {
        d.first->show();
        QApplication::processEvents();
        d.first->grab().save(QString(out) + "/dlg" + d.second + ".png");
        d.first->hide();
    }
}
