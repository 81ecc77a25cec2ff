// Byte arrays over the object-model fixture: stack byte arrays on its
// Toplevel, script instances of a ByteArray class read from a small block,
// and helpers to fill and compare contents.
#pragma once

#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "vm/classes/ByteArray.h"
#include "vm/classes/ByteArrayClass.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/runtime/tests/ObjectFixture.h"

namespace qvmplus {

class ByteArrayFixture : public ObjectFixture {
protected:
    using Bytes = std::vector<uint8_t>;

    static Bytes contents(const ByteArray& b) {
        return b.getLength() ? Bytes(b.bytes(), b.bytes() + b.getLength()) : Bytes{};
    }
    static void fill(ByteArray& b, const Bytes& bytes) {
        b.setPosition(0);
        b.write(bytes.data(), uint32_t(bytes.size()));
    }
    static Bytes randomBytes(size_t n, uint32_t seed = 7) {
        std::mt19937 rng(seed);
        Bytes out(n);
        for (auto& x : out) x = uint8_t(rng());
        return out;
    }
    static Bytes repetitiveBytes(size_t n) {
        static const char kText[] = "tile tile slide ";
        Bytes out(n);
        for (size_t i = 0; i < n; ++i) out[i] = uint8_t(kText[i % (sizeof kText - 1)]);
        return out;
    }

    // A script instance of a ByteArray class (made once per test).
    ByteArrayObject* newByteArrayObject() {
        if (!byteArrayClass_) {
            readChildBlock(R"(
.class @bytes "ByteArray"
  extends "Object"
.end
.script
  class "ByteArray" id 1 @bytes
.end
)");
            if (!roots_)
                roots_ = std::make_unique<HXgc::GC::AutoRCRootSegment>(gc, &held_, uint32_t(sizeof held_));
            byteArrayClass_ = ClassClosure::make<ByteArrayClass>(cls("ByteArray")->vtable());
            held_.objects[held_.count++] = byteArrayClass_;
        }
        auto* o = static_cast<ByteArrayObject*>(ByteArrayClass::createInstance(byteArrayClass_));
        if (held_.count < std::size(held_.objects)) held_.objects[held_.count++] = o;
        return o;
    }
    ByteArrayClass* byteArrayClass() {
        newByteArrayObject();
        return byteArrayClass_;
    }

    void TearDown() override {
        held_ = Held{};
        roots_.reset();
        byteArrayClass_ = nullptr;
        ObjectFixture::TearDown();
    }

private:
    ByteArrayClass* byteArrayClass_ = nullptr;
    // The class and the first instances, kept by a counted root segment.
    struct Held {
        ScriptObject* objects[32] = {};
        size_t count = 0;
    };
    Held held_;
    std::unique_ptr<HXgc::GC::AutoRCRootSegment> roots_;
};

} // namespace qvmplus
