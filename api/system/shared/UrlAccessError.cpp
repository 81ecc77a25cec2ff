#include "api/system/shared/UrlAccessError.h"

#include <cstring>

#include "bytes/AsciiCase.h"
#include "player/security/UrlResolution.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace player {

namespace {

// What goes into the message's places: the operation, the caller's URL,
// the target's URL, and the three that only one row uses.
enum UrlAccessArg : uint8_t { kNone, kApi, kCaller, kTarget, kNetworking, kPort, kProtocol };

struct UrlAccessRow {
    int32_t verdict;
    int32_t error;
    UrlAccessArg args[3];
};

constexpr UrlAccessRow kUrlAccessRows[] = {
    {2, 2193, {kApi, kCaller, kTarget}},     {3, 2122, {kApi, kCaller, kTarget}},
    {4, 2123, {kApi, kCaller, kTarget}},     {5, 2148, {kCaller, kTarget, kNone}},
    {6, 2028, {kCaller, kTarget, kNone}},    {7, 2147, {kTarget, kNone, kNone}},
    {8, 2146, {kCaller, kApi, kNetworking}}, {9, 2156, {kPort, kProtocol, kCaller}},
    {10, 2169, {kApi, kTarget, kCaller}},    {11, 2176, {kNone, kNone, kNone}},
};

const char* protocolOfUrl(const std::string& url) {
    if (bytes::asciiStartsIgnoringCase(url, "http:")) return "http";
    if (bytes::asciiStartsIgnoringCase(url, "https:")) return "https";
    if (bytes::asciiStartsIgnoringCase(url, "ftp:")) return "ftp";
    return "<unknown>";
}

} // namespace

int32_t throwUrlAccessError(qvmplus::Toplevel* toplevel, int32_t verdict, const char* apiName,
                            const std::string& callerUrl, const std::string& targetUrl,
                            const std::string& allowNetworking) {
    for (const UrlAccessRow& row : kUrlAccessRows) {
        if (row.verdict != verdict) continue;
        qvmplus::QvmCore* core = toplevel->core();
        auto text = [&](const std::string& s) { return core->internFromUTF8(s.data(), int32_t(s.size())); };
        qvmplus::String* args[3] = {nullptr, nullptr, nullptr};
        for (int i = 0; i < 3; ++i) {
            switch (row.args[i]) {
            case kNone:
                break;
            case kApi:
                args[i] = core->internStaticLatin1(apiName);
                break;
            case kCaller:
                args[i] = text(callerUrl);
                break;
            case kTarget:
                args[i] = text(targetUrl);
                break;
            case kNetworking:
                args[i] = text(allowNetworking);
                break;
            case kPort:
                args[i] = core->internIntText(UrlResolution(targetUrl).port());
                break;
            case kProtocol:
                args[i] = core->internStaticLatin1(protocolOfUrl(targetUrl));
                break;
            }
        }
        toplevel->raiseOfClassIndex(qvmplus::Toplevel::kClassSecurityError, row.error, args[0], args[1],
                                    args[2]);
    }
    return verdict - 2;
}

} // namespace player
