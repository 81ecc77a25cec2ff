#include "player/storage/SharedObjectPaths.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "player/core/CorePlayer.h"
#include "player/foundation/CTFileManager.h"
#include "player/security/NetAddress.h"
#include "player/security/SandboxPolicy.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlResolution.h"
#include "player/storage/SharedObjectFile.h"
#include "player/storage/SharedObjectList.h"

namespace player::sharedobjects {

namespace {

#define SHARED_OBJECT_SETTING(name, text) constexpr const char k##name[] = text;
#include "player/storage/SharedObjectSettings.def"
#undef SHARED_OBJECT_SETTING

// The characters a name may not hold (outside a leading IPv6 literal).
constexpr const char kRefusedNameCharacters[] = "~&\\;:\"',<>? #";

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The length of a leading "[address]" that is an IPv6 literal without a
// port, or 0.
size_t bracketedLiteralLength(std::string_view name) {
    if (name.empty() || name[0] != '[') return 0;
    const size_t close = name.find(']');
    if (close == std::string_view::npos) return 0;
    NetAddress address;
    if (!address.parse(name.substr(0, close + 1), 1) || address.kind() != NetAddress::kIpv6) return 0;
    return close + 1;
}

std::string cutAtQuery(std::string_view url) {
    const size_t q = url.find('?');
    return std::string(q == std::string_view::npos ? url : url.substr(0, q));
}

// The URL path of a local or remote path argument: a URL's path, or the
// text itself when it is a plain path.
std::string argumentPath(const char* text) {
    if (!text || !*text) return {};
    if (!hasUrlScheme(text)) return text;
    UrlResolution url(cutAtQuery(text));
    return url.path();
}

// The host as the store names the domain: exactly, or without its first
// label when it has two dots or more (never an address literal).
std::string domainTextOf(const UrlResolution& url, bool exact) {
    std::string host = asciiLower(url.host());
    if (exact || host.empty() || host[0] == '[') return host;
    uint8_t quad[4];
    if (parseDottedQuad(host, quad)) return host;
    size_t dots = 0;
    for (char c : host) dots += c == '.';
    if (dots < 2) return host;
    return host.substr(host.find('.') + 1);
}

// Joins the pieces with exactly one "/" before each, dropping their own
// leading and trailing slashes and the empty ones.
std::string joinPieces(const std::vector<std::string_view>& pieces) {
    std::string out;
    for (std::string_view piece : pieces) {
        while (!piece.empty() && piece.front() == '/') piece.remove_prefix(1);
        while (!piece.empty() && piece.back() == '/') piece.remove_suffix(1);
        if (piece.empty()) continue;
        out += '/';
        out.append(piece);
    }
    return out;
}

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           equalsIgnoringAsciiCase(text.substr(text.size() - suffix.size()), suffix);
}

// The files of a "##" folder: the one whose tag 3 holds the long path (or
// empty), and the largest number among their names.
struct LongPathSearch {
    std::string match;
    uint32_t largest = 0;
};

LongPathSearch searchLongPathFolder(CTFileManager* files, const std::string& folder,
                                    const std::string& longPathText, const char* extension) {
    LongPathSearch result;
    FolderEntry entry;
    CTFolderListing* listing = files->openFolderListing(folder.c_str(), &entry);
    if (!listing) return result;
    const size_t extensionLength = std::strlen(extension);
    do {
        if (entry.kind != FolderEntry::kFile) continue;
        const std::string name = entry.name.utf8();
        if (!endsWithNoCase(name, extension)) continue;
        const std::string stem = name.substr(0, name.size() - extensionLength);
        uint32_t number = 0;
        bool numeric = !stem.empty() && stem.size() <= 8;
        for (char c : stem) {
            const char l = lowerAscii(c);
            const int digit = l >= '0' && l <= '9' ? l - '0' : l >= 'a' && l <= 'f' ? l - 'a' + 10 : -1;
            if (digit < 0) {
                numeric = false;
                break;
            }
            number = number * 16 + uint32_t(digit);
        }
        if (numeric && number > result.largest) result.largest = number;
        const std::string path = folder + "/" + name;
        std::string text;
        if (result.match.empty() && readLongPathTag(files, path, &text) &&
            equalsIgnoringAsciiCase(text, longPathText))
            result.match = path;
    } while (files->nextFolderEntry(listing, &entry));
    files->closeFolderListing(listing);
    return result;
}

std::string hex8(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// Fills existingPath (and the long-path storePath) for a resolved build.
void findExistingFiles(CTFileManager* files, SharedObjectPaths& paths, const char* extension) {
    if (paths.storePath.size() <= kMaxSharedObjectPath) {
        paths.longPathText.clear();
        if (files->exists(paths.storePath.c_str()))
            paths.existingPath = paths.storePath;
        else if (files->exists(paths.documentsPath.c_str()))
            paths.existingPath = paths.documentsPath;
        return;
    }
    const std::string hashFolder = longPathFolderName(paths.longPathText);
    const std::string storeFolder = paths.storeDomainFolder + "/" + hashFolder;
    const LongPathSearch store = searchLongPathFolder(files, storeFolder, paths.longPathText, extension);
    if (!store.match.empty()) {
        paths.storePath = paths.existingPath = store.match;
        return;
    }
    if (paths.documentsPath.size() > kMaxSharedObjectPath) {
        const LongPathSearch documents = searchLongPathFolder(
            files, paths.documentsDomainFolder + "/" + hashFolder, paths.longPathText, extension);
        if (!documents.match.empty())
            paths.existingPath = documents.match;
        else
            paths.documentsPath.clear();
    } else if (files->exists(paths.documentsPath.c_str())) {
        paths.existingPath = paths.documentsPath;
    }
    paths.storePath = storeFolder + "/" + hex8(store.largest + 1) + extension;
    if (paths.existingPath.empty() && files->exists(paths.storePath.c_str()))
        paths.existingPath = paths.storePath;
}

} // namespace

const char* sharedObjectExtension(bool remote, bool secure) {
    if (remote) return secure ? ".ssr" : ".sor";
    return secure ? ".ssl" : ".sol";
}

const char* sharedObjectSettingsDomain() {
    return kSettingsDomain;
}

const char* sharedObjectProtectedPrefix() {
    return kProtectedPathPrefix;
}

bool isSettingsDomainHost(std::string_view host) {
    const std::string_view domain = kSettingsDomain;
    if (equalsIgnoringAsciiCase(host, domain)) return true;
    return host.size() > domain.size() + 1 && host[host.size() - domain.size() - 1] == '.' &&
           equalsIgnoringAsciiCase(host.substr(host.size() - domain.size()), domain);
}

bool isValidSharedObjectName(std::string_view name) {
    if (name.empty()) return false;
    for (size_t i = bracketedLiteralLength(name); i < name.size(); ++i) {
        const auto c = uint8_t(name[i]);
        if (c < 0x20) return false;
        if (c < 0x80 && std::strchr(kRefusedNameCharacters, char(c))) return false;
    }
    if (name.find("//") != std::string_view::npos) return false;
    if (name.substr(0, 3) == "../" || name.find("/../") != std::string_view::npos) return false;
    return true;
}

std::string escapeNameForPath(std::string_view name) {
    std::string text(name);
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        for (size_t i = 1; close != std::string::npos && i < close; ++i)
            if (text[i] == ':') text[i] = '_';
    }
    size_t start = 0;
    for (;;) {
        if (text.compare(start, 2, "./") == 0)
            start += 2;
        else if (start < text.size() && text[start] == '/')
            start += 1;
        else
            break;
    }
    text.erase(0, start);
    if (text.find('/') != std::string::npos) text.insert(text.begin(), '#');
    return text;
}

