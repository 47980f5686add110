#pragma once
// The run log "RunLog.txt" in the program folder: "%s  %s\r\n" of the local time and the text, GBK.
#include <string>
#include <string_view>
#include <vector>

namespace runlog {

// Appends one line and syncs it; safe from any thread. A line the log cannot take goes to stderr.
void Append(std::string_view utf8Text);
// Appends the lines, each stamped with the same time, in one synced write.
void AppendLines(const std::vector<std::string>& utf8Texts);

// "%04d-%02d-%02d %02d:%02d:%02d" of the clock's local time.
std::string NowString();

}  // namespace runlog
