/*
 * Does the disk work of the package library: name checks, copying package files in or out,
 * renaming and deleting packages, and making or removing group folders. The group and package
 * operations refuse any name IsPlainName rejects before they build a path. Each returns a bool or
 * a CopyResult for the dialog to turn into a message.
 */
#include "compose/MMSSink.h"

#include "compose/MMSLibrary.h"
#include "platform/AppPath.h"
#include "platform/AtomicFile.h"
#include "platform/FolderList.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace mmssink {

std::string PackageFile(const std::string& group, const std::string& name) {
    return paths::ToFsPath(mmslib::PackagePath(group, name));
}

bool IsReservedGroup(const std::string& group) { return group == kRecvGroup || group == kFileGroup; }

// Keeps a name to one path component: empty, ".", ".." and any slash or backslash are refused.
bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/") == std::string::npos;
}

// C:\in\pic.v1.QMX gives "pic.v1" because only the last dot is cut; a file name without a dot
// stays whole, and a path without any separator returns false.
bool SplitChosenFile(const std::string& path, std::string& baseName) {
    const std::size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return false;
    const std::string file = path.substr(slash + 1);
    const std::size_t dot = file.rfind('.');
    baseName = dot == std::string::npos ? file : file.substr(0, dot);
    return true;
}

// A missing path, a directory or a failed read all count as SourceMissing; only the write can give
// TargetFailed.
CopyResult CopyPackage(const std::string& sourceFs, const std::string& targetFs) {
    std::string bytes;
    if (!paths::FileExists(sourceFs) || paths::IsDirectory(sourceFs) || !files::ReadWholeFile(sourceFs, bytes))
        return CopyResult::SourceMissing;
    return files::WriteFileAtomic(targetFs, bytes) ? CopyResult::Ok : CopyResult::TargetFailed;
}

bool DeleteGroup(const std::string& group) {
    if (!IsPlainName(group)) return false;
    const std::string folder = mmslib::GroupFolder(group);
    // A group folder that is already gone counts as deleted.
    if (!paths::FileExists(folder)) return true;
    for (const std::string& file : paths::ListFolder(folder, paths::EntryKind::Files)) files::Remove(folder + "/" + file);
    return files::RemoveDir(folder) && files::SyncParentDir(folder);
}

bool RenamePackage(const std::string& group, const std::string& oldName, const std::string& newName) {
    if (!IsPlainName(group) || !IsPlainName(oldName) || !IsPlainName(newName)) return false;
    const std::string from = PackageFile(group, oldName), to = PackageFile(group, newName);
    std::error_code ec;
    // Never overwrites an existing package.
    if (fs::exists(to, ec) || !fs::is_regular_file(from, ec)) return false;
    return files::RenameDurable(from, to);
}

bool DeletePackage(const std::string& group, const std::string& name) {
    if (!IsPlainName(group) || !IsPlainName(name)) return false;
    const std::string file = PackageFile(group, name);
    return files::RemoveDurable(file) && !paths::FileExists(file);
}

bool MakeGroup(const std::string& group) {
    if (!IsPlainName(group)) return false;
    const std::string folder = mmslib::GroupFolder(group);
    return paths::MakeDirs(folder) && paths::IsDirectory(folder);
}

}  // namespace mmssink
