// An exit asked while a long action of a page runs, through the main window's real exit paths
// (退出 clicked, the close picture, Escape, the close box, a termination signal): the question
// comes at once, the action ends at a row boundary or runs to its end, then the save and the
// closing message; the queue files and databases are read at the end, before any restart.
#include "compose/ImportDialogs.h"
#include "compose/MMSPackage.h"
#include "compose/PhraseFiles.h"
#include "compose/PhraseLibDlg.h"
#include "compose/SendSMSDlg.h"
#include "contacts/AdoConnection.h"
#include "contacts/AutoReply.h"
#include "contacts/AutoReplyDialogs.h"
#include "contacts/LinkmanBook.h"
#include "contacts/LinkmanBookDlg.h"
#include "contacts/LinkmanIO.h"
#include "core/Globals.h"
#include "core/Helpers.h"
#include "core/LoginSettings.h"
#include "core/LongAction.h"
#include "core/MMSRecordDlg.h"
#include "core/MsgRecord.h"
#include "core/PageGlobals.h"
#include "core/RecordForward.h"
#include "core/SMSRecordDlg.h"
#include "core/SMSSendingListDlg.h"
#include "core/SMSServerDlg.h"
#include "core/SendingListDlg.h"
#include "core/WelComeDlg.h"
#include "core/WorkerEngine.h"
#include "platform/AppPath.h"
#include "platform/Clock.h"
#include "platform/ForeignTable.h"
#include "platform/RowStoreModel.h"
#include "platform/Seams.h"
#include "platform/TermSignals.h"
#include "platform/TextCodec.h"
#include "support/FtpFixture.h"
#include "support/TestSupport.h"
#include "uikit/FlatComboBox.h"
#include "uikit/ImageButton.h"
#include "uikit/MessageDlg.h"
#include "uikit/SkinDialog.h"
#include "uikit/SortListCtrl.h"
#include "uikit/WaitCursor.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr const char* kQuestion = "真的要退出吗？";
constexpr const char* kClosing = "系统数据已经保存完毕，现在可以安全退出彩信软件！\r\n\r\n谢谢使用！";
constexpr const char* kPump = "<pump>";
constexpr const char* kReturned = "<action returned>";

enum class Way { Click1067, Click1001, Escape, CloseBox, Signal };

MsgRecord Rec(int id, const std::string& number, const std::string& text) {
    MsgRecord r = msgrec::Empty();
    r.nId = id;
    msgrec::SetField(r.szType, "已发送短信");
    msgrec::SetField(r.szNumber, number);
    msgrec::SetField(r.szText, text);
    msgrec::SetField(r.szTime, "2026-12-01 10:00:00");
    return r;
}

std::vector<MsgRecord> ReadRecords(const std::string& path) {
    std::vector<MsgRecord> out;
    const std::string bytes = testsupport::ReadFile(path);
    for (std::size_t at = 0; at + sizeof(MsgRecord) <= bytes.size(); at += sizeof(MsgRecord))
        out.push_back(msgrec::FromBytes(bytes.data() + at));
    return out;
}

std::string Number(int i) { return std::to_string(13800000000LL + i); }

struct ExitDuringAction : ::testing::Test {
    testsupport::TempAppDir dir;
    std::vector<std::string> events;  // messages, pumps and the action's return, in order
    int answer = 1;                   // to the exit question
    std::function<void()> onQuestion;
    seam::ScopedMessageBox box{[this](const std::string& text, int type) {
        events.push_back(text);
        if (type == 1 && text == kQuestion && onQuestion) onQuestion();
        return type == 1 ? answer : 1;
    }};
    std::optional<std::string> chosenFile;
    seam::ScopedFileDialog files{[this](const seam::FileDialogRequest&) { return chosenFile; }};
    std::function<void(CSkinDialog&)> answerDialog;
    ScopedModalRun run{[this](CSkinDialog& d) {
        d.ShowForHook();
        if (answerDialog) answerDialog(d);
        else d.OnOK();
        return d.result();
    }};
    std::unique_ptr<CSMSServerDlg> dlg;
    int result = -1;

