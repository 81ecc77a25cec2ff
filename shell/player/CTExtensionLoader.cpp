#include "shell/player/CTExtensionLoader.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/display/SObject.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/UrlResolution.h"
#include "shell/player/LoadedExtension.h"

namespace ctshell {

namespace {

void appendComponent(std::string* path, const std::string& component) {
    if (path->empty() || path->back() != '/') path->push_back('/');
    path->append(component);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The native path of a file URL (percent escapes decoded), or the text as
// it stands when it is a path already; empty for another scheme.
std::string nativePathOf(const std::string& text) {
    static const std::string kScheme = "file://";
    if (text.compare(0, kScheme.size(), kScheme) != 0)
        return text.find("://") == std::string::npos ? text : "";
    std::string path;
    for (size_t i = kScheme.size(); i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            path.push_back(char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            path.push_back(text[i]);
        }
    }
    return path;
}

// The nodes a timeline made forget it before it goes.
void forgetTimelineOf(player::SObject* node, const player::ScriptThread* timeline) {
    if (!node) return;
    if (node->timeline == timeline) node->setTimeline(nullptr);
    for (player::SObject* child = node->firstChild; child; child = child->nextSibling)
        forgetTimelineOf(child, timeline);
}

std::string percentEncodedPath(const std::string& path) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~!$&'()*+,;=:@", c)) {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

} // namespace

std::string folderUrlText(const std::string& folder) {
    std::string url = "file://" + percentEncodedPath(folder);
    if (url.back() != '/') url.push_back('/');
    return url;
}

std::vector<uint8_t> readExtensionLibrary(bool appDeployed, const std::string& platformName,
                                          const std::string& folderPath, const std::string& folderUrl,
                                          bool* found) {
    *found = false;
    std::string text = appDeployed ? folderUrl : folderPath;
    for (const char* component : {"META-INF", "NNE"}) appendComponent(&text, component);
    appendComponent(&text, platformName);
    appendComponent(&text, "library.qvf");
    const std::string path = nativePathOf(text);
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return {};
    *found = true;
    return bytes;
}

LoadedExtension* loadExtension(player::CorePlayer* corePlayer, const std::string& id,
                               const std::string& folderPath, const std::string& folderUrl,
                               const std::string& platformName, bool appDeployed,
                               const std::string& libraryName, const std::string& initializerName,
                               const char* finalizerName) {
    if (!corePlayer || !isSafeExtensionId(id)) return nullptr;
    // An id listed twice keeps its first record, and its library is not run
    // a second time into the same domain.
    if (findExtension(corePlayer->globals(), id.c_str())) return nullptr;
    bool found = false;
    std::vector<uint8_t> bytes =
        readExtensionLibrary(appDeployed, platformName, folderPath, folderUrl, &found);
    if (!found || bytes.size() > size_t(INT32_MAX)) return nullptr;

    auto* core = dynamic_cast<player::PlayerQvmCore*>(corePlayer->vmCore());
    std::unique_ptr<player::PlayerDisplayLists::PrivateDisplayList> list =
        corePlayer->madeLists().createPrivateDisplayList();
    if (!core || !list) return nullptr;

    // The library's content-file player owns itself as root content; the
    // player keeps it with its other detached files, so the code contexts
    // of the classes it defined stay valid.
    auto* file = new player::ScriptPlayer(&corePlayer->contentHost());
    file->initRoot();
    file->setDisplayList(list->content.get());
    file->setExtensionPlayer(true);
    const std::string url = "app:/" + id;
    file->setUrl(url);
    corePlayer->loading().loads().detached().push_back(file);

    LoadedExtension* record = nullptr;
    player::SecurityContextTable* contexts = corePlayer->settings().securityContexts();
    player::SecurityContext* security =
        contexts
            ? contexts->contextForUrlOrCreate(player::UrlResolution(url), kExtensionLibraryContentVersion)
            : nullptr;
    if (security) {
        file->setSecurityContext(security);
        // The classes go where the application's content finds them: the
        // player library's domain of the application's toplevel, which every
        // content file of that toplevel reads its own domain over.
        qvmplus::Toplevel* toplevel = core->toplevelForPlayer(file);
        if (qvmplus::DomainEnv* env = toplevel ? core->playerDomainEnv(toplevel) : nullptr)
            file->setContentDomainEnv(env);
        file->pushData(bytes.data(), int32_t(bytes.size()), 0);
        // The first frame's tags run now: the block is read and its entry
        // runs once its symbol classes are linked.
        player::ScriptThread timeline(&corePlayer->contentHost());
        timeline.attachToPlayer(file, list->list);
        timeline.runTagsToFrame(0);
        const std::string folder = appDeployed ? folderUrl : folderPath;
        record = registerExtension(corePlayer->globals(), id.c_str(), folder.c_str(), appDeployed,
                                   libraryName.c_str(), initializerName.c_str(),
                                   finalizerName ? finalizerName : "");
        // The library's root leaves the private list with its timeline.
        forgetTimelineOf(timeline.node(), &timeline);
        timeline.setNode(nullptr);
    }
    file->setDisplayList(nullptr);
    corePlayer->madeLists().destroyPrivateDisplayList(std::move(list));
    return record;
}

void loadExtensionLibraries(player::CorePlayer* corePlayer, const std::string& extensionsFolder,
                            const std::vector<ExtensionInfo>& infos) {
    if (!corePlayer || infos.empty()) return;
    auto* core = dynamic_cast<player::PlayerQvmCore*>(corePlayer->vmCore());
    const bool hadStage = core && core->firstStage();
    for (const ExtensionInfo& info : infos) {
        if (!isSafeExtensionId(info.extensionId)) continue;
        std::string folder = extensionsFolder;
        appendComponent(&folder, info.extensionId);
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error)) continue;
        loadExtension(corePlayer, info.extensionId, folder, folderUrlText(folder), info.platformName,
                      info.isAppDeployed, info.nativeLibName, info.initializerName,
                      info.finalizerName.empty() ? nullptr : info.finalizerName.c_str());
    }
    if (core && !hadStage) core->forgetFirstStage();
}

size_t loadPackagedExtensions(player::CorePlayer* corePlayer, const std::string& resourceFolder,
                              const std::vector<std::string>& ids) {
    const std::vector<ExtensionInfo> infos = selectExtensionPlatforms(ids, resourceFolder);
    loadExtensionLibraries(corePlayer, resourceFolder + kExtensionsFolder, infos);
    std::set<std::string> registered;
    for (const ExtensionInfo& info : infos)
        if (findExtension(corePlayer ? corePlayer->globals() : nullptr, info.extensionId.c_str()))
            registered.insert(info.extensionId);
    return registered.size();
}

} // namespace ctshell
