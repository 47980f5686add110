// Every page of the main window and every dialog reachable from it, shown offscreen at its real
// size: each control lies inside its parent, each caption and label fits it and no button sits on
// a dialog's frame. With SMS_SHOT_DIR set, each window is also written there as a PNG.
#include "compose/CyclePeriodDlg.h"
#include "compose/ImportDialogs.h"
#include "compose/MMSDialogs.h"
#include "compose/MMSEditDlg.h"
#include "compose/PhraseLibDialogs.h"
#include "compose/MmsSend.h"
#include "compose/RecipientInputDlg.h"
#include "compose/SendMMSDlg.h"
#include "compose/TimedSendDlg.h"
#include "compose/VoiceRecordDlg.h"
#include "compose/WapPushHelpDlg.h"
#include "contacts/AdoConnection.h"
#include "contacts/AutoReplyDialogs.h"
#include "contacts/LinkmanBook.h"
#include "contacts/LinkmanEditDlg.h"
#include "contacts/NumberLocationDlg.h"
#include "contacts/ReplyTypeDlg.h"
#include "contacts/SelectLinkmanDlg.h"
#include "core/AdvancedQueryDlg.h"
#include "core/BalanceDlg.h"
#include "core/ChangePasswordDlg.h"
#include "core/Globals.h"
#include "core/LoginDlg.h"
#include "core/MainTabCtrl.h"
#include "core/NoticeDlg.h"
#include "core/PageGlobals.h"
#include "core/SMSServerDlg.h"
#include "core/SMSTextDlg.h"
#include "core/SMSRecordDlg.h"
#include "core/WelComeDlg.h"
#include "core/MMSRecordDlg.h"
#include "platform/Seams.h"
#include "platform/TextCodec.h"
#include "support/TestSupport.h"
#include "uikit/MessageDlg.h"
#include "uikit/SkinDialog.h"
#include "uikit/SortListCtrl.h"
#include "uikit/SysColors.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using testsupport::TempAppDir;