std::string escapeHighBytes(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = uint8_t(c);
        if (byte < 0x80) {
            out += c;
            continue;
        }
        out += kHex[byte >> 4];
        out += '#';
        out += kHex[byte & 15];
    }
    return out;
}

std::string splitLongComponents(std::string_view path) {
    std::string out;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        std::string_view component = path.substr(at, end - at);
        if (component.size() <= kMaxPathComponent) {
            out.append(component);
        } else {
            // From the end: the last piece takes 31 characters, each earlier
            // one 30 and a "#".
            std::vector<std::string_view> pieces;
            std::string_view rest = component;
            pieces.push_back(rest.substr(rest.size() - kMaxPathComponent));
            rest.remove_suffix(kMaxPathComponent);
            while (!rest.empty()) {
                const size_t take = std::min(rest.size(), kMaxPathComponent - 1);
                pieces.push_back(rest.substr(rest.size() - take));
                rest.remove_suffix(take);
            }
            for (size_t i = pieces.size(); i-- > 0;) {
                out.append(pieces[i]);
                if (i > 0) out += "#/";
            }
        }
        if (end == path.size()) break;
        out += '/';
        at = end + 1;
    }
    return out;
}

std::string longPathFolderName(std::string_view longPathText) {
    uint32_t a = 0, b = 0;
    for (char c : longPathText) {
        const uint32_t byte = uint8_t(lowerAscii(c));
        a = ((a << 5) | (a >> 27)) + byte;
        b = ((b << 6) | (b >> 26)) + byte;
    }
    return "##" + hex8(a) + hex8(b);
}

