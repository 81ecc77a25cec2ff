// Policy documents: the grammar, the rules with their secure flag, header
// and port lists, the meta-policy of site-control and of the response
// header, matching, the early test of a socket answer and the location
// forms. Every document the parser accepts is also well-formed XML for
// xmllint.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "player/net/policy/PolicyFile.h"
#include "player/security/SandboxDomain.h"
#include "player/security/SandboxType.h"
#include "tests/support/peer/Peer.h"

namespace player {
namespace {

struct LoggedMessage {
    PolicyLevel level;
    int32_t number;
    std::vector<std::string> args;
};

class RecordingOwner : public PolicyFileOwner {
public:
    void logMessage(PolicyLevel level, int32_t number, const std::vector<std::string>& args) override {
        messages.push_back({level, number, args});
    }
    bool ownerClosing() const override { return false; }
    void adoptFile(std::unique_ptr<PolicyFile> file) override { adopted.push_back(std::move(file)); }
    bool isLocalAddress(const SocketAddress& address) const override {
        (void)address;
        return localAddresses;
    }
    int count(int32_t number) const {
        int n = 0;
        for (const LoggedMessage& m : messages) n += m.number == number;
        return n;
    }

    std::vector<LoggedMessage> messages;
    std::vector<std::unique_ptr<PolicyFile>> adopted;
    bool localAddresses = false;
};

std::string wrapRules(const std::string& rules) {
    return "<cross-domain-policy>" + rules + "</cross-domain-policy>";
}

class PolicyFiles : public ::testing::Test {
protected:
    std::unique_ptr<PolicyFile> urlFile(const std::string& url) {
        return PolicyFile::forUrl(&owner, &domain, url, false);
    }
    std::unique_ptr<PolicyFile> socketFile(int32_t port, const std::string& scheme = "xmlsocket://") {
        return PolicyFile::forSocket(&owner, &domain, scheme + "h.example.com:" + std::to_string(port),
                                     "h.example.com", port, nullptr, false);
    }
    static std::string wrap(const std::string& rules) { return wrapRules(rules); }

