// The class object of XML: it owns the five XML settings of its toplevel,
// which the tree construction, the copy and the printer read, and the
// natives of their static accessors. Construction and calling (the
// conversion to XML) come with the XML object.
#pragma once

#include <cstdint>

#include "vm/classes/XMLSettings.h"
#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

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

private:
    XMLSettings settings_;
    Atom length_ = nullObjectAtom;
};

} // namespace qvmplus
