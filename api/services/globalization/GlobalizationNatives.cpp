#include "api/services/globalization/GlobalizationNatives.h"

#include <cstring>

#include "api/services/globalization/GlobalizationStatus.h"
#include "api/services/globalization/LocaleMatching.h"
#include "player/core/PlayerQvmCore.h"
#include "vm/classes/VectorClass.h"
#include "vm/classes/VectorObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace globalization {

using namespace qvmplus;

namespace {

constexpr int32_t kListingFailedError = 1067;

[[noreturn]] void raiseListingFailed(Toplevel* toplevel, const char* classText) {
    String* text = toplevel->core()->stringFromUTF8(classText, int32_t(std::strlen(classText)));
    toplevel->raiseOfClassIndex(Toplevel::kClassIllegalOperationError, kListingFailedError, text);
}

} // namespace

String* statusString(Toplevel* toplevel, int32_t status) {
    return static_cast<player::PlayerQvmCore*>(toplevel->core())->constant(statusConstant(status));
}

String* recordNameString(Toplevel* toplevel, const LocaleRecord* record) {
    if (!record) return nullptr;
    int32_t status = 0;
    char name[256] = {};
    localeField(record, kFieldName, name, sizeof name, &status);
    return toplevel->core()->stringFromUTF8(name, int32_t(std::strlen(name)));
}

String* serviceLocaleName(Toplevel* toplevel, const ServiceLocales* pair, int32_t which) {
    if (!pair) return nullptr;
    return recordNameString(toplevel, which == 2 ? pair->requested : pair->actual);
}

ScriptObject* newStringVector(Toplevel* toplevel, uint32_t length) {
    auto* vectors = static_cast<VectorClass*>(toplevel->builtinClasses()->classAt(Toplevel::kClassVector));
    VectorBaseObject* v = vectors->newVector(toplevel->builtinClasses()->classAt(Toplevel::kClassString), 0);
    if (length) v->set_length(length);
    return v;
}

ScriptObject* availableLocaleIDNames(Toplevel* toplevel, const char* keyword, const char* classText) {
    int32_t status = 0;
    LocaleEnumeration* e = LocaleEnumeration::open(keyword, &status);
    if (!e || status != 0) {
        LocaleEnumeration::close(e);
        raiseListingFailed(toplevel, classText);
    }
    ScriptObject* names = newStringVector(toplevel, 0);
    uint32_t count = 0;
    for (;;) {
        status = 0;
        if (!e->next(&status)) break;
        LocaleRecord* record = e->current(&status);
        if (!record) {
            LocaleEnumeration::close(e);
            raiseListingFailed(toplevel, classText);
        }
        // The needed length first: an identifier with keywords is longer
        // than any fixed buffer would be sure to hold.
        const int32_t needed = localeField(record, kFieldName, nullptr, 0, &status);
        std::string name(size_t(needed > 0 ? needed : 1), '\0');
        localeField(record, kFieldName, name.data(), int32_t(name.size()), &status);
        LocaleRecord::release(record);
        if (status != 0) {
            LocaleEnumeration::close(e);
            if (status == kBufferOverflowError || status == kMemoryAllocationError)
                toplevel->raiseIllegalOperationError(kOutOfMemoryError);
            raiseListingFailed(toplevel, classText);
        }
        String* s = toplevel->core()->stringFromUTF8(name.c_str(), int32_t(std::strlen(name.c_str())));
        if (!s) {
            LocaleEnumeration::close(e);
            toplevel->raiseIllegalOperationError(kOutOfMemoryError);
        }
        names->setPropertyByIndex(count++, s->atom());
    }
    LocaleEnumeration::close(e);
    return names;
}

std::string utf8Of(String* s) {
    UTF8StringCopy copy(s);
    return std::string(copy.c_str(), size_t(copy.length));
}

} // namespace globalization
