// The phrase library on real type files in a temporary program folder: the files byte for byte,
// the page's handlers, the phrase text dialog and the picker, on real widgets.
#include "compose/MMSDialogs.h"
#include "compose/MultiLineEdit.h"
#include "compose/PhraseFiles.h"
#include "compose/PhraseLibDialogs.h"
#include "compose/PhraseLibDlg.h"
#include "compose/PickerHooks.h"
#include "compose/SendSMSDlg.h"
#include "contacts/AutoReplyDlg.h"
#include "core/PageGlobals.h"
#include "core/SMSServerDlg.h"
#include "core/WelComeDlg.h"
#include "core/WorkerEngine.h"
#include "core/Globals.h"
#include "platform/AppPath.h"
#include "platform/Seams.h"
#include "platform/TextCodec.h"
#include "support/PowerCut.h"
#include "support/TestSupport.h"
#include "uikit/FlatComboBox.h"
#include "uikit/SkinButton.h"
#include "uikit/SkinEdit.h"
#include "uikit/SortListCtrl.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

using codec::FromQ;
using codec::ToQ;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Builds one type-file record: kRecordSize zero bytes with the text's GBK bytes copied in from the
// start, cut at kRecordSize - 1 so at least one trailing NUL always remains. For example "晚安"
// gives four GBK bytes followed by NULs. The cut here counts bytes only and takes no account of
// where characters end.
std::string Record(const std::string& utf8) {
    std::string r(phrasefiles::kRecordSize, '\0');
    const std::string gbk = codec::ToGbk(utf8);
    std::memcpy(r.data(), gbk.data(), std::min(gbk.size(), r.size() - 1));
    return r;
}

// Concatenates whole records in list order, which is the exact byte image of a type file holding
// those phrases; an empty list gives an empty string, that is, an empty file.
std::string Records(const std::vector<std::string>& phrases) {
    std::string out;
    for (const auto& p : phrases) out += Record(p);
    return out;
}

// The texts a phrase list shows, top down (its rows hold GBK).
std::vector<std::string> Shown(const uikit::CSortListCtrl& list) {
    // Reads column 0 of each model row in its DisplayRole and converts it back through FromQ, so
    // the result can be compared with plain UTF-8 literals.
    std::vector<std::string> out;
    const QAbstractItemModel* m = list.Model();
    for (int r = 0; r < m->rowCount(); ++r) out.push_back(FromQ(m->data(m->index(r, 0), Qt::DisplayRole).toString()));
    return out;
}

// Each test gets a fresh program folder. The message-box seam records every text and returns
// `answer`. The file-dialog seam keeps the last request and returns `fileAnswer`. `page` is built
// by OpenPage, so a test that never calls it has no page.
struct PhraseFixture : ::testing::Test {
    testsupport::TempAppDir dir;
    std::vector<std::string> messages;
    // The value every question returns. A test sets 0 to turn a question down, as the second type
    // deletion below does, and 1 to accept it.
    int answer = 1;
    seam::ScopedMessageBox box{[this](const std::string& t, int) {
        messages.push_back(t);
        return answer;
    }};
    // Stays empty unless a test names a file. Import and export read it as the file the user
    // chose.
    std::optional<std::string> fileAnswer;
    seam::FileDialogRequest lastRequest;
    seam::ScopedFileDialog files{[this](const seam::FileDialogRequest& r) {
        lastRequest = r;
        return fileAnswer;
    }};
    std::unique_ptr<CPhraseLibDlg> page;

    // Type files live in TextSink, so the folder is created before each fixture test and the
    // listing starts from an empty folder rather than a missing one.
    PhraseFixture() { paths::MakeDirs(dir.file("TextSink")); }

    // A type's file is its name plus ".txt" inside TextSink; "问候" maps to TextSink/问候.txt.
    std::string TypePath(const std::string& type) const { return dir.file("TextSink/" + type + ".txt"); }
    void WriteType(const std::string& type, const std::vector<std::string>& phrases) {
        WriteFile(TypePath(type), Records(phrases));
    }
    // Goes through the production reader, so each check sees what a later load would see. The
    // reader's return value is ignored, and a missing file leaves the list empty.
    std::vector<std::string> FileOf(const std::string& type) const {
        std::vector<std::string> out;
        phrasefiles::ReadPhrases(TypePath(type), out);
        return out;
    }
    void OpenPage() {
        // The old page is destroyed before the new one is built, so a second call acts as a
        // restart that reloads everything from disk.
        page.reset();
        page = std::make_unique<CPhraseLibDlg>();
        page->resize(730, 376);
        page->LoadPhraseTypes();
    }
    // Searches only the root's direct children by displayed text. Returns nullptr when there is no
    // root or no match, and Select passes that straight to setCurrentItem.
    QTreeWidgetItem* TypeItem(const std::string& type) const {
        QTreeWidgetItem* root = page->RootItem();
        for (int i = 0; root && i < root->childCount(); ++i)
            if (FromQ(root->child(i)->text(0)) == type) return root->child(i);
        return nullptr;
    }
    std::vector<std::string> TreeTypes() const {
        std::vector<std::string> out;
        QTreeWidgetItem* root = page->RootItem();
        for (int i = 0; root && i < root->childCount(); ++i) out.push_back(FromQ(root->child(i)->text(0)));
        return out;
    }
    // Changing the current tree item is what makes the page load that type: m_strCurType and the
    // list follow it.
    void Select(const std::string& type) { page->m_tree->setCurrentItem(TypeItem(type)); }
    std::vector<std::string> ListTexts() const { return Shown(*page->m_list); }
    void SelectRows(std::initializer_list<int> rowsToSelect) {
        // Clears first so rows selected by an earlier step don't stay selected and widen the next
        // edit or delete.
        page->m_list->clearSelection();
        for (int r : rowsToSelect) page->m_list->SetItemSelected(r, true);
    }
    // Runs the next phrase text dialog: the text typed, then OK.
    static ScopedModalRun TypeAndOk(const std::string& typed, std::string* caption = nullptr) {
        // The hook runs when the modal dialog opens. It shows the dialog, optionally records its
        // title, types the text, presses OK and hands back the dialog's result as the modal's
        // return. The returned object must stay alive while the handler runs, which is why callers
        // keep it in a block around the handler call.
        return ScopedModalRun([typed, caption](CSkinDialog& d) {
            d.ShowForHook();
            auto& dlg = dynamic_cast<CPhraseEditDlg&>(d);
            if (caption) *caption = FromQ(dlg.windowTitle());
            dlg.m_editText->setText(ToQ(typed));
            dlg.OnOK();
            return dlg.result();
        });
    }
    // The page is destroyed in the destructor body, so it goes before the seams and the temporary
    // folder are torn down.
    ~PhraseFixture() override { page.reset(); }
};

