// The VM's side of the property-access comparison (compare_access_with_rhino.py):
// reads lines "OP<TAB>NAME<TAB>VALUE<TAB>SOURCE" from stdin, applies the
// operation to XML(SOURCE) with pretty printing off and writes "@@ " and the
// result: the items of a list read joined by "|", "SELF" for the value itself,
// the value's text after a change, true/false for a test, or ERROR.
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "vm/classes/XMLClass.h"
#include "vm/classes/XMLObject.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/runtime/tests/ObjectFixture.h"

namespace qvmplus {
namespace {

class Lists : public XMLListMaker {
public:
    XMLClass* xml = nullptr;
    std::map<Atom, std::vector<E4XNode*>> nodesOf;
    Atom makeList(XMLObject*, const Multiname*, E4XNode* const* nodes, uint32_t count) override {
        ScriptObject* list = ScriptObject::create(xml->toplevel()->objectClass()->ivtable(), nullptr);
        nodesOf[list->atom()] = std::vector<E4XNode*>(nodes, nodes + count);
        return list->atom();
    }
    bool listNodes(Atom value, std::vector<E4XNode*>* nodes) override {
        auto it = nodesOf.find(value);
        if (it == nodesOf.end()) return false;
        if (nodes) *nodes = it->second;
        return true;
    }
    Atom listItem(Atom list, uint32_t index) override {
        return XMLObject::create(xml, nodesOf.at(list).at(index))->atom();
    }
    Atom copyList(Atom list) override {
        std::vector<E4XNode*> copies;
        for (E4XNode* n : nodesOf.at(list)) copies.push_back(XMLObject::create(xml, n)->copyNode()->node());
        return makeList(nullptr, nullptr, copies.data(), uint32_t(copies.size()));
    }
};

class AccessOracle : public ObjectFixture {};

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == '\t' && out.size() < 4)
            out.emplace_back();
        else
            out.back().push_back(c);
    }
    return out;
}

TEST_F(AccessOracle, AppliesEveryInputLine) {
    XMLClass* xmlClass = ClassClosure::make<XMLClass>(cls("Object")->vtable());
    xmlClass->set_prettyPrinting(false);
    Lists lists;
    lists.xml = xmlClass;
    xmlClass->setCompanions(nullptr, &lists);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::vector<std::string> f = fields(line);
        ASSERT_EQ(f.size(), 4u) << line;
        auto atomOf = [&](const std::string& s) {
            return core->stringFromUTF8(s.data(), int32_t(s.size()))->atom();
        };
        auto printList = [&](Atom list) {
            if (list == undefinedAtom) return std::string("undefined");
            std::string out;
            for (E4XNode* n : lists.nodesOf.at(list)) {
                if (!out.empty()) out += "|";
                out += text(XMLObject::create(xmlClass, n)->toXMLString());
            }
            return out;
        };
        TryFrame frame(core);
        try {
            auto* x = static_cast<XMLObject*>(QvmCore::atomToScriptObject(xmlClass->toXML(atomOf(f[3]))));
            const std::string& op = f[0];
            Atom name = atomOf(f[1]);
            std::string result;
            if (op == "get") {
                Atom r = x->getPropertyByName(name);
                result = r == x->atom() ? "SELF" : printList(r);
            } else if (op == "set") {
                x->setPropertyByName(name, atomOf(f[2]));
                result = text(x->toXMLString());
            } else if (op == "delete") {
                x->deletePropertyByName(name);
                result = text(x->toXMLString());
            } else if (op == "has") {
                result = x->hasPropertyByName(name) ? "true" : "false";
            } else if (op == "desc") {
                result = printList(x->descendants(name));
            } else if (op == "call") {
                Atom r = x->callPropertyByMultiname(
                    Multiname(core->internFromUTF8(f[1].data(), int32_t(f[1].size())),
                              core->publicNamespace()),
                    0, &name);
                result = text(core->atomToString(r));
            }
            std::cout << "@@ " << result << "\n";
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            std::cout << "@@ ERROR\n";
        }
    }
}

} // namespace
} // namespace qvmplus
