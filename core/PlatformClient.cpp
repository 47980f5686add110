/*
 * Talks to the SMS and MMS HTTP platform: it builds query URLs from the login settings, fetches
 * them through CUrlFetcher, and turns the replies into counts, codes or text. Replies are either a
 * plain number or a value between tags. CUrlFetcher creates one CWebGrabSession on its first fetch
 * and sends the HTTP layer's stage callbacks into that session's status log. It sends progress
 * callbacks into its own m_strStatus. Values go into URLs through RawValue or the stricter
 * UrlEncode, and both convert to GBK first. Shared state (the last polled MO reply, the notice
 * host and trace-file appends) is each guarded by its own mutex in the platformclient namespace.
 */
#include "core/PlatformClient.h"

#include "core/Globals.h"
#include "core/Helpers.h"
#include "core/LoginSettings.h"
#include "platform/AppPath.h"
#include "platform/FileLayer.h"
#include "platform/HttpClient.h"
#include "platform/ProfileFile.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"

#include <climits>
#include <cstdio>
#include <mutex>

// ---------------------------------------------------------------------------------------------
// CWebGrabSession

CWebGrabSession::CWebGrabSession(std::string agent, void* statusWnd)
    : m_strAgent(std::move(agent)), m_pStatusWnd(statusWnd) {}

// Turns a session status code into text, keeps it as the current status and appends it to
// m_statusLog, so the log holds every status in the order reported. info fills in the host or
// redirect target for three of the codes. An unlisted code, such as a stage number that Fetch
// passes on unchanged, is logged as "Unknown status: <n>".
void CWebGrabSession::OnStatusCallback(int status, const std::string& info) {
    // snprintf cuts any message, host name included, to 511 characters plus the terminator.
    char text[512];
    switch (status) {
    case kResolvingName: std::snprintf(text, sizeof text, "Resolving name for %s", info.c_str()); break;
    case kNameResolved: std::snprintf(text, sizeof text, "Resolved name for %s", info.c_str()); break;
    case kConnectingToServer: std::snprintf(text, sizeof text, "Connecting to server..."); break;
    case kConnectedToServer: std::snprintf(text, sizeof text, "Connected to server"); break;
    case kSendingRequest: std::snprintf(text, sizeof text, "Sending request..."); break;
    case kRequestSent: std::snprintf(text, sizeof text, "Request sent"); break;
    case kReceivingResponse: std::snprintf(text, sizeof text, "Receiving response..."); break;
    case kResponseReceived: std::snprintf(text, sizeof text, "Response received"); break;
    case kClosingConnection: std::snprintf(text, sizeof text, "Closing connection"); break;
    case kConnectionClosed: std::snprintf(text, sizeof text, "Connection closed"); break;
    case kHandleCreated: std::snprintf(text, sizeof text, "Handle created"); break;
    case kRequestComplete: std::snprintf(text, sizeof text, "Request complete"); break;
    case kRedirect: std::snprintf(text, sizeof text, "Redirected to %s", info.c_str()); break;
    case kStateChange: std::snprintf(text, sizeof text, "State change"); break;
    default: std::snprintf(text, sizeof text, "Unknown status: %d", status); break;
    }
    m_strStatus = text;
    m_statusLog.push_back(m_strStatus);
}

// ---------------------------------------------------------------------------------------------
// CUrlFetcher

CUrlFetcher::~CUrlFetcher() { delete m_pSession; }

// Copies the reply into a caller buffer and returns 1, or returns 0 on a null or zero-size buffer
// or a failed fetch. Status text and HTTP code are reset first, so they never describe an earlier
// call.
int CUrlFetcher::GetFile(const std::string& url, char* buffer, std::size_t bufSize, const std::string& agent,
                         void* statusWnd) {
    m_strStatus.clear();
    m_nHttpStatus = 0;
    if (!buffer || bufSize == 0) return 0;
    std::string reply;
    // Asks for at most bufSize - 1 bytes, e.g. 99 for a 100-byte buffer.
    if (!Fetch(url, bufSize - 1, reply, agent, statusWnd)) return 0;
    std::copy(reply.begin(), reply.end(), buffer);
    return 1;
}

