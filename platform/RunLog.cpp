/*
 * Writes time-stamped lines to the run log. The stamp comes from clk::Now(), the joined text is
 * converted to GBK, and a function-local mutex serializes the durable appends, so lines from
 * different threads never interleave inside one write.
 */
#include "platform/RunLog.h"

#include "platform/AppPath.h"
#include "platform/Clock.h"
#include "platform/FileLayer.h"
#include "platform/TextCodec.h"

#include <cstdio>
#include <mutex>

namespace runlog {

std::string NowString() {
    const clk::LocalTime t = clk::Now();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buf;
}

void AppendLines(const std::vector<std::string>& utf8Texts) {
    if (utf8Texts.empty()) return;
    static std::mutex mutex;
    // Computed once, so every line of a call carries the same second.
    const std::string stamp = NowString() + "  ";
    std::string text;
    for (const std::string& t : utf8Texts) text += stamp + t + "\r\n";
    const std::string lines = codec::ToGbk(text);
    std::lock_guard<std::mutex> lock(mutex);
    // On the disk before the call returns: the lines that matter most come just before a crash.
    if (!files::AppendDurable(paths::AppFile("RunLog.txt"), lines))
        std::fprintf(stderr, "RunLog.txt cannot be written: %s", lines.c_str());
}

void Append(std::string_view utf8Text) { AppendLines({std::string(utf8Text)}); }

}  // namespace runlog
