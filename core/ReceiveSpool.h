#pragma once
// The spool of a received-SMS poll reply, "SMSMsgSL.dat.spool" beside the SMS record log. The
// platform hands each message out once, so the reply goes there whole and onto the disk (its
// folder entry too) as soon as it is read; its messages are stored from it, and it goes (its
// folder synced) once all of them are in the log and on the disk. A spool left by a kill or a
// power cut is settled at start, before anything else writes the log, and stored at the receive
// thread's start, before anything is polled. Its header says how far its messages reached the
// log and the auto-reply engine, so none is stored twice and none is offered to the engine twice.
//
// Layout, little-endian:
//    0  char[8]  "XFMOSPL1"
//    8  uint32   bytes of the reply that follow the header
//   12  uint32   0
//   16  progress, rewritten in place by one write and synced each time:
//       int32    stored    messages in the log, from the first
//       int32    offered   messages whose offers are done and whose reply-log records are on the disk
//       int32    offering  end of the run of offers begun: [offered, offering) is in the engine's hand
//       int32    inFlight  messages of the batch being appended, 0 when none is
//       int64    base      whole records of the log when that batch's append began
//   40  the reply as the platform client handed it out (UTF-8)
//
// Each batch: its run of offers is noted before it begins and its reply-log records are synced
// when it ends; its append is noted, made and synced, and counted in a synced note, all under the
// record lock, so the log's record count tells exactly how much of a batch in flight at a cut got
// in. A note is written only after the data it counts is on the disk. A spool cut short during
// its own write keeps the messages that stand whole in it (those followed by a message
// separator); nothing of it was stored or offered yet.
#include <cstddef>
#include <string>

class CRecordLog;

namespace mospool {

constexpr std::size_t kHeaderSize = 40;
constexpr std::size_t kBatch = 2048;          // records per append, and per run of offers
constexpr std::size_t kWritePiece = 1 << 18;  // bytes of the reply per write

// The spool of a log: its path plus ".spool".
std::string SpoolPath(const CRecordLog& log);

// Counts the batch that a kill or a power cut left in flight into the spool's progress, from the
// log's whole records once the log is on the disk. Runs at start before anything else can write
// the log (the worker threads start after it). True when no spool is left or it was settled.
bool Settle(CRecordLog& log);

enum class Result {
    None,    // no spool was there
    Stored,  // all its messages are in the log and on the disk; the spool is gone
    Failed,  // a message could not be stored or a write not synced (named in the run log); the
             // spool stays for later
};

// Stores the messages of a left spool that the log does not hold yet (the auto-reply engine gets
// those it never had; those it may have had in hand at a cut are named in the run log and not
// offered again) and removes the spool. A damaged spool is kept aside as "<spool>.bad" and
// written to the run log; anything at the spool's path other than a file is left alone.
Result Store(CRecordLog& log);

// A new poll reply: spooled and synced, then stored as Store does. When the spool cannot be
// written the reply is stored from memory (the run log says so).
Result Receive(CRecordLog& log, const std::string& reply);

// Steps of the work, reported as they are reached, for tests; no hook by default.
enum class Step {
    SpoolPiece,    // a piece of the reply written to the spool (value: its bytes so far)
    SpoolSynced,   // the spool whole on the disk, nothing stored yet (value: reply bytes)
    Offered,       // a message's offer to the engine returned, its run not yet ended (value: its number, from 1)
    BatchInFlight, // a batch's append noted, under the record lock, not yet made (value: messages in the log after it)
    BatchWritten,  // a batch appended and synced, under the record lock, not yet noted (value: messages in the log)
    BatchNoted,    // the same, noted in the spool
    AllStored,     // all in the log and on the disk; the spool not yet removed (value: count)
};
using StepHook = void (*)(Step step, std::size_t value);
void SetStepHook(StepHook hook);
// Test-only: the records per batch (0: kBatch).
void SetBatchForTest(std::size_t records);
std::size_t Batch();

}  // namespace mospool