// Only entries that are regular files ending in ".txt" count, named without the extension and
// sorted. "问候.txt" and "节日.txt" come back as 节日 then 问候, and a folder named 子.txt is left out.
TEST(PhraseFiles, TypesAreTheTxtFilesOfTheSortedListing) {
    struct Case {
        const char* what;
        std::vector<std::string> files, folders, types;
    };
    const Case cases[] = {
        {"two types", {"问候.txt", "节日.txt"}, {}, {"节日", "问候"}},
        {"a folder and a file without .txt", {"说明", "a.dat"}, {"子.txt"}, {}},
        {"both", {"问候.txt", "readme"}, {"分组.txt"}, {"问候"}},
        {"an empty folder", {}, {}, {}},
    };
    for (const Case& c : cases) {
        // Each case gets its own program folder, destroyed at the end of the iteration, so files
        // from one case never reach the next.
        testsupport::TempAppDir dir;
        paths::MakeDirs(dir.file("TextSink"));
        for (const auto& f : c.files) WriteFile(dir.file("TextSink/" + f), "");
        for (const auto& f : c.folders) paths::MakeDirs(dir.file("TextSink/" + f));
        EXPECT_EQ(phrasefiles::ListTypes(), c.types) << c.what;
    }
    // This folder has no TextSink at all, and the listing then is empty rather than failing.
    testsupport::TempAppDir none;  // no folder at all
    EXPECT_TRUE(phrasefiles::ListTypes().empty());
}

TEST(PhraseFiles, ReadersTakeWholeRecordsOnly) {
    testsupport::TempAppDir dir;
    const std::string path = dir.file("t.txt");
    // Two whole records followed by 250 stray bytes. The reader returns only the two records and
    // drops the partial tail.
    WriteFile(path, Record("早上好") + Record("晚安") + std::string(250, 'x'));
    std::vector<std::string> got;
    EXPECT_TRUE(phrasefiles::ReadPhrases(path, got));
    EXPECT_EQ(got, (std::vector<std::string>{"早上好", "晚安"}));
    // A record without a NUL is read to its end; the writer always leaves one.
    WriteFile(path, std::string(500, 'a'));
    ASSERT_TRUE(phrasefiles::ReadPhrases(path, got));
    EXPECT_EQ(got.front(), std::string(500, 'a'));
    EXPECT_TRUE(phrasefiles::WritePhrases(path, got));
    EXPECT_EQ(ReadFile(path), std::string(499, 'a') + '\0');
    // On a missing file the reader returns false and also clears the output, which still held the
    // 'a' phrase before this call.
    EXPECT_FALSE(phrasefiles::ReadPhrases(dir.file("missing.txt"), got));
    EXPECT_TRUE(got.empty());
}

TEST(PhraseFiles, LongPhraseIsCutOnACharacterBoundaryByAppendAndRewrite) {
    std::string chinese, rest;
    // "中" is two bytes in GBK, so 250 of them fill 500 bytes. Keeping 499 would split the last
    // character, so only 249 characters (498 bytes) remain, which is 249 × 3 bytes of UTF-8.
    for (int i = 0; i < 250; ++i) chinese += "中";  // 500 bytes: byte 499 is a lead byte
    for (int i = 0; i < 249; ++i) rest += "文";
    struct Case {
        const char* what;
        std::string phrase, kept;
    };
    // Case 2: 1 + 249 × 2 = 499 bytes fit exactly, and the extra "文" is dropped whole. Case 3: 2 +
    // 249 × 2 = 500 bytes, and the 499th byte would start a character, so 2 + 248 × 2 = 498 bytes
    // are kept.
    const Case cases[] = {
        {"two-byte characters only", chinese, chinese.substr(0, 249 * 3)},
        {"one ASCII byte first", "a" + rest + "文", "a" + rest},           // 1 + 500 bytes: 499 kept
        {"two ASCII bytes first", "ab" + rest, "ab" + rest.substr(0, 248 * 3)},  // 500 bytes: 498 kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempAppDir dir;
        // All three writers must cut the phrase the same way and produce this same single record.
        const std::string expected = Record(c.kept);
        // AppendPhrase takes a type name and writes into that type's file in the current program
        // folder. Each case has a new folder, so the file starts empty.
        ASSERT_TRUE(phrasefiles::AppendPhrase("长", c.phrase));
        EXPECT_EQ(ReadFile(phrasefiles::TypeFile("长")), expected);
        const std::string path = dir.file("w.txt");
        ASSERT_TRUE(phrasefiles::WritePhrases(path, {c.phrase}));
        EXPECT_EQ(ReadFile(path), expected);
        // A one-column store holding the GBK cell, the way the page's rows hold phrases.
        rows::RowStore store(1);
        store.Append({codec::ToGbk(c.phrase)});
        ASSERT_TRUE(phrasefiles::WritePhraseStore(path, store));
        EXPECT_EQ(ReadFile(path), expected);
    }
}

