/*
 * Sets up the auto-reply engine for tests and builds table and log images for them. KeywordRec and
 * CyclicRec turn one row into the raw bytes of its table record, so joining several of them gives
 * a whole table file. ReadLog turns "RL.dat" back into records. EngineFixture pins the clock,
 * points the settings path into the program folder and builds a CAutoReply whose queue writers
 * append to the sms and mms vectors under a mutex, so no message is really sent. Restart builds a
 * new engine over the files already on disk, and Fresh deletes the table, settings, log and index
 * files before it restarts.
 */
#pragma once
// A program folder with a fixed clock and one auto-reply engine whose answers are recorded.
#include "contacts/AutoReply.h"
#include "core/Globals.h"
#include "core/MsgRecord.h"
#include "platform/AppPath.h"
#include "platform/Clock.h"
#include "platform/TextCodec.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace autoreplytest {

// Records of the table files, as the files hold them.
inline std::string KeywordRec(const std::string& query, const std::string& reply) {
    // Value-initialised, so every byte that no SetField writes stays zero and each field ends in
    // NUL padding.
    AutoReplyKeywordRecord r{};
    msgrec::SetField(r.query, query);
    msgrec::SetField(r.reply, reply);
    // The raw bytes of the struct are the record as the table file stores it, so joining these
    // strings gives a file image.
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}
inline std::string CyclicRec(const std::string& text, const std::string& file, const std::string& times) {
    AutoReplyCyclicRecord r{};
    msgrec::SetField(r.text, text);
    msgrec::SetField(r.mmsFile, file);
    msgrec::SetField(r.timesSent, times);
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

// Status and reply of a log record.
struct LogLine {
    std::string status, reply;
    // Each decode is bounded by its array's size, so a field filled to the end without a NUL still
    // stops at the bound.
    static LogLine Of(const AutoReplyLogRecord& r) {
        return {codec::FromGbkField(r.status, sizeof r.status), codec::FromGbkField(r.reply, sizeof r.reply)};
    }
    bool operator==(const LogLine&) const = default;
    // Lets gtest print a mismatched LogLine readably.
    friend std::ostream& operator<<(std::ostream& o, const LogLine& l) { return o << l.status << " " << l.reply; }
};

// Keeps whole records only: the count is the byte size divided by the record size, so a torn tail
// is dropped. When nothing is read, the vector is empty and the memcpy is skipped.
inline std::vector<AutoReplyLogRecord> ReadLog() {
    const std::string bytes = testsupport::ReadFile(paths::AppFile("RL.dat"));
    std::vector<AutoReplyLogRecord> out(bytes.size() / sizeof(AutoReplyLogRecord));
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(AutoReplyLogRecord));
    return out;
}

// One SMS as the engine handed it to AddSMSItem, compared field by field.
struct SmsRow {
    std::string number, name, text;
    bool operator==(const SmsRow&) const = default;
    friend std::ostream& operator<<(std::ostream& o, const SmsRow& r) {
        return o << r.number << "|" << r.name << "|" << r.text;
    }
};
// One MMS in the order AddMMSItem receives number, files, title and package.
struct MmsRow {
    std::string number, files, title, package;
    bool operator==(const MmsRow&) const = default;
};

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is fixed before any engine exists, so every log record carries the one
        // timestamp that the tests compare against.
        clk::SetFixed(2026, 12, 10, 8, 30, 5);
        Restart();
    }
    void TearDown() override {
        // The engine goes first because its destructor may still write waiting log records. Those
        // writes must land before the globals and the clock they rely on are reset.
        engine.reset();
        g_strAutoReplyIni.clear();
        clk::Reset();
    }
    // A new run over the same files.
    void Restart() {
        // Rebuilt on each run from the program path, because TearDown clears it.
        g_strAutoReplyIni = g_strAppPath + "\\AutoReS.dat";
        // Both balances start at 100, so sending is refused only where a test lowers them.
        g_nSmsBalance = 100;
        g_nMmsBalance = 100;
        sms.clear();
        mms.clear();
        autoreply::QueueWriters w;
        // The writers may be called from the engine's own threads, hence the lock. The int
        // argument is ignored, and returning true reports each item as queued.
        w.AddSMSItem = [this](int, const std::string& n, const std::string& name, const std::string& t) {
            std::lock_guard<std::mutex> lock(m);
            sms.push_back({n, name, t});
            return true;
        };
        w.AddMMSItem = [this](int, const std::string& n, const std::string& f, const std::string& t,
                              const std::string& p) {
            std::lock_guard<std::mutex> lock(m);
            mms.push_back({n, f, t, p});
            return true;
        };
        // The engine keeps lambdas that capture this. Members are destroyed in reverse order, so
        // the vectors and mutex would go before the engine, which is why TearDown resets it
        // explicitly.
        engine = std::make_unique<CAutoReply>(w);
    }
    // A new run over an empty folder.
    void Fresh() {
        // A file that is missing is fine: std::remove fails and the result is ignored.
        for (const char* f : {"AutoRe1.dat", "AutoRe2.dat", "AutoReS.dat", "RL.dat", "SmsIndex.dat"})
            std::remove(dir.file(f).c_str());
        Restart();
    }

    // Declared first, so it is destroyed last, after everything that writes into it.
    testsupport::TempAppDir dir;
    std::unique_ptr<CAutoReply> engine;
    std::mutex m;
    std::vector<SmsRow> sms;
    std::vector<MmsRow> mms;
};

}  // namespace autoreplytest
