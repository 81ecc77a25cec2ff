// The file-reference natives: the checks of each call, then the manager.
#include "api/net/FileReferenceObject.h"

#include <cmath>

#include "api/system/shared/ApiRoutines.h"
#include "api/system/shared/UrlAccessError.h"
#include "bytes/AsciiCase.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/EventBuilders.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/FileDialogs.h"
#include "player/core/PlayerLegacy.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PlayerUrlChecks.h"
#include "player/core/TypedEvents.h"
#include "player/foundation/CTFileManager.h"
#include "player/net/files/UploadBodySource.h"
#include "player/security/SecurityContext.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

namespace {

enum : int32_t {
    kNotAvailableError = 2014,
    kFileIOError = 2038,
    kRemoteProtocolError = 2039,
    kOneBrowseError = 2041,
    kSettingProhibitsError = 2086,
    kDownloadNameError = 2087,
    kFilterFormatError = 2097,
    kPostByteArrayError = 2127,
    kNetworkingNoneError = 2146,
    kOneOperationError = 2174,
    kUserInteractionError = 2176,
};
// The version from which the busy operation is enforced, data, load and
// save exist and the transfers run.
constexpr int32_t kTransferVersion = 10;
constexpr uint32_t kMaxFilters = 1048576;

std::string utf8(String* s) {
    return s ? std::string(UTF8StringCopy(s).c_str()) : std::string();
}

String* text(Toplevel* toplevel, const std::string& s) {
    return toplevel->core()->stringFromUTF8(s.data(), int32_t(s.size()));
}

bool isHttpUrl(const std::string& url) {
    auto starts = [&](const char* prefix) { return bytes::asciiStartsIgnoringCase(url, prefix); };
    return starts("http://") || starts("https://");
}

std::string upper(std::string s) {
    s = bytes::asciiUppered(s);
    return s;
}

// A new Date of a time, or an invalid one.
ScriptObject* newDate(Toplevel* toplevel, double ms) {
    ClassClosure* cls = toplevel->builtinClasses()->classAt(Toplevel::kClassDate);
    if (std::isnan(ms) || std::isinf(ms) || std::fabs(ms) > 8.64e15) ms = NAN;
    Atom argv[2] = {cls->atom(), toplevel->core()->doubleToAtom(ms)};
    return QvmCore::atomToScriptObject(cls->construct(1, argv));
}

player::CorePlayer* playerOfObject(const ScriptObject* object) {
    player::PlayerQvmCore* core = playerCoreOf(object);
    return core ? core->player() : nullptr;
}

} // namespace

struct FileReferenceObject::Caller {
    player::CorePlayer* player = nullptr;
    player::SecurityContext* context = nullptr;
    int32_t version = 0;
    player::FileAdminRules rules;
    bool privileged = false;
};

FileReferenceObject::FileReferenceObject(VTable* ivtable, ScriptObject* prototype)
    : EventDispatcherObject(ivtable, prototype) {}

FileReferenceObject::~FileReferenceObject() {
    if (!record_) return;
    // The record outlives this object until the manager's next tick, which
    // deletes it without events; without a manager it goes now.
    if (manager_) {
        manager_->ownerGone(record_, this);
    } else {
        delete record_;
    }
    record_ = nullptr;
}

ScriptObject* FileReferenceObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(FileReferenceObject)))
        FileReferenceObject(cls->ivtable(), cls->prototype());
}

bool FileReferenceObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        loadTarget_.trace(gc);
        saveSource_.trace(gc);
    }
    return more;
}

player::FileReference* FileReferenceObject::record() {
    if (record_) return record_;
    manager_ = player::FileReferenceManager::of(playerOfObject(this));
    if (!manager_) return nullptr;
    record_ = manager_->createForScriptObject(this, this);
    return record_;
}

void FileReferenceObject::setFileInfo(const std::string& path, uint8_t locationFlags) {
    player::FileReference* item = record();
    if (!item) return;
    item->clearFileInfo();
    item->setPath(path);
    item->setName(player::fileNameOfPath(path));
    item->afterSelection(item->player());
    item->setFlags(uint8_t(locationFlags | 0x0F));
}