    ExitDuringAction() {
        for (const char* name : {"MMSP1.bmp", "MMSP1-a.bmp", "MMSP2.bmp"})
            QFile::copy(QString(SMS_APP_DIR) + "/" + name, QString::fromStdString(dir.file(name)));
        for (const char* name : {"Smsdb.mdb", "LinkmanBook.mdb"})
            QFile::copy(QString::fromStdString(testsupport::ShippedFile(name)), QString::fromStdString(dir.file(name)));
        termsignals::QuitEventLoopsOnSignal();
        g_bStopThreads = 0;
        CSMSServerDlg::SetLoginExec([](CLoginDlg&) { return static_cast<int>(QDialog::Accepted); });
    }
    ~ExitDuringAction() override {
        CLongAction::SetPumpProbeForTest({});
        CSMSServerDlg::SetLoginExec({});
        CSMSServerDlg::SetLoadProbeForTest({});
        dlg.reset();
        g_dlgWelcome.DestroyWindow();
        g_bStopThreads = 0;
    }

    // The main window after its first tick's loads, without the worker threads (a queued row
    // stays where the action put it).
    void Open() {
        dlg = std::make_unique<CSMSServerDlg>();
        ASSERT_EQ(dlg->OnInitDialog(), 1);
        CSMSServerDlg::SetLoadProbeForTest([](int step) {
            if (step == 6) throw std::runtime_error("no threads in this test");
        });
        dlg->OnTimer(25);
        CSMSServerDlg::SetLoadProbeForTest({});
        g_pPhraseLibDlg->LoadPhraseTypes();
        // The book's connection, as its page's first tick makes it (unless it came already).
        if (g_pLinkmanBookDlg->m_arrColumns.empty()) g_pLinkmanBookDlg->OnTimer(1);
        ASSERT_EQ(worker::RunningThreads(), 0);
    }

    void Exit(Way way) {
        switch (way) {
        case Way::Click1067: QTest::mouseClick(dlg->Button(1067), Qt::LeftButton); break;
        case Way::Click1001: QTest::mouseClick(dlg->Button(1001), Qt::LeftButton); break;
        case Way::Escape:
            // Asked on the press, before the key is let go.
            QTest::keyPress(g_pSMSRecordDlg->List(), Qt::Key_Escape);
            EXPECT_NE(std::find(events.begin(), events.end(), kQuestion), events.end());
            QTest::keyRelease(g_pSMSRecordDlg->List(), Qt::Key_Escape);
            break;
        case Way::CloseBox: dlg->close(); break;
        case Way::Signal: ::raise(SIGTERM); break;
        }
    }

    // Runs the action from the main window's loop; at pump `at` a click on the home page's
    // button (held back) and then the exit. The loop's result in `result`.
    void RunWithExitAt(int at, Way way, std::function<void()> action) {
        const int pageBefore = g_nCurrentPage;
        CLongAction::SetPumpProbeForTest([=, this](int n) {
            events.push_back(kPump);
            if (n != at) return;
            QTest::mouseClick(dlg->Button(1012), Qt::LeftButton);  // the address book: not now
            Exit(way);
        });
        QTimer::singleShot(0, dlg.get(), [this, action] {
            action();
            events.push_back(kReturned);
        });
        Exec();
        CLongAction::SetPumpProbeForTest({});
        EXPECT_EQ(g_nCurrentPage, pageBefore);
    }

    // The main window's loop; a test that never gets its exit ends it after a while.
    void Exec() {
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, dlg.get(), [this] {
            ADD_FAILURE() << "the loop did not end";
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d != dlg.get() && d->isVisible()) d->done(0);
            dlg->done(QDialog::Accepted);
        });
        giveUp.start(30000);
        result = dlg->exec();
    }

    std::vector<std::string> Messages() const {
        std::vector<std::string> m;
        for (const std::string& e : events)
            if (e != kPump && e != kReturned) m.push_back(e);
        return m;
    }
    // The loop ended through the exit; the question first, the closing message last, after the
    // action returned and after its last pump.
    void ExpectAskedAndClosedAfterTheAction() {
        EXPECT_EQ(result, QDialog::Rejected);
        const std::vector<std::string> m = Messages();
        ASSERT_GE(m.size(), 2u);
        EXPECT_EQ(m.front(), kQuestion);
        EXPECT_EQ(std::count(m.begin(), m.end(), kQuestion), 1);
        EXPECT_EQ(m.back(), kClosing);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), kClosing);
        EXPECT_EQ(events[events.size() - 2], kReturned);
        EXPECT_EQ(worker::RunningThreads(), 0);
    }

    void ListRecords(int n) {
        std::vector<MsgRecord> recs;
        for (int i = 0; i < n; ++i) recs.push_back(Rec(i + 1, Number(i), "通知" + std::to_string(i)));
        std::string bytes(recs.size() * sizeof(MsgRecord), '\0');
        for (std::size_t i = 0; i < recs.size(); ++i) msgrec::ToBytes(recs[i], bytes.data() + i * sizeof(MsgRecord));
        testsupport::WriteFile(dir.file("SMSMsgSL.dat"), bytes);
        g_pSMSRecordDlg->OnSearchAgain();
        g_pSMSRecordDlg->List()->Model()->Sync();
        g_pSMSRecordDlg->List()->selectAll();
    }
    std::vector<MsgRecord> SavedSms() { return ReadRecords(dir.file("SMSMsgWS.dat")); }
};

