// Policy documents of any bytes, with a meta-policy header value, a header
// list and a port list: the first byte picks the kind of file (http, https
// or socket, and the socket's port), the parts follow separated by 0x01.
// Whatever the input, a rejected document keeps no rules and a kept rule is
// well-formed.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "player/net/policy/PolicyFile.h"
#include "player/security/SandboxDomain.h"
#include "player/security/SandboxType.h"

namespace {

class QuietOwner : public player::PolicyFileOwner {
public:
    void logMessage(player::PolicyLevel, int32_t, const std::vector<std::string>&) override {}
    bool ownerClosing() const override { return false; }
    void adoptFile(std::unique_ptr<player::PolicyFile>) override {}
    bool isLocalAddress(const player::SocketAddress&) const override { return false; }
};

void checkRanges(const std::vector<player::PolicyPortRange>& ranges, int32_t servedFrom) {
    for (const player::PolicyPortRange& r : ranges) {
        if (r.all) continue;
        if (r.low < 1 || r.high > 65535 || r.low > r.high) std::abort();
        if (servedFrom >= 1024 && r.low < 1024) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<std::string> parts(1);
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 1 && parts.size() < 4)
            parts.emplace_back();
        else if (data[i] != 0)
            parts.back() += char(data[i]);
    }
    parts.resize(4);
    QuietOwner owner;
    player::SandboxDomain domain(nullptr, player::UrlResolution("http://example.com/"),
                                 player::kSandboxRemote, true);
    const int kind = data[0] % 3;
    const int32_t servedFrom = (data[0] & 0x80) ? 5000 : 843;
    std::unique_ptr<player::PolicyFile> file =
        kind == 2
            ? player::PolicyFile::forSocket(&owner, &domain,
                                            "xmlsocket://example.com:" + std::to_string(servedFrom),
                                            "example.com", servedFrom, nullptr, false)
            : player::PolicyFile::forUrl(
                  &owner, &domain,
                  kind ? "https://example.com/crossdomain.xml" : "http://example.com/crossdomain.xml", false);
    bool none = false;
    file->parseMetaPolicyHeader(parts[1], &none);
    if (domain.urlMetaPolicy.code < 0 || domain.urlMetaPolicy.code > 5) std::abort();
    const bool accepted = file->parse(parts[0].c_str());
    if (!accepted && (!file->accessRules().empty() || !file->headerRules().empty())) std::abort();
    for (const auto* rules : {&file->accessRules(), &file->headerRules()})
        for (const player::PolicyRule& rule : *rules) {
            if (rule.domain.empty()) std::abort();
            if (file->socket) checkRanges(rule.portRanges, file->port);
        }
    if (auto names = player::PolicyFile::parseHeaderList(parts[2].c_str()))
        for (const player::PolicyHeaderName& name : *names)
            if (name.name.empty() || name.name.find(',') != std::string::npos) std::abort();
    if (auto ranges = file->parsePortList(parts[3].c_str())) {
        if (ranges->empty()) std::abort();
        checkRanges(*ranges, file->port);
    }
    return 0;
}
