#pragma once
// The start's load of what the program keeps on the disk, in one place for the program and
// its tests: temporaries of whole-file writes cut short removed, torn tails cut off the record
// logs, a receive spool left by a kill or a power cut
// settled against the SMS log, both pending pages' queues loaded with their journals, and the
// timed and cyclic stores with them.
#include <functional>
#include <string>
#include <vector>

class CRecordLog;
class PendingQueues;

namespace storeload {

// What the load fills; a null target is skipped.
struct Targets {
    PendingQueues* sms = nullptr;   // the SMS page's queues
    PendingQueues* mms = nullptr;   // the MMS page's queues
    CRecordLog* smsLog = nullptr;   // the SMS record log (the receive spool lies beside it)
    CRecordLog* mmsLog = nullptr;
};

// One step of the load, for a progress display.
struct Step {
    const char* what;
    std::function<void()> run;
};

// The steps in their order: one per page's queues (the MMS page first), the logs' repair and
// the spool's settle inside the first. folder: the program folder (g_strAppPath is pointed
// there).
std::vector<Step> Steps(const std::string& folder, const Targets& targets);
// Runs them all.
void LoadStored(const std::string& folder, const Targets& targets);

// Counts a receive batch that a kill left in flight into the spool beside the log (the spool's
// own settle); runs before anything else can write the log. Also the worker threads' start
// runs it, so a start without a load settles too (a second run finds nothing in flight).
bool SettleReceiveSpool(CRecordLog& smsLog);

}  // namespace storeload
