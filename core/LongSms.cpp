/*
 * Keeps immediate SMS texts longer than the GBK threshold in a per-id side file and queues a short
 * head ending in a marker that names the id. MarkerId reads that id back from the end of a queued
 * text.
 */
#include "core/LongSms.h"

#include "core/Helpers.h"
#include "platform/AppPath.h"
#include "platform/AtomicFile.h"
#include "platform/TextCodec.h"

namespace longsms {

std::string SideFilePath(int id) { return paths::AppFile("SMSText\\" + std::to_string(id) + ".txt"); }

std::optional<std::string> QueuedText(int id, const std::string& text) {
    const std::string gbk = codec::ToGbk(text);
    // Size is judged in GBK bytes; a short text is queued in its original encoding, untouched. For
    // example, a 300-byte text gives its first 140 bytes or fewer plus "<<#<42>#>".
    if (gbk.size() <= kThresholdBytes) return text;
    if (!paths::MakeDirs(paths::AppFile("SMSText")) || !files::WriteFileAtomic(SideFilePath(id), gbk)) {
        WriteRunLog("无法写入长短信文件 SMSText\\" + std::to_string(id) + ".txt");
        return std::nullopt;
    }
    const std::string head = codec::FromGbk(codec::CutGbkBytes(gbk, kHeadBytes));
    return head + "<<#<" + std::to_string(id) + ">#>";
}

std::optional<int> MarkerId(std::string_view text) {
    constexpr std::string_view kOpen = "<<#<", kClose = ">#>";
    // 8 characters is the shortest marker: the 4-character opening, one digit and the 3-character
    // close.
    if (text.size() < kOpen.size() + 1 + kClose.size() || !text.ends_with(kClose)) return std::nullopt;
    text.remove_suffix(kClose.size());
    std::size_t digits = 0;
    while (digits < text.size() && text[text.size() - 1 - digits] >= '0' && text[text.size() - 1 - digits] <= '9')
        ++digits;
    // Capping at 10 digits keeps the long long below 10^10, so the sum cannot overflow.
    if (digits == 0 || digits > 10) return std::nullopt;
    const std::string_view num = text.substr(text.size() - digits);
    text.remove_suffix(digits);
    if (!text.ends_with(kOpen)) return std::nullopt;
    long long v = 0;
    for (char c : num) v = v * 10 + (c - '0');
    // No sign is accepted, so "<<#<2147483648>#>" and negative ids both give nothing.
    if (v > 2147483647LL) return std::nullopt;
    return static_cast<int>(v);
}

}  // namespace longsms