namespace {

// Builds the label each fault message starts with: the widget's class name and then its object
// name in quotes, e.g. QPushButton "1".
std::string Name(const QWidget* w) {
    return std::string(w->metaObject()->className()) + " \"" + codec::FromQ(w->objectName()) + "\"";
}

// A push button's caption needs its measured width plus the kit's edge on each side and the
// one-pixel shift of a pressed caption.
constexpr int kButtonMargins = 2 * uikit::kEdge + 1;

// The four lines of a skinned dialog's frame; a button keeps as much white between it and them.
constexpr int kDialogFrame = 4;

// The faults of one window: children outside their parent, captions wider than their buttons,
// labels that cut their text, buttons on a dialog's frame.
void CollectFaults(const QWidget* parent, const QWidget* top, std::vector<std::string>& faults) {
    // Only direct children are looked at here; the recursive call at the end of the loop body
    // carries the walk down, so every visible widget under top is visited except the inner parts
    // of compound controls.
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // Skips objects that are not widgets, child top-level windows (they are windows of their
        // own) and widgets hidden relative to top, so controls a window hides in its current state
        // are never reported.
        if (!w || w->isWindow() || !w->isVisibleTo(top)) continue;
        // A child's geometry is in its parent's coordinates, so it is compared with the parent's
        // rect at the origin: a 100 px wide child at x=640 in a 730 px wide parent ends at 739 and
        // is reported.
        if (!parent->rect().contains(w->geometry()))
            faults.push_back(Name(w) + " at (" + std::to_string(w->x()) + "," + std::to_string(w->y()) + " " +
                             std::to_string(w->width()) + "x" + std::to_string(w->height()) + ") outside " +
                             Name(parent) + " (" + std::to_string(parent->width()) + "x" +
                             std::to_string(parent->height()) + ")");
        if (auto* b = qobject_cast<QPushButton*>(w); b && !b->text().isEmpty()) {
            // Measured with Qt::TextShowMnemonic so a mnemonic ampersand takes no width; a caption
            // whose text measures 60 px needs 60 + kButtonMargins.
            const int need = b->fontMetrics().size(Qt::TextShowMnemonic, b->text()).width() + kButtonMargins;
            if (need > b->width())
                faults.push_back(Name(w) + " caption \"" + codec::FromQ(b->text()) + "\" needs " +
                                 std::to_string(need) + " px, has " + std::to_string(b->width()));
        }
        // A check box or radio button: its box, the gap and its caption.
        if (auto* b = qobject_cast<QAbstractButton*>(w);
            b && (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) && !b->text().isEmpty()) {
            // The style's size hint of a check box or radio button already counts the indicator,
            // the gap and the caption, so it serves as the width the control needs.
            const int need = b->sizeHint().width();
            if (need > b->width())
                faults.push_back(Name(w) + " caption \"" + codec::FromQ(b->text()) + "\" needs " +
                                 std::to_string(need) + " px, has " + std::to_string(b->width()));
        }
        // A read-only edit shows its whole text: nobody can scroll it by typing.
        if (auto* e = qobject_cast<QLineEdit*>(w); e && e->isReadOnly() && !e->text().isEmpty()) {
            const QMargins m = e->textMargins();
            // The text's advance plus the edit's own text margins, the kit's edge on each side and
            // four more pixels; a 100 px text with no margins needs 100 + 2 * kEdge + 4.
            const int need = e->fontMetrics().horizontalAdvance(e->text()) + m.left() + m.right() + 2 * uikit::kEdge + 4;
            if (need > e->width())
                faults.push_back(Name(w) + " text \"" + codec::FromQ(e->text()) + "\" needs " + std::to_string(need) +
                                 " px, has " + std::to_string(e->width()));
        }
        // A label's text ends inside it, line by line (its glyphs' bounds, not their advance).
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty() && !l->wordWrap() &&
                                                  l->textFormat() != Qt::RichText) {
            // Usable width is the contents rect less the label's margin on both sides;
            // word-wrapped and rich-text labels were excluded above because their lines are not
            // the newline-split plain text measured here.
            const int room = l->contentsRect().width() - 2 * l->margin();
            for (const QString& line : l->text().split('\n')) {
                const QRect ink = l->fontMetrics().boundingRect(line);
                // The ink can start left of zero or pass the advance, so the larger of right edge
                // + 1 and ink width is taken: ink from x=-1 to x=48 gives 49 and 50, so 50 px are
                // needed.
                const int need = std::max(ink.right() + 1, ink.width());
                if (need > room)
                    faults.push_back(Name(w) + " text \"" + codec::FromQ(line) + "\" needs " + std::to_string(need) +
                                     " px, has " + std::to_string(room));
            }
        }
        // A button of a skinned dialog stands clear of the frame.
        if (parent == top && qobject_cast<const CSkinDialog*>(top) && qobject_cast<QPushButton*>(w)) {
            // Only direct children of a skinned top window get this check; f is twice the frame
            // width.
            const int f = 2 * kDialogFrame;
            // The allowed area leaves f pixels clear at the left, right and bottom but none at the
            // top: a 300x200 dialog gives (8,0) to (291,191).
            const QRect inside(QPoint(f, 0), QPoint(top->width() - 1 - f, top->height() - 1 - f));
            if (!inside.contains(w->geometry()))
                faults.push_back(Name(w) + " at (" + std::to_string(w->x()) + "," + std::to_string(w->y()) + " " +
                                 std::to_string(w->width()) + "x" + std::to_string(w->height()) +
                                 ") on the frame of " + Name(top) + " (" + std::to_string(top->width()) + "x" +
                                 std::to_string(top->height()) + ")");
        }
        // The inner parts of compound controls are the controls' own business.
        if (qobject_cast<QAbstractScrollArea*>(w) || qobject_cast<QComboBox*>(w) ||
            qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractButton*>(w) ||
            qobject_cast<QLineEdit*>(w))
            continue;
        // Recursion keeps the same top, so the frame rule above only ever applies at the first
        // level.
        CollectFaults(w, top, faults);
    }
}

void Shoot(QWidget* w, const std::string& name) {
    const char* out = std::getenv("SMS_SHOT_DIR");
    // Screenshots are taken only when SMS_SHOT_DIR is set; otherwise the checks run without
    // writing any file.
    if (!out) return;
    // Files are named "layout-" plus the case name, e.g. layout-page3.png.
    w->grab().save(QString::fromStdString(std::string(out) + "/layout-" + name + ".png"));
}