    RecordingOwner owner;
    SandboxDomain domain{nullptr, UrlResolution("http://example.com/"), kSandboxRemote, true};
};

struct GrammarCase {
    const char* name;
    std::string text;
    bool accepted;
    size_t access;
    size_t headers;
};

// Documents of every shape the grammar tells apart; the accepted ones are
// also given to xmllint.
std::vector<GrammarCase> grammarCases() {
    const auto wrap = wrapRules;
    const std::string bom = "\xEF\xBB\xBF";
    return {
        {"self-closing root", "<cross-domain-policy/>", true, 0, 0},
        {"declarations before the root",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE cross-domain-policy SYSTEM "
         "\"http://example.com/dtds/cross-domain-policy.dtd\">\n" +
             wrap("<allow-access-from domain=\"*\"/>"),
         true, 1, 0},
        {"declaration after the root", wrap("") + "<?xml version=\"1.0\"?>", false, 0, 0},
        {"document type after the root", wrap("") + "<!DOCTYPE cross-domain-policy>", false, 0, 0},
        {"text in the root", wrap("<allow-access-from domain=\"*\"/>hello"), false, 0, 0},
        {"CDATA in the root", wrap("<![CDATA[x]]>"), false, 0, 0},
        {"text inside another element",
         wrap("<note>some <b>bold</b> text</note><allow-access-from domain=\"*\"/>"), true, 1, 0},
        {"another element inside an open allow",
         wrap("<allow-access-from domain=\"a.example.com\"><comment>x</comment></allow-access-from>"), true,
         1, 0},
        {"nested allow",
         wrap("<allow-access-from domain=\"*\"><allow-access-from domain=\"*\"/></allow-access-from>"), false,
         0, 0},
        {"headers element inside an allow",
         wrap("<allow-access-from domain=\"*\"><allow-http-request-headers-from domain=\"*\" headers=\"*\"/>"
              "</allow-access-from>"),
         false, 0, 0},
        {"two site-controls",
         wrap("<site-control permitted-cross-domain-policies=\"all\"/><site-control "
              "permitted-cross-domain-policies=\"all\"/>"),
         false, 0, 0},
        {"site-control not self-closing",
         wrap("<site-control permitted-cross-domain-policies=\"all\"></site-control>"), false, 0, 0},
        {"site-control inside an allow",
         wrap("<allow-access-from domain=\"*\"><site-control/></allow-access-from>"), false, 0, 0},
        {"nested root", wrap("<cross-domain-policy/>"), false, 0, 0},
        {"root left open", "<cross-domain-policy><allow-access-from domain=\"*\"/>", false, 0, 0},
        {"allow left open", wrap("<allow-access-from domain=\"*\">"), false, 0, 0},
        {"stray closing allow", wrap("</allow-access-from>"), false, 0, 0},
        {"element after the root", wrap("") + "<allow-access-from domain=\"*\"/>", false, 0, 0},
        {"another root name", "<policy><allow-access-from domain=\"*\"/></policy>", false, 0, 0},
        {"mismatched closing tag inside a skipped element", wrap("<a><b></a></b>"), false, 0, 0},
        {"skipped element never closed", wrap("<a>"), false, 0, 0},
        {"byte-order mark first", bom + "\n" + wrap("<allow-access-from domain=\"*\"/>"), true, 1, 0},
        {"byte-order mark later", wrap("") + bom, false, 0, 0},
        {"comment skipped", "<!-- c -->" + wrap("<!-- inside --><allow-access-from domain=\"*\"/>"), true, 1,
         0},
        {"bad rule skipped, document kept",
         wrap("<allow-access-from/><allow-access-from domain=\"*\"/>"
              "<allow-http-request-headers-from domain=\"*\" headers=\"SOAPAction\"/>"),
         true, 1, 1},
        {"broken tag", "<cross-domain-policy><allow-access-from domain=*/></cross-domain-policy>", false, 0,
         0},
        {"empty", "", false, 0, 0},
    };
}

TEST_F(PolicyFiles, DocumentGrammar) {
    for (const GrammarCase& c : grammarCases()) {
        SCOPED_TRACE(c.name);
        auto file = urlFile("http://example.com/crossdomain.xml");
        EXPECT_EQ(file->parse(c.text.c_str()), c.accepted);
        EXPECT_EQ(file->accessRules().size(), c.access);
        EXPECT_EQ(file->headerRules().size(), c.headers);
    }
    EXPECT_EQ(owner.count(kPolicyMsg85), 1) << "the rule without a domain is the one refused";
}

TEST_F(PolicyFiles, TlsRequiredAsksTheSameLocationOverTls) {
    const std::string text = wrap("<tls-required/><allow-access-from domain=\"*\" to-ports=\"*\"/>");
    auto tls = socketFile(843, "tlssocket://");
    EXPECT_TRUE(tls->parse(text.c_str()));
    EXPECT_TRUE(owner.adopted.empty());
    EXPECT_TRUE(urlFile("http://example.com/crossdomain.xml")->parse(text.c_str()));
    auto plain = socketFile(843);
    EXPECT_FALSE(plain->parse(text.c_str()));
    EXPECT_TRUE(plain->accessRules().empty());
    ASSERT_EQ(owner.adopted.size(), 1u);
    EXPECT_EQ(owner.adopted[0]->url, "tlssocket://h.example.com:843");
    EXPECT_TRUE(owner.adopted[0]->socket);
    EXPECT_EQ(owner.adopted[0]->port, 843);
}

TEST_F(PolicyFiles, DomainMatching) {
    auto file = urlFile("http://example.com/crossdomain.xml");
    ASSERT_TRUE(file->parse(wrap("<allow-access-from domain=\"*.example.com\"/>"
                                 "<allow-access-from domain=\"127.0.0.1\"/>"
                                 "<allow-access-from domain=\"[0:0::1]\"/>"
                                 "<allow-access-from domain=\"2001:DB8:0:0:0:0:0:1\"/>"
                                 "<allow-access-from domain=\"*.\"/>"
                                 "<allow-access-from domain=\"1.2.3\"/>")
                                .c_str()));
    ASSERT_EQ(file->accessRules().size(), 4u) << "'*.' and '1.2.3' name no host";
    EXPECT_EQ(file->accessRules()[2].domain, "[::1]");
    EXPECT_EQ(file->accessRules()[3].domain, "[2001:db8:0:0:0:0:0:1]");
    struct {
        const char* requester;
        bool granted;
    } cases[] = {
        {"example.com", true},     {"EXAMPLE.com", true},     {"a.example.com", true},
        {"a.b.example.com", true}, {"badexample.com", false}, {"example.org", false},
        {"127.0.0.1", true},       {"127.0.0.2", false},      {"[::1]", true},
        {"[2001:db8::1]", true},   {"[2001:db8::2]", false},  {"*", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(file->allows(PolicyFile::kAccessRule, c.requester, false, nullptr, 0), c.granted)
            << c.requester;

    auto any = urlFile("http://example.com/crossdomain.xml");
    ASSERT_TRUE(any->parse(wrap("<allow-access-from domain=\"*\"/>").c_str()));
    EXPECT_TRUE(any->allows(PolicyFile::kAccessRule, "*", false, nullptr, 0))
        << "the local-with-network requester is matched by '*' alone";
    EXPECT_FALSE(any->allows(PolicyFile::kAccessRule, "x.com", false, nullptr, 80))
        << "a URL file grants no port";
}

TEST_F(PolicyFiles, SecureValuesByScheme) {
    struct Case {
        const char* name;
        std::string location;
        const char* secure; // null: no attribute
        bool ruleKept;
        bool insecureGranted;
        int32_t warning; // the message logged, 0 none
    } cases[] = {
        {"https, yes", "https://example.com/crossdomain.xml", "yes", false, false, kPolicyMsg85},
        {"https, no attribute", "https://example.com/crossdomain.xml", nullptr, true, false, 0},
        {"https, false", "https://example.com/crossdomain.xml", "false", true, true, 0},
        {"https, TRUE", "https://example.com/crossdomain.xml", "TRUE", true, false, 0},
        {"https, default", "https://example.com/crossdomain.xml", "default", true, false, 0},
        {"http, false ignored", "http://example.com/crossdomain.xml", "false", true, true, kPolicyMsg91},
        {"http, true ignored", "http://example.com/crossdomain.xml", "true", true, true, kPolicyMsg91},
        {"http, yes ignored", "http://example.com/crossdomain.xml", "yes", true, true, kPolicyMsg91},
        {"http, no attribute", "http://example.com/crossdomain.xml", nullptr, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner.messages.clear();
        auto file = urlFile(c.location);
        const std::string attribute = c.secure ? std::string(" secure=\"") + c.secure + "\"" : "";
        ASSERT_TRUE(file->parse(wrap("<allow-access-from domain=\"*\"" + attribute + "/>").c_str()));
        ASSERT_EQ(file->accessRules().size(), c.ruleKept ? 1u : 0u);
        EXPECT_EQ(file->allows(PolicyFile::kAccessRule, "x.com", true, nullptr, 0), c.insecureGranted);
        if (c.ruleKept) {
            EXPECT_TRUE(file->allows(PolicyFile::kAccessRule, "x.com", false, nullptr, 0));
        }
        EXPECT_EQ(owner.messages.size(), c.warning ? 1u : 0u);
        if (c.warning) {
            EXPECT_EQ(owner.messages[0].number, c.warning);
        }
    }

    // Socket files take the attribute as written, warning when the policy
    // server is not on this machine; insecure requesters are allowed by
    // default.
    for (bool local : {false, true}) {
        owner.messages.clear();
        owner.localAddresses = local;
        auto file = socketFile(843);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(0x0A000001);
        file->address.setRaw(&in, sizeof in);
        ASSERT_TRUE(file->parse(wrap("<allow-access-from domain=\"*\" to-ports=\"*\" secure=\"true\"/>"
                                     "<allow-access-from domain=\"a.com\" to-ports=\"*\"/>")
                                    .c_str()));
        EXPECT_EQ(owner.count(kPolicyMsg86), local ? 0 : 1);
        EXPECT_FALSE(file->allows(PolicyFile::kAccessRule, "x.com", true, nullptr, 9000));
        EXPECT_TRUE(file->allows(PolicyFile::kAccessRule, "a.com", true, nullptr, 9000));
    }
}

TEST_F(PolicyFiles, PortListsByServedPort) {
    struct Case {
        int32_t servedFrom;
        const char* ports;
        std::vector<int32_t> granted;
        std::vector<int32_t> refused;
        std::vector<std::string> badEntries;
    } cases[] = {
        {843, "80,443,1000-2000", {80, 443, 1000, 1500, 2000}, {79, 81, 999, 2001}, {}},
        {5000, "80,443,1000-2000", {1024, 2000}, {80, 443, 1000, 1023, 2001}, {"80", "443"}},
        {843, "*", {1, 80, 65535}, {}, {}},
        {5000, "*", {1024, 65535}, {80, 1023}, {}},
        {843, "0,65536,70-60,9000", {9000}, {60, 65, 70}, {"0", "65536", "70-60"}},
        {843, "99999999999,9000", {9000}, {}, {"99999999999"}},
        {843, "4294967297", {}, {1}, {"4294967297"}},
        {843, "80, 443", {}, {80, 443}, {}},
        {843, "80,", {}, {80}, {}},
        {843, "-80", {}, {80}, {}},
        {843, "80 ", {}, {80}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.servedFrom) + " " + c.ports);
        owner.messages.clear();
        auto file = socketFile(c.servedFrom);
        ASSERT_TRUE(file->parse(
            wrap(std::string("<allow-access-from domain=\"*\" to-ports=\"") + c.ports + "\"/>").c_str()));
        for (int32_t port : c.granted)
            EXPECT_TRUE(file->allows(PolicyFile::kAccessRule, "x.com", false, nullptr, port)) << port;
        for (int32_t port : c.refused)
            EXPECT_FALSE(file->allows(PolicyFile::kAccessRule, "x.com", false, nullptr, port)) << port;
        std::vector<std::string> bad;
        for (const LoggedMessage& m : owner.messages)
            if (m.number == kPolicyMsg92) bad.push_back(m.args.at(0));
        EXPECT_EQ(bad, c.badEntries);
        EXPECT_EQ(owner.count(kPolicyMsg85), c.granted.empty() ? 1 : 0)
            << "a list granting nothing refuses the rule";
    }
    // Socket files refuse every header rule (it carries no ports); URL
    // files ignore to-ports.
    auto file = socketFile(843);
    ASSERT_TRUE(file->parse(wrap("<allow-http-request-headers-from domain=\"*\" headers=\"*\"/>").c_str()));
    EXPECT_TRUE(file->headerRules().empty());
    auto url = urlFile("http://example.com/crossdomain.xml");
    ASSERT_TRUE(url->parse(wrap("<allow-access-from domain=\"*\" to-ports=\"bad\"/>").c_str()));
    EXPECT_EQ(url->accessRules().size(), 1u);
}

TEST_F(PolicyFiles, HeaderLists) {
    struct Case {
        const char* text;
        std::vector<std::string> names; // empty: null
    } cases[] = {
        {"*", {"*"}}, {"SOAPAction,X-Foo-*", {"SOAPAction", "X-Foo-*"}},
        {"a", {"a"}}, {"", {}},
        {"a,", {}},   {",a", {}},
        {"a,*", {}},  {"a, b", {}},
        {"a*b", {}},  {"X-*-Foo", {}},
        {"a:b", {}},  {"a**", {}},
    };
    for (const Case& c : cases) {
        auto list = PolicyFile::parseHeaderList(c.text);
        std::vector<std::string> names;
        if (list)
            for (const PolicyHeaderName& n : *list) names.push_back(n.name);
        EXPECT_EQ(list.has_value(), !c.names.empty()) << c.text;
        EXPECT_EQ(names, c.names) << c.text;
    }
    EXPECT_FALSE(PolicyFile::parseHeaderList(nullptr));

    auto file = urlFile("http://example.com/crossdomain.xml");
    ASSERT_TRUE(
        file->parse(wrap("<allow-http-request-headers-from domain=\"*\" headers=\"SOAPAction,X-Foo-*\"/>"
                         "<allow-http-request-headers-from domain=\"*\" headers=\"X-*-Foo\"/>")
                        .c_str()));
    ASSERT_EQ(file->headerRules().size(), 1u);
    auto asks = [&](std::vector<std::string> names) {
        return file->allows(PolicyFile::kHeaderRule, "x.com", false, &names, 0);
    };
    EXPECT_TRUE(asks({"soapaction"}));
    EXPECT_TRUE(asks({"SOAPACTION", "x-foo-bar"}));
    EXPECT_TRUE(asks({"X-Foo-"}));
    EXPECT_FALSE(asks({"X-Foo"}));
    EXPECT_FALSE(asks({"SOAPAction", "X-Other"}));
    EXPECT_FALSE(file->allows(PolicyFile::kAccessRule, "x.com", false, nullptr, 0));
}

TEST_F(PolicyFiles, MetaPolicyHeader) {
    struct Case {
        const char* value;
        SandboxDomain::MetaPolicy before;
        SandboxDomain::MetaPolicy after;
        bool noneThisResponse;
        std::vector<int32_t> messages;
    } cases[] = {
        {"all, none", {}, {5, 4}, false, {kPolicyMsg69}},
        {"none,all", {}, {5, 4}, false, {kPolicyMsg69}},
        {"master-only", {}, {4, 4}, false, {}},
        {" ,,BY-CONTENT-TYPE", {}, {2, 4}, false, {}},
        {"none-this-response", {}, {0, 0}, true, {}},
        {"by-ftp-filename", {}, {0, 0}, false, {kPolicyMsg68}},
        {"bogus, all", {}, {1, 4}, false, {kPolicyMsg67}},
        {"all ,none", {}, {5, 4}, false, {kPolicyMsg67}},
        {"all", {4, 5}, {1, 4}, false, {kPolicyMsg70}},
        {"all", {5, 4}, {5, 4}, false, {kPolicyMsg70}},
        {"all", {1, 5}, {1, 4}, false, {}},
        {"", {}, {0, 0}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        owner.messages.clear();
        domain.urlMetaPolicy = c.before;
        auto file = urlFile("http://example.com/crossdomain.xml");
        bool none = !c.noneThisResponse;
        file->parseMetaPolicyHeader(c.value, &none);
        EXPECT_EQ(none, c.noneThisResponse);
        EXPECT_EQ(domain.urlMetaPolicy.code, c.after.code);
        EXPECT_EQ(domain.urlMetaPolicy.source, c.after.source);
        std::vector<int32_t> numbers;
        for (const LoggedMessage& m : owner.messages) numbers.push_back(m.number);
        EXPECT_EQ(numbers, c.messages);
    }
}

TEST_F(PolicyFiles, SiteControl) {
    struct Case {
        const char* location;
        const char* value;
        SandboxDomain::MetaPolicy before;
        SandboxDomain::MetaPolicy after;
        int32_t message;
    } cases[] = {
        {"http://example.com/crossdomain.xml", "all", {}, {1, 5}, 0},
        {"http://example.com/crossdomain.xml", "none", {}, {5, 5}, 0},
        {"http://example.com/crossdomain.xml", "master-only", {}, {4, 5}, 0},
        {"https://example.com/crossdomain.xml", "by-content-type", {}, {2, 5}, 0},
        {"ftp://example.com/crossdomain.xml", "by-content-type", {}, {0, 0}, kPolicyMsg73},
        {"ftp://example.com/crossdomain.xml", "by-ftp-filename", {}, {3, 5}, 0},
        {"http://example.com/crossdomain.xml", "by-ftp-filename", {}, {0, 0}, kPolicyMsg74},
        {"http://example.com/crossdomain.xml", "none-this-response", {}, {0, 0}, kPolicyMsg75},
        {"http://example.com/crossdomain.xml", "All", {}, {0, 0}, kPolicyMsg76},
        {"http://example.com/crossdomain.xml", "all", {5, 4}, {5, 4}, kPolicyMsg77},
        {"http://example.com/crossdomain.xml", "none", {5, 4}, {5, 4}, 0},
        {"http://example.com/crossdomain.xml", "none", {4, 2}, {4, 2}, 0},
        {"http://example.com/sub/crossdomain.xml", "all", {}, {0, 0}, kPolicyMsg72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.location) + " " + c.value);
        owner.messages.clear();
        domain.urlMetaPolicy = c.before;
        auto file = urlFile(c.location);
        const std::string text =
            wrap(std::string("<site-control permitted-cross-domain-policies=\"") + c.value + "\"/>");
        EXPECT_TRUE(file->parse(text.c_str()));
        EXPECT_EQ(domain.urlMetaPolicy.code, c.after.code);
        EXPECT_EQ(domain.urlMetaPolicy.source, c.after.source);
        ASSERT_EQ(owner.messages.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(owner.messages[0].number, c.message);
        }
    }
    // A socket master sets the socket pair only.
    domain.urlMetaPolicy = {};
    auto file = socketFile(843);
    EXPECT_TRUE(file->parse(wrap("<site-control permitted-cross-domain-policies=\"master-only\"/>").c_str()));
    EXPECT_EQ(domain.socketMetaPolicy.code, 4);
    EXPECT_EQ(domain.urlMetaPolicy.code, 0);
}

TEST_F(PolicyFiles, EarlyTestOfASocketAnswer) {
    struct {
        const char* text;
        bool policy;
    } cases[] = {
        {"<cross-domain-policy>", true},
        {"<?xml version=\"1.0\"?><!DOCTYPE x><cross-domain-policy/>", true},
        {"\xEF\xBB\xBF <cross-domain-policy>", true},
        {"<?xml version=\"1.0\"?><cross-dom", true},
        {"<?xml vers", true},
        {"", true},
        {"HTTP/1.1 400 Bad Request\r\n", false},
        {"<html><body>", false},
        {"<cross-domain-policyx>", false},
        {"<!-- c --><policy>", false},
    };
    for (const auto& c : cases) EXPECT_EQ(PolicyFile::isPolicyDocument(c.text), c.policy) << c.text;
}

TEST(PolicyLocations, FormsDirectoriesAndCoverage) {
    EXPECT_EQ(makePolicyFileUrl("http://a.com:8080/x/y.xml?q", 0), "http://a.com:8080/crossdomain.xml");
    EXPECT_EQ(makePolicyFileUrl("http://a.com", 0), "http://a.com/crossdomain.xml");
    // The authority ends before a query or a backslash, as every connection
    // reads it.
    EXPECT_EQ(makePolicyFileUrl("http://a.com?next=/x/y", 0), "http://a.com/crossdomain.xml");
    EXPECT_EQ(makePolicyFileUrl("http://a.com\\@b.com/x", 0), "http://a.com/crossdomain.xml");
    EXPECT_EQ(makePolicyFileUrl("xmlsocket://u@h:9000", 1), "xmlsocket://h:843");
    EXPECT_EQ(makePolicyFileUrl("no-scheme", 0), "no-scheme");
    EXPECT_EQ(makePolicyFileUrl("xmlsocket://h:9000", 1), "xmlsocket://h:843");
    EXPECT_EQ(makePolicyFileUrl("TLSSOCKET://h:9000", 1), "tlssocket://h:843");
    EXPECT_EQ(makePolicyFileUrl("xmlsocket://[::1]:9000", 1), "xmlsocket://[::1]:843");
    EXPECT_EQ(makePolicyFileUrl("xmlsocket://h:9000", 3), "http://h/crossdomain.xml");
    EXPECT_EQ(makePolicyFileUrl("xmlsocket://h:9000", 2), "xmlsocket://h:9000");

    EXPECT_EQ(policyFileDirectory("http://a.com/x/y/crossdomain.xml?q=/z"), "http://a.com/x/y/");
    EXPECT_EQ(policyFileDirectory("http://a.com/x%2fy%2Ecrossdomain.xml"), "http://a.com/x/");
    EXPECT_EQ(policyFileDirectory("http://a.com?x/y"), "http://a.com/");
    EXPECT_EQ(canonicalPolicyUrl("http://[0:0::1]:80/a"), "http://[::1]/a");
    EXPECT_EQ(canonicalPolicyUrl("https://u@[0::1]:443"), "https://u@[::1]");

    RecordingOwner owner;
    auto sub = PolicyFile::forUrl(&owner, nullptr, "http://a.com/sub/crossdomain.xml", true);
    EXPECT_FALSE(sub->master);
    struct {
        const char* target;
        bool covered;
    } urlCases[] = {
        {"http://a.com/sub/data.txt", true},          {"http://A.COM/sub/deeper/data.txt", true},
        {"http://a.com:80/sub/data.txt", true},       {"http://a.com/sub", true},
        {"http://a.com/subway/data.txt", false},      {"http://a.com/sub/../data.txt", false},
        {"http://a.com/sub/%2e%2e/data.txt", false},  {"http://a.com/sub%2fdata.txt", true},
        {"http://a.com/other/../sub/data.txt", true}, {"http://a.com:8080/sub/data.txt", false},
        {"https://a.com/sub/data.txt", false},
    };
    for (const auto& c : urlCases) EXPECT_EQ(sub->covers(c.target), c.covered) << c.target;

    auto socket =
        PolicyFile::forSocket(&owner, nullptr, "xmlsocket://h.com:843", "h.com", 843, nullptr, false);
    EXPECT_TRUE(socket->master);
    EXPECT_TRUE(socket->covers("xmlsocket://h.com:9000"));
    EXPECT_TRUE(socket->covers("tlssocket://h.com:9000"));
    EXPECT_FALSE(socket->covers("xmlsocket://h.com.evil.org:9000")) << "a longer host name";
    EXPECT_FALSE(socket->covers("xmlsocket://h.co:9000"));
    EXPECT_EQ(socket->scheme(), 4);
    EXPECT_EQ(sub->scheme(), 1);

    struct {
        const char* url;
        bool ok;
        const char* host;
        int32_t port;
    } socketUrls[] = {
        {"xmlsocket://h.com:9000", true, "h.com", 9000},
        {"XMLSOCKET://h.com:1", true, "h.com", 1},
        {"xmlsocket://127.0.0.1:843", true, "127.0.0.1", 843},
        {"xmlsocket://[0::1]:843", true, "[::1]", 843},
        {"xmlsocket://h.com:0", false, "", 0},
        {"xmlsocket://h.com:65536", false, "", 0},
        {"xmlsocket://h.com:99999999999999", false, "", 0},
        {"xmlsocket://h.com:80/x", false, "", 0},
        {"xmlsocket://h.com", false, "", 0},
        {"xmlsocket://.h.com:80", false, "", 0},
        {"xmlsocket://1.2.3:80", false, "", 0},
        {"tlssocket://h.com:80", false, "", 0},
    };
    for (const auto& c : socketUrls) {
        std::string host;
        int32_t port = 0;
        EXPECT_EQ(parseXmlSocketUrl(c.url, &host, &port), c.ok) << c.url;
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
    std::string host;
    EXPECT_TRUE(parseTlsSocketUrl("tlssocket://h.com:443", &host, nullptr));
    EXPECT_EQ(host, "h.com");

    EXPECT_TRUE(isPolicyHostName("a-1.example"));
    EXPECT_TRUE(isPolicyHostName("-"));
    EXPECT_FALSE(isPolicyHostName("1.2.3.4"));
    EXPECT_FALSE(isPolicyHostName("a..b"));
    EXPECT_FALSE(isPolicyHostName("a.b."));
    EXPECT_FALSE(isPolicyHostName("[a]"));
    EXPECT_FALSE(isPolicyHostName("a:b"));
    EXPECT_STREQ(policyMessageIdentifier(88), "IDS_CONSOLE_REQUEST_DENIED_NO_POLICY");
    EXPECT_STREQ(policyMessageIdentifier(79), "IDS_<?>");
    EXPECT_STREQ(policyMessageIdentifier(1), "IDS_<?>");
}

// Every document the grammar accepts is well-formed XML.
TEST(PolicyFileOracle, AcceptedDocumentsAreWellFormed) {
    NIMBRA_REQUIRE_PEER(nimbra::test::programPresent("xmllint"), "xmllint (libxml2-utils)");
    RecordingOwner owner;
    std::vector<std::string> accepted{
        wrapRules("<tls-required/><allow-access-from domain=\"*\" to-ports=\"*\"/>"),
        wrapRules(
            "<site-control permitted-cross-domain-policies=\"master-only\"/>"
            "<allow-http-request-headers-from domain=\"*.example.com\" headers=\"SOAPAction,X-Foo-*\"/>")};
    for (const GrammarCase& c : grammarCases()) {
        auto file = PolicyFile::forUrl(&owner, nullptr, "http://example.com/crossdomain.xml", false);
        if (file->parse(c.text.c_str())) accepted.push_back(c.text);
    }
    ASSERT_GE(accepted.size(), 8u);
    char dir[] = "/tmp/policy-xmllint-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string command = "xmllint --noout --nonet";
    for (size_t i = 0; i < accepted.size(); ++i) {
        const std::string path = std::string(dir) + "/" + std::to_string(i) + ".xml";
        std::ofstream(path, std::ios::binary) << accepted[i];
        command += " " + path;
    }
    const int status = std::system((command + " 2>&1").c_str());
    std::system(("rm -rf " + std::string(dir)).c_str());
    EXPECT_EQ(status, 0) << command;
}

} // namespace
} // namespace player
