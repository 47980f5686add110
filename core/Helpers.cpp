/*
 * Shared helpers. Message boxes and run-log lines go through the platform seams. Phone numbers are
 * checked and sorted into classes by prefix. Strings are tidied, UI events are pumped on the UI
 * thread, and voice files are converted by the external "wta" tool. Per-id SMS text side files
 * live under "SMSText" in the program folder: they are written whole in GBK and read back capped
 * at 800 bytes on a character boundary.
 */
#include "core/Helpers.h"

#include "platform/AppPath.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Process.h"
#include "platform/RunLog.h"
#include "platform/Seams.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"
#include "uikit/WaitCursor.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

// Gives 1 only when the seam answers exactly 1; any other answer gives 0.
int ShowMessage(const std::string& text, int type) { return seam::Message(text, type) == 1 ? 1 : 0; }

void MessageBoxFormat(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const std::string text = VStringPrintf(format, ap);
    va_end(ap);
    seam::StandardMessage(text);
}

void WriteRunLog(const std::string& text) { runlog::Append(text); }

// Trims only spaces and tabs, then checks that 3 to 30 characters remain. For example, "  +8613800
// " trims to "+8613800" (8 characters) and gives 1; "12+3" gives 0.
int IsValidMobileNumber(const std::string& text) {
    std::size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    const std::size_t len = e - b;
    if (len < 3 || len > 30) return 0;
    for (std::size_t i = b; i < e; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') continue;
        // A plus sign is accepted only as the first character after the leading blanks.
        if (c == '+' && i == b) continue;
        return 0;
    }
    return 1;
}

// A valid number comes back untrimmed, so its surrounding blanks stay.
std::string GetValidNumber(const std::string& text) { return IsValidMobileNumber(text) ? text : std::string(); }

// Classes by GBK length and then prefix. Under 3 bytes gives 0 and 3 to 10 bytes gives 1.
// Otherwise "+" or the first list gives 1, the second list gives 2, "106" gives 3 and anything
// else gives 1. For example, "13012345678" gives 2.
int GetNumberCarrierClass(const std::string& number) {
    const std::size_t len = codec::GbkLength(number);
    if (len < 3) return 0;
    if (len < 11) return 1;
    // rfind from position 0 only matches at the start, so this is a prefix test.
    auto starts = [&](const char* p) { return number.rfind(p, 0) == 0; };
    for (const char* p : {"+", "134", "135", "136", "137", "138", "139", "158", "159"})
        if (starts(p)) return 1;
    for (const char* p : {"130", "131", "132", "133", "153"})
        if (starts(p)) return 2;
    if (starts("106")) return 3;
    return 1;
}

std::string ReplaceQuotes(const std::string& text) {
    std::string r = text;
    std::size_t pos = 0;
    // At most 10000 apostrophes are replaced; any beyond that stay as they are.
    for (int n = 0; n < 10000; ++n) {
        pos = r.find('\'', pos);
        if (pos == std::string::npos) break;
        r[pos] = '"';
    }
    return r;
}

std::string BlankIfEmpty(const std::string& text) { return text.empty() ? std::string(" ") : text; }

std::string GetEmptyString() { return std::string(); }

// Does nothing without an application object or off the UI thread; returns 1 either way.
int PumpMessages() {
    if (QCoreApplication::instance() && seam::IsUiThread()) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return 1;
}

std::string IntToString(int n) { return std::to_string(n); }

std::string GetNowString() { return runlog::NowString(); }

// nDirection 1 converts wav to amr; any other value converts amr to wav.
void ConvertVoice(const std::string& strWavPath, const std::string& strAmrPath, int nDirection) {
    WaitCursor wait;  // none off the UI thread
    const std::string wav = paths::ToFsPath(strWavPath);
    const std::string amr = paths::ToFsPath(strAmrPath);
    const std::vector<std::string> args = nDirection == 1
                                              ? std::vector<std::string>{"wav2amr", wav, amr, "MR102"}
                                              : std::vector<std::string>{"amr2wav", amr, wav, "MR102"};
    proc::Run(paths::AppFile("wta"), args);  // its exit code is not looked at
}

namespace {
std::string SmsTextPath(int nId) { return paths::AppFile("SMSText/" + std::to_string(nId) + ".txt"); }
}  // namespace

// The result of MakeDirs is ignored, so a failure shows only in the write's result.
bool SaveSmsText(int nId, const std::string& strText) {
    paths::MakeDirs(paths::AppFile("SMSText"));
    return files::WriteFileAtomic(SmsTextPath(nId), codec::ToGbk(strText));
}

// The output is cleared first, so a false return leaves it empty.
bool LoadSmsText(int nId, std::string& strText) {
    strText.clear();
    files::File f(SmsTextPath(nId), files::OpenMode::Read);
    if (!f.ok()) return false;
    // One byte more than kept, to see whether the last kept byte starts a two-byte character.
    constexpr std::size_t kMax = 800;
    char buf[kMax + 1];
    std::size_t n = 0;
    f.Read(buf, sizeof buf, n, 0);
    // The text stops at the first NUL read.
    const void* nul = std::memchr(buf, '\0', n);
    const std::size_t len = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - buf) : n;
    strText = codec::FromGbk(codec::CutGbkBytes(std::string_view(buf, len), kMax));
    return true;
}

// A missing file and an empty file both give an empty string.
std::string LoadSmsText(int nId) {
    std::string text;
    LoadSmsText(nId, text);
    return text;
}