// The phrases of an import text as plain texts (the rows hold GBK).
std::vector<std::string> SplitImport(std::string_view gbk, std::size_t maxPhrases = phrasefiles::kMaxRecords) {
    std::vector<std::string> out;
    for (const rows::PackedRow& r : phrasefiles::SplitImportRows(gbk, maxPhrases, 2))
        out.push_back(codec::FromGbk(rows::PackedCell(r.cells, 0)));
    return out;
}

TEST(PhraseFiles, ImportTextIsCutIntoTrimmedLines) {
    // 498 ASCII bytes, then a character whose second byte would be the 500th.
    const std::string longLine = std::string(498, 'a') + "中文";
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> phrases;
    };
    // Lines end at CRLF or at a bare LF. Leading spaces and tabs are trimmed but trailing ones are
    // kept ("早上好 "), and lines left blank are dropped.
    const Case cases[] = {
        {"blank lines and leading blanks", "\r\n  早上好 \r\n\r\n \t晚安 \r\n\r\n", {"早上好 ", "晚安"}},
        {"LF-only lines", "一\n二\r\n三", {"一", "二", "三"}},
        {"only blanks", " \r\n\t\r\n", {}},
        {"empty", "", {}},
        {"a long line cut on a character boundary", longLine + "\r\nb", {std::string(498, 'a'), "b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitImport(codec::ToGbk(c.text)), c.phrases) << c.what;
    // With a cap of 2 the third line is not returned.
    EXPECT_EQ(SplitImport("a\r\nb\r\nc", 2), (std::vector<std::string>{"a", "b"}));
}

// The phrases past the last step are counted, blank lines not among them.
TEST(PhraseFiles, ImportCountsThePhrasesLeftOut) {
    // Holds four phrases (a, b, c, d) among three blank or whitespace-only lines. The blanks are
    // never counted, so a cap of 3 leaves out exactly one phrase.
    const std::string text = "a\r\n\r\n b\r\n \t\r\nc\nd \r\n\r\n";
    const struct {
        std::size_t max;
        std::size_t kept;
        std::size_t leftOut;
    } cases[] = {{0, 0, 4}, {1, 1, 3}, {3, 3, 1}, {4, 4, 0}, {9, 4, 0}};
    for (const auto& c : cases) {
        // Starts at 99 so the cases that leave nothing out prove that the count is written as 0,
        // not just left untouched.
        std::size_t leftOut = 99;
        EXPECT_EQ(phrasefiles::SplitImportRows(text, c.max, 2, &leftOut).size(), c.kept) << c.max;
        EXPECT_EQ(leftOut, c.leftOut) << c.max;
    }
    // The cap message is built from the imported and left-out counts, shown here with 99999 and 1.
    EXPECT_EQ(phrasefiles::ImportCapText(99999, 1), "每个短语类型最多保存100000条短语：已导入99999条，其余1条未导入！");
}

TEST_F(PhraseFixture, TreeListsTheTypesUnderTheRoot) {
    WriteType("问候", {"你好"});
    WriteType("节日", {});
    // A folder with a ".txt" name must stay out of the tree, as it stays out of the listing.
    paths::MakeDirs(dir.file("TextSink/子.txt"));
    OpenPage();
    // The tree always has a single top-level root, expanded, with the types as its children in
    // listing order.
    ASSERT_EQ(page->m_tree->topLevelItemCount(), 1);
    EXPECT_EQ(FromQ(page->RootItem()->text(0)), "常用短语");
    EXPECT_TRUE(page->RootItem()->isExpanded());
    EXPECT_EQ(TreeTypes(), (std::vector<std::string>{"节日", "问候"}));
    Select("问候");
    EXPECT_EQ(page->m_strCurType, "问候");
    EXPECT_EQ(ListTexts(), std::vector<std::string>{"你好"});
    // Selecting the root clears the current type and empties the rows, so handlers that need a
    // type see none.
    page->m_tree->setCurrentItem(page->RootItem());
    EXPECT_EQ(page->m_strCurType, "");
    EXPECT_EQ(page->Rows().Count(), 0u);
    EXPECT_EQ(page->m_list->GetColumnHeading(0), ToQ("     常用短语"));
    // The phrase column takes the full width and the second column has zero width, so only the
    // text column is visible.
    EXPECT_EQ(page->m_list->GetColumnWidth(0), 800);
    EXPECT_EQ(page->m_list->GetColumnWidth(1), 0);
}

TEST_F(PhraseFixture, FileOrderSurvivesEveryChangeAndRestart) {
    WriteType("问候", {"一", "二", "三"});
    OpenPage();
    Select("问候");
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{"一", "二", "三"}));

    std::string caption;
    {
        // The single quotes typed here come back as double quotes in the file, and a new phrase is
        // appended after the existing ones.
        auto run = TypeAndOk("四 'ok'", &caption);
        page->OnNewPhrase();
    }
    EXPECT_EQ(caption, "添加惯用短语");
    EXPECT_EQ(FileOf("问候"), (std::vector<std::string>{"一", "二", "三", "四 \"ok\""}));

    SelectRows({1});
    {
        // Replaces row 1 in place. The deletion of rows 0 and 2 that follows keeps the remaining
        // rows in their relative order.
        auto run = TypeAndOk("贰", &caption);
        page->OnEditPhrase();
    }
    EXPECT_EQ(caption, "惯用短语编辑");
    SelectRows({0, 2});
    page->OnDelPhrase();
    EXPECT_EQ(messages.back(), "真的要删除选中的短语吗？");
    EXPECT_EQ(FileOf("问候"), (std::vector<std::string>{"贰", "四 \"ok\""}));

    // Imported lines go after the existing phrases, and the file must equal exactly the records of
    // the shown list, with nothing left over.
    WriteFile(dir.file("in.txt"), codec::ToGbk("五\r\n六\n"));
    fileAnswer = dir.file("in.txt");
    page->OnImportPhrases();
    EXPECT_EQ(lastRequest.title, "格式应为：每行一条常用语");
    EXPECT_EQ(lastRequest.filter, "文本文件(*.txt)|*.txt|");
    const std::vector<std::string> expected{"贰", "四 \"ok\"", "五", "六"};
    EXPECT_EQ(ListTexts(), expected);
    EXPECT_EQ(ReadFile(TypePath("问候")), Records(expected));

    OpenPage();  // a restart
    Select("问候");
    EXPECT_EQ(ListTexts(), expected);
    // The picker shows the same order.
    std::vector<std::string> shown;
    // This hook only records the picker's rows and returns 2 without pressing OK, and PickPhrase
    // then gives back no phrase.
    ScopedModalRun run([&](CSkinDialog& d) {
        d.ShowForHook();
        auto& dlg = dynamic_cast<CInsertPhraseDlg&>(d);
        shown = Shown(*dlg.m_list);
        return 2;
    });
    EXPECT_FALSE(picker::PickPhrase(nullptr));
    EXPECT_EQ(shown, expected);
}

