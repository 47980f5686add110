/*
 * Exports record rows to a spreadsheet and copies the media of received-MMS rows into a folder
 * beside it. ExportRows drives the work: for each such row it derives a subfolder name with
 * MediaSubfolder and lets ListReceivedMedia copy the files and fill that row's media cells. It
 * then maps the row's cells into the columns named by Columns. CopyResourceFiles separately copies
 * a work folder's files.
 */
#include "core/RecordExport.h"

#include "core/ExcelExport.h"
#include "core/Helpers.h"
#include "core/RecordLog.h"
#include "platform/AppPath.h"
#include "platform/FileLayer.h"
#include "platform/FolderList.h"
#include "platform/XlsWriter.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace recexport {

namespace {
bool CopyWhole(const fs::path& from, const fs::path& to) { return files::CopyFileAtomic(from.string(), to.string()); }
}  // namespace

const std::vector<std::string>& Columns() {
    static const std::vector<std::string> columns{
        "彩信编号", "状态",           "时间",           "姓名",           "手机号",
        "彩信名称", "接收时间",       "资源文件",       "接收彩信资源1", "接收彩信资源2",
        "接收彩信资源3", "接收彩信资源4", "接收彩信资源5"};
    return columns;
}

// Names go into the first empty slots in listing order. Once every slot is taken, further files
// are still copied but not named. A name is set even when its copy fails, and the return counts
// successful copies only.
int ListReceivedMedia(const std::string& folder, const std::string& prefix, const std::string& dest,
                      std::array<std::string, kMediaNames>& names) {
    int copied = 0;
    for (const std::string& name : paths::ListFolder(folder, paths::EntryKind::Files)) {
        if (name == "RecvMMS.smil" || name == "RecvMMS.ini") continue;
        for (std::string& n : names)
            if (n.empty()) {
                n = prefix + name;
                break;
            }
        if (CopyWhole(fs::path(folder) / name, fs::path(dest) / name)) ++copied;
    }
    return copied;
}

// Takes the last path component after trimming trailing blanks: "D:\MMS\recv01 " gives "recv01",
// while "D:\MMS\" or ".." give an empty name, which ExportRows treats as no media.
std::string MediaSubfolder(const std::string& folder) {
    std::string s = folder;
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    const std::size_t cut = s.find_last_of("\\/");
    std::string last = cut == std::string::npos ? s : s.substr(cut + 1);
    if (last == "." || last == "..") last.clear();
    return last;
}

std::string ExportRows(const std::string& fsPath, const std::vector<std::vector<std::string>>& rows,
                       const std::function<bool(std::size_t, std::size_t)>& progress, std::size_t listed) {
    const fs::path file = fs::path(fsPath);
    const fs::path mediaRoot = file.parent_path() / fs::path(kMediaFolder);
    // The result is ignored; a failure only shows up later as failed media copies.
    paths::MakeDirs(mediaRoot.string());  // an existing folder is the usual case

    xls::WorkbookWriter w(kSheetName, Columns());
    std::vector<std::string> cells(Columns().size());
    auto cell = [](const std::vector<std::string>& row, std::size_t c) -> const std::string& {
        static const std::string none;
        return c < row.size() ? row[c] : none;
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::vector<std::string>& row = rows[i];
        // Rows past the writer's limit are dropped silently, but the too-many-rows check below
        // still counts them.
        if (w.RowCount() >= xls::kMaxRows) break;
        std::array<std::string, kMediaNames> media;
        const std::string& folder = cell(row, 12);
        if (cell(row, 0) == recstatus::kMmsReceived && folder.find_first_not_of(" \t") != std::string::npos) {
            const std::string sub = MediaSubfolder(folder);
            if (!sub.empty()) {
                const fs::path dest = mediaRoot / fs::path(sub);
                paths::MakeDirs(dest.string());
                ListReceivedMedia(paths::ToFsPath(folder), std::string(kMediaFolder) + "\\" + sub + "\\",
                                  dest.string(), media);
            }
        }
        // Sheet column c takes input cell from[c], so the first sheet column comes from input cell
        // 9 and the next seven from cells 0 to 6; only the sixth goes through ReplaceQuotes.
        const std::size_t from[8] = {9, 0, 1, 2, 3, 4, 5, 6};
        for (std::size_t c = 0; c < 8; ++c)
            cells[c] = BlankIfEmpty(c == 5 ? ReplaceQuotes(cell(row, from[c])) : cell(row, from[c]));
        for (std::size_t m = 0; m < kMediaNames; ++m) cells[8 + m] = BlankIfEmpty(media[m]);
        w.AddRow(cells);
        // A refusal before the last row returns an empty string without saving; a refusal on the
        // last row still saves.
        if (progress && !progress(i + 1, rows.size()) && i + 1 < rows.size()) return {};
    }
    if (!w.Save(fsPath)) return excel::kWriteFailedText;
    listed = std::max(listed, rows.size());
    // The file is already saved here; this only changes the returned text.
    if (listed > excel::kMaxSheetRows) return excel::TooManyRowsText(listed);
    return kDoneText;
}

int CopyResourceFiles(const std::string& workFolder, const std::string& dest) {
    const fs::path to = fs::path(dest);
    if (!paths::MakeDirs(to.string())) return -1;
    int copied = 0;
    for (const std::string& name : paths::ListFolder(workFolder, paths::EntryKind::Files)) {
        if (name.find(".xml") != std::string::npos) continue;
        // Any name containing ".xml" anywhere was skipped above, "a.xml.bak" too; the first failed
        // copy returns -1 with earlier copies left in place.
        if (!CopyWhole(fs::path(workFolder) / name, to / name)) return -1;
        ++copied;
    }
    return copied;
}

}  // namespace recexport
