#pragma once
// A received-SMS poll reply as the platform client hands it out: messages separated by "|#|",
// fields by "|^|" (serial, sender, text, time). Its messages and the "接收短信" records made of
// them, for the receive job and its spool alike.
#include "core/MsgRecord.h"

#include <string>
#include <vector>

namespace pollreply {

// One received SMS of a poll reply.
struct ReceivedSms {
    std::string number, text, time;
};

// Cuts a poll reply into messages and fields; messages without a sender are left out, and a
// remaining text shorter than 10 bytes is dropped. A NUL is a byte like any other. Linear in the
// reply's length. moreFollows: the text ends where a message separator stood (a reply cut
// short), so its last message is whole and kept whatever its length.
std::vector<ReceivedSms> ParsePollReply(const std::string& reply, bool moreFollows = false);

// The "接收短信" record of a received message with its id; *sender (when given) gets the sender
// as it came, for the auto-reply engine (the record holds at most 19 bytes of it).
MsgRecord ReceivedRecord(const ReceivedSms& m, int id, std::string* sender = nullptr);

}  // namespace pollreply