// Collects before it reports, so one expectation lists every fault of a window on its own indented
// line instead of stopping at the first.
void ExpectFits(QWidget* top, const std::string& name) {
    std::vector<std::string> faults;
    CollectFaults(top, top, faults);
    Shoot(top, name);
    std::string all;
    for (const auto& f : faults) all += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << name << ":" << all;
}

// The text's ink: the bounding box and the count of the dark pixels of an image within an area.
struct Ink {
    QRect box;
    int pixels = 0;
};
// Scans the area inclusively; a pixel is ink when its gray level is below 100 of 255, and the box
// is the union of those 1x1 rects, staying null when nothing is dark.
Ink InkIn(const QImage& img, const QRect& area) {
    Ink ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(img.pixel(x, y)) < 100) {
                ink.box |= QRect(x, y, 1, 1);
                ++ink.pixels;
            }
    return ink;
}
// The ink of a text drawn whole, in black, in a font, on a background.
Ink InkOf(const QString& text, const QFont& font, const QColor& background) {
    const QFontMetrics fm(font);
    // The canvas is the advance plus 40 px wide and three line heights plus 40 tall, and the
    // baseline sits two line heights below y=20, so no glyph is clipped; its ink is the reference
    // a widget's rendering must match.
    QImage img(fm.horizontalAdvance(text) + 40, 3 * fm.height() + 40, QImage::Format_RGB32);
    img.fill(background);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(20, 20 + 2 * fm.height(), text);
    p.end();
    return InkIn(img, img.rect());
}
std::string Describe(const Ink& ink) {
    return std::to_string(ink.box.width()) + "x" + std::to_string(ink.box.height()) + " px of ink, " +
           std::to_string(ink.pixels) + " dark pixels";
}

struct LayoutFixture : ::testing::Test {
    TempAppDir dir;
    // Every message box raised during a test is answered with 2 without being shown.
    seam::ScopedMessageBox box{[](const std::string&, int) { return 2; }};

    LayoutFixture() {
        // The program's own font substitution, made at its start.
        for (const QString& face : {QString::fromUtf8("宋体"), QStringLiteral("SimSun")})
            if (QFont::substitutes(face).isEmpty()) QFont::insertSubstitution(face, QStringLiteral("Noto Serif CJK SC"));
        // The bitmaps from the application directory and the two shipped databases are copied into
        // the temporary directory, to the paths dir.file gives.
        for (const char* name : {"MMSP1.bmp", "MMSP1-a.bmp", "MMSP2.bmp"})
            QFile::copy(QString(SMS_APP_DIR) + "/" + name, QString::fromStdString(dir.file(name)));
        for (const char* name : {"Smsdb.mdb", "LinkmanBook.mdb"})
            QFile::copy(QString::fromStdString(testsupport::ShippedFile(name)), QString::fromStdString(dir.file(name)));
        // The stop flag starts cleared; the main-window test raises it at its end and the
        // destructor clears it again.
        g_bStopThreads = 0;
        // Login is replaced by an immediate accept, so the main window's init goes on without
        // waiting for input.
        CSMSServerDlg::SetLoginExec([](CLoginDlg&) { return int(QDialog::Accepted); });
    }
    ~LayoutFixture() override {
        CSMSServerDlg::SetLoginExec({});
        // Destroys the welcome window in case a test ended before doing so itself.
        g_dlgWelcome.DestroyWindow();
        g_bStopThreads = 0;
    }
};

}  // namespace