FileReferenceObject::Caller FileReferenceObject::caller() {
    Caller c;
    c.player = playerOfObject(this);
    c.context = player::currentSecurityContext(toplevel());
    if (player::ScriptPlayer* file = player::currentScriptPlayer(toplevel()))
        c.version = file->contentVersion();
    c.rules = player::fileAdminRules(c.player, c.context, c.context ? c.context->url.host() : std::string());
    c.privileged = c.player && player::legacyOf(*c.player).isPrivilegedContext(c.context);
    context_ = c.context;
    contentVersion_ = c.version;
    if (!record()) toplevel()->raiseIllegalOperationError(kNotAvailableError);
    return c;
}

void FileReferenceObject::checkRead(player::FileReference* item) {
    if (!item->hasPath()) toplevel()->raiseIllegalOperationError(kCallSequenceError);
}

// ---- Properties

String* FileReferenceObject::get_name() {
    player::FileReference* item = record();
    if (!item || !item->hasName()) toplevel()->raiseIllegalOperationError(kCallSequenceError);
    return text(toplevel(), item->name());
}

double FileReferenceObject::get_size() {
    player::FileReference* item = record();
    if (!item) toplevel()->raiseIllegalOperationError(kCallSequenceError);
    checkRead(item);
    player::CTFileManager files;
    uint64_t size = 0;
    if (!files.getFileSize(item->path().c_str(), &size)) {
        const int32_t error = files.getLastError();
        toplevel()->raiseIOError(error ? error : kFileIOError);
    }
    if (size > 9007199254740991ull) toplevel()->raiseIOError(kFileIOError);
    return double(size);
}

String* FileReferenceObject::get_type() {
    player::FileReference* item = record();
    if (!item) toplevel()->raiseIllegalOperationError(kCallSequenceError);
    checkRead(item);
    std::string type;
    return item->typeText(&type) ? text(toplevel(), type) : nullptr;
}

String* FileReferenceObject::get_creator() {
    player::FileReference* item = record();
    if (!item) toplevel()->raiseIllegalOperationError(kCallSequenceError);
    player::CorePlayer* player = playerOfObject(this);
    if (!player || !player::fileDialogsOf(*player).answersCreatorCodes()) return nullptr;
    checkRead(item);
    std::string creator;
    return item->creatorText(&creator) ? text(toplevel(), creator) : nullptr;
}

ScriptObject* FileReferenceObject::get_creationDate() {
    return fileDate(false);
}

ScriptObject* FileReferenceObject::get_modificationDate() {
    return fileDate(true);
}

// The chosen file's creation or modification time as a Date, read now.
ScriptObject* FileReferenceObject::fileDate(bool modification) {
    player::FileReference* item = record();
    if (!item) toplevel()->raiseIllegalOperationError(kCallSequenceError);
    checkRead(item);
    player::CTFileManager files;
    double created = 0, modified = 0;
    if (!files.getFileTimes(item->path().c_str(), &created, &modified))
        toplevel()->raiseIOError(files.getLastError() ? files.getLastError() : kFileIOError);
    return newDate(toplevel(), modification ? modified : created);
}

ByteArrayObject* FileReferenceObject::get_data() {
    Caller c = caller();
    if (c.version < kTransferVersion) toplevel()->raiseIllegalOperationError(kNotAvailableError);
    return record_->loadState() == player::FileReference::kComplete ? loadTarget_.get() : nullptr;
}

// ---- Operations

