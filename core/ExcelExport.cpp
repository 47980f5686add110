/*
 * Supplies the row-limit message for Excel 97-2003 sheets and asks for an export path, deleting an
 * existing file at that path before returning it.
 */
#include "core/ExcelExport.h"

#include "core/Helpers.h"
#include "platform/FileLayer.h"
#include "platform/Seams.h"
#include "platform/XlsWriter.h"

#include <filesystem>
#include <system_error>

namespace excel {

// kMaxSheetRows must stay exactly one below the writer's row limit.
static_assert(kMaxSheetRows + 1 == xls::kMaxRows);

std::string TooManyRowsText(std::size_t listed) {
    // Rows beyond the limit; 0 when listed fits, so the count never wraps below zero.
    const std::size_t left = listed > kMaxSheetRows ? listed - kMaxSheetRows : 0;
    return "Excel 97-2003工作表最多容纳" + std::to_string(kMaxSheetRows) + "行记录：已写入" +
           std::to_string(kMaxSheetRows) + "行，其余" + std::to_string(left) + "行未导出！";
}

std::optional<std::string> AskExcelExportPath(const std::string& title) {
    seam::FileDialogRequest req;
    req.save = true;
    req.title = title;
    req.filter = kFilter;
    req.defaultExt = kDefaultExt;
    std::optional<std::string> path = seam::AskFile(req);
    if (!path) return std::nullopt;
    std::error_code ec;
    const std::filesystem::path p(*path);
    // symlink_status looks at a link itself, so an existing link is removed rather than its
    // target; a status error counts as no file.
    const auto st = std::filesystem::symlink_status(p, ec);
    if (std::filesystem::exists(st)) {
        // Only a file is ours to delete; a folder of that name is never removed.
        if (std::filesystem::is_directory(st) || !files::Remove(p.string())) {
            ShowMessage(kDeleteFailedText);
            return std::nullopt;
        }
    }
    return path;
}

}  // namespace excel