TEST_F(LayoutFixture, EveryPageOfTheMainWindowFitsItsArea) {
    auto dlg = std::make_unique<CSMSServerDlg>();
    dlg->SetTrayAvailable(true);
    // OnInitDialog returning 1 is expected here; the welcome window it opens is checked,
    // destroyed, and only then is the main window shown and its events processed so its layout is
    // settled before measuring.
    ASSERT_EQ(dlg->OnInitDialog(), 1);
    ASSERT_TRUE(g_dlgWelcome.IsWindow());
    ExpectFits(g_dlgWelcome.Window(), "welcome");
    g_dlgWelcome.DestroyWindow();
    dlg->show();
    QApplication::processEvents();
    ExpectFits(dlg.get(), "main");
    // The home page last: it is the current page before the first switch.
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}) {
        // processEvents after each switch lets the page's show and resize events be handled before
        // its size and contents are checked; every page must measure 730x376.
        dlg->ShowPage(n);
        QApplication::processEvents();
        QWidget* page = dlg->TabCtrl()->Page(n);
        ASSERT_NE(page, nullptr) << n;
        ASSERT_TRUE(page->isVisible()) << n;
        EXPECT_EQ(page->size(), QSize(730, 376)) << n;
        if (n == 3) {
            // A long novel shows the frame text edit in the phone's screen; the phone is whole.
            auto* mms = static_cast<CSendMMSDlg*>(page);
            std::string novel;
            // 200 lines ending in CR LF, written GBK-encoded, so the loaded text is far longer
            // than the phone's screen can show at once.
            for (int i = 0; i < 200; ++i) novel += "第" + std::to_string(i) + "行的小说文字。\r\n";
            const std::string file = dir.file("novel.txt");
            testsupport::WriteFile(file, codec::ToGbk(novel));
            mms->LoadContent(mmssend::kNovel, file);
            QApplication::processEvents();
            ASSERT_TRUE(mms->m_editText->isVisible());
            EXPECT_TRUE(page->rect().contains(mms->PhoneRect()));
            // The screen is 148x220, starting 10 px left of and above the package's text position:
            // left 100, top 50 gives (90,40) to (237,259).
            const QRect screen(mms->Package().m_nLeft - 10, mms->Package().m_nTop - 10, 148, 220);
            EXPECT_TRUE(mms->PhoneRect().contains(screen));
            EXPECT_TRUE(screen.contains(mms->m_editText->geometry()));
        }
        ExpectFits(page, "page" + std::to_string(n));
    }
    dlg->hide();
    // The stop flag is raised before the window is destroyed; the fixture clears it again.
    g_bStopThreads = 1;
}

TEST_F(LayoutFixture, EveryDialogFitsItsSize) {
    using Make = std::function<std::unique_ptr<QWidget>()>;
    // Each entry pairs the name used for the trace and screenshot with a factory, so each dialog
    // is built fresh, checked and destroyed within one loop pass.
    const std::vector<std::pair<std::string, Make>> dialogs = {
        {"login", [] { return std::make_unique<CLoginDlg>(); }},
        {"balance", [] { return std::make_unique<CBalanceDlg>(1234, 567); }},
        {"password", [] { return std::make_unique<CChangePasswordDlg>(); }},
        {"query", [] { return std::make_unique<CAdvancedQueryDlg>(); }},
        {"notice", [] { return std::make_unique<CNoticeDlg>(); }},
        {"smstext", [] { return std::make_unique<CSMSTextDlg>(); }},
        {"message", [] {
             auto m = std::make_unique<CMessageDlg>();
             // The message dialog gets a text and type 1 before it is shown, so its layout is
             // measured with content in it.
             m->m_strText = "真的要退出吗？";
             m->m_nType = 1;
             return m;
         }},
        {"cycle", [] { return std::make_unique<CCyclePeriodDlg>(); }},
        {"timed", [] { return std::make_unique<CTimedSendDlg>(); }},
        {"recipients", [] { return std::make_unique<CRecipientInputDlg>(); }},
        {"wappush", [] { return std::make_unique<CWapPushHelpDlg>(); }},
        {"importsource", [] { return std::make_unique<CImportSourceTableDlg>("请选择导入的数据表"); }},
        {"importtable", [] { return std::make_unique<CImportTableDlg>(std::vector<std::string>{"Sheet1", "Sheet2"}); }},
        {"importfields", [] { return std::make_unique<CImportFieldMapDlg>(std::vector<std::string>{"手机", "姓名"}); }},
        {"mmsedit", [] { return std::make_unique<CMMSEditDlg>(); }},
        {"mmsparam", [] { return std::make_unique<CMMSParamDlg>(); }},
        {"groupname", [] { return std::make_unique<CGroupNameDlg>(); }},
        {"mmsrename", [] { return std::make_unique<CMMSRenameDlg>(); }},
        {"importgroup", [] { return std::make_unique<CImportMMSGroupDlg>(); }},
        {"insertmms", [] { return std::make_unique<CInsertMMSDlg>(); }},
        {"exportoption", [] { return std::make_unique<CExportOptionDlg>(); }},
        {"frametext", [] { return std::make_unique<CFrameTextDlg>(); }},
        {"mmstitle", [] { return std::make_unique<CMMSTitleDlg>(); }},
        {"phraseedit", [] { return std::make_unique<CPhraseEditDlg>(); }},
        {"insertphrase", [] { return std::make_unique<CInsertPhraseDlg>(); }},
        {"voice", [] { return std::make_unique<CVoiceRecordDlg>(); }},
        {"linkmanedit", [] { return std::make_unique<CLinkmanEditDlg>(); }},
        {"linkmantype", [] { return std::make_unique<CLinkmanTypeDlg>(); }},
        {"selectlinkman", [] { return std::make_unique<CSelectLinkmanDlg>(); }},
        {"replytype", [] { return std::make_unique<CReplyTypeDlg>(); }},
        {"keywordreply", [] { return std::make_unique<CKeywordReplyItemDlg>(); }},
        {"cyclicreply", [] { return std::make_unique<CCyclicReplyItemDlg>(); }},
        {"replyhelp", [] { return std::make_unique<CAutoReplyHelpDlg>(); }},
        {"replyrecord", [] { return std::make_unique<CAutoReplyRecordDlg>(); }},
    };
    for (const auto& [name, make] : dialogs) {
        SCOPED_TRACE(name);
        std::unique_ptr<QWidget> w = make();
        // Shown and its events processed before measuring; hidden again before the unique_ptr
        // destroys it at the end of the pass.
        w->show();
        QApplication::processEvents();
        ExpectFits(w.get(), name);
        w->hide();
    }
}

