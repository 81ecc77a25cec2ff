// An instance of QName: one qualified XML name (local name and namespace, or
// the wildcards for any name and any namespace), possibly an attribute name.
#pragma once

#include <cstdint>

#include "gc/GCMember.h"
#include "vm/core/Multiname.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class QNameObject : public ScriptObject {
public:
    // A copy of name.
    static QNameObject* create(ClassClosure* cls, const Multiname& name);
    // QName(n): a QName is copied whole; "*" is any name in any namespace;
    // any other value names its String (undefined the empty String) in the
    // default XML namespace (TypeError 1082 without one).
    static QNameObject* create(ClassClosure* cls, Atom n, bool attribute);
    // QName(ns, n): ns null means any namespace; "*" means any name.
    static QNameObject* create(ClassClosure* cls, Namespace* ns, Atom n, bool attribute);

    QNameObject(VTable* ivtable, ScriptObject* delegate, const Multiname& name);
    ~QNameObject() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    const Multiname& name() const { return name_; }
    // The local name; "*" for any name.
    String* get_localName() const;
    // Null for any namespace, "" for a set of several, else the URI.
    Atom get_uri() const;
    Atom getURI() const { return get_uri(); }

    // For-in gives "uri" then "localName"; for-each the local name then the URI.
    Atom enumName(int32_t index) override;
    Atom enumValue(int32_t index) override;
    int32_t enumNextIndex(int32_t index) override;

    // Equal URIs (the same atom) and the same interned local name.
    static bool equals(const QNameObject* a, const QNameObject* b);

private:
    void store(const Multiname& name);
    Multiname name_;
    // The counted references behind name_'s words.
    HXgc::GCRCMember<String> localName_;
    HXgc::GCRCMember<Namespace> ns_;
    HXgc::GCMember<NamespaceSet> nsset_;
};

} // namespace qvmplus