std::set<std::string> NumbersOf(const std::vector<MsgRecord>& recs) {
    std::set<std::string> out;
    for (const MsgRecord& r : recs) out.insert(msgrec::GetField(r.szNumber));
    return out;
}

}  // namespace

TEST_F(ExitDuringAction, ResendStopsAtABatchAndTheSaveHoldsWhatItQueued) {
    Open();
    const int n = static_cast<int>(2 * recforward::kBatchRows) + 100;
    ListRecords(n);
    // A second press under the question and one while the exit waits do nothing.
    onQuestion = [this] { QTest::mouseClick(dlg->Button(1067), Qt::LeftButton); };
    // Pump 1 comes before the first row; pump k + 1 after writer call k.
    RunWithExitAt(2, Way::Click1067, [] {
        g_pSMSRecordDlg->OnResend();
        QTest::mouseClick(g_pMainDlg->Button(1067), Qt::LeftButton);
    });
    ExpectAskedAndClosedAfterTheAction();
    EXPECT_EQ(Messages(), (std::vector<std::string>{kQuestion, kClosing}));  // no claim of a whole resend
    const std::vector<MsgRecord> saved = SavedSms();
    ASSERT_EQ(saved.size(), recforward::kBatchRows);
    EXPECT_EQ(NumbersOf(saved).size(), recforward::kBatchRows);  // each once
    for (const std::string& number : NumbersOf(saved)) EXPECT_LT(std::stoll(number) - 13800000000LL, n) << number;
}

TEST_F(ExitDuringAction, ResendGoesOnWhenTheExitIsCancelled) {
    Open();
    const int n = static_cast<int>(recforward::kBatchRows) + 8;
    ListRecords(n);
    answer = 0;
    RunWithExitAt(2, Way::Escape, [this] {
        g_pSMSRecordDlg->OnResend();
        // Still running: the program is left by a later exit.
        answer = 1;
        dlg->OnCancel();
    });
    EXPECT_EQ(Messages(), (std::vector<std::string>{kQuestion, recforward::kResendDoneText, kQuestion, kClosing}));
    EXPECT_EQ(SavedSms().size(), static_cast<std::size_t>(n));
}

TEST_F(ExitDuringAction, ForwardByEscapeStopsAtAWriterCall) {
    Open();
    ListRecords(1);
    std::vector<std::string> numbers;
    for (int i = 0; i < static_cast<int>(recforward::kBatchRows) + 30; ++i) numbers.push_back(Number(100 + i));
    // Pump 1 comes after the first writer call.
    RunWithExitAt(1, Way::Escape, [&] { g_pSMSRecordDlg->ForwardRecords(numbers); });
    ExpectAskedAndClosedAfterTheAction();
    const std::vector<MsgRecord> saved = SavedSms();
    ASSERT_EQ(saved.size(), recforward::kBatchRows);
    EXPECT_EQ(NumbersOf(saved), std::set<std::string>(numbers.begin(), numbers.begin() + recforward::kBatchRows));
}

