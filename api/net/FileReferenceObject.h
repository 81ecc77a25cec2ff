// The native halves of vantel.net:FileReference, FileReferenceList and
// FileFilter: the checks of the caller's rights, the administrator's
// settings and the object's state, before the work goes to the player's
// file-reference manager, which opens the dialogs, runs the transfers and
// sends the events back through FileReferenceOwner.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gc/GCMember.h"
#include "player/core/EventDispatcherObject.h"
#include "player/net/files/FileReference.h"
#include "player/net/files/FileReferenceManager.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class ArrayObject;
class ByteArrayObject;
class String;

class FileReferenceObject : public EventDispatcherObject, public player::FileReferenceOwner {
public:
    FileReferenceObject(VTable* ivtable, ScriptObject* prototype);
    ~FileReferenceObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- Natives
    ScriptObject* get_creationDate();
    ScriptObject* get_modificationDate();
    String* get_creator();
    String* get_name();
    double get_size();
    String* get_type();
    void cancel();
    void download(ScriptObject* request, String* defaultFileName);
    void upload(ScriptObject* request, String* uploadDataFieldName, bool testUpload);
    void uploadUnencoded(ScriptObject* request);
    ByteArrayObject* get_data();
    void _load(ByteArrayObject* data);
    void _save(ByteArrayObject* data, String* defaultFileName);
    bool browse(ArrayObject* typeFilter);

    // The record, made with the player's manager on first use; null when
    // the player has no manager.
    player::FileReference* record();
    // Whether a registered process-launch handler runs this file; a plain
    // reference names no file it could run.
    virtual bool isRegisteredExecutable() { return false; }
    // What a file class gives a reference: path and name (the name part of
    // the path), the location flags with the selected bits added.
    void setFileInfo(const std::string& path, uint8_t locationFlags);

    // ---- FileReferenceOwner
    void fileEvent(Plain type) override;
    void fileProgress(uint32_t done, uint32_t total) override;
    void fileIOError(int32_t errorId, const std::string& url) override;
    void fileHttpStatus(bool responseStatus, int32_t status, const std::string& url,
                        const std::string& location, const std::string& headers) override;
    void fileUploadData(const std::string& data) override;
    bool hearsHttpResponseStatus() override;
    void fileSecurityError(int32_t errorId, const std::string& callerUrl,
                           const std::string& targetUrl) override;
    bool loadSetLength(uint32_t length) override;
    void loadAppend(const uint8_t* bytes, uint32_t count) override;
    void loadFinished() override;
    uint32_t saveLength() override;
    uint32_t saveRead(uint8_t* out, uint32_t maximum) override;
    bool transfersEnabled() override;
    player::SecurityContext* ownerContext() override;
    void managerGone() override;

private:
    // The caller's rules and version, and the item; every native needs them.
    struct Caller;
    Caller caller();
    void checkRead(player::FileReference* item);
    ScriptObject* fileDate(bool modification);
    // The upload's and download's request members.
    Atom requestMember(ScriptObject* request, const char* name);
    void startUploadOf(ScriptObject* request, String* fieldName, bool testUpload, bool unencoded);

    player::FileReference* record_ = nullptr;
    player::FileReferenceManager* manager_ = nullptr;
    player::SecurityContext* context_ = nullptr;
    int32_t contentVersion_ = 0;
    HXgc::GCRCMember<ByteArrayObject> loadTarget_;
    HXgc::GCRCMember<ByteArrayObject> saveSource_;
};

class FileReferenceClass : public ClassClosure {
public:
    explicit FileReferenceClass(VTable* cvtable) : ClassClosure(cvtable, FileReferenceObject::createFor) {}
    // Nothing to check on this platform.
    void _ensureIsRootPlayer() {}
};

class FileReferenceListObject : public EventDispatcherObject, public player::FileReferenceListOwner {
public:
    FileReferenceListObject(VTable* ivtable, ScriptObject* prototype);
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    ArrayObject* get_fileList() { return fileList_; }
    bool browse(ArrayObject* typeFilter);

    // ---- FileReferenceListOwner
    void listSelected() override;
    void listCancelled() override;
    player::FileReference* appendChosenFile(const std::string& path, const std::string& name) override;
    uint32_t chosenCount() override;
    player::FileReference* chosenAt(uint32_t index) override;

private:
    HXgc::GCRCMember<ArrayObject> fileList_;
};

class FileReferenceListClass : public ClassClosure {
public:
    explicit FileReferenceListClass(VTable* cvtable)
        : ClassClosure(cvtable, FileReferenceListObject::createFor) {}
};

class FileFilterObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    String* get_description() { return description_; }
    void set_description(String* value) { description_ = value; }
    String* get_extension() { return extension_; }
    void set_extension(String* value) { extension_ = value; }
    String* get_macType() { return macType_; }
    void set_macType(String* value) { macType_ = value; }

private:
    HXgc::GCRCMember<String> description_;
    HXgc::GCRCMember<String> extension_;
    HXgc::GCRCMember<String> macType_;
};

class FileFilterClass : public ClassClosure {
public:
    explicit FileFilterClass(VTable* cvtable) : ClassClosure(cvtable, FileFilterObject::createFor) {}
};

// The type filter of a browse: null or empty gives none; each element must
// be a FileFilter with a non-empty description and extension, and either
// all have a non-empty macType or none has (the first decides); at most the
// first 1,048,576 elements are looked at. Anything else: ArgumentError 2097.
std::unique_ptr<player::FileFilterList> fileFilterListOf(Toplevel* toplevel, ArrayObject* typeFilter);

} // namespace qvmplus
