#include "api/services/ContentUIStrings.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/services/Deleteable.h"
#include "bytes/ByteOrder.h"
#include "gc/GCRoot.h"
#include "player/core/CorePlayer.h"
#include "player/foundation/CTFile.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/StringRep16.h"
#include "player/foundation/TextEncodings.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/legacy/XmlNodeRecord.h"

namespace player {

namespace {

// The teardown entry that owns the one installed table.
class InstalledStrings : public runtime::Deleteable {
public:
    explicit InstalledStrings(std::unique_ptr<ContentUIStrings> strings) : strings_(std::move(strings)) {}
    ~InstalledStrings() override;
    ContentUIStrings* strings() const { return strings_.get(); }

private:
    std::unique_ptr<ContentUIStrings> strings_;
};
InstalledStrings* installedOwner = nullptr;

InstalledStrings::~InstalledStrings() {
    if (installedOwner != this) return;
    installedOwner = nullptr;
    setEditStringTable(nullptr);
}

std::string utf8Of(StringRep16* text) {
    if (!text || text->isEmpty()) return {};
    std::string out(size_t(text->length()) * 3, '\0');
    const int n = utf16ToUtf8(text->chars(), text->length(), out.data(), int(out.size()));
    out.resize(size_t(n > 0 ? n : 0));
    return out;
}

bool named(LegacyPlayer& player, XmlNodeRecord* node, const char* name) {
    if (node->nodeType() != XmlNodeRecord::kElementNode) return false;
    return utf8Of(node->nodeName(player)) == name;
}

} // namespace

std::string decodeMarkedText(const uint8_t* bytes, size_t length) {
    if (length >= 2 && ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE))) {
        const bool bigEndian = bytes[0] == 0xFE;
        std::u16string units;
        units.reserve((length - 2) / 2);
        for (size_t i = 2; i + 1 < length; i += 2)
            units.push_back(char16_t(bigEndian ? bytes::loadBe16(bytes + i) : bytes::loadLe16(bytes + i)));
        std::string out(units.size() * 3 + 1, '\0');
        const int n =
            units.empty() ? 0 : utf16ToUtf8(units.data(), int(units.size()), out.data(), int(out.size()));
        out.resize(size_t(n > 0 ? n : 0));
        return out;
    }
    if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return std::string(reinterpret_cast<const char*>(bytes) + 3, length - 3);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

ContentUIStrings::~ContentUIStrings() = default;

bool ContentUIStrings::resourcePath(std::string*) {
    return false;
}

bool ContentUIStrings::resourceSize(const std::string& path, const uint8_t** data, size_t* size) {
    *data = nullptr;
    CTFileManager* files = player_ ? player_->fileManager() : nullptr;
    uint64_t bytes = 0;
    if (!files || !files->getFileSize(path.c_str(), &bytes) || bytes > (uint64_t(1) << 30)) return false;
    *size = size_t(bytes);
    return true;
}

bool ContentUIStrings::readResource(const std::string& path, uint8_t* buffer, size_t capacity,
                                    size_t* length) {
    CTFileManager* files = player_ ? player_->fileManager() : nullptr;
    IVantelFileReadOnly* file = files ? files->openForReading(path.c_str()) : nullptr;
    if (!file) return false;
    std::unique_ptr<IVantelFileReadOnly> held(file);
    size_t total = 0;
    for (;;) {
        uint32_t count = 0;
        const uint32_t want = uint32_t(std::min<size_t>(capacity - total, 1u << 20));
        if (want == 0) {
            // The buffer is full: the file must end here.
            uint8_t probe = 0;
            if (!file->read(&probe, 1, &count) || count != 0) return false;
            break;
        }
        if (!file->read(buffer + total, want, &count)) return false;
        if (count == 0) break;
        total += count;
    }
    *length = total;
    return true;
}

bool ContentUIStrings::load() {
    std::string path;
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (!player_ || !resourcePath(&path) || !resourceSize(path, &data, &size)) return false;
    std::vector<uint8_t> bytes(size + 2, 0);
    size_t length = 0;
    if (!readResource(path, bytes.data(), size, &length) || length != size) return false;
    const std::string text = decodeMarkedText(bytes.data(), size);

    // Parsed as content of the root movie's version, into a document kept
    // alive while it is walked.
    CorePlayer& player = *player_;
    std::vector<char16_t> units(text.size() + 1, 0);
    const int count =
        text.empty() ? 0 : utf8ToUtf16(text.data(), int(text.size()), units.data(), int(units.size()));
    StringRep16* source =
        StringRep16::create(player.legacy().collector(), units.data(), count > 0 ? count : 0,
                            player.rootContentVersion() < contentversion::kUnicodeText);
    XmlDocumentRecord* document = XmlDocumentRecord::create(player.legacy(), source, nullptr);
    if (!document || document->status() != 0) return false;
    XmlDocumentRecord* roots[1] = {document};
    HXgc::GCRoot root(player.legacy().collector(), roots, sizeof roots);

    std::map<std::string, std::string> strings;
    for (XmlNodeRecord* asf : document->children()) {
        if (!named(player.legacy(), asf, "asf")) continue;
        for (XmlNodeRecord* str : asf->children()) {
            if (!named(player.legacy(), str, "str")) continue;
            ScriptObject* attributes = str->existingAttributes();
            ScriptVariable* nameSlot = attributes ? attributes->findVariableNamed("name") : nullptr;
            if (!nameSlot) continue;
            const std::string name = utf8Of(player.legacy().atomToStringRep(nameSlot->value.unboxed()));
            for (XmlNodeRecord* val : str->children()) {
                if (!named(player.legacy(), val, "val")) continue;
                for (XmlNodeRecord* child : val->children())
                    if (child->nodeType() == XmlNodeRecord::kTextNode) {
                        strings[name] = utf8Of(child->nodeValue(player.legacy()));
                        break;
                    }
            }
        }
    }
    strings_ = std::move(strings);
    loaded_ = true;
    return true;
}

std::string ContentUIStrings::lookup(const std::string& name) {
    if (!loaded_) load();
    auto found = strings_.find(name);
    return found == strings_.end() ? std::string() : found->second;
}

bool ContentUIStrings::text(const std::string& key, std::string* out) {
    *out = lookup(key);
    return true;
}

void ContentUIStrings::install(std::unique_ptr<ContentUIStrings> strings) {
    delete installedOwner;
    ContentUIStrings* table = strings.get();
    if (!table) return;
    installedOwner = new InstalledStrings(std::move(strings));
    setEditStringTable(table);
}

void ContentUIStrings::uninstallFor(CorePlayer* player) {
    if (installedOwner && installedOwner->strings()->player_ == player) delete installedOwner;
}

ContentUIStrings* ContentUIStrings::installed() {
    return installedOwner ? installedOwner->strings() : nullptr;
}

} // namespace player