bool FileReferenceObject::browse(ArrayObject* typeFilter) {
    Caller c = caller();
    if (c.player && player::urlChecksOf(*c.player).allowNetworkingText() == "none")
        toplevel()->raiseOfClassIndex(Toplevel::kClassSecurityError, kNetworkingNoneError,
                                      text(toplevel(), c.context ? c.context->urlText() : ""),
                                      text(toplevel(), "FileReference.browse"), text(toplevel(), "none"));
    if (c.rules.readDisabled || c.rules.uploadBlocked)
        toplevel()->raiseIllegalOperationError(kSettingProhibitsError);
    if (!c.privileged) toplevel()->raiseIllegalOperationError(kUserInteractionError);
    if (manager_->hasDialog()) toplevel()->raiseIllegalOperationError(kOneBrowseError);
    const bool busyRule = c.version >= kTransferVersion;
    if (busyRule && !record_->setBusy(player::kBrowsingOrUploading))
        toplevel()->raiseIllegalOperationError(kOneOperationError);
    std::unique_ptr<player::FileFilterList> filters;
    TryFrame frame(core());
    try {
        filters = fileFilterListOf(toplevel(), typeFilter);
        frame.leave();
    } catch (const ScriptThrow&) {
        frame.resumeAfterThrow();
        if (busyRule) record_->clearBusy();
        throw;
    }
    const bool opened = manager_->browse(record_, std::move(filters));
    // The manager refuses only while another dialog is open.
    if (!opened && busyRule) record_->clearBusy();
    return opened;
}

Atom FileReferenceObject::requestMember(ScriptObject* request, const char* name) {
    return toplevel()->getPublicProperty(request->atom(), core()->internStaticLatin1(name));
}

void FileReferenceObject::upload(ScriptObject* request, String* uploadDataFieldName, bool testUpload) {
    Caller c = caller();
    if (c.rules.readDisabled || c.rules.uploadBlocked)
        toplevel()->raiseIllegalOperationError(kSettingProhibitsError);
    if (!request) toplevel()->raiseNullArgumentError("request");
    if (!uploadDataFieldName) toplevel()->raiseNullArgumentError("uploadDataFieldName");
    if (uploadDataFieldName->length() == 0)
        toplevel()->raiseArgumentError1(kParameterEmptyStringError, text(toplevel(), "uploadDataFieldName"));
    const Atom method = requestMember(request, "method");
    const std::string name = atomIsString(method) ? upper(utf8(core()->atomToString(method))) : std::string();
    if (name != "POST" && name != "GET") toplevel()->raiseArgumentError(kInvalidParameterError);
    startUploadOf(request, uploadDataFieldName, testUpload, false);
}

void FileReferenceObject::uploadUnencoded(ScriptObject* request) {
    Caller c = caller();
    if (c.rules.readDisabled || c.rules.uploadBlocked)
        toplevel()->raiseIllegalOperationError(kSettingProhibitsError);
    if (!request) toplevel()->raiseNullArgumentError("request");
    const Atom method = requestMember(request, "method");
    if (!atomIsString(method) || upper(utf8(core()->atomToString(method))) == "GET")
        toplevel()->raiseArgumentError(kInvalidParameterError);
    startUploadOf(request, nullptr, false, true);
}