bool pathClimbsAboveRoot(std::string_view path) {
    int64_t depth = 0;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        std::string level;
        std::string_view component = path.substr(at, end - at);
        for (size_t i = 0; i < component.size(); ++i) {
            if (component[i] == '%' && i + 2 < component.size() && component[i + 1] == '2' &&
                lowerAscii(component[i + 2]) == 'e') {
                level += '.';
                i += 2;
            } else {
                level += component[i];
            }
        }
        if (level == "..") {
            if (--depth < 0) return true;
        } else if (!level.empty() && level != ".") {
            ++depth;
        }
        if (end == path.size()) break;
        at = end + 1;
    }
    return false;
}

bool isPathPrefixNoCase(std::string_view prefix, std::string_view path) {
    auto framed = [](std::string_view text) {
        std::string out;
        if (text.empty() || text.front() != '/') out += '/';
        out.append(text);
        if (out.back() != '/') out += '/';
        return out;
    };
    return startsWithIgnoringAsciiCase(framed(path), framed(prefix));
}

bool checkRemotePath(std::string_view remoteUri, std::string_view effectiveUrl, std::string* urlPath) {
    UrlResolution base(cutAtQuery(effectiveUrl));
    UrlResolution remote;
    remote.setWithBase(cutAtQuery(remoteUri), &base, true);
    if (remote.kind() != UrlSchemeKind::kRtmp) return false;
    const std::string& path = remote.path();
    if (path.empty() || !isValidSharedObjectName(std::string_view(path).substr(1))) return false;
    if (urlPath) *urlPath = path;
    return true;
}

