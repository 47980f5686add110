/*
 * Turns record rows into pending send-queue items, either forwarding one record to a list of
 * numbers or resending many records. Both paths drop invalid mobile numbers, take serial ids from
 * CFileUtil and hand items to the Writers callbacks in batches. They stop on a failed write or
 * when the progress callback returns false. WritersOf binds the callbacks to queues, and
 * ResendRecords picks the SMS path, which queues text directly, or the MMS path, which uploads
 * each package first.
 */
#include "core/RecordForward.h"

#include "core/FileUtil.h"
#include "core/Helpers.h"
#include "core/RecordLog.h"
#include "platform/AppPath.h"
#include "platform/Clock.h"
#include "platform/TextCodec.h"

#include <algorithm>

namespace recforward {

Writers WritersOf(PendingQueues* smsQueue, PendingQueues* mmsQueue) {
    Writers w;
    // A null queue makes each call return a default Queued instead of writing.
    w.sms = [smsQueue](std::vector<PendingQueues::SmsItem> items) -> PendingQueues::Queued {
        return smsQueue ? smsQueue->AddSMSItems(std::move(items)) : PendingQueues::Queued{};
    };
    w.mms = [mmsQueue](std::vector<PendingQueues::Item> items) -> PendingQueues::Queued {
        return mmsQueue ? mmsQueue->AddItems(std::move(items)) : PendingQueues::Queued{};
    };
    return w;
}

// Unknown statuses map to None before any other test; received MMS is kept apart so ForwardRecord
// refuses it.
ForwardKind ForwardKindOf(const std::string& status) {
    if (!recstatus::IsKnown(status)) return ForwardKind::None;
    if (status == recstatus::kMmsReceived) return ForwardKind::ReceivedMms;
    return recstatus::IsSms(status) ? ForwardKind::Sms : ForwardKind::Mms;
}

int ForwardRecord(const RecordRow& row, const std::vector<std::string>& numbers, const std::string& title,
                  bool mmsFiles, const Writers& writers, const Progress& progress, std::size_t batchRows,
                  bool* writeFailed) {
    const ForwardKind kind = ForwardKindOf(row.status);
    if (kind != ForwardKind::Sms && kind != ForwardKind::Mms) return 0;
    std::vector<const std::string*> valid;
    for (const std::string& n : numbers)
        if (IsValidMobileNumber(n)) valid.push_back(&n);
    const std::size_t k = valid.size();
    // Each valid number gets base plus its index, so with 3 valid numbers the ids are base, base+1
    // and base+2.
    const int base = CFileUtil::GetNextSerial(static_cast<int>(k) + 1);
    const std::size_t batch = std::max<std::size_t>(batchRows, 1);
    const std::string& files = mmsFiles ? row.files : std::string();
    // Measured once, as every item carries the same text; MMS items carry 0.
    const std::size_t textLength = kind == ForwardKind::Sms ? codec::GbkLength(row.text) : 0;
    std::size_t queued = 0;
    // With 5 valid numbers and batchRows 2, the writer gets 2, 2 and 1 items, and progress sees
    // (2,5), (4,5) and (5,5). The return counts rows the writers report, not numbers tried.
    for (std::size_t start = 0; start < k; start += batch) {
        const std::size_t end = std::min(k, start + batch);
        PendingQueues::Queued q;
        if (kind == ForwardKind::Sms) {
            std::vector<PendingQueues::SmsItem> items;
            items.reserve(end - start);
            for (std::size_t i = start; i < end; ++i)
                items.push_back({base + static_cast<int>(i), *valid[i], {}, row.text, textLength});
            q = writers.sms(std::move(items));
        } else {
            std::vector<PendingQueues::Item> items;
            items.reserve(end - start);
            for (std::size_t i = start; i < end; ++i)
                items.push_back({queue::Kind::Mms, base + static_cast<int>(i), *valid[i], files, title, row.package});
            q = writers.mms(std::move(items));
        }
        queued += q.rows;
        if (q.failed) {
            if (writeFailed) *writeFailed = true;
            break;
        }
        if (progress && !progress(end, k)) break;
    }
    return static_cast<int>(queued);
}

std::string PackagePath(const std::string& package) { return g_strAppPath + "\\MMSSink\\" + package + ".qmx"; }

namespace {

// SMS rows in writer calls of batch rows. The ids, one per valid row as one call each would
// give them, are taken at once: the counter file is written once.
void ResendSms(std::vector<RecordRow>& rows, std::size_t total, const Writers& writers, const Progress& progress,
               std::size_t batch, ResendResult& res) {
    std::size_t valid = 0;
    // Ids are taken in one call for exactly the valid rows, and nextId advances only on valid
    // rows, so ids follow row order without gaps.
    for (std::size_t i = 0; i < total; ++i) valid += IsValidMobileNumber(rows[i].number) ? 1 : 0;
    const std::vector<int> ids = CFileUtil::GetNextSerials(valid);
    std::size_t nextId = 0;
    // A run of rows of one text (a bulk send resent) measures it once.
    std::string lastText;
    // The sentinel forces a measurement on the first valid row even when its text equals the empty
    // lastText.
    std::size_t lastLength = PendingQueues::kTextNotMeasured;
    for (std::size_t start = 0; start < total; start += batch) {
        const std::size_t end = std::min(total, start + batch);
        std::vector<PendingQueues::SmsItem> items;
        items.reserve(end - start);
        for (std::size_t i = start; i < end; ++i) {
            RecordRow& row = rows[i];
            if (!IsValidMobileNumber(row.number)) continue;
            if (lastLength == PendingQueues::kTextNotMeasured || row.text != lastText) {
                lastText = row.text;
                lastLength = codec::GbkLength(lastText);
            }
            // Number, name and text are moved out, so the caller's rows are spent after this.
            items.push_back({ids[nextId++], std::move(row.number), std::move(row.name), std::move(row.text), lastLength});
        }
        // A batch with no valid rows makes no writer call but still reports progress.
        if (!items.empty()) {
            const PendingQueues::Queued q = writers.sms(std::move(items));
            res.queued += static_cast<int>(q.rows);
            if (q.failed) {
                res.writeFailed = true;
                return;
            }
        }
        if (progress && !progress(end, total)) {
            // stopped is set only when rows remain, so a refusal after the last row reads as
            // finished.
            res.stopped = end < total;
            return;
        }
    }
}

// MMS rows uploaded one by one; the uploaded ones wait for their writer call, counted from the
// first of them to wait: the hold is checked before each upload and after it.
void ResendMms(std::vector<RecordRow>& rows, std::size_t total, const Writers& writers, const UploadFn& upload,
               const Progress& progress, std::size_t batch, std::chrono::milliseconds hold, ResendResult& res) {
    std::vector<PendingQueues::Item> waiting;
    std::int64_t firstWaiting = 0;
    auto flush = [&] {
        if (waiting.empty()) return;
        const std::vector<int> ids = CFileUtil::GetNextSerials(waiting.size());
        // Ids are assigned only at flush time, so rows whose upload returned nothing never use
        // one.
        for (std::size_t i = 0; i < waiting.size(); ++i) waiting[i].id = ids[i];
        const PendingQueues::Queued q = writers.mms(std::move(waiting));
        res.queued += static_cast<int>(q.rows);
        res.writeFailed = res.writeFailed || q.failed;
        waiting.clear();
    };
    // With a hold of 2000 ms, an item waiting since t=0 is flushed before any upload begun at or
    // after t=2000, whether or not the batch is full.
    auto held = [&] { return !waiting.empty() && clk::SteadyMs() - firstWaiting >= hold.count(); };
    for (std::size_t i = 0; i < total; ++i) {
        RecordRow& row = rows[i];
        if (IsValidMobileNumber(row.number)) {
            const std::string path = PackagePath(row.package);
            if (!paths::FileExists(paths::ToFsPath(path))) {
                res.missingPackage = true;
            } else {
                if (held()) flush();
                // A failed flush ends the resend before the next upload; that flush already
                // cleared its items.
                if (res.writeFailed) return;
                if (std::string files = upload(path); !files.empty()) {
                    if (waiting.empty()) firstWaiting = clk::SteadyMs();
                    waiting.push_back({queue::Kind::Mms, 0, std::move(row.number), std::move(files),
                                       std::move(row.text), std::move(row.package)});
                }
            }
        }
        if (waiting.size() >= batch || held()) flush();
        if (res.writeFailed) return;
        if (progress && !progress(i + 1, total)) {
            res.stopped = i + 1 < total;
            break;
        }
    }
    // Also reached after a progress stop, so uploaded rows are still queued; a write failure
    // returns before this.
    flush();
}

}  // namespace

ResendResult ResendRecords(std::vector<RecordRow> rows, const Writers& writers, const UploadFn& upload,
                           const Progress& progress, const Batching& batching) {
    ResendResult res;
    // Rows beyond kMaxResendRows are ignored, and a batch size of 0 is treated as 1.
    const std::size_t total = std::min(rows.size(), kMaxResendRows);
    const std::size_t batch = std::max<std::size_t>(batching.rows, 1);
    if (!upload) ResendSms(rows, total, writers, progress, batch, res);
    else ResendMms(rows, total, writers, upload, progress, batch, batching.mmsHold, res);
    return res;
}

}  // namespace recforward