// An exit that comes once the resend has handled its last row: every row is queued and saved,
// and the page says so before the closing message, on both records pages.
struct ResendExitAtTheEnd : ExitDuringAction {
    // Runs the page's resend of all its n rows; the exit comes at the pump that follows the label
    // "正在重发信息：n/n". Each pump takes 150 ms of the held steady clock, so the SMS page's
    // label shows its progress too.
    void RunResendExitingAfterTheLastRow(CRecordPage* page, std::size_t n) {
        page->OnSearchAgain();
        page->List()->Model()->Sync();
        page->List()->selectAll();
        const QString last = codec::ToQ("正在重发信息：" + std::to_string(n) + "/" + std::to_string(n));
        auto* label = page->findChild<QLabel*>("1232");
        clk::SetSteadyFixed(0);
        bool exited = false;
        CLongAction::SetPumpProbeForTest([&, this](int) {
            events.push_back(kPump);
            clk::AdvanceSteady(150);
            if (exited || label->text() != last) return;
            exited = true;
            Exit(Way::Click1067);
        });
        QTimer::singleShot(0, dlg.get(), [this, page] {
            page->OnResend();
            events.push_back(kReturned);
        });
        Exec();
        CLongAction::SetPumpProbeForTest({});
        clk::Reset();
        EXPECT_TRUE(exited);
        ExpectAskedAndClosedAfterTheAction();
        EXPECT_EQ(Messages(), (std::vector<std::string>{kQuestion, recforward::kResendDoneText, kClosing}));
    }
};

TEST_F(ResendExitAtTheEnd, SmsPageSaysItsResendIsDone) {
    Open();
    const int n = static_cast<int>(recforward::kBatchRows) + 8;
    std::vector<MsgRecord> recs;
    for (int i = 0; i < n; ++i) recs.push_back(Rec(i + 1, Number(i), "通知"));
    std::string bytes(recs.size() * sizeof(MsgRecord), '\0');
    for (std::size_t i = 0; i < recs.size(); ++i) msgrec::ToBytes(recs[i], bytes.data() + i * sizeof(MsgRecord));
    testsupport::WriteFile(dir.file("SMSMsgSL.dat"), bytes);
    RunResendExitingAfterTheLastRow(g_pSMSRecordDlg, static_cast<std::size_t>(n));
    EXPECT_EQ(SavedSms().size(), static_cast<std::size_t>(n));
}

TEST_F(ResendExitAtTheEnd, MmsPageSaysItsResendIsDone) {
    testsupport::FtpServerFixture ftp{-1, dir.file("ftproot")};
    ASSERT_TRUE(ftp.ok()) << ftp.Stderr();
    Open();
    LoginInfo info = GetLoginInfo();
    info.strFtpServer = "127.0.0.1";
    info.nFtpPort = ftp.port();
    info.strFtpUser = testsupport::FtpServerFixture::kWriter;
    info.strFtpPassword = testsupport::FtpServerFixture::kWriterPassword;
    SetLoginInfo(info);
    {
        CMMSPackage maker;
        maker.m_strWorkFolder = dir.file("make");
        fs::create_directories(maker.m_strWorkFolder);
        maker.New();
        maker.SetText(0, "正文", 0);
        fs::create_directories(dir.file("MMSSink"));
        ASSERT_EQ(maker.Save(dir.file("MMSSink/pkg.qmx"), 0), 1);
    }
    constexpr int n = 3;
    std::string bytes(n * sizeof(MsgRecord), '\0');
    for (int i = 0; i < n; ++i) {
        MsgRecord r = Rec(i + 1, Number(i), "标题");
        msgrec::SetField(r.szType, "已发送彩信");
        msgrec::SetField(r.szPackage, "pkg");
        msgrec::ToBytes(r, bytes.data() + i * sizeof(MsgRecord));
    }
    testsupport::WriteFile(dir.file("MMSMsgSL.dat"), bytes);
    RunResendExitingAfterTheLastRow(g_pMMSRecordDlg, n);
    const std::vector<MsgRecord> saved = ReadRecords(dir.file("MsgWS.dat"));
    ASSERT_EQ(saved.size(), static_cast<std::size_t>(n));
    std::set<std::string> expected;
    for (int i = 0; i < n; ++i) expected.insert(Number(i));
    EXPECT_EQ(NumbersOf(saved), expected);
}

TEST_F(ExitDuringAction, RecordExportByTheCloseBoxLeavesNoWorkbook) {
    Open();
    ListRecords(20);
    chosenFile = dir.file("out.xls");
    RunWithExitAt(4, Way::CloseBox, [] { g_pSMSRecordDlg->OnExportExcel(); });
    ExpectAskedAndClosedAfterTheAction();
    EXPECT_EQ(Messages(), (std::vector<std::string>{kQuestion, kClosing}));
    EXPECT_FALSE(paths::FileExists(dir.file("out.xls")));
}

