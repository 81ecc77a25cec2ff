// The class object of XML: it owns the five XML settings of its toplevel,
// which the tree construction, the copy and the printer read, and the
// natives of their static accessors. Construction and calling (the
// conversion to XML) come with the XML object.
#pragma once

#include <cstdint>

#include "gc/GCMember.h"
#include "vm/classes/XMLSettings.h"
#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class XMLListMaker;
class XMLObject;

class XMLClass : public ClassClosure {
public:
    explicit XMLClass(VTable* cvtable);
    ~XMLClass() override;

    const XMLSettings& settings() const { return settings_; }

    // The accessors of the static settings; values arrive coerced to the
    // declared types.
    bool get_ignoreComments() const { return settings_.ignoreComments(); }
    void set_ignoreComments(bool on) { settings_.setIgnoreComments(on); }
    bool get_ignoreProcessingInstructions() const { return settings_.ignoreProcessingInstructions(); }
    void set_ignoreProcessingInstructions(bool on) { settings_.setIgnoreProcessingInstructions(on); }
    bool get_ignoreWhitespace() const { return settings_.ignoreWhitespace(); }
    void set_ignoreWhitespace(bool on) { settings_.setIgnoreWhitespace(on); }
    bool get_prettyPrinting() const { return settings_.prettyPrinting(); }
    void set_prettyPrinting(bool on) { settings_.setPrettyPrinting(on); }
    int32_t get_prettyIndent() const { return settings_.prettyIndent(); }
    // Stored unchanged, a negative indent too.
    void set_prettyIndent(int32_t indent) { settings_.setPrettyIndent(indent); }

    // The class constant length (null; nothing assigns it).
    Atom length() const { return length_; }

    // The classes XML values reach: QName for the names the methods give, and
    // the list class's maker for reads that give lists (set when the builtin
    // classes are made).
    void setCompanions(ClassClosure* qnameClass, XMLListMaker* lists) {
        qnameClass_ = qnameClass;
        lists_ = lists;
    }
    ClassClosure* qnameClass() const { return qnameClass_; }
    XMLListMaker* listMaker() const { return lists_; }

    // ToXML: null raises 1009, undefined 1010; an XML value stays; a
    // one-item list gives its item (another length 1088); any other value's
    // String is parsed: no node gives an empty text, one node that node, more
    // the one element among white space, comments and instructions.
    Atom toXML(Atom value);
    // XML(v): toXML of v, of "" without a usable argument.
    Atom call(int32_t argc, Atom* argv) override;
    // new XML(v): as call, with an XML or list argument copied.
    Atom construct(int32_t argc, Atom* argv) override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

private:
    XMLSettings settings_;
    Atom length_ = nullObjectAtom;
    HXgc::GCRCMember<ClassClosure> qnameClass_;
    XMLListMaker* lists_ = nullptr;
};

} // namespace qvmplus
