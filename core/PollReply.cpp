#include "core/PollReply.h"

#include "platform/TextCodec.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace pollreply {

std::vector<ReceivedSms> ParsePollReply(const std::string& reply, bool moreFollows) {
    // The reply is searched as decoded text, so a two-byte character never yields a separator.
    static constexpr std::string_view kMsgSep = "|#|", kFieldSep = "|^|";
    std::vector<ReceivedSms> out;
    std::string_view rest = reply;
    // At least 10 GBK bytes: 40 UTF-8 bytes hold 10 characters at least, so only a short rest is
    // measured (measuring every rest would cost the reply's length per message).
    const auto longEnough = [](std::string_view r) { return r.size() >= 40 || codec::GbkLength(r) >= 10; };
    while (longEnough(rest) || (moreFollows && !rest.empty())) {
        std::string_view msg;
        if (const std::size_t p = rest.find(kMsgSep); p != std::string_view::npos) {
            msg = rest.substr(0, p);
            rest = rest.substr(p + kMsgSep.size());
        } else {
            msg = rest;
            rest = {};
        }
        std::string_view fields[4];
        int k = 0;
        for (; k < 3; ++k) {
            const std::size_t p = msg.find(kFieldSep);
            if (p == std::string_view::npos) break;
            fields[k] = msg.substr(0, p);
            msg = msg.substr(p + kFieldSep.size());
        }
        if (k == 3) fields[3] = msg;
        if (fields[1].empty()) continue;
        out.push_back({std::string(fields[1]), std::string(fields[2]), std::string(fields[3])});
    }
    return out;
}

namespace {
// A field's text ends at its first NUL, so a NUL inside a received value is stored as "?"; the
// other control bytes are kept as they came. copy holds the changed text when there is one.
std::string_view NulAsMark(const std::string& s, std::string& copy) {
    if (s.find('\0') == std::string::npos) return s;
    copy = s;
    std::replace(copy.begin(), copy.end(), '\0', '?');
    return copy;
}
}  // namespace

MsgRecord ReceivedRecord(const ReceivedSms& m, int id, std::string* sender) {
    static const std::string kType = codec::ToGbk("接收短信");
    std::string copies[3];
    const std::string_view number = NulAsMark(m.number, copies[0]), time = NulAsMark(m.time, copies[1]);
    MsgRecord r = msgrec::Empty();
    r.nId = id;
    std::memcpy(r.szType, kType.data(), kType.size());
    // Cut on character boundaries to the fields' widths.
    msgrec::SetField(r.szNumber, number);
    msgrec::SetField(r.szText, NulAsMark(m.text, copies[2]));
    msgrec::SetField(r.szTime, time);
    msgrec::SetField(r.szSubmitTime, time);
    r.nDevice = 0;
    if (sender) sender->assign(number);
    return r;
}

}  // namespace pollreply
