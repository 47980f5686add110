// The program's main window run whole against the platform simulator: login, the first tick's
// loads and threads, a queued SMS sent and recorded, and the exit that saves the queues.
#include "core/Globals.h"
#include "core/LoginDlg.h"
#include "core/MsgRecord.h"
#include "core/PageGlobals.h"
#include "core/PendingQueues.h"
#include "core/SMSSendingListDlg.h"
#include "core/RecordLog.h"
#include "core/SMSServerDlg.h"
#include "core/WelComeDlg.h"
#include "core/WorkerEngine.h"
#include "platform/AppPath.h"
#include "platform/HttpClient.h"
#include "platform/ProfileFile.h"
#include "platform/Seams.h"
#include "support/TestSupport.h"
#include "tools/platform-sim/PlatformSim.h"
#include "uikit/ImageButton.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Reads the file as consecutive MsgRecord-sized blocks; a trailing part shorter than one record is
// skipped, and an empty read gives no records.
std::vector<MsgRecord> ReadLog(const std::string& path) {
    std::vector<MsgRecord> out;
    const std::string bytes = testsupport::ReadFile(path);
    for (std::size_t at = 0; at + sizeof(MsgRecord) <= bytes.size(); at += sizeof(MsgRecord))
        out.push_back(msgrec::FromBytes(bytes.data() + at));
    return out;
}

}  // namespace

// Each test gets a temporary application directory, a running platform simulator with one account,
// and a login profile pointing at the simulator, so the real login dialog succeeds.
struct MainWindowRunThreads : ::testing::Test {
    testsupport::TempAppDir dir;
    platformsim::PlatformSim sim;
    std::string logp = dir.file("Logp.dat");
    std::vector<std::string> messages;
    // Records the text of every box in order and answers each with 1.
    seam::ScopedMessageBox box{[this](const std::string& text, int) {
        messages.push_back(text);
        return 1;
    }};

    MainWindowRunThreads() {
        for (const char* name : {"MMSP1.bmp", "MMSP1-a.bmp", "MMSP2.bmp", "Login.bmp"})
            QFile::copy(QString(SMS_APP_DIR) + "/" + name, QString::fromStdString(dir.file(name)));
        for (const char* name : {"Smsdb.mdb", "LinkmanBook.mdb"})
            QFile::copy(QString::fromStdString(testsupport::ShippedFile(name)), QString::fromStdString(dir.file(name)));
        http::GlobalInit();
        EXPECT_TRUE(sim.Start());
        sim.AddAccount({.ecode = "E01", .user = "user", .password = "pw", .mmsPassword = {},
                        .smsBalance = 1000});
        // Both server address keys get the simulator's host and port; the serial key starts at
        // 100, which the first test expects to have grown by exit.
        const std::pair<const char*, std::string> keys[] = {
            {"短信服务器地址", sim.HostPort()}, {"彩信服务器地址", sim.HostPort()},
            {"企业代码", "E01"}, {"用户名", "user"}, {"登陆密码", "pw"}, {"扩展号", "01"},
            {"是否记住", "1"}, {"流水号", "100"}};
        for (const auto& [key, value] : keys) profile::WriteString(logp, "登陆信息", key, value);
        // The real login dialog, pre-filled from "Logp.dat", checked against the simulator.
        CSMSServerDlg::SetLoginExec([](CLoginDlg& login) {
            // The zero-delay timer fires once exec's loop is running, so OK is clicked and the
            // dialog's own check against the simulator decides the result.
            QTimer::singleShot(0, &login, [&login] { login.m_btnOK->click(); });
            return login.exec();
        });
        // Both worker sleeps are shortened to 20 ms so passes come quickly; the destructor
        // restores the normal values.
        worker::SetPassSleepsForTest(20, 20);
        g_bStopThreads = 0;
    }
    ~MainWindowRunThreads() override {
        CSMSServerDlg::SetLoginExec({});
        worker::SetPassSleepsForTest(worker::kFirstSleepMs, worker::kSecondSleepMs);
        g_bStopThreads = 0;
        // The simulator is stopped last, after the login hook and the sleeps have been restored.
        sim.Stop();
    }
};