// A power cut at any step of an import or of a new phrase leaves the type file as it was or as
// it is after; once the page is done, as it is after.
TEST_F(PhraseFixture, ImportAndNewPhraseAfterAPowerCutAreOldOrNew) {
    WriteType("问候", {"早上好", "晚安"});
    OpenPage();
    Select("问候");
    const std::vector<std::string> before = FileOf("问候");
    std::string text;
    // Twenty imported lines plus the two existing phrases make the 22 records checked below.
    for (int i = 0; i < 20; ++i) text += "导入的第" + std::to_string(i) + "条\r\n";  // 22 records: past two pages
    WriteFile(dir.file("in.txt"), codec::ToGbk(text));
    fileAnswer = dir.file("in.txt");
    QTemporaryDir states;
    // Records the file operations under TextSink from here on. Mark gives the position reached so
    // far, and the states after it are checked against the result of the work before it.
    powercut::Recorder rec(dir.file("TextSink"));
    page->OnImportPhrases();
    const std::size_t imported = rec.Mark();
    const std::vector<std::string> afterImport = FileOf("问候");
    ASSERT_EQ(afterImport.size(), 22u);
    {
        auto run = TypeAndOk("新的一条");
        page->OnNewPhrase();
    }
    const std::vector<std::string> afterNew = FileOf("问候");
    ASSERT_EQ(afterNew.size(), 23u);
    for (const powercut::Model model : {powercut::Model::Posix, powercut::Model::Ext4Ordered}) {
        // Builds a checker that copies the allowed contents, because the list is a temporary
        // argument. It reads each produced state's 问候.txt with the production reader and requires
        // an exact match with one allowed list.
        auto oneOf = [&](std::vector<std::vector<std::string>> allowed) {
            return [&, allowed](const std::string& state, const std::string& what) {
                std::vector<std::string> got;
                phrasefiles::ReadPhrases(state + "/问候.txt", got);
                EXPECT_NE(std::find(allowed.begin(), allowed.end(), got), allowed.end()) << what << ": " << got.size();
            };
        };
        // Cuts anywhere from the first recorded operation may leave the file as before, after the
        // import or after the new phrase. States from the later marks must show only the finished
        // result.
        rec.ForEachCut(0, model, states.path().toStdString(), oneOf({before, afterImport, afterNew}));
        rec.ForEachState(imported, model, states.path().toStdString(), oneOf({afterImport}));
        rec.ForEachState(rec.Mark(), model, states.path().toStdString(), oneOf({afterNew}));
    }
}

// A rewrite, append, removal or export whose write or sync fails is said, never taken as done.
TEST_F(PhraseFixture, AFailedWriteIsSaidAndTheListShowsTheFile) {
    WriteType("问候", {"一"});
    OpenPage();
    Select("问候");
    // The recorder covers the whole program folder, so the export target out.txt is under it as
    // well as the type file.
    powercut::Recorder rec(dir.path());
    const std::string saveFailed = "短语保存失败，请检查程序目录是否可以写入！";

    WriteFile(dir.file("in.txt"), codec::ToGbk("二\r\n三\r\n"));
    fileAnswer = dir.file("in.txt");
    // A failed sync of the type file must surface as the save-failed message. The list and the
    // file must still show only "一", so the import is not counted as done.
    rec.FailNext(powercut::Op::Sync, "问候.txt");
    messages.clear();
    page->OnImportPhrases();
    EXPECT_EQ(messages, std::vector<std::string>{saveFailed});
    EXPECT_EQ(ListTexts(), std::vector<std::string>{"一"});
    EXPECT_EQ(FileOf("问候"), std::vector<std::string>{"一"});

    rec.FailNext(powercut::Op::Write, "问候.txt");
    messages.clear();
    {
        auto run = TypeAndOk("四");
        page->OnNewPhrase();
    }
    EXPECT_EQ(messages, std::vector<std::string>{saveFailed});
    EXPECT_EQ(ListTexts(), std::vector<std::string>{"一"});

    // When an export's sync fails, the export message is shown and no out.txt is left behind.
    rec.FailNext(powercut::Op::Sync, "out.txt");
    fileAnswer = dir.file("out.txt");
    messages.clear();
    page->OnExportPhrases();
    EXPECT_EQ(messages, std::vector<std::string>{"短语导出失败：文件未能写入！"});
    EXPECT_FALSE(paths::FileExists(dir.file("out.txt")));

    // When removing the file fails, the type keeps its tree item and its file.
    rec.FailNext(powercut::Op::Remove, "问候.txt");
    messages.clear();
    page->OnDelType();
    EXPECT_EQ(messages.back(), "短语类型文件删除失败，请检查程序目录是否可以写入！");
    EXPECT_NE(TypeItem("问候"), nullptr);
    EXPECT_TRUE(paths::FileExists(TypePath("问候")));
}

