#include "core/StoreLoad.h"

#include "core/Globals.h"
#include "core/Helpers.h"
#include "core/MsgRecord.h"
#include "core/PendingQueues.h"
#include "core/ReceiveSpool.h"
#include "core/RecordLog.h"
#include "platform/AppPath.h"
#include "platform/AtomicFile.h"

namespace storeload {

bool SettleReceiveSpool(CRecordLog& smsLog) { return mospool::Settle(smsLog); }

std::vector<Step> Steps(const std::string& folder, const Targets& t) {
    // Before any queue: a log cut short inside a record is cut back to its last whole one, and a
    // receive batch left in flight is counted, before anything can write the logs.
    const auto logs = [folder, t] {
        if (g_strAppPath != folder) g_strAppPath = folder;
        // Left by whole-file writes that a crash, a kill or a power cut cut short.
        files::RemoveStaleTemps(folder);
        for (const CRecordLog* log : {t.smsLog, t.mmsLog}) {
            if (!log || !paths::FileExists(log->FilePath())) continue;
            if (!files::RepairTornTail(log->FilePath(), kMsgRecordSize))
                WriteRunLog(std::string("无法修复记录文件 ") + log->FileName());
        }
        if (t.smsLog && !SettleReceiveSpool(*t.smsLog)) WriteRunLog("接收短信暂存文件无法结算");
    };
    std::vector<Step> steps;
    // One step per page, as the main window shows its progress; the logs go with the first.
    if (t.mms)
        steps.push_back({"彩信发送队列", [logs, q = t.mms] {
                             logs();
                             q->LoadQueues();
                         }});
    if (t.sms)
        steps.push_back({"短信发送队列", [logs, q = t.sms, first = !t.mms] {
                             if (first) logs();
                             q->LoadQueues();
                         }});
    if (steps.empty()) steps.push_back({"记录文件", logs});
    return steps;
}

void LoadStored(const std::string& folder, const Targets& targets) {
    for (const Step& step : Steps(folder, targets)) step.run();
}

}  // namespace storeload