TEST_F(ExitDuringAction, RecordExportRunToItsEndBeforeTheExit) {
    Open();
    ListRecords(5);
    chosenFile = dir.file("out.xls");
    // Pump 5 comes after the last row: the workbook is whole and said so, then the exit.
    RunWithExitAt(5, Way::Click1001, [] { g_pSMSRecordDlg->OnExportExcel(); });
    ExpectAskedAndClosedAfterTheAction();
    EXPECT_EQ(Messages(), (std::vector<std::string>{kQuestion, "Excel文件导出成功！", kClosing}));
    EXPECT_GT(paths::FileSize(dir.file("out.xls")), 0);
}

TEST_F(ExitDuringAction, ContactImportStopsAtABlockAndTheBookHoldsWholeBlocks) {
    Open();
    CLinkmanBookDlg* page = g_pLinkmanBookDlg;
    page->m_strPath = linkman::kRootPath;
    std::string text;
    const int total = 2 * static_cast<int>(linkman::kImportBlock) + 7;
    for (int i = 0; i < total; ++i) text += "导入" + std::to_string(i) + "\t" + Number(i) + "\r\n";
    testsupport::WriteFile(dir.file("contacts.txt"), codec::ToGbk(text));
    chosenFile = dir.file("contacts.txt");
    const std::vector<std::string> fields{"姓名", "手机号码"};
    const std::size_t before = CLinkmanBook(&page->m_conn).Contacts(linkman::kRootPath, fields).size();
    RunWithExitAt(1, Way::Click1001, [page] { page->OnImport(); });  // after the first block
    ExpectAskedAndClosedAfterTheAction();
    EXPECT_EQ(Messages(), (std::vector<std::string>{kQuestion, kClosing}));

    CAdoConnection conn;
    ASSERT_EQ(conn.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + g_strAppPath + "\\LinkmanBook.mdb;"), 1);
    EXPECT_EQ(CLinkmanBook(&conn).Contacts(linkman::kRootPath, fields).size(), before + linkman::kImportBlock);
}

TEST_F(ExitDuringAction, ContactExportBySignalEndsWithoutQuestionOrWorkbook) {
    Open();
    CLinkmanBookDlg* page = g_pLinkmanBookDlg;
    page->m_strPath = linkman::kRootPath;
    std::string text;
    for (int i = 0; i < 40; ++i) text += "导出" + std::to_string(i) + "\t" + Number(i) + "\r\n";
    testsupport::WriteFile(dir.file("contacts.txt"), codec::ToGbk(text));
    chosenFile = dir.file("contacts.txt");
    page->OnImport();
    g_pSMSSendingListDlg->AddSMSItem(9, Number(9), "", "已排队", "", 0);
    chosenFile = dir.file("contacts.xls");
    RunWithExitAt(3, Way::Signal, [page] { page->OnExport(); });
    // A signal cannot wait for an answer: no question, no closing message; saved and ended.
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(events.back(), kReturned);
    EXPECT_FALSE(paths::FileExists(dir.file("contacts.xls")));
    ASSERT_EQ(SavedSms().size(), 1u);
    EXPECT_EQ(msgrec::GetField(SavedSms()[0].szNumber), Number(9));
}

TEST_F(ExitDuringAction, PhraseImportRunsToItsEndThenTheExit) {
    Open();
    CPhraseLibDlg* page = g_pPhraseLibDlg;
    ASSERT_TRUE(phrasefiles::WritePhrases(phrasefiles::TypeFile("问候"), {"旧"}));
    page->LoadPhraseTypes();
    page->m_tree->setCurrentItem(page->RootItem()->child(0));
    ASSERT_EQ(page->m_strCurType, "问候");
    testsupport::WriteFile(dir.file("p.txt"), codec::ToGbk("一\r\n二\r\n三\r\n"));
    chosenFile = dir.file("p.txt");
    RunWithExitAt(1, Way::Click1067, [page] { page->OnImportPhrases(); });
    ExpectAskedAndClosedAfterTheAction();
    std::vector<std::string> phrases;
    ASSERT_TRUE(phrasefiles::ReadPhrases(phrasefiles::TypeFile("问候"), phrases));
    EXPECT_EQ(phrases, (std::vector<std::string>{"旧", "一", "二", "三"}));
}