TEST_F(PhraseFixture, RewriteKeepsARecordsBytesThatAreNotGbk) {
    std::string kept(phrasefiles::kRecordSize, '\0');
    // The byte 0xFF is not valid GBK here, so the list shows "a?b". Deleting the other row must
    // still write the kept record's original bytes unchanged, which shows that the rewrite uses
    // the stored bytes, not the displayed text.
    std::memcpy(kept.data(), "a\xFF" "b", 3);
    WriteFile(TypePath("杂"), kept + Record("去掉"));
    OpenPage();
    Select("杂");
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{"a?b", "去掉"}));
    SelectRows({1});
    page->OnDelPhrase();
    EXPECT_EQ(ReadFile(TypePath("杂")), kept);
}

TEST_F(PhraseFixture, NewPhraseCutsATornTailFirst) {
    WriteFile(TypePath("问候"), Record("一") + std::string(120, 'z'));
    OpenPage();
    Select("问候");
    EXPECT_EQ(ListTexts(), std::vector<std::string>{"一"});
    auto run = TypeAndOk("二");
    page->OnNewPhrase();
    EXPECT_EQ(ReadFile(TypePath("问候")), Records({"一", "二"}));
    EXPECT_EQ(ReadFile(TypePath("问候") + ".bad"), std::string(120, 'z'));
}

TEST_F(PhraseFixture, NewTypeHasNoFileUntilItsFirstPhrase) {
    OpenPage();
    // An item added only to the tree already acts as a type. Its file is created by its first
    // phrase and holds just that one record.
    QTreeWidgetItem* item = new QTreeWidgetItem(page->RootItem(), QStringList(ToQ("新类")));
    page->m_tree->setCurrentItem(item);
    EXPECT_FALSE(paths::FileExists(TypePath("新类")));
    auto run = TypeAndOk("第一条");
    page->OnNewPhrase();
    EXPECT_EQ(ReadFile(TypePath("新类")), Record("第一条"));
}

TEST_F(PhraseFixture, ExportThenImportIntoAnEmptyTypeGivesTheSameFile) {
    // Includes a 248-byte phrase, which stays within one record, so export and re-import keep
    // every byte.
    const std::vector<std::string> phrases{"早上好！", "a b", std::string(248, 'x'), "节日快乐，万事如意"};
    WriteType("问候", phrases);
    OpenPage();
    Select("问候");
    fileAnswer = dir.file("out/导出.txt");
    paths::MakeDirs(dir.file("out"));
    page->OnExportPhrases();
    EXPECT_TRUE(lastRequest.save);
    EXPECT_EQ(lastRequest.title, "格式为：每行一条短语");
    EXPECT_EQ(lastRequest.defaultExt, "txt");
    std::string text;
    // Export writes each phrase's GBK bytes followed by CRLF, in file order, with nothing else in
    // the file.
    for (const auto& p : phrases) text += codec::ToGbk(p) + "\r\n";
    EXPECT_EQ(ReadFile(dir.file("out/导出.txt")), text);

    auto* item = new QTreeWidgetItem(page->RootItem(), QStringList(ToQ("空")));
    page->m_tree->setCurrentItem(item);
    // fileAnswer still names the exported file, so this import reads it back into the empty type.
    page->OnImportPhrases();
    EXPECT_EQ(ReadFile(TypePath("空")), ReadFile(TypePath("问候")));
}

TEST_F(PhraseFixture, RefusalsNameWhatIsMissing) {
    WriteType("问候", {"一"});
    OpenPage();
    struct Case {
        // Each handler is called through a member pointer, so one loop checks every refusal
        // message.
        void (CPhraseLibDlg::*handler)();
        bool withType;
        const char* message;
    };
    const Case cases[] = {
        {&CPhraseLibDlg::OnNewPhrase, false, "请先选择要添加的短语类型！"},
        {&CPhraseLibDlg::OnImportPhrases, false, "请先选择要添加的短语类型！"},
        {&CPhraseLibDlg::OnExportPhrases, false, "请先选择要导出的短语类型！"},
        {&CPhraseLibDlg::OnEditPhrase, true, "请先选中要修改的短语！"},
        {&CPhraseLibDlg::OnDelPhrase, true, "请先选中要删除的短语！"},
        {&CPhraseLibDlg::OnSendSelected, true, "请先选中要发送的短语！"},
        {&CPhraseLibDlg::OnAddToReplyList, true, "请先选中要添加到“自动回复循环列表”的短语！"},
    };
    for (const Case& c : cases) {
        // Handlers marked withType get a type with no rows selected; the others get the root,
        // which means no type. Each must show its one message and nothing else.
        if (c.withType) Select("问候"); else page->m_tree->setCurrentItem(page->RootItem());
        page->m_list->clearSelection();
        messages.clear();
        (page.get()->*c.handler)();
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
    }
    // None of the refusals may touch the type file.
    EXPECT_EQ(ReadFile(TypePath("问候")), Record("一"));
}

TEST_F(PhraseFixture, DeletingATypeRemovesItsItemAndAnyFile) {
    WriteType("问候", {"一"});
    WriteType("节日", {"二"});
    OpenPage();
    // This type has no file. Deleting it still asks the question (answered 1) and removes only the
    // tree item, and the file listing stays as before.
    auto* fileless = new QTreeWidgetItem(page->RootItem(), QStringList(ToQ("新类")));
    page->m_tree->setCurrentItem(fileless);
    page->OnDelType();
    EXPECT_EQ(messages.back(), "删除短语类型时，属于该类型的短语也将同时删除。真的要删除选择的短语类型吗？");
    EXPECT_EQ(TreeTypes(), (std::vector<std::string>{"节日", "问候"}));
    EXPECT_EQ(phrasefiles::ListTypes(), (std::vector<std::string>{"节日", "问候"}));

    Select("问候");
    // With a declined question the file stays. Accepting then removes both the file and the item.
    answer = 0;
    page->OnDelType();
    EXPECT_TRUE(paths::FileExists(TypePath("问候")));
    answer = 1;
    page->OnDelType();
    EXPECT_FALSE(paths::FileExists(TypePath("问候")));
    EXPECT_EQ(TreeTypes(), std::vector<std::string>{"节日"});

    messages.clear();
    page->m_tree->setCurrentItem(page->RootItem());
    // The root has no name to delete, and no question is asked.
    page->OnDelType();  // the root: nothing happens
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(page->m_tree->topLevelItemCount(), 1);
}

