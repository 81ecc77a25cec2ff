// The natives of vantel.net:GroupSpecifier: the SHA-256 digest of a byte
// array and random hexadecimal text (the class), and the content version
// of the running code (instances).
#pragma once

#include <cstdint>

#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class ByteArrayObject;

class GroupspecObject : public ScriptObject {
public:
    GroupspecObject(VTable* ivtable, ScriptObject* prototype) : ScriptObject(ivtable, prototype) {}
    static ScriptObject* createFor(ClassClosure* cls);
    // The header version of the content file whose code is running.
    int32_t get_qvfVersion();
};

class GroupspecClass : public ClassClosure {
public:
    static constexpr uint32_t kMaxRandomBytes = 32;
    explicit GroupspecClass(VTable* cvtable) : ClassClosure(cvtable, GroupspecObject::createFor) {}
    // 64 lower-case digits of every byte from 0 to the length, whatever
    // the position.
    String* calcSHA256Digest(ByteArrayObject* data);
    // 2n digits of n random bytes; null above 32.
    String* GetCryptoRandomString(uint32_t count);
};

} // namespace qvmplus