TEST_F(MainWindowRunThreads, LogsInSendsTheQueuedSmsAndSavesOnExit) {
    {  // a row left pending by an earlier run
        // Writes one pending row into the SMS queue file before the window exists; the assertion
        // below confirms the file holds exactly one record.
        PendingQueues queues(queue::Kind::Sms);
        queues.LoadQueues();
        queues.AddSMSItem(7, "13800000001", "", "会议改到三点", "", 0);
        queues.SaveQueues();
    }
    ASSERT_EQ(paths::FileSize(dir.file("SMSMsgWS.dat")), static_cast<long long>(sizeof(MsgRecord)));

    int result = 0;
    bool sent = false;
    {
        CSMSServerDlg dlg;
        QTimer poll;
        QElapsedTimer waited;
        waited.start();
        // Polls every 20 ms until the sent log holds a record or 20 s pass, then exits through
        // OnCancel, whose question is answered by the fixture's box.
        QObject::connect(&poll, &QTimer::timeout, &dlg, [&] {
            sent = !ReadLog(dir.file("SMSMsgSL.dat")).empty();
            if (sent || waited.elapsed() > 20000) {
                poll.stop();
                dlg.OnCancel();
            }
        });
        poll.start(20);
        result = dlg.DoModal();
        EXPECT_FALSE(g_dlgWelcome.IsWindow());  // gone after the first tick
    }
    SaveSerialNo();  // the start-up routine's last step

    // DoModal is expected to return 2 after the exit path.
    EXPECT_EQ(result, 2);
    ASSERT_TRUE(sent);
    const auto records = ReadLog(dir.file("SMSMsgSL.dat"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(msgrec::GetField(records[0].szType), "已发送短信");
    EXPECT_EQ(msgrec::GetField(records[0].szNumber), "13800000001");
    EXPECT_EQ(sim.SentSmsCount(), 1u);
    EXPECT_EQ(worker::RunningThreads(), 0);
    // The queue file is empty after exit because its only row was sent.
    EXPECT_EQ(paths::FileSize(dir.file("SMSMsgWS.dat")), 0);  // saved empty at exit
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "真的要退出吗？");
    // The saved serial number equals the global one and has grown past the 100 written into the
    // profile.
    EXPECT_EQ(profile::GetInt(logp, "登陆信息", "流水号", 0), g_nSerialNo.load());
    EXPECT_GT(g_nSerialNo.load(), 100);
}

TEST_F(MainWindowRunThreads, EndedWithoutTheExitPathTheWorkersGoBeforeThePages) {
    bool started = false;
    {
        CSMSServerDlg dlg;
        QTimer poll;
        QElapsedTimer waited;
        waited.start();
        QObject::connect(&poll, &QTimer::timeout, &dlg, [&] {
            started = worker::RunningThreads() > 0;
            if (started || waited.elapsed() > 20000) {
                poll.stop();
                // done() ends the modal loop without OnCancel, so no question is asked; the worker
                // count must still be zero once the window is gone.
                dlg.done(QDialog::Rejected);  // as a quit of the event loops ends it
            }
        });
        poll.start(20);
        dlg.DoModal();
    }
    ASSERT_TRUE(started);
    EXPECT_EQ(worker::RunningThreads(), 0);
    EXPECT_TRUE(messages.empty());  // no question, no closing message
}

// 退出 pressed at each point of the start-up the program reaches soon after the login: the
// question comes, OK ends the program, the workers are stopped and no queued row is lost.
struct MainWindowExitThreads : MainWindowRunThreads, ::testing::WithParamInterface<const char*> {};

TEST_P(MainWindowExitThreads, ExitAnsweredRightAfterTheLogin) {
    const std::string when = GetParam();
    // 200 rows, so that when exit comes mid-run some rows may still be pending.
    constexpr int kRows = 200;
    {
        PendingQueues queues(queue::Kind::Sms);
        queues.LoadQueues();
        for (int i = 0; i < kRows; ++i)
            queues.AddSMSItem(i + 1, std::to_string(13800000000LL + i), "", "通知", "", 0);
        queues.SaveQueues();
    }
    // The queue file's expected size: 200 whole records.
    const long long queued = kRows * static_cast<long long>(sizeof(MsgRecord));
    ASSERT_EQ(paths::FileSize(dir.file("SMSMsgWS.dat")), queued);

    CSMSServerDlg dlg;
    bool loadedWhenAsked = false, threadsWhenAsked = false;
    // Records each box; for type 1, the exit question, it notes whether the sending list's queues
    // are loaded and whether any worker runs at that moment, and answers 1 to every box.
    seam::ScopedMessageBox answer([&](const std::string& text, int type) {
        messages.push_back(text);
        if (type != 1) return 1;
        // In this case timer 25 is delivered from inside the open question, as a tick arriving
        // during it would be.
        if (when == "tick during the question") dlg.OnTimer(25);  // timer 25 comes while it is open
        loadedWhenAsked = g_pSMSSendingListDlg->Queues().IsLoaded();
        threadsWhenAsked = worker::RunningThreads() > 0;
        return 1;
    });
    auto press = [&dlg] { dlg.OnCancel(); };
    CSMSServerDlg::SetLoginExec([&](CLoginDlg& login) {
        QTimer::singleShot(0, &login, [&login] { login.m_btnOK->click(); });
        // The press is queued on the main window after login returns, so it is the first event the
        // window's loop delivers.
        const int r = login.exec();
        // Pressed at once: the first thing the main window's loop delivers.
        if (when == "at the login" || when == "tick during the question") QTimer::singleShot(0, &dlg, press);
        return r;
    });
    int lastStep = -1;
    // The probe reports each load step; lastStep stays -1 when no step ran, and 6 is the last step
    // the later cases reach.
    CSMSServerDlg::SetLoadProbeForTest([&](int step) {
        lastStep = step;
        if (when == "during the first load" && step == 3) press();  // as a load that lets input through
    });
    QTimer poll;
    QElapsedTimer waited;
    if (when == "after the threads start") {
        waited.start();
        // Polls every 5 ms until a worker runs or 20 s pass, then presses exit.
        QObject::connect(&poll, &QTimer::timeout, &dlg, [&] {
            if (worker::RunningThreads() > 0 || waited.elapsed() > 20000) {
                poll.stop();
                press();
            }
        });
        poll.start(5);
    }
    const int result = dlg.DoModal();
    CSMSServerDlg::SetLoadProbeForTest({});

    EXPECT_EQ(result, 2);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "真的要退出吗？");
    EXPECT_EQ(messages[1], "系统数据已经保存完毕，现在可以安全退出彩信软件！\r\n\r\n谢谢使用！");
    EXPECT_EQ(g_bStopThreads.load(), 1);
    EXPECT_EQ(worker::RunningThreads(), 0);
    const std::size_t logged = ReadLog(dir.file("SMSMsgSL.dat")).size();
    const long long left = paths::FileSize(dir.file("SMSMsgWS.dat"));
    // The first two cases ask before any load: nothing loaded, started, sent or logged, and the
    // queue file keeps all 200 rows.
    if (when == "at the login" || when == "tick during the question") {
        // Asked before the first load: nothing loaded, started or sent, the queue file untouched.
        EXPECT_FALSE(loadedWhenAsked);
        EXPECT_FALSE(threadsWhenAsked);
        EXPECT_EQ(lastStep, -1);
        EXPECT_EQ(sim.SentSmsCount(), 0u);
        EXPECT_EQ(logged, 0u);
        EXPECT_EQ(left, queued);
    } else {
        // Asked once the loads were done (and the threads started); every row sent or kept.
        EXPECT_TRUE(loadedWhenAsked);
        EXPECT_TRUE(threadsWhenAsked);
        EXPECT_EQ(lastStep, 6);
        // Bytes logged plus bytes left must equal the 200 queued records, so no row was lost or
        // written twice.
        EXPECT_EQ(static_cast<long long>(logged * sizeof(MsgRecord)) + left, queued);
    }
}

INSTANTIATE_TEST_SUITE_P(Points, MainWindowExitThreads,
                         ::testing::Values("at the login", "tick during the question", "during the first load",
                                           "after the threads start"),
                         [](const auto& info) {
                             std::string name;
                             // Turns each parameter into a test name by replacing every
                             // non-alphanumeric character with '_': "at the login" becomes
                             // at_the_login.
                             for (char c : std::string(info.param)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });
