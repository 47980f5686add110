/*
 * Tests for the pending-queue writers. A schedule text picks the immediate, timed or cyclic list.
 * Rows get fixed cell layouts and icons. Over-wide numbers or MMS file lists are refused and
 * logged, while names and texts are cut without splitting a GBK character. Bulk inserts must
 * produce the same rows as repeated single inserts, but with one count notification and one
 * journal entry. Long SMS texts move to a side file, leaving a head with an end marker whose id
 * can be parsed back.
 */
#include "QueueTestSupport.h"

#include "core/LongSms.h"
#include "core/QueueJournal.h"
#include "platform/AppPath.h"
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

using namespace queuetest;
using queue::Kind;
using queue::Placement;

namespace {

// The cases fit this rule: text starting with "[" at index 0 is cyclic, any other text up to 5 GBK
// bytes is immediate, and longer text is timed. For example, "中文" is 4 GBK bytes and stays
// immediate, while "中文字" is 6 and becomes timed.
TEST(QueuePlacement, BySchedulesTextCountedInGbkBytes) {
    struct Case {
        const char* schedule;
        Placement expected;
    } cases[] = {
        {"[每日]8时30分", Placement::Cyclic},
        {"[x", Placement::Cyclic},
        {"2026-12-08 10:00:00", Placement::Timed},
        {"", Placement::Immediate},
        {"abcde", Placement::Immediate},
        {"abcdef", Placement::Timed},
        {"中文", Placement::Immediate},  // 4 GBK bytes, 6 UTF-8 bytes
        {"中文字", Placement::Timed},
        {" [每日]8时30分", Placement::Timed},  // "[" not at index 0
    };
    for (const auto& c : cases) EXPECT_EQ(queue::PlacementOf(c.schedule), c.expected) << c.schedule;
}

TEST(QueueWriter, CellsIconsAndRowsOfEachPlacement) {
    Pages p;
    auto& q = *p.sms;
    q.AddSMSItem(1001, "13800000001", "张三", "你好", "", 0);
    // A toTop of 1 puts this immediate row before 1001. Its 3-byte schedule "abc" keeps it
    // immediate, yet the text still shows in the schedule cell.
    q.AddSMSItem(1004, "13800000002", "李四", "早", "abc", 1);  // to the front
    q.AddSMSItem(1007, "13800000003 13800000004", "", "定时", "2026-12-08 10:00:00", 1);
    q.AddSMSItem(1010, "13800000005", "", "循环", "[每日]8时30分", 1);

    const auto imm = q.Immediate().Snapshot();
    ASSERT_EQ(imm.size(), 2u);
    EXPECT_EQ(imm[0].cells, (std::vector<std::string>{"待发短信", "13800000002", "李四", "早", "abc", "", "", "",
                                                       "", "", "", "1004"}));
    EXPECT_EQ(imm[1].cells[queue::kColNumber], "13800000001");
    EXPECT_EQ(imm[0].icon, queue::kIconSms);

    const auto timed = q.Timed().Snapshot();
    ASSERT_EQ(timed.size(), 1u);
    // The timed row's seventh cell holds a minute count built from month, day, hour and minute,
    // with no year. Here it is ((12*31+8)*24+10)*60 = 547800.
    const int key = ((12 * 31 + 8) * 24 + 10) * 60 + 0;
    EXPECT_EQ(timed[0].cells, (std::vector<std::string>{"定时短信", "13800000003 13800000004", "", "定时",
                                                         "2026-12-08 10:00:00", "", std::to_string(key), "", "",
                                                         "", "", "1007"}));
    // toTop does not move timed and cyclic entries: they are appended.
    q.AddSMSItem(1013, "13800000006", "", "定时2", "2026-12-09 10:00:00", 1);
    EXPECT_EQ(Column(q.Timed(), queue::kColId), (std::vector<std::string>{"1007", "1013"}));
    const auto cyc = q.Cyclic().Snapshot();
    ASSERT_EQ(cyc.size(), 1u);
    EXPECT_EQ(cyc[0].cells[queue::kColType], "循环短信");
    EXPECT_EQ(cyc[0].cells[queue::kColSubmitTime], "-46141");

    // MMS writer: schedule text only for timed and cyclic rows, size text, icon 9.
    p.mms->AddMMSItem(2001, "13900000001", "a.jpg#b.txt", "标题", "G\\N", "", 0);
    // A weekly schedule makes this MMS row cyclic even with toTop 0.
    p.mms->AddMMSItem(2004, "13900000002", "a.jpg", "标题", "G\\N", "[每周]星期一8时30分", 0);
    const auto mimm = p.mms->Immediate().Snapshot();
    ASSERT_EQ(mimm.size(), 1u);
    // No package file exists in this folder, and the size text is still "1K". The schedule cell
    // stays empty for immediate MMS rows.
    EXPECT_EQ(mimm[0].cells, (std::vector<std::string>{"待发彩信", "13900000001", "a.jpg#b.txt", "标题", "", "",
                                                        "", "G\\N", "", "", "1K", "2001"}));
    EXPECT_EQ(mimm[0].icon, queue::kIconMms);
    ASSERT_EQ(p.mms->Cyclic().Count(), 1u);
    // Each page's cyclic list holds only its own kind, so the SMS cyclic row from above is still
    // the only one there.
    EXPECT_EQ(p.sms->Cyclic().Count(), 1u);  // each page sees its own kind only
    EXPECT_EQ(*p.mms->Cyclic().Cell(p.mms->Cyclic().IdAt(0), queue::kColTime), "[每周]星期一8时30分");
}

// The expected sizes fit bytes / 1000 + 1. That gives 2999 → 3K, 1000 → 2K, 9000 → 10K, and a
// missing file → 1K. Row 2 keeps 3K although N grew, because the previous row used the same
// package. Row 4 sees 10K because G\M came between.
TEST(QueueWriter, SizeTextIsReadOncePerRunOfOnePackage) {
    Pages p;
    paths::MakeDirs(p.dir.file("MMSSink/G"));
    testsupport::WriteFile(p.dir.file("MMSSink/G/N.qmx"), std::string(2999, 'x'));
    testsupport::WriteFile(p.dir.file("MMSSink/G/M.qmx"), std::string(1000, 'x'));
    auto& q = *p.mms;
    q.AddMMSItem(1, "13900000001", "", "t", "G\\N", "", 0);
    testsupport::WriteFile(p.dir.file("MMSSink/G/N.qmx"), std::string(9000, 'x'));
    q.AddMMSItem(2, "13900000002", "", "t", "G\\N", "", 0);  // same package: not read again
    q.AddMMSItem(3, "13900000003", "", "t", "G\\M", "", 0);
    q.AddMMSItem(4, "13900000004", "", "t", "G\\N", "", 0);  // read again after another one
    q.AddMMSItem(5, "13900000005", "", "t", "G\\gone", "", 0);
    EXPECT_EQ(Column(q.Immediate(), queue::kColSize), (std::vector<std::string>{"3K", "3K", "2K", "10K", "1K"}));
}

// A number text of 20 characters is refused, and 19 is accepted.
TEST(QueueWriter, WideNumbersAndFileListsAreRefusedOtherTextsCut) {
    Pages p;
    const std::string twenty(20, '1');
    p.sms->AddSMSItem(1, twenty, "", "t", "", 0);
    EXPECT_EQ(p.sms->Immediate().Count(), 0u);
    p.sms->AddSMSItem(2, twenty.substr(1), "", "t", "", 0);
    EXPECT_EQ(p.sms->Immediate().Count(), 1u);
    // A timed list of many numbers is stored after the record, not in szNumber.
    p.sms->AddSMSItem(3, twenty + " " + twenty, "", "t", "2026-12-08 10:00:00", 0);
    // Two 20-digit numbers still give a timed row, since the width limit applies only where the
    // list goes into the number field.
    EXPECT_EQ(p.sms->Timed().Count(), 1u);

    // A 512-byte file list is refused and named in the run log as "号码过长" in GBK. The 511-byte one
    // is kept, so only id 5 appears.
    p.mms->AddMMSItem(4, "13900000001", std::string(512, 'f'), "t", "P", "", 0);
    p.mms->AddMMSItem(5, "13900000001", std::string(511, 'f'), "t", "P", "", 0);
    EXPECT_EQ(Column(p.mms->Immediate(), queue::kColId), (std::vector<std::string>{"5"}));
    EXPECT_NE(testsupport::ReadFile(p.dir.file("RunLog.txt")).find(codec::ToGbk("号码过长")), std::string::npos);

    // A name of 25 Chinese characters (50 bytes) is cut to 19 characters (38 bytes) on the SMS page.
    std::string name;
    for (int i = 0; i < 25; ++i) name += "名";
    p.sms->AddSMSItem(6, "13800000006", "a" + name, std::string(600, 'x'), "", 0);
    const auto row = p.sms->Immediate().Snapshot().back();
    // "a" plus 25 two-byte characters is 51 GBK bytes. It is cut to 39, "a" plus 19 characters,
    // because a 40th byte would split a character. The 600-byte text is cut to 511.
    EXPECT_EQ(codec::GbkLength(row.cells[queue::kColNameOrFiles]), 39u);
    EXPECT_EQ(row.cells[queue::kColText].size(), 511u);
}

// Each case goes through both the single and the bulk writer, so the rows come in pairs, and i / 2
// maps a row back to its case. A name of exactly 40 bytes is also cut, to 38 or 39 bytes depending
// on character widths.
TEST(QueueWriter, NameAtTheFieldWidthIsCutInTheLiveRow) {
    std::string twenty, nineteen;
    for (int i = 0; i < 20; ++i) twenty += "名";
    for (int i = 0; i < 19; ++i) nineteen += "名";
    struct Case {
        std::string name, kept;
    };
    const Case cases[] = {
        {twenty, nineteen},                                  // 40 GBK bytes: 38 kept
        {std::string(40, 'n'), std::string(39, 'n')},
        {"a" + nineteen, "a" + nineteen},                    // 39 bytes fit
        {"a" + twenty, "a" + nineteen},                      // 41 bytes: 39 kept
    };
    Pages p;
    int id = 1;
    for (const Case& c : cases) {
        p.sms->AddSMSItem(id, "13800000001", c.name, "t", "", 0);
        p.sms->AddSMSItems({{id + 100, "13800000001", c.name, "t"}});
        id += 1;
    }
    const auto rows = p.sms->Immediate().Snapshot();
    ASSERT_EQ(rows.size(), 2 * std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].cells[queue::kColNameOrFiles], cases[i / 2].kept) << i;
}

TEST(QueueWriter, CountHandlerRunsAfterEachInsert) {
    Pages p;
    int calls = 0;
    // The handler runs once per single insert, whether the row goes to the front or the back.
    p.sms->SetCountChangedHandler([&] { ++calls; });
    p.sms->AddSMSItem(1, "13800000001", "", "t", "", 0);
    p.sms->AddSMSItem(2, "13800000002", "", "t", "", 1);
    EXPECT_EQ(calls, 2);
}

// Id 12 has a 20-digit number and is refused, so 5 of the 6 items become rows after row 10. Ids 15
// and 16 pass a GBK length measured by the caller. 300 characters take 900 UTF-8 bytes, so 900 / 3
// * 2 = 600, and "短信a" takes 5 bytes. Their rows must equal the ones measured by the writer.
TEST(QueueWriter, BulkSmsRowsMatchTheSingleWriterAfterTheRowsThere) {
    Pages single, bulk;
    const std::string wide(20, '1');
    std::string longText;
    for (int i = 0; i < 300; ++i) longText += "字";
    const std::vector<PendingQueues::SmsItem> items = {
        {11, "13800000001", "", "你好"},
        {12, wide, "", "refused"},
        {13, "13800000003", "张三", longText},
        {14, "13800000004", "", std::string("a\0b", 3)},
        // Lengths the caller measured already: the same rows.
        {15, "13800000005", "", longText, longText.size() / 3 * 2},
        {16, "13800000006", "", "短信a", 5},
    };
    single.sms->AddSMSItem(10, "13800000000", "", "there", "", 0);
    bulk.sms->AddSMSItem(10, "13800000000", "", "there", "", 0);
    for (const auto& it : items) single.sms->AddSMSItem(it.id, it.numbers, it.name, it.text, "", 0);
    int calls = 0;
    bulk.sms->SetCountChangedHandler([&] { ++calls; });
    EXPECT_EQ(bulk.sms->AddSMSItems(items).rows, 5u);
    // A bulk insert notifies once for the whole batch.
    EXPECT_EQ(calls, 1);
    const auto a = single.sms->Immediate().Snapshot(), b = bulk.sms->Immediate().Snapshot();
    ASSERT_EQ(b.size(), 6u);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].cells, b[i].cells) << i;
        EXPECT_EQ(a[i].icon, b[i].icon) << i;
    }
    // An empty batch adds nothing and does not notify.
    EXPECT_EQ(bulk.sms->AddSMSItems({}).rows, 0u);
    EXPECT_EQ(calls, 1);
}