void FileReferenceObject::startUploadOf(ScriptObject* request, String* fieldName, bool testUpload,
                                        bool unencoded) {
    Caller c = caller();
    if (dynamic_cast<ByteArrayObject*>(QvmCore::atomToScriptObject(requestMember(request, "data"))))
        toplevel()->raiseArgumentError(kPostByteArrayError);
    const bool busyRule = c.version >= kTransferVersion;
    if (busyRule && !record_->setBusy(player::kBrowsingOrUploading))
        toplevel()->raiseIllegalOperationError(kOneOperationError);
    if (!(record_->flags() & player::FileReference::kFileKnown)) {
        record_->clearBusy();
        toplevel()->raiseIllegalOperationError(kCallSequenceError);
    }
    const Atom urlAtom = requestMember(request, "url");
    const std::string urlText = atomIsString(urlAtom) ? utf8(core()->atomToString(urlAtom)) : std::string();
    const Atom methodAtom = requestMember(request, "method");
    const std::string methodText = atomIsString(methodAtom) ? utf8(core()->atomToString(methodAtom)) : "";
    const bool isGet = methodText == "get" || methodText == "GET";
    // An upload always posts: the request shows it.
    if (!unencoded)
        toplevel()->setPublicProperty(request->atom(), core()->internStaticLatin1("method"),
                                      core()->internStaticLatin1("POST")->atom());
    const player::UrlResolution resolved = player::urlChecksOf(*c.player).resolveUrl(urlText, c.context);
    const int32_t verdict = player::urlChecksOf(*c.player).classifyUrl(resolved.url(), c.context,
                                                                       player::PlayerUrlChecks::kUrlKindLoad);
    if (verdict != player::PlayerUrlChecks::kUrlAllowed) {
        record_->clearBusy();
        player::throwUrlAccessError(toplevel(), verdict, "FileReference.upload",
                                    c.context ? c.context->urlText() : "", resolved.url(),
                                    player::urlChecksOf(*c.player).allowNetworkingText());
    }
    if (!isHttpUrl(resolved.url())) {
        record_->clearBusy();
        dispatchIOErrorEvent(this, core()->internStaticLatin1("ioError"), false, false, kRemoteProtocolError,
                             resolved.url().c_str());
        return;
    }
    if (fieldName) record_->uploadFieldName = utf8(fieldName);
    if (unencoded || !isGet) {
        const Atom data = requestMember(request, "data");
        if (!atomIsUndefined(data) && data != nullObjectAtom)
            record_->postData = utf8(core()->atomToString(data));
    }
    record_->testUpload = testUpload;
    record_->unencodedUpload = unencoded;
    if (unencoded) record_->method = methodText;
    record_->url = resolved;
    record_->bindCallerContext();
    // The player's URL checks decide; their answer starts it.
    record_->requestUploadSecurityCheck();
}

void FileReferenceObject::download(ScriptObject* request, String* defaultFileName) {
    Caller c = caller();
    if (c.rules.readDisabled || c.rules.downloadBlocked)
        toplevel()->raiseIllegalOperationError(kSettingProhibitsError);
    if (!request) toplevel()->raiseNullArgumentError("request");
    if (!c.privileged) toplevel()->raiseIllegalOperationError(kUserInteractionError);
    if (dynamic_cast<ByteArrayObject*>(QvmCore::atomToScriptObject(requestMember(request, "data"))))
        toplevel()->raiseArgumentError(kPostByteArrayError);
    if (manager_->hasDialog()) toplevel()->raiseIllegalOperationError(kOneBrowseError);
    if (c.version >= kTransferVersion && !record_->setBusy(player::kDownloading))
        toplevel()->raiseIllegalOperationError(kOneOperationError);
    const Atom urlAtom = requestMember(request, "url");
    const std::string urlText = atomIsString(urlAtom) ? utf8(core()->atomToString(urlAtom)) : std::string();
    const player::UrlResolution resolved = player::urlChecksOf(*c.player).resolveUrl(urlText, c.context);
    const std::string name = utf8(defaultFileName);
    if (defaultFileName && !player::isValidFileName(name)) {
        record_->clearBusy();
        toplevel()->raiseIllegalOperationError(kDownloadNameError);
    }
    const int32_t verdict = player::urlChecksOf(*c.player).classifyUrl(resolved.url(), c.context,
                                                                       player::PlayerUrlChecks::kUrlKindLoad);
    if (verdict != player::PlayerUrlChecks::kUrlAllowed) {
        record_->clearBusy();
        player::throwUrlAccessError(toplevel(), verdict, "FileReference.download",
                                    c.context ? c.context->urlText() : "", resolved.url(),
                                    player::urlChecksOf(*c.player).allowNetworkingText());
    }
    const Atom data = requestMember(request, "data");
    if (!atomIsUndefined(data) && data != nullObjectAtom)
        record_->postData = utf8(core()->atomToString(data));
    switch (manager_->download(record_, resolved.url(), defaultFileName ? &name : nullptr)) {
    case 1:
        return;
    case 0:
        // Refused by this platform, which said so: nothing runs.
        record_->clearBusy();
        return;
    case -4:
        record_->clearBusy();
        toplevel()->raiseIllegalOperationError(kDownloadNameError);
    case -3:
    case -2:
        record_->clearBusy();
        toplevel()->raiseIllegalOperationError(kRemoteProtocolError);
    case -1:
        record_->clearBusy();
        toplevel()->raiseIllegalOperationError(kOneBrowseError);
    default:
        record_->clearBusy();
        return;
    }
}

