// Excel export of the records pages read back with freexl and python3-xlrd, the media of
// received MMS beside the workbook, and the resource export's refusals.
#include "RecordPageSupport.h"

#include "compose/MMSDialogs.h"
#include "compose/MMSPackage.h"
#include "core/ExcelExport.h"
#include "core/MMSRecordDlg.h"
#include "core/RecordExport.h"
#include "core/RecordForward.h"
#include "platform/TextCodec.h"
#include "support/PowerCut.h"
#include "support/XlsReadBack.h"

#include "uikit/FlatComboBox.h"
#include "uikit/SkinEdit.h"

#include <gtest/gtest.h>

#include <QRadioButton>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <map>

using namespace recordtest;
namespace fs = std::filesystem;

namespace {

// Returns the sorted entry names of a folder, files and subfolders alike and one level deep only.
// A path that is not a directory gives an empty list, so a missing folder and an empty one compare
// the same; the tests check fs::is_directory first where the difference matters.
std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> out;
    if (!fs::is_directory(folder)) return out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Fixture for either records page. The page's file dialogs are answered from `chosen`, and every
// request is kept in `asked`, so a test can both steer the path and check what the page asked for.
template <class Page>
struct ExportFixture : ::testing::Test, PageFixtureOf<Page> {
    // The path each file dialog hands back. std::nullopt stands for a cancelled dialog, after
    // which the export writes nothing and says nothing.
    std::optional<std::string> chosen;
    // Every dialog request in order; the tests read the last one for its title and filter.
    std::vector<seam::FileDialogRequest> asked;
    // While the fixture lives, the page's file dialogs go to this lambda instead of a window. It
    // reads `chosen` at call time, so a test may change it between exports.
    seam::ScopedFileDialog files{[this](const seam::FileDialogRequest& r) {
        asked.push_back(r);
        return chosen;
    }};
    // Exports through the page as a user would. The log is written and reloaded first, because the
    // export reads the page's list, not the log. The dialog then answers with out/records.xls,
    // whose folder is made beforehand. Messages are cleared so only the export's own message is
    // left to check.
    std::string Export(const std::vector<MsgRecord>& recs) {
        this->WriteLog(recs);
        this->page->OnSearchAgain();
        chosen = this->dir.file("out/records.xls");
        fs::create_directories(this->dir.file("out"));
        this->messages.clear();
        this->page->OnExportExcel();
        return *chosen;
    }
};
using SmsExport = ExportFixture<CSMSRecordDlg>;
using MmsExport = ExportFixture<CMMSRecordDlg>;

// The list shows the newest id first, so the sheet holds records 13, 12 and 11 below the header.
// Every empty field is written as a single space. The single quotes in a text come back as double
// quotes, while the apostrophe in the name stays as it is. The sheet is named 彩信记录 on the SMS page
// too.
TEST_F(SmsExport, ThreeSmsRowsWithBlankMediaAndAnEmptyMediaFolder) {
    MsgRecord a = Rec(11, "已发送短信", "13900000001", "他说'你好'", "2008-05-01 10:00:00", "O'Brien");
    msgrec::SetField(a.szResult, "成功");
    const std::string file =
        Export({a, Rec(12, "接收短信", "13900000002", "第二条"), Rec(13, "发送失败短信", "", "", "2008-05-02 11:00:00", "李四")});
    EXPECT_EQ(messages, std::vector<std::string>{recexport::kDoneText});
    EXPECT_EQ(asked.back().title, "输入记录保存的Excel文件名");
    EXPECT_EQ(asked.back().filter, "电子表格文件(*.XLS)|*.XLS|");
    // Record 12 was given no time, yet it shows the same time as record 11.
    const xlsread::Rows expect = {
        recexport::Columns(),
        {"13", "发送失败短信", "2008-05-02 11:00:00", "李四", " ", " ", " ", " ", " ", " ", " ", " ", " "},
        {"12", "接收短信", "2008-05-01 10:00:00", " ", "13900000002", "第二条", " ", " ", " ", " ", " ", " ", " "},
        {"11", "已发送短信", "2008-05-01 10:00:00", "O'Brien", "13900000001", "他说\"你好\"", "成功", " ", " ", " ", " ",
         " ", " "},
    };
    // freexl reads the workbook apart from the exporter. ASSERT stops the test on a parse error,
    // so the comparison never runs on a half-read sheet.
    const xlsread::Sheet s = xlsread::ReadFreexl(file);
    ASSERT_EQ(s.error, FREEXL_OK);
    EXPECT_EQ(s.name, "彩信记录");
    EXPECT_EQ(s.rows, expect);
    const std::string xlrd = xlsread::RunPython(xlsread::kXlrdDump, file);
    // The substring ends just before the second newline, leaving the sheet name and the row count:
    // 4, the header plus three records.
    EXPECT_EQ(xlrd.substr(0, xlrd.find('\n', xlrd.find('\n') + 1)), "彩信记录\n4");
    EXPECT_NE(xlrd.find("11|已发送短信|2008-05-01 10:00:00|O'Brien|13900000001|他说\"你好\"|成功| | | | | | \n"),
              std::string::npos)
        << xlrd;
    // Even an export without media makes the media folder beside the workbook and leaves it empty.
    EXPECT_TRUE(fs::is_directory(dir.file("out/彩信资源")));
    EXPECT_TRUE(Files(dir.file("out/彩信资源")).empty());
}

// Three ways the export ends without a workbook: an empty list, a folder standing at the chosen
// path, and a cancelled dialog. Only the first two show a message.
TEST_F(SmsExport, RefusalsWriteNothing) {
    page->OnExportExcel();  // an empty list
    EXPECT_EQ(messages, std::vector<std::string>{"列表中没有可导出的记录！"});
    // A directory named like the workbook cannot be removed to make room for the new file, so the
    // page reports the delete failure.
    fs::create_directories(dir.file("out/taken.xls"));
    WriteLog({Rec(1, "已发送短信", "13900000001")});
    page->OnSearchAgain();
    chosen = dir.file("out/taken.xls");  // a folder in place of the file
    messages.clear();
    page->OnExportExcel();
    EXPECT_EQ(messages, std::vector<std::string>{excel::kDeleteFailedText});
    EXPECT_TRUE(fs::is_directory(dir.file("out/taken.xls")));
    // A failed workbook also leaves no media folder, so nothing at all is written beside it.
    EXPECT_FALSE(fs::exists(dir.file("out/彩信资源")));
    chosen.reset();  // cancelled
    messages.clear();
    page->OnExportExcel();
    EXPECT_TRUE(messages.empty());
}

// The received record names a folder of delivered files, which is copied under 彩信资源 beside the
// workbook and keeps the folder's own name. The sent record only lists file names, and the record
// whose path ends in ".." must get no copies.
TEST_F(MmsExport, ReceivedMmsBringTheirMedia) {
    const std::string recv = dir.file("recv/20260101");
    fs::create_directories(recv + "/sub");
    // Each file holds "data of " plus its own name, so a copy can be matched to its source.
    // RecvMMS.ini, RecvMMS.smil and the sub folder must not be copied.
    for (const char* f : {"RecvMMS.ini", "RecvMMS.smil", "a.jpg", "b.amr", "c.txt", "d.gif", "e.mid", "f.txt", "图.png"})
        testsupport::WriteFile(recv + "/" + f, std::string("data of ") + f);
    MsgRecord got = Rec(5, "接收彩信", "13900000005", "收到的彩信");
    msgrec::SetField(got.szFiles, recv);
    msgrec::SetField(got.szSubmitTime, "2008-05-01 12:00:00");
    MsgRecord dotdot = Rec(6, "接收彩信", "13900000006", "点点");
    msgrec::SetField(dotdot.szFiles, dir.file("recv/20260101/.."));
    MsgRecord sent = Rec(7, "已发送彩信", "13900000007", "发出的");
    // A sent record's szFiles is a '#'-ended list of names, not a folder; its package text goes
    // into the sheet as given.
    msgrec::SetField(sent.szFiles, "7-00.txt#7-01.gif#");
    msgrec::SetField(sent.szPackage, "文件彩信\\x");
    const std::string file = Export({got, dotdot, sent});
    EXPECT_EQ(messages, std::vector<std::string>{recexport::kDoneText});
    // Seven media files copied, the two description files and the folder left out.
    EXPECT_EQ(Files(dir.file("out/彩信资源/20260101")),
              (std::vector<std::string>{"a.jpg", "b.amr", "c.txt", "d.gif", "e.mid", "f.txt", "图.png"}));
    // The copy with a non-ASCII name must hold exactly the source bytes.
    std::ifstream in(dir.file("out/彩信资源/20260101/图.png"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "data of 图.png");
    // The ".." folder gets no copies: nothing beside the workbook, nothing in the export folder.
    EXPECT_EQ(Files(dir.file("out")), (std::vector<std::string>{"records.xls", "彩信资源"}));
    EXPECT_EQ(Files(dir.file("out/彩信资源")), std::vector<std::string>{"20260101"});

    const xlsread::Sheet s = xlsread::ReadFreexl(file);
    ASSERT_EQ(s.error, FREEXL_OK);
    // The header plus three records, newest id first: 7, 6, then 5.
    ASSERT_EQ(s.rows.size(), 4u);
    EXPECT_EQ(s.rows[1], (std::vector<std::string>{"7", "已发送彩信", "2008-05-01 10:00:00", " ", "13900000007", "发出的", " ",
                                                   "文件彩信\\x", " ", " ", " ", " ", " "}));
    // Record 6, the ".." folder, has all five media cells blank.
    EXPECT_EQ(std::vector<std::string>(s.rows[2].begin() + 8, s.rows[2].end()), std::vector<std::string>(5, " "));
    // The five media cells hold paths relative to the workbook folder, with backslashes. Only five
    // fit, so f.txt and 图.png are copied but not listed. Column 6 holds this record's submit time.
    EXPECT_EQ(s.rows[3], (std::vector<std::string>{"5", "接收彩信", "2008-05-01 10:00:00", " ", "13900000005", "收到的彩信",
                                                   "2008-05-01 12:00:00", " ", "彩信资源\\20260101\\a.jpg",
                                                   "彩信资源\\20260101\\b.amr", "彩信资源\\20260101\\c.txt",
                                                   "彩信资源\\20260101\\d.gif", "彩信资源\\20260101\\e.mid"}));
}

// ExportRows takes rows in record field order, with the number at index 3, the text at 4 and the
// id at 9, and writes the id first. A sheet has room for 65,536 rows: the header plus 65,535
// records. The last input row is left out and the message counts it. Each text is eighty Chinese
// characters plus the index, so the string table outgrows its record size and needs CONTINUE
// records. A file over 7 MiB also exceeds what the 109 FAT sector slots of the compound-file
// header cover with 512-byte sectors, so DIFAT sectors are needed.
TEST(RecordExportRows, FullSheetKeepsItsRowsAndLongTextsNeedContinueAndDifat) {
    testsupport::TempAppDir dir;
    // 65,536 rows of distinct Chinese texts: one past the sheet's room, over 7 MB of strings.
    std::vector<std::vector<std::string>> rows(65536);
    std::string title;
    for (int i = 0; i < 20; ++i) title += "彩信标题";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string n = std::to_string(i);
        rows[i] = {"已发送彩信", "2008-05-01 10:00:00", "姓名" + n, "139" + n, title + n, "", "包" + n, "", "", n, "", "0",
                   "a#b#"};
    }
    const std::string file = dir.file("big.xls");
    std::size_t last = 0;
    // The progress callback keeps the last count and returns true to go on. Its final count is
    // 65,535, so the row left out is never reported as done.
    EXPECT_EQ(recexport::ExportRows(file, rows, [&](std::size_t done, std::size_t) { last = done; return true; }),
              "Excel 97-2003工作表最多容纳65535行记录：已写入65535行，其余1行未导出！");
    EXPECT_EQ(last, 65535u);
    EXPECT_GT(fs::file_size(file), 7u * 1024 * 1024);
    const xlsread::Sheet s = xlsread::ReadFreexl(file);
    ASSERT_EQ(s.error, FREEXL_OK);
    ASSERT_EQ(s.rows.size(), 65536u);
    // Sheet row 65,535 holds input row 65,534, because the header moves every record down by one.
    EXPECT_EQ(s.rows[65535][0], "65534");
    EXPECT_EQ(s.rows[65535][5], title + "65534");
    // A second reader checks a middle row and the last one. Sheet row 40,000 holds input row
    // 39,999's text, and the last row's number is "139" followed by 65534.
    const std::string xlrd = xlsread::RunPython(
        "import sys, xlrd\nb = xlrd.open_workbook(sys.argv[1])\ns = b.sheet_by_index(0)\n"
        "sys.stdout.buffer.write(('%d|%s|%s' % (s.nrows, s.cell_value(40000, 5), s.cell_value(65535, 4))).encode('utf-8'))\n",
        file);
    EXPECT_EQ(xlrd, "65536|" + title + "39999|13965534");

    rows.pop_back();  // 65,535 rows fit
    // With exactly 65,535 records nothing is left out, and the sheet still has 65,536 rows
    // counting the header.
    EXPECT_EQ(recexport::ExportRows(file, rows), recexport::kDoneText);
    EXPECT_EQ(xlsread::ReadFreexl(file).rows.size(), 65536u);
    // The first part of a longer list, as the page hands it over.
    EXPECT_EQ(recexport::ExportRows(file, rows, {}, 70000),
              "Excel 97-2003工作表最多容纳65535行记录：已写入65535行，其余4465行未导出！");
    EXPECT_EQ(xlsread::ReadFreexl(file).rows.size(), 65536u);
}

// The page's export of a list longer than a sheet: the first 65,535 rows in list order, and
// the message says how many were left out.
TEST_F(SmsExport, AListLongerThanASheetSaysHowManyRowsWereLeftOut) {
    // One workbook path for both cases, each export overwriting the last.
    chosen = dir.file("long.xls");
    const struct {
        std::size_t listed;
        std::string message;
    } cases[] = {
        {65536, "Excel 97-2003工作表最多容纳65535行记录：已写入65535行，其余1行未导出！"},
        {65540, "Excel 97-2003工作表最多容纳65535行记录：已写入65535行，其余5行未导出！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listed);
        // The page's list is filled directly with packed rows, without the log, so a list longer
        // than a sheet is built quickly. Each row carries thirteen fields, with its index n at
        // position 9.
        std::vector<rows::PackedRow> list(c.listed);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string n = std::to_string(i);
            const std::vector<std::string> cells = {"已发送短信", "2008-05-01 10:00:00", "", "139" + n, "短信" + n, "", "", "",
                                                    "", n, "", "", ""};
            // Fields are joined with a NUL byte between them and none before the first, so
            // thirteen fields take twelve separators.
            for (std::size_t k = 0; k < cells.size(); ++k) list[i].cells += (k ? std::string(1, '\0') : "") + cells[k];
        }
        page->Rows().AssignPacked(std::move(list));
        // Every packed row must be listed before the export. The counts left out are then 65,536 −
        // 65,535 = 1 and 65,540 − 65,535 = 5.
        ASSERT_EQ(Rows(), static_cast<int>(c.listed));
        messages.clear();
        page->OnExportExcel();
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        const xlsread::Sheet s = xlsread::ReadFreexl(*chosen);
        ASSERT_EQ(s.error, FREEXL_OK);
        ASSERT_EQ(s.rows.size(), 65536u);
        // Sheet row 1 carries view row 0 and sheet row 65,535 carries view row 65,534, so the
        // export keeps the list order and cuts off its tail.
        EXPECT_EQ(s.rows[1][0], Cell(0, 9));
        EXPECT_EQ(s.rows[65535][0], Cell(65534, 9));
    }
}

// Three refusals in a row with no file dialog involved: nothing selected, an SMS record selected,
// and an MMS record whose package is not in the library. The SMS case repeats the first prompt and
// adds the reason.
TEST_F(SmsExport, ResourceExportRefusals) {
    WriteLog({Rec(1, "已发送短信", "13900000001"), Rec(2, "已发送彩信", "13900000002")});
    page->OnSearchAgain();
    page->OnExportResource();
    // Newest first, view row 1 is record 1.
    Select({1});  // the SMS record
    page->OnExportResource();
    Select({0});  // an MMS record whose package is not in the library
    page->OnExportResource();
    EXPECT_EQ(messages, (std::vector<std::string>{"请先选择要导出资源的彩信！",
                                                  "请先选择要导出资源的彩信！\r\n\r\n只有彩信记录才有可导出的资源！",
                                                  recforward::kNoPackageText}));
}

// Exports a two-frame package by each road the option dialog offers: into the library under a
// group and name, out as one package file, or out as separate files, plus the failures and
// cancellations. The cases run in order on one page and lean on each other. The "not writable"
// path points inside res/copy.qmx, which the second case has made a plain file.
TEST_F(MmsExport, ResourceExportByEachRoad) {
    CMMSPackage maker;
    maker.m_strWorkFolder = dir.file("make");
    fs::create_directories(maker.m_strWorkFolder);
    maker.New();
    maker.SetText(0, "第一帧", 0);
    maker.SetText(1, "第二帧", 0);
    fs::create_directories(dir.file("MMSSink/组"));
    // A return of 1 counts as success. Record 1 names this package "组\\包": the group and name with
    // no extension.
    ASSERT_EQ(maker.Save(dir.file("MMSSink/组/包.qmx"), 0), 1);
    // A zero-byte package file for the "empty package" case.
    testsupport::WriteFile(dir.file("MMSSink/空.qmx"), "");
    fs::create_directories(dir.file("res"));
    MsgRecord a = Rec(1, "已发送彩信", "13900000001");
    msgrec::SetField(a.szPackage, "组\\包");
    MsgRecord empty = Rec(2, "已发送彩信", "13900000002");
    msgrec::SetField(empty.szPackage, "空");
    WriteLog({a, empty});
    page->OnSearchAgain();

    struct Case {
        const char* name;
        int row;
        // type 1 picks separate files and any other value a package file; dest 1 picks outside the
        // library and any other value the library.
        int type, dest;  // -1: the option dialog cancelled
        std::optional<std::string> chosen;
        std::string message;  // empty: none
        std::string made;     // what the road wrote
    } cases[] = {
        {"into the library", 1, 0, 0, std::nullopt, "导出彩信资源完毕！", "MMSSink/导出组/导出名.qmx"},
        {"as a package file", 1, 0, 1, dir.file("res/copy.qmx"), "导出彩信资源完毕！", "res/copy.qmx"},
        {"as separate files", 1, 1, 0, dir.file("res/彩信资源"), "导出彩信资源完毕！", "res/彩信资源/01.txt"},
        {"package file not writable", 1, 0, 1, dir.file("res/copy.qmx/x.qmx"), "彩信资源文件保存失败！", ""},
        {"save dialog cancelled", 1, 0, 1, std::nullopt, "", ""},
        {"option dialog cancelled", 1, -1, 0, std::nullopt, "", ""},
        {"empty package", 0, 0, 1, dir.file("res/none.qmx"), recforward::kNoPackageText, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each modal dialog the page opens goes through this hook instead of a user, and it
        // returns the dialog's result. A new hook is set up for each case, capturing that case by
        // reference.
        ScopedModalRun run([&](CSkinDialog& d) {
            d.ShowForHook();
            // The option dialog is told apart from the group dialog by its dynamic type.
            if (auto* o = dynamic_cast<CExportOptionDlg*>(&d)) {
                if (c.type < 0) {
                    o->OnCancel();
                    return o->result();
                }
                (c.type == 1 ? o->m_radioFiles : o->m_radioQmxs)->setChecked(true);
                (c.dest == 1 ? o->m_radioOutside : o->m_radioSink)->setChecked(true);
            } else if (auto* g = dynamic_cast<CImportMMSGroupDlg*>(&d)) {
                // The library road asks for a group and a name; these two give
                // MMSSink/导出组/导出名.qmx.
                g->m_cmbGroup->setCurrentText(codec::ToQ("导出组"));
                g->m_editName->setText(codec::ToQ("导出名"));
            }
            // The option dialog, the group dialog and any other dialog all close with OK.
            d.OnOK();
            return d.result();
        });
        // The save dialog of this case returns this path, or cancels when it holds none.
        chosen = c.chosen;
        messages.clear();
        Select({c.row});
        page->OnExportResource();
        // An empty expected message means the page must show nothing at all.
        EXPECT_EQ(messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
        if (!c.made.empty()) EXPECT_TRUE(fs::exists(dir.file(c.made)));
        EXPECT_TRUE(Files(dir.file("MsgLogTemp")).empty());  // the work folder emptied again
    }
    // The package file and the library copy hold both frames.
    for (const char* made : {"MMSSink/导出组/导出名.qmx", "res/copy.qmx"}) {
        // Each written package is reopened into its own work folder. A non-empty text in frame 1
        // shows the second frame came through.
        CMMSPackage back;
        back.m_strWorkFolder = dir.file("back");
        fs::create_directories(back.m_strWorkFolder);
        back.Open(dir.file(made));
        EXPECT_STRNE(back.Frame(1).szText, "") << made;
    }
    // The separate-files road wrote one text file per frame plus QMX.ini into the chosen folder.
    EXPECT_EQ(Files(dir.file("res/彩信资源")), (std::vector<std::string>{"00.txt", "01.txt", "QMX.ini"}));

    // Names holding ".xml" stay behind.
    fs::create_directories(dir.file("work"));
    for (const char* f : {"00.txt", "smil.xml", "a.xml.bak"}) testsupport::WriteFile(dir.file("work/") + f, f);
    // CopyResourceFiles returns how many files it copied. The result is 1 here because any name
    // containing ".xml", not only names ending in it, is skipped.
    EXPECT_EQ(recexport::CopyResourceFiles(dir.file("work"), dir.file("res/only")), 1);
    EXPECT_EQ(Files(dir.file("res/only")), std::vector<std::string>{"00.txt"});
}

}  // namespace

// A power cut at any step of an export leaves the workbook and each media copy missing or
// whole, and all of them whole once the page said it was done; a workbook whose sync fails is
// said to have failed.
TEST_F(MmsExport, PowerCutLeavesEveryExportedFileMissingOrWhole) {
    const std::string recv = dir.file("recv/20260101");
    fs::create_directories(recv);
    // Two media files with different sizes and fill bytes, so a copy that is cut short or mixed up
    // shows in the comparison.
    const std::map<std::string, std::string> media = {{"a.jpg", std::string(9000, 'a')}, {"b.amr", std::string(5000, 'b')}};
    for (const auto& [name, data] : media) testsupport::WriteFile(recv + "/" + name, data);
    MsgRecord got = Rec(5, "接收彩信", "13900000005", "收到的彩信");
    msgrec::SetField(got.szFiles, recv);
    WriteLog({got});
    page->OnSearchAgain();
    fs::create_directories(dir.file("out"));
    chosen = dir.file("out/records.xls");
    QTemporaryDir states;
    {
        // The recorder watches the file operations under out while the export runs. It is scoped
        // so that its recording ends before the sync-failure check starts a fresh recorder.
        powercut::Recorder rec(dir.file("out"));
        page->OnExportExcel();
        ASSERT_EQ(messages, std::vector<std::string>{recexport::kDoneText});
        // Mark gives the operation count at the moment the page said it was done. Every state from
        // there on must hold each file whole.
        const std::size_t done = rec.Mark();
        // The finished workbook is the reference that each replayed state's copy must equal byte
        // for byte.
        const std::string book = testsupport::ReadFile(*chosen);
        for (const powercut::Model model : {powercut::Model::Posix, powercut::Model::Ext4Ordered}) {
            // check(acknowledged) builds the callback for one replay. Before the acknowledgement a
            // missing file is allowed; after it, every file must exist and match.
            auto check = [&](bool acknowledged) {
                // acknowledged is captured by value because the returned lambda outlives check's
                // own call. The other captures are test locals that live through both replays.
                return [&, acknowledged](const std::string& state, const std::string& what) {
                    const auto whole = [&](const std::string& rel, const std::string& want) {
                        // A file that exists must equal its reference exactly, so a truncated or
                        // partly written copy fails even before the acknowledgement.
                        if (!acknowledged && !fs::exists(state + "/" + rel)) return;
                        EXPECT_EQ(testsupport::ReadFile(state + "/" + rel), want) << rel << ", " << what;
                    };
                    whole("records.xls", book);
                    for (const auto& [name, data] : media) whole("彩信资源/20260101/" + name, data);
                };
            };
            // Cuts from the first operation on allow missing files; states from the mark on must
            // hold all three files.
            rec.ForEachCut(0, model, states.path().toStdString(), check(false));
            rec.ForEachState(done, model, states.path().toStdString(), check(true));
        }
    }
    powercut::Recorder rec(dir.file("out"));
    // The export runs again over the same list and path. This time the next sync of records.xls
    // fails, and the page must report the write failure instead of the done text.
    rec.FailNext(powercut::Op::Sync, "records.xls");
    messages.clear();
    page->OnExportExcel();
    EXPECT_EQ(messages, std::vector<std::string>{excel::kWriteFailedText});
}