// Columns given a width of 0 or below start collapsed, and the user can still widen them.
TEST_F(LayoutFixture, RecordPagesStartWithTheirHiddenColumnsCollapsed) {
    struct Case {
        std::string page;
        std::vector<int> widths;
    };
    CSMSRecordDlg sms;
    CMMSRecordDlg mms;
    // Thirteen expected widths per record page; each 0 marks a column that starts collapsed.
    const std::vector<std::pair<QWidget*, Case>> cases = {
        {&sms, {"sms", {105, 145, 70, 95, 200, 125, 0, 0, 0, 0, 0, 0, 0}}},
        {&mms, {"mms", {105, 145, 0, 95, 200, 145, 200, 0, 0, 0, 120, 0, 0}}},
    };
    for (const auto& [page, c] : cases) {
        SCOPED_TRACE(c.page);
        // The list control is found by its object name "1011".
        auto* list = page->findChild<uikit::CSortListCtrl*>("1011");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->GetColumnCount(), int(c.widths.size()));
        for (int i = 0; i < int(c.widths.size()); ++i) EXPECT_EQ(list->GetColumnWidth(i), c.widths[i]) << i;
        // Column 12 starts at 0 on both pages; resizing its header section to 150 and reading 150
        // back shows a collapsed column can still be widened.
        list->Header()->resizeSection(12, 150);
        EXPECT_EQ(list->GetColumnWidth(12), 150);
    }
}

// The editor's current page button is held in and ringed like a focused button; the others are not.
TEST_F(LayoutFixture, EditorMarksTheCurrentPageButton) {
    CMMSEditDlg dlg;
    dlg.show();
    QApplication::processEvents();
    // Grabs one page button and reads the pixel kEdge in from its left edge at half its height,
    // where the ring colour is expected.
    const auto ringAt = [&dlg](int page) {
        QPushButton* b = dlg.m_btnPages[page];
        const QImage shot = b->grab().toImage();
        return shot.pixelColor(uikit::kEdge, b->height() / 2);
    };
    const QColor ring(153, 198, 252);
    ASSERT_EQ(dlg.m_nCurPage, 0);
    EXPECT_TRUE(dlg.m_btnPages[0]->isChecked());
    EXPECT_EQ(ringAt(0), ring);
    EXPECT_NE(ringAt(1), ring);
    // A click on page 3's button makes it current and releases page 0's.
    dlg.m_btnPages[3]->click();
    QApplication::processEvents();
    EXPECT_EQ(dlg.m_nCurPage, 3);
    EXPECT_FALSE(dlg.m_btnPages[0]->isChecked());
    EXPECT_EQ(ringAt(3), ring);
    EXPECT_NE(ringAt(0), ring);
    // A click on the current page's button keeps it marked.
    dlg.m_btnPages[3]->click();
    // A second click on a checkable button would normally uncheck it; the current page's button
    // must stay checked.
    EXPECT_TRUE(dlg.m_btnPages[3]->isChecked());
}

