// Reads rows of XMLList operations (operation, property, argument, XML text;
// tab-separated) on stdin and prints "@@ " and each result, for the
// comparison with the reference E4X engine (compare_lists_with_rhino.py).
#include <iostream>
#include <string>
#include <vector>

#include "vm/classes/QNameClass.h"
#include "vm/classes/XMLClass.h"
#include "vm/classes/XMLListClass.h"
#include "vm/classes/XMLListObject.h"
#include "vm/classes/XMLObject.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/runtime/tests/ObjectFixture.h"

namespace qvmplus {
namespace {

class ListOracle : public ObjectFixture {};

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

TEST_F(ListOracle, AppliesEveryInputLine) {
    VTable* vt = cls("Object")->vtable();
    XMLClass* xmlClass = ClassClosure::make<XMLClass>(vt);
    XMLListClass* listClass = ClassClosure::make<XMLListClass>(vt);
    ClassClosure::make<QNameClass>(vt);
    xmlClass->set_prettyPrinting(false);
    xmlClass->set_ignoreComments(false);
    auto atomOf = [&](const std::string& s) {
        return core->stringFromUTF8(s.data(), int32_t(s.size()))->atom();
    };
    auto value = [&](const std::string& s) {
        if (s.rfind("<>", 0) == 0) return listClass->toXMLList(atomOf(s));
        if (!s.empty() && s[0] == '<') return xmlClass->toXML(atomOf(s));
        return atomOf(s);
    };
    auto items = [&](Atom a) {
        if (XMLObject* x = asXMLObject(a)) return text(x->toXMLString());
        XMLListObject* l = asXMLListObject(a);
        std::string out;
        for (uint32_t i = 0; l && i < l->length(); i++) {
            if (i) out += "|";
            out += text(l->itemAt(i)->toXMLString());
        }
        return out;
    };
    std::string line;
    while (std::getline(std::cin, line)) {
        std::vector<std::string> f = fields(line);
        ASSERT_EQ(f.size(), 4u) << line;
        TryFrame frame(core);
        try {
            XMLObject* x = asXMLObject(xmlClass->toXML(atomOf(f[3])));
            XMLListObject* l = asXMLListObject(x->getPropertyByName(atomOf(f[1])));
            const std::string& op = f[0];
            const std::string& arg = f[2];
            const size_t eq = arg.find('=');
            std::string result;
            if (op == "iset" || op == "nset") {
                l->setPropertyByName(atomOf(arg.substr(0, eq)), value(arg.substr(eq + 1)));
                result = text(x->toXMLString()) + " #" + std::to_string(l->length());
            } else if (op == "idel") {
                l->deletePropertyByName(atomOf(arg));
                result = text(x->toXMLString()) + " #" + std::to_string(l->length());
            } else if (op == "eq") {
                result = core->equals(l->atom(), value(arg)) == trueAtom ? "true" : "false";
            } else if (op == "str") {
                result = text(l->toPrimitiveStringHint());
            } else if (op == "call") {
                auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
                Atom star = atomOf("*");
                if (arg == "hasSimpleContent") result = flag(l->hasSimpleContent());
                if (arg == "hasComplexContent") result = flag(l->hasComplexContent());
                if (arg == "children") result = items(l->children());
                if (arg == "text") result = items(l->text());
                if (arg == "elements") result = items(l->elements(star));
                if (arg == "comments") result = items(l->comments());
                if (arg == "attributes") result = items(l->attributes());
                if (arg == "copy") result = items(l->copy()->atom());
                if (arg == "length") result = std::to_string(l->length());
                if (arg == "nodeKind") result = text(l->nodeKind());
                if (arg == "childIndex") result = std::to_string(l->childIndex());
                if (arg == "toXMLString") result = text(l->toXMLString());
                if (arg == "parent") {
                    Atom p = l->parent();
                    result = p == undefinedAtom ? "undefined" : items(p);
                }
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
