/*
 * Maps stored Windows-style paths and program-relative names onto paths below the program folder
 * g_strAppPath. The filesystem queries use the error_code overloads, so a missing or unreadable
 * path gives false or -1 instead of an exception.
 */
#include "platform/AppPath.h"

#include "platform/FileLayer.h"

#include <filesystem>
#include <system_error>
#include <unistd.h>

std::string g_strAppPath;

namespace paths {

std::string ExecutableFolder() {
    std::error_code ec;
    // /proc/self/exe is the Linux link to the running binary. When it cannot be read, the current
    // folder is used instead, which is an empty string if that also fails.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec).string();
    return exe.parent_path().string();
}

std::string ToFsPath(std::string_view stored) {
    std::string s(stored);
    for (char& c : s)
        if (c == '\\') c = '/';
    // Example: "d:\x\y" becomes "d:/x/y", its drive becomes 'D' and its rest "x/y", so the result
    // is "<program folder>/D/x/y". A lowercase drive is raised so that both spellings reach one
    // folder.
    if (s.size() >= 2 && s[1] == ':' &&
        ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'))) {
        char drive = s[0];
        if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');
        std::string rest = s.substr(2);
        while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
        std::string out = g_strAppPath + "/" + std::string(1, drive);
        if (!rest.empty()) out += "/" + rest;
        return out;
    }
    return s;
}

std::string AppFile(std::string_view rel) {
    std::string r(rel);
    for (char& c : r)
        if (c == '\\') c = '/';
    while (!r.empty() && r.front() == '/') r.erase(0, 1);
    // Leading slashes are stripped, so an absolute-looking rel still lands inside the program
    // folder; an empty rel gives the folder itself.
    return r.empty() ? g_strAppPath : g_strAppPath + "/" + r;
}

bool FileExists(const std::string& fsPath) {
    std::error_code ec;
    return std::filesystem::exists(fsPath, ec);
}

bool IsDirectory(const std::string& fsPath) {
    std::error_code ec;
    return std::filesystem::is_directory(fsPath, ec);
}

long long FileSize(const std::string& fsPath) {
    std::error_code ec;
    // A folder or other non-regular entry reports -1, the same as a missing file.
    if (!std::filesystem::is_regular_file(fsPath, ec)) return -1;
    const auto n = std::filesystem::file_size(fsPath, ec);
    return ec ? -1 : static_cast<long long>(n);
}

bool MakeDirs(const std::string& fsPath) {
    // A new folder's entry is synced, so the files made in it next cannot lose their folder.
    return files::MakeDirs(fsPath, true) && IsDirectory(fsPath);
}

}  // namespace paths