// Same as above into a string; the only size limit passed on is http::kMaxReplyBytes.
int CUrlFetcher::GetFile(const std::string& url, std::string& reply, const std::string& agent, void* statusWnd) {
    m_strStatus.clear();
    m_nHttpStatus = 0;
    return Fetch(url, http::kMaxReplyBytes, reply, agent, statusWnd);
}

// Runs one GET. The session, with its agent, status window, receive timeout and proxy, is built
// only on the first call, so later changes to m_nTimeoutMs, m_bProxy or m_strProxy do not reach an
// existing session. On success it returns 1 and stores body, HTTP status and headers, with
// m_strStatus cleared. On failure it returns 0 and m_strStatus holds the HTTP layer's error.
int CUrlFetcher::Fetch(const std::string& url, std::size_t maxBytes, std::string& reply, const std::string& agent,
                       void* statusWnd) {
    // reply is emptied first so a failed fetch never leaves old text in it.
    reply.clear();
    if (!m_pSession) {
        m_pSession = new CWebGrabSession(agent, statusWnd);
        if (m_nTimeoutMs != 0) m_pSession->m_nReceiveTimeoutMs = m_nTimeoutMs;
        // Stored as "host:port", e.g. "proxy" with port 8080 gives "proxy:8080".
        if (m_bProxy) m_pSession->m_strProxy = m_strProxy + ":" + std::to_string(m_nProxyPort);
        m_pSession->OnStatusCallback(CWebGrabSession::kHandleCreated, {});
    }
    CWebGrabSession* session = m_pSession;

    http::Request req;
    req.url = url;
    req.agent = session->GetAgent();
    req.maxBytes = maxBytes;
    if (session->m_nReceiveTimeoutMs != 0) req.noDataMs = session->m_nReceiveTimeoutMs;
    req.proxy = session->m_strProxy;
    // The lambda holds the raw session pointer; the fetcher owns the session and deletes it in its
    // destructor. The connected and request-sent stages each log two statuses, the "…ing" one and
    // then the "…ed" one.
    req.onStage = [session](int stage, const std::string& info) {
        switch (stage) {
        case http::kResolving: session->OnStatusCallback(CWebGrabSession::kResolvingName, info); break;
        case http::kConnected:
            session->OnStatusCallback(CWebGrabSession::kConnectingToServer, {});
            session->OnStatusCallback(CWebGrabSession::kConnectedToServer, {});
            break;
        case http::kRequestSent:
            session->OnStatusCallback(CWebGrabSession::kSendingRequest, {});
            session->OnStatusCallback(CWebGrabSession::kRequestSent, {});
            break;
        case http::kReceiving: session->OnStatusCallback(CWebGrabSession::kReceivingResponse, {}); break;
        case http::kResponseReceived: session->OnStatusCallback(CWebGrabSession::kResponseReceived, {}); break;
        default: session->OnStatusCallback(stage, info); break;
        }
    };
    // Captures this, so it only runs inside the http::Get call below. With a positive elapsed time
    // it stores the rate in KB per second: 2048 bytes after 0.5 s give 4.0.
    req.onProgress = [this](std::size_t total, double seconds) {
        if (seconds <= 0) {
            m_strStatus = StringPrintf("Read %d bytes", int(total));
        } else {
            m_dTransferRate = double(total) / 1024.0 / seconds;
            m_strStatus = StringPrintf("Read %d bytes (%0.1f Kb/s)", int(total), m_dTransferRate);
        }
    };

    http::Result res = http::Get(req);
    if (!res.ok) {
        m_strStatus = res.error;
        return 0;
    }
    reply = std::move(res.body);
    m_nHttpStatus = res.status;
    m_strHeaders = res.headers;
    // Request complete is logged only after a successful fetch.
    session->OnStatusCallback(CWebGrabSession::kRequestComplete, {});
    m_strStatus.clear();
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Helpers

namespace platformclient {
namespace {

// Each mutex guards only the state beside it: trace-file appends, the last MO reply, the notice
// host.
std::mutex g_traceMutex;
std::mutex g_pollMutex;
std::string g_strLastMo;
std::mutex g_noticeMutex;
std::string g_strNoticeHost;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string TrimRight(std::string s) {
    while (!s.empty() && IsBlank(s.back())) s.pop_back();
    return s;
}

// Integer between the first open tag (found at position 1 or later) and the close tag after it.
bool TagValue(const std::string& reply, const std::string& open, const std::string& close, int& value) {
    const std::size_t b = codec::GbkFind(reply, open);
    if (b == std::string::npos || b < 1) return false;
    const std::size_t from = b + open.size();
    const std::size_t e = codec::GbkFind(reply, close, from);
    if (e == std::string::npos || e < 1) return false;
    // ReplyInt reads the leading integer only, so "500 ok" between the tags gives 500 and a
    // non-numeric value gives 0.
    value = ReplyInt(reply.substr(from, e - from));
    return true;
}

// The text's GBK bytes, each byte that keep refuses written "%XX".
template <class Keep>
std::string PercentEncode(const std::string& text, Keep keep) {
    // Each byte of the GBK form is tested on its own; c >> 4 and c & 15 pick the high and low hex
    // digit, so byte 0xD6 becomes "%D6".
    static const char kHex[] = "0123456789ABCDEF";
    const std::string gbk = codec::ToGbk(text);
    std::string out;
    out.reserve(gbk.size());
    for (unsigned char c : gbk) {
        if (keep(c)) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// "http://<SMS host>/<page>?ECODE=…&USERNAME=…&PASSWORD=…".
std::string SmsUrl(const LoginInfo& li, const char* page) {
    // Every value, password included, passes through RawValue, so an & or # inside it cannot split
    // the query.
    return "http://" + RawValue(li.strSmsServer) + "/" + page + "?ECODE=" + RawValue(li.strEcode) +
           "&USERNAME=" + RawValue(li.strUserName) + "&PASSWORD=" + RawValue(li.strPassword);
}

// "http://<MMS host>/<page>?Ecode=…&user=…&password=…".
std::string MmsUrl(const LoginInfo& li, const char* page) {
    return "http://" + RawValue(li.strMmsServer) + "/" + page + "?Ecode=" + RawValue(li.strEcode) +
           "&user=" + RawValue(li.strUserName) + "&password=" + RawValue(li.strPassword);
}

// The MMS responsecode, or -1 when its tags are missing.
int ResponseCode(const std::string& reply) {
    // A reply without both tags, including the empty reply of a failed fetch, yields -1; the
    // callers treat only 500 as success.
    int code = 0;
    return TagValue(reply, "<responsecode>", "</responsecode>", code) ? code : -1;
}

}  // namespace

// Skips blanks, reads an optional sign and the leading digits, and ignores anything after them,
// saturating to int range. " -12abc" gives -12, "abc" gives 0, "99999999999" gives INT_MAX and
// "-99999999999" gives INT_MIN.
int ReplyInt(const std::string& reply) {
    std::size_t i = 0;
    while (i < reply.size() && IsBlank(reply[i])) ++i;
    bool neg = false;
    if (i < reply.size() && (reply[i] == '+' || reply[i] == '-')) neg = reply[i++] == '-';
    long long v = 0;
    for (; i < reply.size() && reply[i] >= '0' && reply[i] <= '9'; ++i) {
        v = v * 10 + (reply[i] - '0');
        // Capping at INT_MAX + 1 keeps v from overflowing on long digit runs and still lets the
        // negative case land exactly on INT_MIN.
        if (v > INT_MAX) v = INT_MAX + 1LL;  // saturate; the sign is applied below
    }
    if (neg) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    return int(v);
}

// True only if a digit follows the blanks and optional sign: "12abc" passes, while "-" and " x"
// fail.
bool IsNumericReply(const std::string& reply) {
    std::size_t i = 0;
    while (i < reply.size() && IsBlank(reply[i])) ++i;
    if (i < reply.size() && (reply[i] == '+' || reply[i] == '-')) ++i;
    return i < reply.size() && reply[i] >= '0' && reply[i] <= '9';
}

// Keeps printable ASCII except %, &, # and +; space, control and non-ASCII bytes are escaped, e.g.
// "a b&c" becomes "a%20b%26c".
std::string RawValue(const std::string& text) {
    return PercentEncode(text, [](unsigned char c) {
        return c > 0x20 && c != 0x7F && c < 0x80 && c != '%' && c != '&' && c != '#' && c != '+';
    });
}

// After this, the next PollMo returns its reply even if it equals the one before.
void ResetPollState() {
    std::lock_guard<std::mutex> lock(g_pollMutex);
    g_strLastMo.clear();
}

// Appends only when the application path is known. A failure to create the folder or to append
// goes to the run log and is not returned.
void AppendTrace(const std::string& reply) {
    if (g_strAppPath.empty()) return;
    const std::string file = paths::ToFsPath("d:\\testurl.txt");
    std::lock_guard<std::mutex> lock(g_traceMutex);
    if (!paths::MakeDirs(files::ParentDir(file)) || !files::AppendDurable(file, reply))
        WriteRunLog("无法写入 " + file);
}

// Returns a copy taken under the lock, so a concurrent SetNoticeHost cannot change it while the
// caller uses it.
std::string NoticeHost() {
    std::lock_guard<std::mutex> lock(g_noticeMutex);
    return g_strNoticeHost;
}

}  // namespace platformclient

using platformclient::RawValue;
using platformclient::ReplyInt;

namespace {
// Fetches url with a fresh CUrlFetcher and returns the body, or "" when the fetch fails. The body
// is returned for any HTTP status, but *answered (when given) is true only for statuses 200–299.
std::string HttpGetAnswered(const std::string& url, int trace, bool* answered) {
    CUrlFetcher fetcher;
    std::string reply;
    const bool got = fetcher.GetFile(url, reply);
    if (answered) *answered = got && fetcher.m_nHttpStatus >= 200 && fetcher.m_nHttpStatus < 300;
    if (!got) return {};
    // Only trace == 1 writes to the trace file; any other value skips it.
    if (trace == 1) platformclient::AppendTrace(reply);
    return reply;
}
}  // namespace

std::string HttpGet(const std::string& url, int trace) { return HttpGetAnswered(url, trace, nullptr); }

// Stricter than RawValue: only ASCII letters and digits stay, e.g. "a-b c" becomes "a%2Db%20c".
std::string UrlEncode(const std::string& text) {
    return platformclient::PercentEncode(text, [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Changes the password on the SMS server first, and on the MMS server only if the SMS reply is a
// number of at least 1. It returns -1 when the SMS step fails. An MMS failure is only logged, and
// the result is still 1.
int ChangePassword(const std::string& newPassword) {
    const LoginInfo li = GetLoginInfo();
    const std::string sms =
        HttpGet(platformclient::SmsUrl(li, "updatepassword.asp") + "&NEWPASSWORD=" + RawValue(newPassword), 0);
    if (!platformclient::IsNumericReply(sms) || ReplyInt(sms) < 1) return -1;
    const std::string mms =
        HttpGet(platformclient::MmsUrl(li, "Password") + "&newpassword=" + RawValue(newPassword), 0);
    const int code = platformclient::ResponseCode(mms);
    if (code != 500) WriteRunLog("彩信服务器未能修改密码，返回码 " + std::to_string(code));
    return 1;
}

int QuerySmsBalance() { return QuerySmsBalance(nullptr); }

// The reply is traced and its trailing blanks trimmed before parsing. Returns -1 for an empty or
// non-numeric reply; g_nSmsBalance changes only on a numeric one.
int QuerySmsBalance(bool* answered) {
    const LoginInfo li = GetLoginInfo();
    const std::string reply =
        platformclient::TrimRight(HttpGetAnswered(platformclient::SmsUrl(li, "Account.asp"), 1, answered));
    if (reply.empty() || !platformclient::IsNumericReply(reply)) return -1;
    const int n = ReplyInt(reply);
    g_nSmsBalance = n;
    return n;
}

// Needs responsecode 500 and a responseinfo value, otherwise it returns -1 and leaves
// g_nMmsBalance as it was. A value below -1 is stored and returned as -1.
int QueryMmsBalance() {
    const LoginInfo li = GetLoginInfo();
    const std::string reply = HttpGet(platformclient::MmsUrl(li, "Account"), 0);
    if (platformclient::ResponseCode(reply) != 500) return -1;
    int value = 0;
    if (!platformclient::TagValue(reply, "<responseinfo>", "</responseinfo>", value)) return -1;
    if (value < -1) value = -1;
    g_nMmsBalance = value;
    return value;
}

// Returns the MO reply decoded from GBK, or "" when it equals the previous reply. The lock covers
// only the comparison, not the request. A failed fetch gives "", which then becomes the stored
// previous reply.
std::string PollMo() {
    const LoginInfo li = GetLoginInfo();
    const std::string reply = HttpGet(platformclient::SmsUrl(li, "MO.asp"), 0);
    std::lock_guard<std::mutex> lock(platformclient::g_pollMutex);
    if (reply == platformclient::g_strLastMo) return {};
    platformclient::g_strLastMo = reply;
    return codec::FromGbk(reply);
}

// Returns the platform's numeric reply, or 0 for an empty or non-numeric one. The message text
// goes through UrlEncode and the other values through RawValue.
int SendSms(const std::string& numbers, const std::string& text) {
    const LoginInfo li = GetLoginInfo();
    const std::string content = UrlEncode(text);
    // The serial number is used up even if the request below fails.
    const int seq = ++g_nSerialNo;
    SaveSerialNo();  // a crash never hands the same number out twice
    const std::string reply = HttpGet(platformclient::SmsUrl(li, "YFMsg.asp") + "&EXTNO=" + RawValue(li.strExtNo) +
                                          "&MOBILE=" + RawValue(numbers) + "&CONTENT=" + content +
                                          "&SEQ=" + std::to_string(seq),
                                      1);
    return ReplyInt(reply);
}

// Returns 1 when the MMS server answers 500, otherwise the response code unchanged.
int SendMms(const std::string& receivers, const std::string& subject, const std::string& fileUrls) {
    const LoginInfo li = GetLoginInfo();
    const std::string reply =
        HttpGet(platformclient::MmsUrl(li, "Sender") + "&sender=" + RawValue(li.strMmsSender) +
                    "&receiver=" + RawValue(receivers) + "&subject=" + UrlEncode(subject) +
                    "&smil=0&Extno=" + RawValue(li.strExtNo) + "&fileurls=" + UrlEncode(fileUrls),
                0);
    const int code = platformclient::ResponseCode(reply);  // -1 without tags
    return code == 500 ? 1 : code;
}

void SetNoticeHost(const std::string& host) {
    std::lock_guard<std::mutex> lock(platformclient::g_noticeMutex);
    platformclient::g_strNoticeHost = host;
}

// A host set by SetNoticeHost wins; otherwise the login file's entry is read on every call.
std::string FetchNotice() {
    std::string host = platformclient::NoticeHost();
    if (host.empty())
        host = profile::GetString(LoginFilePath(), kLoginSection, "公告服务器地址", "", profile::kWhole);
    return FetchNoticeFrom(host);
}

// Returns the notice decoded from GBK, or "" for an empty host, a failed fetch or a non-2xx
// status.
std::string FetchNoticeFrom(const std::string& host) {
    if (host.empty()) return {};
    CUrlFetcher fetcher;
    std::string reply;
    if (!fetcher.GetFile("http://" + RawValue(host) + "/Notice.asp", reply)) return {};
    // An error page is no notice.
    if (fetcher.m_nHttpStatus < 200 || fetcher.m_nHttpStatus >= 300) return {};
    return codec::FromGbk(reply);
}
