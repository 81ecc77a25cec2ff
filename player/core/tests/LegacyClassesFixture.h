// A headless player with a content's global object current, whose root
// content version a test sets, and the calls the tests of the legacy
// classes make: constructors through the global classes, methods through
// native functions of (class id, method index), properties through their
// native accessors.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gc/GCRoot.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/PropertyRecord.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/legacy/VariableIterator.h"
#include "player/legacy/XmlNodeRecord.h"
#include "player/security/SecurityContextScope.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/UrlResolution.h"

namespace player::testing {

using A = ScriptAtom;

// A headless player whose root content version the test sets.
class VersionedPlayer : public HeadlessPlayer {
public:
    using HeadlessPlayer::HeadlessPlayer;
    int32_t rootContentVersion() const override { return version; }
    int32_t version = 8;
};

inline std::string utf8Of(StringRep16* s) {
    if (!s) return "<null>";
    std::string out;
    const char16_t* u = s->chars();
    for (int i = 0; i < s->length(); ++i) {
        const char16_t c = u[i];
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A value as a test reads it: strings as their text, the constants by name.
inline std::string show(A value) {
    value = value.unboxed();
    if (value.isUndefined()) return "(undefined)";
    if (value.isNull()) return "(null)";
    if (value.kind() == A::kBoolean) return value.booleanValue() ? "true" : "false";
    if (value.kind() == A::kInteger || value.kind() == A::kNumber) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", value.toNumberFast());
        return text;
    }
    if (StringRep16* s = value.asString()) return utf8Of(s);
    if (value.isObject()) return "<object>";
    return "?";
}

// JSON string text as Python's json.dumps writes it (ASCII only).
inline std::string json(const std::u16string& s) {
    std::string out = "\"";
    for (char16_t c : s) {
        char buffer[8];
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c > 0x7E) {
                std::snprintf(buffer, sizeof buffer, "\\u%04x", unsigned(c));
                out += buffer;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

class LegacyClassesTest : public CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        platform = std::make_unique<HeadlessPlatform>(new VersionedPlayer(globals.get(), gc));
    }
    VersionedPlayer& p() { return *static_cast<VersionedPlayer*>(player()); }

    // Runs body inside the player with a content's context and its global
    // object current; the objects the test keeps go into kept.
    template <class Body>
    void inPlayer(Body&& body) {
        ASSERT_TRUE(enterPlayer(*player(), [&] {
            SecurityContext* context = player()->settings().securityContexts()->contextForUrl(
                UrlResolution("http://a.example/a.qvf"), 10, false, 1, nullptr, 0, nullptr, true);
            SecurityContextScope scope(&player()->security(), context);
            global = player()->legacy().globalObject(true);
            ASSERT_NE(nullptr, global);
            HXgc::GCRoot root(gc, kept, sizeof kept);
            body();
            natives.clear();
            for (ScriptObject*& object : kept)
                if (object) ScriptAtom::release(ScriptAtom::fromObjectPointer(object)), object = nullptr;
        }));
    }
    ScriptObject* keep(ScriptObject* object) {
        for (ScriptObject*& slot : kept)
            if (!slot) {
                slot = object;
                if (object) ScriptAtom::retain(ScriptAtom::fromObjectPointer(object));
                return object;
            }
        ADD_FAILURE() << "too many kept objects";
        return object;
    }
    A str(const char* text) { return A::fromCString(text, &player()->legacy(), p().version); }
    A num(double d) { return A::fromNumber(d, gc); }

    // new <className>(args...)
    ScriptObject* construct(const char* className, std::vector<A> args) {
        QuillonStack& stack = player()->legacy().operandStack();
        for (size_t i = args.size(); i > 0; --i) stack.push(args[i - 1]);
        player()->legacy().callLegacyFunction(global, nullptr, player()->legacy().nameToAtom(className),
                                              int32_t(args.size()), true, nullptr, 0, 0);
        RCScriptAtom made(stack.pop());
        return keep(made.get().asObject());
    }
    ScriptObject* xml(const char* text) { return construct("XML", {str(text)}); }
    // A call of the XML class's method on this.
    // The native function of (class id, method index), made once per
    // inPlayer body.
    ScriptObject* native(uint32_t classId, uint32_t method) {
        ScriptObject*& function = natives[(uint64_t(classId) << 32) | method];
        if (!function) {
            A made = A::undefined();
            makeLegacyNative(player()->legacy(), classId, method, false, &made);
            function = keep(made.asObject());
            ScriptAtom::release(&made);
        }
        return function;
    }
    A call(uint32_t classId, uint32_t method, A self, const std::vector<A>& args) {
        ScriptObject* function = native(classId, method);
        QuillonStack& stack = player()->legacy().operandStack();
        for (size_t i = args.size(); i > 0; --i) stack.push(args[i - 1]);
        player()->legacy().callLegacyFunction(self.asObject(), nullptr, A::undefined(), int32_t(args.size()),
                                              false, function, 0, 0);
        const A result = stack.pop();
        if (ScriptObject* object = result.asObject()) keep(object);
        return result;
    }
    A method(ScriptObject* self, uint32_t index, std::vector<A> args = {}) {
        return call(253, index, A::fromObjectPointer(self), args);
    }
    PropertyRecord* record(ScriptObject* object, const char* name) {
        for (ScriptObject* o = object; o; o = o->getProtoObject())
            if (PropertyRecord* r = o->findPropertyRecord(player()->legacy().nameToAtom(name))) return r;
        return nullptr;
    }
    A get(ScriptObject* object, const char* name) { return getWith(object, object, name); }
    // The getter found from holder, called on self.
    A getWith(ScriptObject* holder, ScriptObject* self, const char* name) {
        ScriptObject* object = self;
        PropertyRecord* r = record(holder, name);
        if (!r) return A::fromWord(0xDEAD0); // no such property
        QuillonStack& stack = player()->legacy().operandStack();
        player()->legacy().callLegacyFunction(object, nullptr, A::undefined(), 0, false, r->getter.asObject(),
                                              0, 0);
        const A result = stack.pop();
        if (ScriptObject* o = result.asObject()) keep(o);
        return result;
    }
    void set(ScriptObject* object, const char* name, A value) {
        PropertyRecord* r = record(object, name);
        ASSERT_NE(nullptr, r) << name;
        QuillonStack& stack = player()->legacy().operandStack();
        stack.push(value);
        player()->legacy().callLegacyFunction(object, nullptr, A::undefined(), 1, false, r->setter.asObject(),
                                              0, 0);
        RCScriptAtom dropped(stack.pop());
    }
    std::string printed(ScriptObject* object) { return show(method(object, 6)); }

    // The tree as text: name[attributes in slot order](children), values
    // quoted, declarations as ?value.
    std::string dump(XmlNodeRecord* node) {
        std::string out;
        if (node->nodeType() == XmlNodeRecord::kElementNode) {
            if (StringRep16* name = node->nodeName(player()->legacy())) out += utf8Of(name);
            if (ScriptObject* attributes = node->existingAttributes()) {
                std::string list;
                VariableIterator variables(attributes);
                while (ScriptVariable* slot = variables.next())
                    list += (list.empty() ? "" : ",") + utf8Of(slot->name()) + "=" + show(slot->value);
                out += "[" + list + "]";
            }
            if (!node->children().empty()) {
                std::string inner;
                for (XmlNodeRecord* child : node->children())
                    inner += (inner.empty() ? "" : ",") + dump(child);
                out += node->isDocument() ? inner : "(" + inner + ")";
            }
        } else if (node->nodeType() == XmlNodeRecord::kTextNode) {
            out += "\"" + utf8Of(node->nodeValue(player()->legacy())) + "\"";
        } else {
            out += "?" + utf8Of(node->nodeValue(player()->legacy()));
        }
        return out;
    }

    std::map<uint64_t, ScriptObject*> natives;
    ScriptObject* global = nullptr;
    ScriptObject* kept[512] = {};
};

} // namespace player::testing