void FileReferenceObject::cancel() {
    Caller c = caller();
    record_->cancelled = true;
    record_->cancelUpload();
    record_->cancelDownloadStream();
    record_->stopLoadWorker();
    record_->stopSaveWorker();
    if (c.version >= kTransferVersion) record_->clearBusy();
}

void FileReferenceObject::_load(ByteArrayObject* data) {
    Caller c = caller();
    if (c.version < kTransferVersion) toplevel()->raiseIllegalOperationError(kNotAvailableError);
    if (c.rules.readDisabled || c.rules.uploadBlocked) {
        record_->clearBusy();
        toplevel()->raiseIllegalOperationError(kSettingProhibitsError);
    }
    if (!record_->setBusy(player::kLoading)) toplevel()->raiseIllegalOperationError(kOneOperationError);
    if ((record_->flags() & player::FileReference::kLoadable) && !record_->loadWorkerRunning()) {
        loadTarget_ = data;
        if (manager_->load(record_)) return;
    }
    record_->clearBusy();
    toplevel()->raiseIllegalOperationError(kCallSequenceError);
}

void FileReferenceObject::_save(ByteArrayObject* data, String* defaultFileName) {
    Caller c = caller();
    if (c.version < kTransferVersion) toplevel()->raiseIllegalOperationError(kNotAvailableError);
    if (c.rules.readDisabled || c.rules.downloadBlocked) {
        record_->clearBusy();
        toplevel()->raiseIllegalOperationError(kSettingProhibitsError);
    }
    if (!c.privileged) toplevel()->raiseIllegalOperationError(kUserInteractionError);
    if (!record_->setBusy(player::kSaving)) toplevel()->raiseIllegalOperationError(kOneOperationError);
    const std::string name = utf8(defaultFileName);
    if (defaultFileName && !player::isValidFileName(name)) {
        record_->clearBusy();
        toplevel()->raiseIllegalOperationError(kDownloadNameError);
    }
    saveSource_ = data;
    record_->startSave();
    // Another dialog open: the save cannot start, and the script hears it
    // now rather than finding the reference busy for good.
    if (manager_->save(record_, defaultFileName ? &name : nullptr) != 1) {
        record_->clearBusy();
        saveSource_ = nullptr;
        toplevel()->raiseIllegalOperationError(kOneBrowseError);
    }
}

// ---- What the record sends

void FileReferenceObject::fileEvent(Plain type) {
    static const char* const kTypes[] = {"select", "cancel", "open", "complete"};
    dispatchSimpleEvent(this, core()->internStaticLatin1(kTypes[type]), false, false);
}

void FileReferenceObject::fileProgress(uint32_t done, uint32_t total) {
    dispatchProgressEvent(this, core()->internStaticLatin1("progress"), false, false, done, total);
}

void FileReferenceObject::fileIOError(int32_t errorId, const std::string& url) {
    dispatchIOErrorEvent(this, core()->internStaticLatin1("ioError"), false, false, errorId,
                         url.empty() ? nullptr : url.c_str());
}

void FileReferenceObject::fileSecurityError(int32_t errorId, const std::string& callerUrl,
                                            const std::string& targetUrl) {
    dispatchSecurityErrorEvent(this, errorId, text(toplevel(), callerUrl), text(toplevel(), targetUrl));
}