TEST(QueueWriter, BulkMmsRowsMatchTheSingleWriter) {
    Pages single, bulk;
    paths::MakeDirs(single.dir.file("MMSSink/G"));
    paths::MakeDirs(bulk.dir.file("MMSSink/G"));
    std::string title;
    for (int i = 0; i < 300; ++i) title += "题";
    // Ids 22 (20-digit number) and 23 (512-byte file list) are refused, leaving 3 rows. Id 24's
    // 600-byte title is cut, as in the single writer.
    const std::vector<PendingQueues::Item> items = {
        {queue::Kind::Mms, 21, "13900000001", "a.gif#", "标题", "G\\N"},
        {queue::Kind::Mms, 22, std::string(20, '1'), "a.gif#", "refused", "G\\N"},
        {queue::Kind::Mms, 23, "13900000003", std::string(512, 'f'), "refused", "G\\N"},
        {queue::Kind::Mms, 24, "13900000004", std::string(511, 'f'), title, "G\\N"},
        {queue::Kind::Mms, 25, "13900000005", "", "t", "G\\M"},
    };
    for (Pages* p : {&single, &bulk}) {
        testsupport::WriteFile(p->dir.file("MMSSink/G/N.qmx"), std::string(4500, 'x'));
        testsupport::WriteFile(p->dir.file("MMSSink/G/M.qmx"), std::string(10, 'x'));
    }
    for (const auto& it : items) single.mms->AddMMSItem(it.id, it.numbers, it.col2, it.text, it.package, "", 0);
    // Both pages journal into the program folder of the last one made.
    const std::size_t entries = bulk.mms->Journal().Read().size();
    EXPECT_EQ(bulk.mms->AddItems(items).rows, 3u);
    const auto a = single.mms->Immediate().Snapshot(), b = bulk.mms->Immediate().Snapshot();
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].cells, b[i].cells) << i;
        EXPECT_EQ(a[i].icon, b[i].icon) << i;
    }
    // N holds 4500 bytes, giving 5K for ids 21 and 24. M holds 10 bytes, giving 1K.
    EXPECT_EQ(Column(bulk.mms->Immediate(), queue::kColSize), (std::vector<std::string>{"5K", "5K", "1K"}));
    // The whole bulk insert adds one journal entry.
    EXPECT_EQ(bulk.mms->Journal().Read().size(), entries + 1);
}

