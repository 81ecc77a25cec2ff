#include "api/system/AbsentServiceClasses.h"

#include "api/system/shared/ApiRoutines.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

AccessibilityClass::AccessibilityClass(VTable* cvtable) : ClassClosure(cvtable, createPlainInstance) {
    makePlainPrototype();
}

void AccessibilityClass::updateProperties() {
    toplevel()->raiseIllegalOperationError(kNotAvailableError);
}

void AccessibilityClass::sendEvent(ScriptObject*, uint32_t, uint32_t, bool) {
    toplevel()->raiseIllegalOperationError(kNotAvailableError);
}

CustomActionsClass::CustomActionsClass(VTable* cvtable) : ClassClosure(cvtable, createPlainInstance) {
    makePlainPrototype();
}

void CustomActionsClass::installActions(String* name, String* data) {
    player::checkNullArgumentForClass(this, name, "name");
    player::checkNullArgumentForClass(this, data, "data");
    toplevel()->raiseIllegalOperationError(kAuthoringToolOnlyError);
}

void CustomActionsClass::uninstallActions(String* name) {
    player::checkNullArgumentForClass(this, name, "name");
    toplevel()->raiseIllegalOperationError(kAuthoringToolOnlyError);
}

ArrayObject* CustomActionsClass::get_actionsList() {
    toplevel()->raiseIllegalOperationError(kAuthoringToolOnlyError);
}

String* CustomActionsClass::getActions(String* name) {
    player::checkNullArgumentForClass(this, name, "name");
    toplevel()->raiseIllegalOperationError(kAuthoringToolOnlyError);
}

XMLUIClass::XMLUIClass(VTable* cvtable) : ClassClosure(cvtable, createPlainInstance) {
    makePlainPrototype();
}

// The arguments are not looked at: null is refused as the rest is.
String* XMLUIClass::getProperty(String*) {
    toplevel()->raiseIllegalOperationError(kAuthoringToolOnlyError);
}

void XMLUIClass::setProperty(String*, String*) {
    toplevel()->raiseIllegalOperationError(kAuthoringToolOnlyError);
}

void XMLUIClass::accept() {
    toplevel()->raiseIllegalOperationError(kAuthoringToolOnlyError);
}

void XMLUIClass::cancel() {
    toplevel()->raiseIllegalOperationError(kAuthoringToolOnlyError);
}

ScriptObject* ProductManagerObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(ProductManagerObject)))
        ProductManagerObject(cls->ivtable(), cls->prototype());
}

ProductManagerObject::~ProductManagerObject() {
    lastDownloadPath_.clear();
}

bool ProductManagerObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) lastDownloadPath_.trace(gc);
    return more;
}

void ProductManagerObject::ctor(String*, bool flag) {
    flag_ = flag;
}

bool ProductManagerObject::launch(String*) {
    return false;
}

bool ProductManagerObject::doDownload(String*, String* path) {
    downloadRequests_++;
    lastDownloadPath_ = path;
    return false;
}

bool ProductManagerObject::doSelfUpgrade(String*) {
    return false;
}

ProductManagerClass::ProductManagerClass(VTable* cvtable)
    : ClassClosure(cvtable, ProductManagerObject::createFor) {
    makePlainPrototype();
}

} // namespace qvmplus