void FileReferenceObject::fileHttpStatus(bool responseStatus, int32_t status, const std::string& url,
                                         const std::string& location, const std::string& headers) {
    const std::string& responseUrl = location.empty() ? url : location;
    if (responseStatus) {
        reportHTTPStatusToScript(this, status, url.c_str(), responseUrl.c_str(), headers.c_str());
        return;
    }
    dispatchHTTPStatusEvent(this, core()->internStaticLatin1("httpStatus"), false, false, status, url.c_str(),
                            responseUrl.c_str());
}

void FileReferenceObject::fileUploadData(const std::string& data) {
    dispatchDataEvent(this, core()->internStaticLatin1("uploadCompleteData"), false, false,
                      text(toplevel(), data));
}

bool FileReferenceObject::hearsHttpResponseStatus() {
    return willTrigger(core()->internStaticLatin1("httpResponseStatus"));
}

bool FileReferenceObject::loadSetLength(uint32_t length) {
    ByteArrayObject* bytes = loadTarget_.get();
    if (!bytes) return false;
    TryFrame frame(core());
    try {
        bytes->byteArray().setLength(length, false);
        bytes->byteArray().setPosition(0);
        frame.leave();
        return true;
    } catch (const ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        if (auto* player = dynamic_cast<player::PlayerQvmCore*>(core()))
            player->reportUncaughtErrorFor(thrown.exception, this);
        return false;
    }
}

void FileReferenceObject::loadAppend(const uint8_t* bytes, uint32_t count) {
    ByteArrayObject* target = loadTarget_.get();
    if (!target || count == 0) return;
    ByteArray& array = target->byteArray();
    const uint32_t at = array.getPosition();
    if (uint64_t(at) + count > array.getLength()) return;
    std::copy(bytes, bytes + count, array.writableAt(at));
    array.setPosition(at + count);
}

void FileReferenceObject::loadFinished() {
    if (ByteArrayObject* target = loadTarget_.get()) target->byteArray().setPosition(0);
}

uint32_t FileReferenceObject::saveLength() {
    ByteArrayObject* source = saveSource_.get();
    return source ? source->byteArray().available() : 0;
}

uint32_t FileReferenceObject::saveRead(uint8_t* out, uint32_t maximum) {
    ByteArrayObject* source = saveSource_.get();
    if (!source) return 0;
    ByteArray& array = source->byteArray();
    const uint32_t n = std::min(array.available(), maximum);
    if (n) std::copy(array.bytes() + array.getPosition(), array.bytes() + array.getPosition() + n, out);
    array.setPosition(array.getPosition() + n);
    return n;
}

bool FileReferenceObject::transfersEnabled() {
    return contentVersion_ >= kTransferVersion;
}

player::SecurityContext* FileReferenceObject::ownerContext() {
    return context_;
}

void FileReferenceObject::managerGone() {
    manager_ = nullptr;
}

// ---- FileReferenceList

FileReferenceListObject::FileReferenceListObject(VTable* ivtable, ScriptObject* prototype)
    : EventDispatcherObject(ivtable, prototype) {}

ScriptObject* FileReferenceListObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(FileReferenceListObject)))
        FileReferenceListObject(cls->ivtable(), cls->prototype());
}

bool FileReferenceListObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) fileList_.trace(gc);
    return more;
}

bool FileReferenceListObject::browse(ArrayObject* typeFilter) {
    player::CorePlayer* player = playerOfObject(this);
    player::SecurityContext* context = player::currentSecurityContext(toplevel());
    player::FileReferenceManager* manager = player::FileReferenceManager::of(player);
    if (!manager) toplevel()->raiseIllegalOperationError(kNotAvailableError);
    if (player::urlChecksOf(*player).allowNetworkingText() == "none")
        toplevel()->raiseOfClassIndex(Toplevel::kClassSecurityError, kNetworkingNoneError,
                                      text(toplevel(), context ? context->urlText() : ""),
                                      text(toplevel(), "FileReferenceList.browse"), text(toplevel(), "none"));
    const player::FileAdminRules rules =
        player::fileAdminRules(player, context, context ? context->url.host() : std::string());
    if (rules.readDisabled || rules.uploadBlocked)
        toplevel()->raiseIllegalOperationError(kSettingProhibitsError);
    if (!player::legacyOf(*player).isPrivilegedContext(context))
        toplevel()->raiseIllegalOperationError(kUserInteractionError);
    if (manager->hasDialog()) toplevel()->raiseIllegalOperationError(kOneBrowseError);
    fileList_ = static_cast<ArrayClass*>(toplevel()->arrayClass())->newArray();
    std::unique_ptr<player::FileFilterList> filters = fileFilterListOf(toplevel(), typeFilter);
    return manager->browseList(this, this, context, std::move(filters));
}