namespace {

// A click queued as the window system would deliver it: it reaches the widget only when
// events are served.
void PostClick(QWidget* w) {
    const QPointF at = QRectF(w->rect()).center();
    const QPointF global = w->mapToGlobal(at);
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(w, new QMouseEvent(t, at, global, Qt::LeftButton,
                                                       t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                       Qt::NoModifier));
}

// Counts the events a pump is to serve: posted ones and the window's repaints.
struct Served : QObject {
    int posted = 0, painted = 0;
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        ++posted;
        return true;
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++painted;
        return false;
    }
};

// The program's real message box, run in its own modal loop; whileOpen runs inside that loop.
seam::MessageBoxFn RealBox(std::vector<std::string>& events, std::function<void(CMessageDlg&)> whileOpen) {
    return [&events, whileOpen](const std::string& text, int type) {
        events.push_back(text);
        CMessageDlg box(QApplication::activeWindow());
        box.m_strText = QString::fromStdString(text);
        box.m_nType = type;
        QTimer::singleShot(0, &box, [&box, whileOpen] {
            if (whileOpen) whileOpen(box);
        });
        // Left open by a click that did not get through: closed, so the test goes on.
        QTimer::singleShot(2000, &box, [&box] { box.done(-1); });
        return box.DoModal() == IDOK ? 1 : 0;
    };
}

}  // namespace

// Steps further apart than the pump's least spacing: each pump serves what waits (a posted
// event, the window's repaint, a click on 退出), so the exit is asked at the pump it came before.
TEST_F(ExitDuringAction, StepsFarApartAreServedAtEveryPump) {
    Open();
    Served served;
    dlg->installEventFilter(&served);
    constexpr int kSteps = 8, kExitAt = 4;
    int steps = 0;
    std::vector<std::pair<bool, bool>> atPumps;  // (posted event served, window repainted)
    QTimer::singleShot(0, dlg.get(), [&] {
        CLongAction action;
        for (int step = 1; step <= kSteps && !action.StopRequested(); ++step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));  // the step's work
            const int posted = served.posted, painted = served.painted;
            QCoreApplication::postEvent(&served, new QEvent(QEvent::User));
            dlg->update();
            if (step == kExitAt) PostClick(dlg->Button(1067));
            action.Pump();
            atPumps.emplace_back(served.posted > posted, served.painted > painted);
            steps = step;
        }
        events.push_back(kReturned);
    });
    Exec();
    EXPECT_EQ(atPumps, (std::vector<std::pair<bool, bool>>(kExitAt, {true, true})));
    EXPECT_EQ(steps, kExitAt);
    ExpectAskedAndClosedAfterTheAction();
    EXPECT_EQ(Messages(), (std::vector<std::string>{kQuestion, kClosing}));
}

// An action run from a dialog: the dialog, open before the action began, takes no click while it
// runs; a message the action shows and the exit question take theirs.
TEST_F(ExitDuringAction, OnlyWindowsOpenedDuringTheActionTakeClicks) {
    Open();
    ScopedModalRun realLoops{{}};
    QDialog viewer(dlg.get());
    viewer.resize(200, 100);
    auto* exportButton = new QPushButton("导出", &viewer);
    exportButton->setGeometry(10, 10, 80, 24);
    int exportClicks = 0;
    QObject::connect(exportButton, &QPushButton::clicked, [&] { ++exportClicks; });
    // In each box of the action the viewer's button is clicked first, then the box's OK (the
    // closing message comes once the action is over).
    std::vector<int> answers;
    seam::ScopedMessageBox boxes(RealBox(events, [&](CMessageDlg& box) {
        if (box.m_strText != QString::fromUtf8(kClosing)) QTest::mouseClick(exportButton, Qt::LeftButton);
        QTest::mouseClick(&box.m_btnOK, Qt::LeftButton);
    }));
    int steps = 0;
    QTimer::singleShot(0, dlg.get(), [&] {
        QTimer::singleShot(0, &viewer, [&] {
            CLongAction action;
            for (int step = 1; step <= 5 && !action.StopRequested(); ++step) {
                action.Pump();
                if (step == 1) QTest::mouseClick(exportButton, Qt::LeftButton);
                if (step == 2) answers.push_back(ShowMessage("第二步完成", 0));
                if (step == 3) QTest::mouseClick(dlg->Button(1067), Qt::LeftButton);
                steps = step;
            }
            events.push_back(kReturned);
        });
        viewer.exec();
    });
    Exec();
    EXPECT_EQ(exportClicks, 0);
    EXPECT_EQ(answers, std::vector<int>{1});
    EXPECT_EQ(steps, 3);  // the question's OK got through: the action stopped
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(events, (std::vector<std::string>{"第二步完成", kQuestion, kReturned, kClosing}));
    EXPECT_FALSE(viewer.isVisible());
}

