// The legacy FileReference (class 2204) and FileReferenceList (class 2205)
// natives, and the legacy filter arrays.
#include <string>

#include "player/core/CorePlayer.h"
#include "player/foundation/CTFileManager.h"
#include "player/legacy/LegacyDate.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/ScriptAtom.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/net/files/FileReference.h"
#include "player/net/files/FileReferenceManager.h"
#include "player/net/files/UploadBodySource.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlResolution.h"

namespace player {

namespace {

enum : int32_t {
    kBrowse = 0,
    kUpload = 1,
    kDownload = 2,
    kCancel = 3,
    kConstructor = 200,
    kGetName = 300,
    kGetType = 301,
    kGetSize = 303,
    kGetModificationDate = 304,
    kGetCreationDate = 305,
    kGetCreator = 307,
    kGetPostData = 309,
    kSetPostData = 310,
    // No method: the property is read-only.
    kNoSetter = 1000,
};

constexpr int32_t kMaxLegacyFilters = 1023;

struct LegacyProperty {
    const char* name;
    int32_t getter;
    int32_t setter;
};
const LegacyProperty kLegacyProperties[] = {
    {"name", kGetName, kNoSetter},
    {"type", kGetType, kNoSetter},
    {"size", kGetSize, kNoSetter},
    {"modificationDate", kGetModificationDate, kNoSetter},
    {"creationDate", kGetCreationDate, kNoSetter},
    {"creator", kGetCreator, kNoSetter},
    {"postData", kGetPostData, kSetPostData},
};

// The text of a variable of object; false when it has none.
bool variableText(CorePlayer& player, ScriptObject* object, const char* name, std::string* out) {
    ScriptVariable* slot = object->findVariableNamed(name);
    if (!slot) return false;
    *out = player.legacy().atomToText(slot->value);
    return true;
}

ScriptObject* objectOf(CorePlayer& player, ScriptAtom atom) {
    const ScriptAtom value = atom.unboxed();
    if (!value.isObject() && value.kind() != ScriptAtom::kHandle) return nullptr;
    return player.legacy().atomToObject(value);
}

// The record of a legacy object: kind 45 whose native data is a record of
// this manager.
FileReference* recordOf(FileReferenceManager* manager, ScriptObject* object) {
    if (!object || object->kind() != kLegacyFileReferenceKind) return nullptr;
    const uintptr_t data = object->nativeData();
    for (FileReference* r = manager->records(); r; r = r->nextInManager)
        if (reinterpret_cast<uintptr_t>(r) == data) return r;
    return nullptr;
}

void storeText(CorePlayer& player, const std::string& text, ScriptAtom* out) {
    ScriptAtom::assign(out,
                       ScriptAtom::fromCString(text.c_str(), &player.legacy(), player.rootContentVersion()));
}

void storeDate(CorePlayer& player, double ms, ScriptAtom* out) {
    ScriptObject* date = player.legacy().createScriptObject(ScriptObject::kMinimumCapacity);
    if (!date) return;
    RCScriptAtom held(ScriptAtom::fromObjectPointer(date));
    player.legacy().setClassPrototype(date, "Date", false);
    if (makeLegacyDate(date, ms)) ScriptAtom::assign(out, ScriptAtom::fromObjectPointer(date));
}

// The filters of a browse's optional argument; false rejects.
bool filtersArgument(CorePlayer& player, LegacyNativeCall& call, std::unique_ptr<FileFilterList>* out) {
    if (call.argumentCount < 1) return true;
    ScriptObject* array = objectOf(player, call.argument(0));
    if (!array) return false;
    *out = parseLegacyFileFilters(player.legacy(), array);
    return *out != nullptr;
}

void fileReferenceGetter(CorePlayer& player, FileReference* record, int32_t method, ScriptAtom* result) {
    if (method == kGetName) {
        if (record->hasName()) storeText(player, record->name(), result);
        return;
    }
    if (method == kGetPostData) {
        if (!record->postData.empty()) storeText(player, record->postData, result);
        return;
    }
    if (!record->hasPath()) return;
    CTFileManager files;
    double created = 0, modified = 0;
    switch (method) {
    case kGetType: {
        std::string type;
        if (record->typeText(&type)) storeText(player, type, result);
        break;
    }
    case kGetSize:
        ScriptAtom::assign(result,
                           ScriptAtom::fromNumber(double(record->fileSize()), player.legacy().collector()));
        break;
    case kGetCreator: {
        std::string creator;
        if (record->creatorText(&creator))
            storeText(player, creator, result);
        else
            ScriptAtom::setNull(result);
        break;
    }
    case kGetModificationDate:
    case kGetCreationDate:
        if (files.getFileTimes(record->path().c_str(), &created, &modified))
            storeDate(player, method == kGetCreationDate ? created : modified, result);
        break;
    default:
        break;
    }
}

} // namespace

std::unique_ptr<FileFilterList> parseLegacyFileFilters(LegacyPlayer& legacy, ScriptObject* array) {
    auto* player = PlayerLegacy::playerOf(&legacy);
    if (!player || !array) return nullptr;
    ScriptVariable* lengthSlot = array->findVariableNamed("length");
    if (!lengthSlot) return nullptr;
    const double length = player->legacy().atomToNumber(lengthSlot->value, false);
    if (!(length >= 1 && length <= kMaxLegacyFilters)) return nullptr;
    auto filters = std::make_unique<FileFilterList>();
    bool withMacType = false;
    for (int32_t i = 0; i < int32_t(length); ++i) {
        ScriptAtom element;
        array->getElement(i, &element);
        ScriptObject* entry = objectOf(*player, element);
        if (!entry) return nullptr;
        FileDialogFilter filter;
        if (!variableText(*player, entry, "description", &filter.description) ||
            !variableText(*player, entry, "extension", &filter.extension) || filter.description.empty() ||
            filter.extension.empty())
            return nullptr;
        const bool hasMacType = variableText(*player, entry, "macType", &filter.macType);
        if (i == 0) withMacType = hasMacType;
        if (hasMacType != withMacType || (hasMacType && filter.macType.empty())) return nullptr;
        filters->push_back(std::move(filter));
    }
    return filters;
}

FileReference* makeLegacyFileReference(CorePlayer* player, FileReferenceManager* manager,
                                       ScriptObject* object) {
    if (FileReference* existing = recordOf(manager, object)) return existing;
    const LegacyNativeHandler routine = legacyNativeEntry(findLegacyNativeRow(kLegacyFileReferenceClass));
    if (!routine) return nullptr;
    for (const LegacyProperty& p : kLegacyProperties)
        object->addNativeProperty(player->legacy().nameToAtom(p.name), routine, uintptr_t(p.getter),
                                  uintptr_t(p.setter), 0);
    return manager->createForLegacyObject(object);
}

void legacyFileReferenceNative(LegacyPlayer& legacy, LegacyNativeCall& call) {
    auto* player = PlayerLegacy::playerOf(&legacy);
    FileReferenceManager* manager = FileReferenceManager::of(player);
    if (!manager) return;
    const int32_t method = int32_t(call.nativeData);
    ScriptObject* object = objectOf(*player, call.thisAtom);
    if (method == kConstructor) {
        if (ScriptObject* argument = objectOf(*player, call.argument(0))) object = argument;
    }
    if (!object) return;
    FileReference* record = recordOf(manager, object);
    if (method != kConstructor && !record) return;

    SecurityContext* root = player->rootSecurityContext();
    const SecurityContext* objectContext = object->securityContext();
    const FileAdminRules rules = fileAdminRules(player, root, objectContext ? objectContext->url.host() : "");
    if (rules.readDisabled || (rules.uploadBlocked && rules.downloadBlocked)) {
        call.result = ScriptAtom::fromBool(false);
        return;
    }
    const SecurityContext* caller = player->legacy().currentSecurityContext();
    switch (method) {
    case kConstructor:
        makeLegacyFileReference(player, manager, object);
        return;
    case kBrowse: {
        call.result = ScriptAtom::fromBool(false);
        if (player->urlChecks().localSandboxMode() == 2 || rules.uploadBlocked ||
            !player->legacy().isPrivilegedContext(caller))
            return;
        std::unique_ptr<FileFilterList> filters;
        if (!filtersArgument(*player, call, &filters)) return;
        call.result = ScriptAtom::fromBool(manager->browse(record, std::move(filters)));
        return;
    }
    case kUpload: {
        call.result = ScriptAtom::fromBool(false);
        if (rules.uploadBlocked || !(record->flags() & FileReference::kFileKnown) || call.argumentCount < 1)
            return;
        std::string field = "Filedata";
        if (call.argumentCount > 1) {
            field = player->legacy().atomToText(call.argument(1));
            if (field.empty() || field == "null") return;
        }
        const bool testUpload = call.argumentCount > 2 && player->legacy().atomToBoolean(call.argument(2));
        const std::string text = player->legacy().atomToText(call.argument(0));
        UrlResolution target;
        if (!text.empty() && root) target.setWithBase(text, &root->effectiveUrl(), true);
        if (text.empty() || target.url().empty()) {
            record->notify(kUploadFailed, kIOFailure);
            return;
        }
        if (player->urlChecks().classifyUrl(target.url(), root, 1) == PlayerUrlChecks::kUrlAllowed) {
            record->uploadFieldName = field;
            record->testUpload = testUpload;
            record->url = target;
            record->bindCallerContext();
            // The player's URL checks decide; their answer starts it.
            record->requestUploadSecurityCheck();
            call.result = ScriptAtom::fromBool(true);
        } else {
            record->notify(kUploadFailed, kSecurityRefusal);
        }
        return;
    }
    case kDownload: {
        call.result = ScriptAtom::fromBool(false);
        if (rules.downloadBlocked || !player->legacy().isPrivilegedContext(caller) || call.argumentCount < 1)
            return;
        const std::string text = player->legacy().atomToText(call.argument(0));
        if (text.empty()) return;
        std::string name;
        const bool named = call.argumentCount > 1;
        if (named) {
            name = player->legacy().atomToText(call.argument(1));
            if (!isValidFileName(name)) return;
        }
        if (player->urlChecks().classifyUrl(text, root, 1) == PlayerUrlChecks::kUrlAllowed) {
            call.result = ScriptAtom::fromBool(manager->download(record, text, named ? &name : nullptr) == 1);
        } else {
            record->url = UrlResolution(text);
            record->bindCallerContext();
            record->notify(kDownloadFailed, kSecurityRefusal);
        }
        return;
    }
    case kCancel:
        record->cancelled = true;
        record->cancelUpload();
        record->cancelDownloadStream();
        return;
    case kSetPostData: {
        const std::string text = player->legacy().atomToText(call.argument(0));
        if (!text.empty() && text != "null") record->postData = text;
        return;
    }
    default:
        fileReferenceGetter(*player, record, method, &call.result);
        return;
    }
}

void legacyFileReferenceListNative(LegacyPlayer& legacy, LegacyNativeCall& call) {
    auto* player = PlayerLegacy::playerOf(&legacy);
    FileReferenceManager* manager = FileReferenceManager::of(player);
    if (!manager || call.nativeData != kBrowse) return;
    ScriptObject* list = objectOf(*player, call.thisAtom);
    if (!list) return;
    SecurityContext* root = player->rootSecurityContext();
    const SecurityContext* objectContext = list->securityContext();
    const FileAdminRules rules = fileAdminRules(player, root, objectContext ? objectContext->url.host() : "");
    call.result = ScriptAtom::fromBool(false);
    if (rules.readDisabled || rules.uploadBlocked) return;
    if (player->urlChecks().localSandboxMode() == 2 ||
        !player->legacy().isPrivilegedContext(player->legacy().currentSecurityContext()))
        return;
    std::unique_ptr<FileFilterList> filters;
    if (!filtersArgument(*player, call, &filters)) return;
    ScriptObject* array = player->legacy().createArray(4);
    if (!array) return;
    list->setVariable(player->legacy().nameToAtom("fileList"), ScriptAtom::fromObjectPointer(array));
    call.result = ScriptAtom::fromBool(manager->browseLegacyList(list, std::move(filters)));
}

namespace {
// Filled before any player exists (the table is read-only from then on).
const bool kFileReferenceRowsFilled =
    registerLegacyNativeHandler(kLegacyFileReferenceClass, legacyFileReferenceNative) &&
    registerLegacyNativeHandler(kLegacyFileReferenceListClass, legacyFileReferenceListNative);
} // namespace

} // namespace player