// Windows in the state where their text is longest or most crowded: everything it holds can be
// read. Each case checks the general rules and what its window adds.
TEST_F(LayoutFixture, WindowsShowWholeTextsInTheirFullestState) {
    // Extra data files and the film background bitmap, copied from the application directory like
    // those of the fixture.
    for (const char* name : {"index.dat", "addr.dat", "add.dat", "FilmBK.bmp"})
        QFile::copy(QString(SMS_APP_DIR) + "/" + name, QString::fromStdString(dir.file(name)));
    CAdoConnection conn;
    // Opens the contact book copied into the temporary directory; Open returning 1 is taken as
    // success.
    ASSERT_EQ(conn.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + g_strAppPath +
                        "\\LinkmanBook.mdb;Persist Security Info=False;Jet OLEDB:Database Password=K9%fT2&mQ7!xR4p;"),
              1);
    // The sound file given to pages 1 and 2 below: 64 bytes of 'x'.
    testsupport::WriteFile(dir.file("ring.mid"), std::string(64, 'x'));
    using Faults = std::vector<std::string>;
    // A case's factory puts the window into its fullest state, and its check adds the faults
    // particular to that window, in the same one-line form as the general ones.
    struct Case {
        std::string name;
        std::function<std::unique_ptr<QWidget>()> make;
        std::function<void(QWidget*, Faults&)> check;
    };
    const std::vector<Case> cases = {
        // 北京 chosen in the tree: 4900 segments, a total of the widest kind the page shows.
        {"numberlocation",
         [] {
             auto page = std::make_unique<CNumberLocationDlg>();
             // Sized to a main-window page, 730x376, since it is shown here on its own.
             page->resize(730, 376);
             page->show();
             page->LoadAreaTree();
             // Only a match that has a parent becomes current, so a top-level item of the same
             // name is passed over; with several child matches, the last one found stays current.
             for (QTreeWidgetItem* item :
                  page->m_tree->findItems(QString::fromUtf8("北京"), Qt::MatchExactly | Qt::MatchRecursive))
                 if (item->parent()) page->m_tree->setCurrentItem(item);
             return page;
         },
         [](QWidget* w, Faults& faults) {
             auto* page = static_cast<CNumberLocationDlg*>(w);
             if (page->m_list->count() != 4900) faults.push_back("listed " + std::to_string(page->m_list->count()));
         }},
        // The book's own fields, every one a row.
        {"linkmanedit-add",
         [&conn] {
             auto dlg = std::make_unique<CLinkmanEditDlg>();
             dlg->m_pConn = &conn;
             dlg->m_arrItems = CLinkmanBook(&conn).ReadFields();
             dlg->m_arrValues.resize(dlg->m_arrItems.size());
             dlg->show();
             return dlg;
         },
         [](QWidget* w, Faults& faults) {
             auto* dlg = static_cast<CLinkmanEditDlg*>(w);
             uikit::CSortListCtrl* list = dlg->m_list;
             // One row per field read from the book, eight in all.
             if (list->GetItemCount() != 8) faults.push_back("rows " + std::to_string(list->GetItemCount()));
             if (list->horizontalScrollBar()->isVisible()) faults.push_back("a horizontal scroll bar");
             if (list->verticalScrollBar()->isVisible()) faults.push_back("a vertical scroll bar");
             // The two columns together must fit in the viewport, or the row text would be cut or
             // scrolled.
             const int columns = list->GetColumnWidth(0) + list->GetColumnWidth(1);
             if (columns > list->viewport()->width())
                 faults.push_back("columns of " + std::to_string(columns) + " px in " +
                                  std::to_string(list->viewport()->width()));
             // Every row's first cell must lie wholly inside the viewport.
             for (int row = 0; row < list->GetItemCount(); ++row)
                 if (!list->viewport()->rect().contains(list->visualRect(list->model()->index(row, 0))))
                     faults.push_back("row " + std::to_string(row) + " not wholly in sight");
         }},
        // Pages 0 to 2: a text, a text and a sound, a sound. Each mark is whole inside its page's
        // cell, and the two marks of page 1 do not cover each other.
        {"mmsedit-strip",
         [this] {
             auto dlg = std::make_unique<CMMSEditDlg>();
             dlg->ShowForHook();
             // Page 0 gets a text, page 1 a text and a sound, page 2 a sound, matching the three
             // expected marks below.
             dlg->Package().SetText(0, "第一页", 0);
             dlg->Package().SetText(1, "第二页", 0);
             dlg->Package().SetSound(1, dir.file("ring.mid"));
             dlg->Package().SetSound(2, dir.file("ring.mid"));
             dlg->update();
             return dlg;
         },
         [](QWidget* w, Faults& faults) {
             const QImage shot = w->grab().toImage();
             QFont font("Arial");
             font.setPixelSize(14);
             // The cell background the reference marks are drawn on, so their dark pixels are
             // counted against the same background the strip uses.
             const QColor cell(236, 240, 244);
             const Ink text = InkOf(QString::fromUtf8("[文字]"), font, cell);
             const Ink sound = InkOf(QString::fromUtf8("[声音]"), font, cell);
             // Page 1's expectation is only a pixel count, the sum of both marks; its box is not
             // compared because the two marks are laid out by the window, and an overlap would
             // lose dark pixels.
             const Ink expected[3] = {text, {{}, text.pixels + sound.pixels}, sound};
             for (int page = 0; page < 3; ++page) {
                 // Page p's cell starts at x = 32 + 65p, y = 363 and is 57x45; page 2 spans x 162
                 // to 218.
                 const Ink seen = InkIn(shot, QRect(32 + 65 * page, 363, 57, 45));
                 // Whole means the same dark-pixel count and, except on page 1, the same ink size,
                 // so a clipped mark fails on either measure.
                 const bool whole = seen.pixels == expected[page].pixels &&
                                    (page == 1 || seen.box.size() == expected[page].box.size());
                 if (!whole)
                     faults.push_back("page " + std::to_string(page) + " shows " + Describe(seen) +
                                      ", its marks have " + Describe(expected[page]));
             }
         }},
        // The example's "p" and "g" reach under the line.
        {"wappush",
         [] {
             auto dlg = std::make_unique<CWapPushHelpDlg>();
             dlg->show();
             return dlg;
         },
         [](QWidget* w, Faults& faults) {
             QLineEdit* e = static_cast<CWapPushHelpDlg*>(w)->m_editExample;
             // The example text drawn whole on white is the reference; the grab below is cut one
             // pixel in on every side so the edit's border is not counted as ink.
             const Ink expected = InkOf(e->text(), e->font(), Qt::white);
             // A descender cut off by the edit's bottom leaves fewer dark pixels or a shorter box
             // than the reference.
             const Ink seen = InkIn(e->grab().toImage(), e->rect().adjusted(1, 1, -1, -1));
             if (seen.pixels != expected.pixels || seen.box.size() != expected.box.size())
                 faults.push_back("the example shows " + Describe(seen) + ", its text has " + Describe(expected));
         }},
        // With the third choice shown, as the auto-reply page opens it.
        {"replytype-all",
         [] {
             auto dlg = std::make_unique<CReplyTypeDlg>();
             // Set before show, so the dialog opens with its third radio button among the visible
             // controls.
             dlg->m_bShowNoReply = true;
             dlg->show();
             return dlg;
         },
         [](QWidget* w, Faults& faults) {
             if (!static_cast<CReplyTypeDlg*>(w)->m_radio[2]->isVisible()) faults.push_back("the third choice hidden");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> w = c.make();
        QApplication::processEvents();
        // The general layout checks run first and the case's own check afterwards, each reported
        // in its own expectation.
        ExpectFits(w.get(), c.name);
        Faults faults;
        c.check(w.get(), faults);
        std::string all;
        for (const auto& f : faults) all += "\n  " + f;
        EXPECT_TRUE(faults.empty()) << c.name << ":" << all;
        w->hide();
    }
}