TEST(LongSms, LongTextGoesToItsSideFileAndOnlyAnEndMarkerCounts) {
    testsupport::TempAppDir dir;
    // A 200-byte text is queued unchanged, and no side file is made.
    EXPECT_EQ(longsms::QueuedText(7, std::string(200, 'a')), std::string(200, 'a'));
    EXPECT_FALSE(paths::FileExists(longsms::SideFilePath(7)));

    // "a" and 100 Chinese characters: 201 bytes; a 140-byte cut would split a character.
    std::string text = "a";
    for (int i = 0; i < 100; ++i) text += "长";
    // The side file gets the whole text in GBK. The queued head stops at 139 bytes, "a" plus 69
    // characters, so no character is split, and the "<<#<id>#>" marker follows it.
    const std::string queued = longsms::QueuedText(1000, text).value();
    EXPECT_EQ(testsupport::ReadFile(dir.file("SMSText/1000.txt")), codec::ToGbk(text));
    std::string head = "a";
    for (int i = 0; i < 69; ++i) head += "长";
    EXPECT_EQ(queued, head + "<<#<1000>#>");
    EXPECT_EQ(longsms::MarkerId(queued), 1000);

    struct Case {
        const char* text;
        std::optional<int> id;
    } cases[] = {{"abc<<#<123>#>", 123},       {"<<#<5>#>", 5},           {"see <#<12>#> here", std::nullopt},
                 {"a<<#<12>#> tail", std::nullopt}, {"a<#<12>#>", std::nullopt}, {"a<<#<>#>", std::nullopt},
                 {"a<<#<99999999999>#>", std::nullopt}, {">#>", std::nullopt}};
    // The cases show that MarkerId accepts only "<<#<digits>#>" ending the text. A single "<",
    // trailing text, empty digits or an over-long number give no id.
    for (const auto& c : cases) EXPECT_EQ(longsms::MarkerId(c.text), c.id) << c.text;
}

}  // namespace