// A termination signal while the exit question is open: the question closes unanswered, the
// queues are saved and the window's loop ends, without the closing message.
struct SignalUnderQuestion : ExitDuringAction {
    bool stillOpenAfterSignal = false;
    int steps = 0;

    void Run(bool overAction) {
        Open();
        ScopedModalRun realLoops{{}};
        g_pSMSSendingListDlg->AddSMSItem(9, Number(9), "", "已排队", "", 0);
        seam::ScopedMessageBox boxes(RealBox(events, [this](CMessageDlg& box) {
            ::raise(SIGTERM);
            QTimer::singleShot(500, &box, [this, &box] { stillOpenAfterSignal = box.isVisible(); });
        }));
        QTimer::singleShot(0, dlg.get(), [this, overAction] {
            if (!overAction) {
                QTest::mouseClick(dlg->Button(1067), Qt::LeftButton);
                return;
            }
            CLongAction action;
            for (int step = 1; step <= 5 && !action.StopRequested(); ++step) {
                action.Pump();
                if (step == 2) QTest::mouseClick(dlg->Button(1067), Qt::LeftButton);
                steps = step;
            }
            events.push_back(kReturned);
        });
        Exec();
        EXPECT_FALSE(stillOpenAfterSignal);
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_EQ(Messages(), std::vector<std::string>{kQuestion});
    }
    // What is saved by the time the window is gone (the program's end).
    void ExpectSavedAtTheEnd() {
        dlg.reset();
        const std::vector<MsgRecord> saved = SavedSms();
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(msgrec::GetField(saved[0].szNumber), Number(9));
    }
    ~SignalUnderQuestion() override {
        // The signal told every loop to end; the next test's loops start afresh, as after the
        // program's own loop.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
    }
};

TEST_F(SignalUnderQuestion, OverAnActionStopsItAtItsNextPump) {
    Run(true);
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(events.back(), kReturned);
    ExpectSavedAtTheEnd();
}

TEST_F(SignalUnderQuestion, WithNoAction) {
    Run(false);
    ExpectSavedAtTheEnd();
}

// The send-list import from a file of each kind it reads through a work table (text) or
// straight (dBase).
struct SendListExit : ExitDuringAction, ::testing::WithParamInterface<const char*> {
    void SetUpImport(int rows) {
        Open();
        const std::string file = dir.file(GetParam());
        if (ftable::KindOfPath(file) == ftable::Kind::DBase) {
            QProcess py;
            py.start("/usr/bin/python3",
                     {"-c",
                      "import sys, dbf\n"
                      "t = dbf.Table(sys.argv[1], '号码 C(20); 内容 C(60)', dbf_type='db3', codepage='cp936')\n"
                      "t.open(dbf.READ_WRITE)\n"
                      "for i in range(int(sys.argv[2])): t.append((str(13800000000 + i), '内容%d' % i))\n"
                      "t.close()\n",
                      QString::fromStdString(file), QString::number(rows)});
            ASSERT_TRUE(py.waitForFinished(60000));
            ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
        } else {
            std::string csv = "号码,内容\r\n";
            for (int i = 0; i < rows; ++i) csv += Number(i) + ",内容" + std::to_string(i) + "\r\n";
            testsupport::WriteFile(file, codec::ToGbk(csv));
        }
        chosenFile = file;
        answerDialog = [](CSkinDialog& d) {
            if (d.TemplateId() == CImportFieldMapDlg::IDD) {
                auto& m = static_cast<CImportFieldMapDlg&>(d);
                m.m_comboNumber->setCurrentIndex(m.m_comboNumber->findText("号码"));
                m.m_comboContent->setCurrentIndex(m.m_comboContent->findText("内容"));
            }
            d.OnOK();
        };
    }
};

INSTANTIATE_TEST_SUITE_P(Kinds, SendListExit, ::testing::Values("list.csv", "list.dbf"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param) == "list.dbf" ? std::string("DBase") : std::string("Csv");
                         });