void FileReferenceListObject::listSelected() {
    dispatchSimpleEvent(this, core()->internStaticLatin1("select"), false, false);
}

void FileReferenceListObject::listCancelled() {
    dispatchSimpleEvent(this, core()->internStaticLatin1("cancel"), false, false);
}

player::FileReference* FileReferenceListObject::appendChosenFile(const std::string& path,
                                                                 const std::string& name) {
    ArrayObject* list = fileList_.get();
    auto* playerCore = dynamic_cast<player::PlayerQvmCore*>(core());
    if (!list || !playerCore) return nullptr;
    ClassClosure* cls = playerCore->playerClass(toplevel(), "vantel.net:FileReference");
    if (!cls) return nullptr;
    TryFrame frame(core());
    try {
        Atom argv[1] = {cls->atom()};
        auto* reference =
            dynamic_cast<FileReferenceObject*>(QvmCore::atomToScriptObject(cls->construct(0, argv)));
        frame.leave();
        if (!reference) return nullptr;
        player::FileReference* item = reference->record();
        if (!item) return nullptr;
        item->setPath(path);
        item->setName(name);
        ArrayObject::setIntProperty(list, int32_t(list->getLength()), reference->atom());
        return item;
    } catch (const ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        playerCore->reportUncaughtErrorFor(thrown.exception, this);
        return nullptr;
    }
}

uint32_t FileReferenceListObject::chosenCount() {
    return fileList_ ? fileList_->getLength() : 0;
}

player::FileReference* FileReferenceListObject::chosenAt(uint32_t index) {
    if (!fileList_) return nullptr;
    auto* reference =
        dynamic_cast<FileReferenceObject*>(QvmCore::atomToScriptObject(fileList_->getPropertyByIndex(index)));
    return reference ? reference->record() : nullptr;
}

// ---- FileFilter

ScriptObject* FileFilterObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(FileFilterObject)))
        FileFilterObject(cls->ivtable(), cls->prototype());
}

bool FileFilterObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        description_.trace(gc);
        extension_.trace(gc);
        macType_.trace(gc);
    }
    return more;
}

std::unique_ptr<player::FileFilterList> fileFilterListOf(Toplevel* toplevel, ArrayObject* typeFilter) {
    if (!typeFilter || typeFilter->getLength() == 0) return nullptr;
    auto filters = std::make_unique<player::FileFilterList>();
    const uint32_t n = std::min(typeFilter->getLength(), kMaxFilters);
    bool withMacType = false;
    for (uint32_t i = 0; i < n; ++i) {
        auto* filter =
            dynamic_cast<FileFilterObject*>(QvmCore::atomToScriptObject(typeFilter->getPropertyByIndex(i)));
        if (!filter || !filter->get_description() || !filter->get_extension() ||
            filter->get_description()->length() == 0 || filter->get_extension()->length() == 0)
            toplevel->raiseArgumentError(kFilterFormatError);
        const bool hasMacType = filter->get_macType() && filter->get_macType()->length() != 0;
        if (i == 0) withMacType = hasMacType;
        if (hasMacType != withMacType) toplevel->raiseArgumentError(kFilterFormatError);
        filters->push_back({utf8(filter->get_description()), utf8(filter->get_extension()), std::string()});
    }
    return filters;
}

} // namespace qvmplus
