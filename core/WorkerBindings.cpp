/*
 * Builds the Services table that the worker threads call. Each entry is bound to the global
 * platform-client functions, the login settings' resource URL or the global SMS and MMS record
 * logs.
 */
#include "core/WorkerBindings.h"

#include "core/LoginSettings.h"
#include "core/PlatformClient.h"
#include "core/RecordLog.h"

namespace worker {

Services DefaultServices() {
    Services s;
    s.SendSms = [](const std::string& numbers, const std::string& text) { return ::SendSms(numbers, text); };
    s.SendMms = [](const std::string& receivers, const std::string& subject, const std::string& urls) {
        return ::SendMms(receivers, subject, urls);
    };
    s.PollMo = [] { return ::PollMo(); };
    s.QuerySmsBalance = [] { return ::QuerySmsBalance(); };
    s.QueryMmsBalance = [] { return ::QueryMmsBalance(); };
    // GetLoginInfo() is read on every call, so a changed resource URL is used by the next MMS
    // batch.
    s.ResourceUrl = [] { return GetLoginInfo().strResourceUrl; };
    s.AddSmsRecords = [](const MsgRecord* records, std::size_t n) {
        // The global log pointer is read when the call is made, not when the table is built. A
        // null log makes the store report false without appending anything.
        CRecordLog* log = g_pSMSRecordLog;
        return log && log->AppendLogRecords(records, n, {}, {});
    };
    s.ReceiveLog = [] { return g_pSMSRecordLog; };
    s.AddMmsRecords = [](const MsgRecord* records, std::size_t n) {
        CRecordLog* log = g_pMMSRecordLog;
        return log && log->AppendLogRecords(records, n, {}, {});
    };
    return s;
}

}  // namespace worker