TEST_P(SendListExit, AskedWhileTheListIsReadQueuesNothingAndSaysNothing) {
    SetUpImport(30);
    RunWithExitAt(1, Way::Click1067, [] { g_pSendSMSDlg->OnBtnSendExcelFile(); });
    ExpectAskedAndClosedAfterTheAction();
    EXPECT_EQ(Messages(), (std::vector<std::string>{kQuestion, kClosing}));
    EXPECT_TRUE(SavedSms().empty());
}

TEST_P(SendListExit, AskedOnceTheColumnsAreChosenQueuesTheWholeList) {
    SetUpImport(30);
    bool mapped = false;
    auto inner = answerDialog;
    answerDialog = [&](CSkinDialog& d) {
        inner(d);
        mapped = mapped || d.TemplateId() == CImportFieldMapDlg::IDD;
    };
    int pumpsAfterMap = 0;
    CLongAction::SetPumpProbeForTest([&](int) {
        events.push_back(kPump);
        if (mapped && ++pumpsAfterMap == 1) Exit(Way::CloseBox);
    });
    QTimer::singleShot(0, dlg.get(), [this] {
        g_pSendSMSDlg->OnBtnSendExcelFile();
        events.push_back(kReturned);
    });
    Exec();
    ASSERT_TRUE(mapped);
    ExpectAskedAndClosedAfterTheAction();
    EXPECT_EQ(Messages(), (std::vector<std::string>{kQuestion, "已经将数据记录加入到了短信发送列表！", kClosing}));
    EXPECT_EQ(SavedSms().size(), 30u);
}

TEST_F(ExitDuringAction, ReplyLogExportInItsDialogBySignal) {
    Open();
    std::string log;
    for (int i = 0; i < 600; ++i) {
        AutoReplyLogRecord r{};
        msgrec::SetField(r.status, "已回复");
        msgrec::SetField(r.time, "2026-12-10 08:30:05");
        msgrec::SetField(r.mobile, Number(i));
        msgrec::SetField(r.query, "q" + std::to_string(i));
        msgrec::SetField(r.reply, "r");
        log.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    testsupport::WriteFile(dir.file("RL.dat"), log);
    chosenFile = dir.file("log.xls");
    g_pSMSSendingListDlg->AddSMSItem(9, Number(9), "", "已排队", "", 0);
    // The viewer runs modally over the main window; the signal comes after the first block.
    RunWithExitAt(1, Way::Signal, [this] {
        CAutoReplyRecordDlg viewer(dlg.get());
        QTimer::singleShot(0, &viewer, [&viewer] { viewer.OnExport(); });
        viewer.exec();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(Messages().empty());
    EXPECT_FALSE(paths::FileExists(dir.file("log.xls")));
    EXPECT_EQ(SavedSms().size(), 1u);
}

// The exit question asked over an action that holds the wait cursor shows the arrow; once the
// action and the exit are done no cursor of theirs is left.
TEST_F(ExitDuringAction, TheQuestionOverAnActionShowsTheArrow) {
    Open();
    std::vector<int> shapes;
    onQuestion = [&] {
        const QCursor* c = QApplication::overrideCursor();
        shapes.push_back(c ? static_cast<int>(c->shape()) : -1);
    };
    RunWithExitAt(1, Way::Click1067, [] {
        WaitCursor wait;
        CLongAction action;
        for (int i = 0; i < 3 && !action.StopRequested(); ++i) action.Pump();
    });
    ExpectAskedAndClosedAfterTheAction();
    EXPECT_EQ(shapes, std::vector<int>{Qt::ArrowCursor});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// An action inside another (a step of one that holds its own guard): the exit asked during them
// waits for the outer one; the end of the inner one finishes nothing.
TEST_F(ExitDuringAction, AnInnerActionsEndLeavesTheExitToTheOuterOne) {
    Open();
    RunWithExitAt(1, Way::Click1067, [this] {
        CLongAction outer;
        outer.Pump();
        {
            CLongAction inner;
            inner.Pump();
        }
        events.push_back("<inner returned>");
        for (int i = 0; i < 3; ++i) outer.Pump();
    });
    ExpectAskedAndClosedAfterTheAction();
    EXPECT_EQ(Messages(), (std::vector<std::string>{kQuestion, "<inner returned>", kClosing}));
}
