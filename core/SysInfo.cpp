#include "core/SysInfo.h"

#include "platform/FileLayer.h"
#include "platform/TextCodec.h"

#include <cstring>

namespace sysinfo {

bool Load(const std::string& path, SysInfoRecord& rec) {
    std::memset(&rec, 0, sizeof rec);
    files::File f(path, files::OpenMode::Read);
    if (!f.ok()) return false;
    std::size_t got = 0;
    f.Read(&rec, sizeof rec, got, 0);  // a short or failed read leaves the rest zero
    return true;
}

std::string NumberPrefix(const SysInfoRecord& rec) {
    return codec::FromGbkField(rec.szNumberPrefix, sizeof rec.szNumberPrefix - 1);
}

}  // namespace sysinfo