bool buildSharedObjectPaths(SharedObjectList& list, const SharedObjectPathRequest& request,
                            SharedObjectPaths* out) {
    *out = SharedObjectPaths();
    CorePlayer* player = list.player();
    const SecurityContext* context = request.context;
    const bool overridden = request.urlOverride != nullptr;

    // The URLs and the sandbox.
    std::string contentText, effectiveText;
    uint32_t sandbox = 0;
    if (overridden) {
        const std::string_view text = request.urlOverride;
        if (text.substr(0, 7) == "file://") {
            contentText = effectiveText = "file:///";
            sandbox = text == "file:///local" ? 1 : text == "file:///localWithNet" ? 2 : 0;
        } else {
            contentText = effectiveText = std::string(text);
        }
    } else {
        if (!context) return false;
        const SecurityContext* owner = context;
        while (owner->url.url().empty() && owner->parent) owner = owner->parent;
        contentText = owner->url.url();
        effectiveText = context->effectiveUrlText();
        sandbox = context->sandboxType();
    }
    UrlResolution content(cutAtQuery(contentText));
    content.canonicalizeIpHost();
    UrlResolution effective(cutAtQuery(effectiveText));
    effective.canonicalizeIpHost();

    const bool remote = request.remoteUri != nullptr;
    std::string remotePath;
    if (remote && !checkRemotePath(request.remoteUri, effective.url(), &remotePath)) return false;

    SandboxPolicy* policy = context && !overridden ? context->domainPolicy() : nullptr;
    std::string documentsRoot, storeRoot;
    if (request.resolve) {
        std::optional<std::string> root = policy ? policy->sharedObjectRoot(context) : std::nullopt;
        if (root) {
            documentsRoot = storeRoot = *root;
        } else {
            documentsRoot = list.documentsRoot();
            storeRoot = list.storeRoot();
        }
        if (documentsRoot.empty() || storeRoot.empty()) return false;
        while (documentsRoot.size() > 1 && documentsRoot.back() == '/') documentsRoot.pop_back();
        while (storeRoot.size() > 1 && storeRoot.back() == '/') storeRoot.pop_back();
    }

    // The player's own settings pages keep nothing here.
    const bool privileged = context && context->isDomainPrivileged();
    if (startsWithIgnoringAsciiCase(content.path(), "/vantelplayer/") && !privileged &&
        isSettingsDomainHost(asciiLower(content.host())))
        return false;

    std::string domain, keyDomain;
    std::optional<std::string> folder = policy ? policy->sharedObjectFolder(context) : std::nullopt;
    if (folder) {
        domain = *folder;
        std::optional<std::string> keyText = policy->sharedObjectAppPath(context);
        keyDomain = keyText ? *keyText : "error";
    } else if (content.kind() == UrlSchemeKind::kFile) {
        domain = keyDomain = sandbox == 2 ? "#localWithNet" : "localhost";
    } else {
        bool exact = overridden;
        if (!exact && !privileged && context) {
            auto* asked = const_cast<SecurityContext*>(context);
            exact = asked->getExactSettings();
            asked->lockExactSettings();
        }
        domain = domainTextOf(content, exact);
        if (!domain.empty() && domain[0] == '[') domain = escapeNameForPath(domain);
        if (domain == "localhost") domain = "#localhost";
        if (domain.empty()) return false;
        keyDomain = domain;
    }

    if (!request.name || !isValidSharedObjectName(request.name)) return false;
    const std::string name = escapeNameForPath(request.name);

    // The content's path, or the local path that replaces it.
    const bool localGiven = request.localPath && *request.localPath;
    const std::string localPath = argumentPath(request.localPath);
    std::string pathPart;
    const UrlSchemeKind kind = content.kind();
    if (kind != UrlSchemeKind::kFile && kind != UrlSchemeKind::kAppStorage) {
        pathPart = content.path();
        if (localGiven) {
            if (!isPathPrefixNoCase(localPath, pathPart)) return false;
            pathPart = localPath;
        }
    } else {
        std::string_view text = content.path();
        for (int i = 0; i < 2 && !text.empty() && text.front() == '/'; ++i) text.remove_prefix(1);
        const size_t slash = text.find('/');
        if (slash != std::string_view::npos) text.remove_prefix(slash + 1);
        pathPart = std::string(text);
        if (localGiven) {
            if (isPathPrefixNoCase(localPath, pathPart))
                pathPart = localPath;
            else if (!isPathPrefixNoCase(localPath, content.url()))
                return false;
        }
    }

    const char* extension = sharedObjectExtension(remote, request.secure);
    const std::string fileName = name + extension;
    const std::string relative =
        joinPieces({domain, pathPart, remote ? remotePath : std::string(), fileName});
    if (pathClimbsAboveRoot(relative)) return false;

    SharedObjectPaths paths;
    paths.key = "/" + keyDomain + "/" + name + "/" + (remote ? remotePath : pathPart);
    paths.fallbackPath = documentsRoot + relative;
    paths.longPathText = relative;
    const std::string domainPart = splitLongComponents(escapeHighBytes(domain));
    const std::string relativePart = splitLongComponents(escapeHighBytes(relative));
    paths.documentsDomainFolder = documentsRoot + "/" + domainPart;
    paths.storeDomainFolder = storeRoot + "/" + domainPart;
    paths.documentsPath = documentsRoot + relativePart;
    paths.storePath = storeRoot + relativePart;
    if (request.resolve) {
        CTFileManager* files = player ? player->fileManager() : nullptr;
        if (!files) return false;
        findExistingFiles(files, paths, extension);
        files->linkContentFileAlias(paths.storePath.c_str());
    } else if (paths.storePath.size() <= kMaxSharedObjectPath) {
        paths.longPathText.clear();
    }
    *out = std::move(paths);
    return true;
}

} // namespace player::sharedobjects