TEST_F(PhraseFixture, EditDialogReplacesQuotesRefusesEmptyAndHolds248Bytes) {
    CPhraseEditDlg dlg;
    dlg.m_strCaption = "标题";
    ScopedModalRun run([&](CSkinDialog& d) {
        d.ShowForHook();
        // An empty text is refused with a message and the dialog stays open, so the same run can
        // go on typing.
        dlg.m_editText->clear();
        dlg.OnOK();
        EXPECT_EQ(messages, std::vector<std::string>{"内容不能为空！"});
        EXPECT_TRUE(dlg.isVisible());
        dlg.m_editText->setFocus();
        // Keys are sent one at a time so the edit's own length limit applies. 130 quotes plus 70
        // 'a' make 200 bytes, leaving 48 for 24 two-byte characters out of the 28 typed.
        for (const QChar ch : ToQ(std::string(130, '\'') + std::string(70, 'a') + "中文字符中文字符中文字符中文字符中文字符中文字符中文字符"))
            QTest::sendKeyEvent(QTest::Click, dlg.m_editText, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        EXPECT_EQ(codec::GbkLength(FromQ(dlg.m_editText->text())), 248u);
        dlg.OnOK();
        return dlg.result();
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(FromQ(dlg.windowTitle()), "标题");
    // In the stored text every typed single quote has become a double quote, and the last four
    // characters typed are gone.
    EXPECT_EQ(dlg.m_strText, std::string(130, '"') + std::string(70, 'a') + "中文字符中文字符中文字符中文字符中文字符中文字符");
}

TEST_F(PhraseFixture, PickerRefusesOneByteAndTakesOneChineseCharacter) {
    WriteType("问候", {"a", "好"});
    WriteType("节日", {"春节快乐"});
    OpenPage();
    int step = 0;
    ScopedModalRun run([&](CSkinDialog& d) {
        d.ShowForHook();
        auto& dlg = dynamic_cast<CInsertPhraseDlg&>(d);
        EXPECT_EQ(FromQ(dlg.windowTitle()), "从短语库中插入短语");
        // The combo lists the types in listing order and starts at the first, 节日, whose one phrase
        // fills the list. Index 1 switches to 问候 with its two phrases.
        EXPECT_EQ(dlg.m_comboType->count(), 2);
        EXPECT_EQ(FromQ(dlg.m_comboType->currentText()), "节日");  // listing order, the first
        EXPECT_EQ(dlg.m_list->Store()->Count(), 1u);
        dlg.m_comboType->setCurrentIndex(1);
        EXPECT_EQ(dlg.m_list->Store()->Count(), 2u);
        // With no row selected, OK is refused. The one-byte phrase "a" is refused with the
        // empty-phrase message, and the dialog stays open.
        dlg.OnOK();
        EXPECT_EQ(messages.back(), "请先选中要插入的短语！");
        dlg.m_list->SetItemSelected(0, true);
        dlg.OnOK();
        EXPECT_EQ(messages.back(), "选中的短语为空，请重新选择！");
        EXPECT_TRUE(dlg.isVisible());
        dlg.m_list->clearSelection();
        // A double click on the second row chooses it.
        const QRect r = dlg.m_list->visualRect(dlg.m_list->Model()->index(1, 0));
        QTest::mouseClick(dlg.m_list->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(dlg.m_list->viewport(), Qt::LeftButton, {}, r.center());
        ++step;
        return dlg.result();
    });
    EXPECT_EQ(picker::PickPhrase(nullptr), std::optional<std::string>("好"));
    EXPECT_EQ(step, 1);
}

TEST_F(PhraseFixture, ATypeHoldsAtMostTheRecordLimit) {
    // kMaxRecords - 1 records, each starting with 'p', so exactly one more record fits.
    std::string many(phrasefiles::kRecordSize * (phrasefiles::kMaxRecords - 1), '\0');
    for (std::size_t i = 0; i < phrasefiles::kMaxRecords - 1; ++i) many[i * phrasefiles::kRecordSize] = 'p';
    WriteFile(TypePath("满"), many);
    OpenPage();
    Select("满");
    WriteFile(dir.file("in.txt"), "x\r\ny\r\nz\r\n");
    fileAnswer = dir.file("in.txt");
    page->OnImportPhrases();
    // Only "x" fits. The message gives 1 imported and 2 left out, and the file ends exactly at the
    // limit.
    EXPECT_EQ(messages, std::vector<std::string>{"每个短语类型最多保存100000条短语：已导入1条，其余2条未导入！"});
    EXPECT_EQ(paths::FileSize(TypePath("满")), static_cast<long long>(phrasefiles::kRecordSize * phrasefiles::kMaxRecords));
    EXPECT_EQ(FileOf("满").back(), "x");
    messages.clear();
    page->OnImportPhrases();  // nothing fits
    EXPECT_EQ(messages, std::vector<std::string>{"每个短语类型最多保存100000条短语：已导入0条，其余3条未导入！"});
    EXPECT_EQ(paths::FileSize(TypePath("满")), static_cast<long long>(phrasefiles::kRecordSize * phrasefiles::kMaxRecords));
    messages.clear();
    // No modal hook is installed, so the full type must be refused before any edit dialog opens.
    page->OnNewPhrase();  // no dialog: the type is full
    EXPECT_EQ(messages, std::vector<std::string>{"每个短语类型最多保存100000条短语！"});
    EXPECT_EQ(paths::FileSize(TypePath("满")), static_cast<long long>(phrasefiles::kRecordSize * phrasefiles::kMaxRecords));
}

// Imports of the full limit's size: into a type of one phrase the last line is left out, into an
// empty type one line past the limit is; an import that fits says nothing.
TEST_F(PhraseFixture, ImportAtTheLimitSaysHowManyPhrasesItLeftOut) {
    std::string lines;
    // Writes kMaxRecords lines, p0 to p99999. over.txt adds a blank line, a whitespace-only line
    // and "last", and only "last" counts as left out.
    for (std::size_t i = 0; i < phrasefiles::kMaxRecords; ++i) lines += "p" + std::to_string(i) + "\r\n";
    WriteFile(dir.file("full.txt"), lines);
    WriteFile(dir.file("over.txt"), lines + "\r\n  \r\nlast\r\n");
    const struct {
        const char* type;
        std::vector<std::string> before;
        const char* file;
        std::vector<std::string> message;
        const char* lastKept;
    } cases[] = {
        {"一条", {"旧"}, "full.txt", {"每个短语类型最多保存100000条短语：已导入99999条，其余1条未导入！"}, "p99998"},
        {"空", {}, "over.txt", {"每个短语类型最多保存100000条短语：已导入100000条，其余1条未导入！"}, "p99999"},
        {"刚好", {}, "full.txt", {}, "p99999"},
    };
    for (const auto& c : cases) WriteType(c.type, c.before);
    OpenPage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Select(c.type);
        messages.clear();
        fileAnswer = dir.file(c.file);
        page->OnImportPhrases();
        EXPECT_EQ(messages, c.message);
        const std::vector<std::string> kept = FileOf(c.type);
        ASSERT_EQ(kept.size(), phrasefiles::kMaxRecords);
        EXPECT_EQ(kept.front(), c.before.empty() ? "p0" : c.before.front());
        EXPECT_EQ(kept.back(), c.lastKept);
        // The page's rows must match the file's count after each import, not just the file.
        EXPECT_EQ(page->Rows().Count(), phrasefiles::kMaxRecords);
    }
}

// A delete runs under the wait cursor; its question, the edit dialog and an import's message
// show without it.
TEST_F(PhraseFixture, WaitCursorOverTheRewritesOnly) {
    WriteType("问候", {"一", "二", "三"});
    OpenPage();
    Select("问候");
    std::set<int> shown, changed;
    // This box also records the wait-cursor depth at each question, as the edit hook does for the
    // dialog.
    seam::ScopedMessageBox box([&](const std::string& t, int) {
        messages.push_back(t);
        shown.insert(testsupport::WaitCursorDepth());
        return 1;
    });
    // A delete may show up as row removals or as a model reset. Either one records the depth at
    // the moment the list changes.
    QObject::connect(page->m_list->Model(), &QAbstractItemModel::rowsRemoved,
                     [&] { changed.insert(testsupport::WaitCursorDepth()); });
    QObject::connect(page->m_list->Model(), &QAbstractItemModel::modelReset,
                     [&] { changed.insert(testsupport::WaitCursorDepth()); });
    SelectRows({1});
    {
        ScopedModalRun run([&](CSkinDialog& d) {
            shown.insert(testsupport::WaitCursorDepth());
            auto& dlg = dynamic_cast<CPhraseEditDlg&>(d);
            dlg.m_editText->setText(ToQ("贰"));
            dlg.OnOK();
            return dlg.result();
        });
        page->OnEditPhrase();
    }
    EXPECT_EQ(testsupport::WaitCursorDepth(), 0);
    SelectRows({0, 2});
    page->OnDelPhrase();
    EXPECT_EQ(FileOf("问候"), std::vector<std::string>{"贰"});
    // The list changed only at depth 1, and every question and dialog came at depth 0, so the wait
    // cursor covers the rewrite alone.
    EXPECT_EQ(changed, std::set<int>{1});
    EXPECT_EQ(testsupport::WaitCursorDepth(), 0);
    EXPECT_EQ(shown, std::set<int>{0});
}

TEST_F(PhraseFixture, SendPageInsertsThePickedPhrase) {
    WriteType("问候", {"早上好", "晚安"});
    OpenPage();
    CSendSMSDlg send;
    send.m_editContent->SetText(ToQ("您好，"));
    ScopedModalRun run([](CSkinDialog& d) {
        d.ShowForHook();
        auto& dlg = dynamic_cast<CInsertPhraseDlg&>(d);
        dlg.m_list->SetItemSelected(1, true);
        dlg.OnOK();
        return dlg.result();
    });
    // The picked phrase is inserted into the existing content, giving "您好，晚安".
    send.m_btnInsertPhrase->click();
    EXPECT_EQ(FromQ(send.m_editContent->Text()), "您好，晚安");
}

TEST_F(PhraseFixture, FrameTextDialogAppendsThePickedPhrase) {
    WriteType("问候", {"早上好"});
    OpenPage();
    CFrameTextDlg frame;
    frame.m_strText = "第一帧：";
    // One hook serves both modals: the frame dialog, and the picker its phrase button opens. The
    // dynamic_cast tells them apart, and the pick is appended to the frame text.
    ScopedModalRun run([&](CSkinDialog& d) {
        d.ShowForHook();
        if (auto* pick = dynamic_cast<CInsertPhraseDlg*>(&d)) {
            pick->m_list->SetItemSelected(0, true);
            pick->OnOK();
            return pick->result();
        }
        frame.m_btnPhrase->click();
        frame.OnOK();
        return frame.result();
    });
    EXPECT_EQ(frame.DoModal(), IDOK);
    EXPECT_EQ(frame.m_strText, "第一帧：早上好");
}

TEST_F(PhraseFixture, NewTypeNameIsCheckedAgainstThePhraseTypes) {
    WriteType("问候", {"一"});
    // A folder of that name under MMSSink does not block the name: only phrase types, including
    // fileless tree items, count as taken.
    paths::MakeDirs(dir.file("MMSSink/接收彩信"));
    OpenPage();
    new QTreeWidgetItem(page->RootItem(), QStringList(ToQ("新类")));  // a type without a file yet
    auto typeName = [&](const std::string& typed) {
        std::string label;
        ScopedModalRun run([&](CSkinDialog& d) {
            d.ShowForHook();
            auto& dlg = dynamic_cast<CGroupNameDlg&>(d);
            label = FromQ(dlg.m_lblName->text());
            dlg.m_editName->setText(ToQ(typed));
            dlg.OnOK();
            return dlg.result();
        });
        page->OnAddType();
        EXPECT_EQ(label, "新增组名称：");
    };
    typeName("接收彩信");
    // The added type goes to the end of the tree rather than into sorted order, and it gets no
    // file yet.
    EXPECT_EQ(TreeTypes(), (std::vector<std::string>{"问候", "新类", "接收彩信"}));
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(paths::FileExists(TypePath("接收彩信")));
    for (const char* taken : {"问候", "新类"}) {
        messages.clear();
        typeName(taken);
        EXPECT_EQ(messages, std::vector<std::string>{"彩信分组名称已经存在！"}) << taken;
    }
    EXPECT_EQ(TreeTypes(), (std::vector<std::string>{"问候", "新类", "接收彩信"}));
}

TEST_F(PhraseFixture, RenderWhenAsked) {
    // Runs only when SMS_SHOTS names an output folder. It saves images of the page, the picker and
    // the edit dialog there, and the hook closes each dialog by returning 2.
    const char* shots = std::getenv("SMS_SHOTS");
    if (!shots) GTEST_SKIP() << "SMS_SHOTS not set";
    const std::string out = shots;
    WriteType("问候", {"早上好！祝您今天心情愉快。", "晚安，好梦！", "周末愉快，记得多休息。"});
    WriteType("节日", {"新年快乐，万事如意！", "中秋快乐，阖家团圆。"});
    WriteType("会议通知", {"请于明天上午九点到三楼会议室开会。"});
    OpenPage();
    Select("问候");
    SelectRows({1});
    page->show();
    QCoreApplication::processEvents();
    page->grab().save(QString::fromStdString(out + "/phraselib-page.png"));
    ScopedModalRun run([&](CSkinDialog& d) {
        d.ShowForHook();
        QCoreApplication::processEvents();
        const bool picker = dynamic_cast<CInsertPhraseDlg*>(&d) != nullptr;
        d.grab().save(QString::fromStdString(out + (picker ? "/phraselib-picker.png" : "/phraselib-edit.png")));
        return 2;
    });
    picker::PickPhrase(nullptr);
    page->OnEditPhrase();
}

// The real main window with its pages: the phrase page reaches the send-SMS page and the
// auto-reply page through the page pointers.
TEST(PhraseLibPages, SendAndAddToReplyListReachTheirPages) {
    testsupport::TempAppDir dir;
    // The main window needs the shipped databases in the program folder before OnInitDialog can
    // build its pages.
    for (const char* name : {"Smsdb.mdb", "LinkmanBook.mdb"})
        QFile::copy(QString::fromStdString(testsupport::ShippedFile(name)), QString::fromStdString(dir.file(name)));
    paths::MakeDirs(dir.file("TextSink"));
    WriteFile(dir.file("TextSink/问候.txt"), Records({"早上好", "新年快乐", "晚安"}));
    std::vector<std::string> messages;
    seam::ScopedMessageBox box{[&](const std::string& t, int) {
        messages.push_back(t);
        return 1;
    }};
    g_bStopThreads = 0;
    // The login dialog is accepted at once. This hook is cleared after the window is gone so later
    // code does not inherit it.
    CSMSServerDlg::SetLoginExec([](CLoginDlg&) { return static_cast<int>(QDialog::Accepted); });
    {
        CSMSServerDlg main;
        main.SetTrayAvailable(true);
        ASSERT_EQ(main.OnInitDialog(), 1);
        ASSERT_NE(g_pPhraseLibDlg, nullptr);
        CPhraseLibDlg& page = *g_pPhraseLibDlg;
        page.LoadPhraseTypes();
        page.m_tree->setCurrentItem(page.RootItem()->child(0));
        page.m_list->SetItemSelected(1, true);
        page.m_list->SetItemSelected(2, true);

        g_pSendSMSDlg->m_editContent->SetText(ToQ("旧的内容"));
        // With rows 1 and 2 selected, Send replaces the old content with the first selected phrase
        // only and switches the main window to page 4.
        page.OnSendSelected();
        EXPECT_EQ(g_nCurrentPage, 4);
        EXPECT_EQ(FromQ(g_pSendSMSDlg->m_editContent->Text()), "新年快乐");
        // The length label counts the four characters of "新年快乐".
        EXPECT_NE(FromQ(g_pSendSMSDlg->m_labelLength->text()).find("当前长度4字"), std::string::npos);

        // Both selected phrases are added to the cyclic reply list in row order, each with an
        // empty MMS file cell, and one confirmation message is shown.
        page.OnAddToReplyList();
        EXPECT_EQ(messages, std::vector<std::string>{"已将选中短语添加到“自动回复循环列表”中！"});
        std::vector<std::pair<std::string, std::string>> cyclic;
        for (const auto& r : g_pAutoReplyDlg->Engine().CyclicList().Snapshot())
            cyclic.emplace_back(r.cells[autoreply::kColText], r.cells[autoreply::kColMmsFile]);
        EXPECT_EQ(cyclic, (std::vector<std::pair<std::string, std::string>>{{"新年快乐", ""}, {"晚安", ""}}));
    }
    CSMSServerDlg::SetLoginExec({});
    // The welcome dialog is destroyed and the thread flag reset, so the global window state set up
    // by the main window does not carry over.
    g_dlgWelcome.DestroyWindow();
    g_bStopThreads = 0;
}

}  // namespace
