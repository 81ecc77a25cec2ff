// Holds the player library and the builtin block to the member table of
// lib/ScriptMembers.txt: every member a class of the table declares must be
// bound by the built class (its own or inherited), as a method, getter,
// setter, getter and setter, constant or variable as the table says, and
// at the API level it names. A class or member the table marks as waiting
// (its class comes with later work) must still be missing; the waiting ones
// are counted and printed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lib/PlayerLibrary.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/tests/CoreTestSupport.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/core/Namespace.h"
#include "vm/core/QvmCore.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {
namespace {

using qvmplus::Traits;
using qvmplus::TraitsBindings;
namespace binding = qvmplus::binding;

// One row of the table.
struct MemberRow {
    std::string kind; // method, get, set, getset, const, var
    std::string name;
    bool isStatic = false;
    bool isPrivate = false; // declared private: found in any namespace
    int api = 0;            // 0: no API mark
    std::string waiting;
    int line = 0;
};

struct ClassRow {
    std::string name; // package:Name, or Name in the top-level package
    std::string waiting;
    std::vector<MemberRow> members;
    int line = 0;
};

struct MemberTable {
    std::vector<ClassRow> classes;
    std::vector<std::string> errors; // lines that cannot be read
};

// The table's text: "class NAME [waiting=...]" starts a class, each
// indented "KIND NAME [static] [private] [api=N] [version=V] [waiting=...]"
// is one of its members; "#" starts a comment. A waiting reason runs to the
// end of the line. The version mark is kept as the tables give it; the VM
// gates by API marks only.
MemberTable readMemberTable(std::istream& in) {
    MemberTable table;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        const size_t hash = text.find('#');
        if (hash != std::string::npos) text.resize(hash);
        std::string waiting;
        const size_t mark = text.find("waiting=");
        if (mark != std::string::npos) {
            waiting = text.substr(mark + 8);
            text.resize(mark);
            if (waiting.empty()) waiting = "?";
        }
        std::istringstream words(text);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        const std::string where = "line " + std::to_string(number);
        if (w[0] == "class") {
            if (w.size() != 2) table.errors.push_back(where + ": class NAME expected");
            table.classes.push_back(ClassRow{w.size() > 1 ? w[1] : "", waiting, {}, number});
            continue;
        }
        static const char* const kKinds[] = {"method", "get", "set", "getset", "const", "var"};
        bool known = false;
        for (const char* k : kKinds) known = known || w[0] == k;
        if (!known || w.size() < 2 || table.classes.empty()) {
            table.errors.push_back(where + ": KIND NAME of a class expected");
            continue;
        }
        MemberRow row{w[0], w[1], false, false, 0, waiting, number};
        for (size_t i = 2; i < w.size(); ++i) {
            if (w[i] == "static")
                row.isStatic = true;
            else if (w[i] == "private")
                row.isPrivate = true;
            else if (w[i].rfind("api=", 0) == 0)
                row.api = std::atoi(w[i].c_str() + 4);
            else if (w[i].rfind("version=", 0) != 0)
                table.errors.push_back(where + ": unknown mark " + w[i]);
        }
        if (row.api != 0 && (row.api < 660 || row.api > 694))
            table.errors.push_back(where + ": API mark outside 660 to 694");
        table.classes.back().members.push_back(row);
    }
    return table;
}

std::string utf8(qvmplus::String* s) {
    return s ? std::string(qvmplus::UTF8StringCopy(s).c_str()) : std::string();
}

// The class types of both blocks by qualified name.
std::map<std::string, Traits*> classTypes(qvmplus::QvmCore* core, qvmplus::PoolObject* player) {
    std::map<std::string, Traits*> out;
    for (qvmplus::PoolObject* pool : {core->builtinPool, player}) {
        if (!pool) continue;
        for (Traits* t : pool->classes) {
            if (!t || !t->itraits) continue;
            const std::string uri = t->itraits->ns ? utf8(t->itraits->ns->uri()) : "";
            const std::string name = utf8(t->itraits->name.get());
            out.emplace(uri.empty() ? name : uri + ":" + name, t);
        }
    }
    return out;
}

// What a binding is, in the table's words.
std::string kindOfBinding(uint32_t b) {
    switch (binding::kindOf(b)) {
    case binding::kMethod:
        return "method";
    case binding::kVarSlot:
        return "var";
    case binding::kConstSlot:
        return "const";
    case binding::kGetter:
        return "get";
    case binding::kSetter:
        return "set";
    case binding::kGetSet:
        return "getset";
    default:
        return "none";
    }
}

struct Found {
    uint32_t binding = 0;
    const qvmplus::Namespace* ns = nullptr;
};

bool kindFits(uint32_t b, const std::string& want) {
    const uint32_t k = binding::kindOf(b);
    if (want == "get") return binding::hasGetter(b);
    if (want == "set") return binding::hasSetter(b);
    if (want == "getset") return k == binding::kGetSet;
    if (want == "method") return k == binding::kMethod;
    if (want == "const") return k == binding::kConstSlot;
    return k == binding::kVarSlot;
}

// The binding of name on t, its own or its bases' (the most derived type
// that binds the name), in a public (package or interface) namespace, or in
// any namespace for a private member. Of several bindings of the name (a
// getter and a setter at two API levels), the one of the wanted kind.
Found findMember(Traits* t, const std::string& name, const std::string& want, bool anyNamespace) {
    for (TraitsBindings* b = t ? t->getBindings() : nullptr; b; b = b->base.get()) {
        Found exact, fitting, first;
        for (const auto& [key, entry] : b->table) {
            if (!entry.name || !entry.ns || utf8(entry.name) != name) continue;
            if (!anyNamespace && entry.ns->kind() != qvmplus::Namespace::kPublic) continue;
            const Found here{entry.binding, entry.ns};
            if (!exact.binding && kindOfBinding(entry.binding) == want) exact = here;
            if (!fitting.binding && kindFits(entry.binding, want)) fitting = here;
            if (!first.binding) first = here;
        }
        if (first.binding) return exact.binding ? exact : fitting.binding ? fitting : first;
    }
    return {};
}

struct CheckResult {
    std::vector<std::string> problems;
    int waitingClasses = 0;
    int waitingMembers = 0;
    int checkedClasses = 0;
    int checkedMembers = 0;
};

CheckResult checkMembers(PlayerQvmCore* core, const MemberTable& table) {
    CheckResult r;
    for (const std::string& e : table.errors) r.problems.push_back("table " + e);
    const std::map<std::string, Traits*> types = classTypes(core, core->playerPool());
    for (const ClassRow& c : table.classes) {
        auto it = types.find(c.name);
        Traits* ctraits = it == types.end() ? nullptr : it->second;
        if (!c.waiting.empty()) {
            if (ctraits)
                r.problems.push_back(c.name + ": the class is in the library now; its waiting mark goes");
            else
                ++r.waitingClasses;
            continue;
        }
        if (!ctraits) {
            r.problems.push_back(c.name + ": the class is missing");
            continue;
        }
        ++r.checkedClasses;
        for (const MemberRow& m : c.members) {
            const Found f =
                findMember(m.isStatic ? ctraits : ctraits->itraits.get(), m.name, m.kind, m.isPrivate);
            const std::string who = c.name + (m.isStatic ? "." : "#") + m.name;
            if (!m.waiting.empty()) {
                if (f.binding)
                    r.problems.push_back(who + ": the member is in the library now; its waiting mark goes");
                else
                    ++r.waitingMembers;
                continue;
            }
            ++r.checkedMembers;
            if (!f.binding) {
                r.problems.push_back(who + ": missing (" + m.kind + ")");
                continue;
            }
            const std::string kind = kindOfBinding(f.binding);
            if (m.kind == "getset" && (kind == "get" || kind == "set"))
                r.problems.push_back(
                    who + ": " +
                    (kind == "get" ? "a getter without its setter" : "a setter without its getter"));
            else if (!kindFits(f.binding, m.kind))
                r.problems.push_back(who + ": a " + kind + ", not a " + m.kind);
            // An unmarked name of a versioned package is the VM's own until a
            // mark opens it to a level; 660, every level, is what the tables
            // give where they state no mark.
            const int32_t unmarked = core->isVersionedUri(f.ns->uri())
                                         ? qvmplus::QvmCore::kApiVmInternal
                                         : qvmplus::QvmCore::apiVersionFor(0, core->apiSeries());
            auto levelOf = [&](int api) {
                return api == 0 || api == 660 ? unmarked
                                              : qvmplus::QvmCore::apiVersionFor(api - 660, core->apiSeries());
            };
            const int32_t wanted = levelOf(m.api);
            const int32_t bound = f.ns->apiVersion();
            // A getter and its setter share one binding, at one level: where
            // the tables mark the two apart, either mark will do.
            bool sibling = false;
            if (m.kind == "get" || m.kind == "set")
                for (const MemberRow& o : c.members)
                    if (o.name == m.name && o.isStatic == m.isStatic &&
                        o.kind == (m.kind == "get" ? "set" : "get"))
                        sibling = sibling || levelOf(o.api) == bound;
            const bool base = m.api == 0 || m.api == 660;
            if (bound != wanted && !(base && bound == 0) && !sibling)
                r.problems.push_back(who + ": bound at API level " + std::to_string(bound) + ", not " +
                                     (base ? std::string("unmarked") : std::to_string(m.api)) + " (level " +
                                     std::to_string(wanted) + ")");
        }
    }
    return r;
}

class PlainToplevelFactory : public PlayerToplevelFactory {
public:
    qvmplus::Toplevel* createToplevel(PlayerQvmCore* core, qvmplus::QbcEnv* env) override {
        return qvmplus::Toplevel::create(core, env);
    }
    qvmplus::ScriptObject* constructStage(PlayerQvmCore*, qvmplus::Toplevel*) override { return nullptr; }
};

class MemberTableTest : public CorePlayerTest {
protected:
    // Runs fn with a player's VM core over both blocks.
    template <class F>
    void withCore(F fn) {
        ASSERT_TRUE(enterPlayer(*player(), [&] {
            auto* core = new PlayerQvmCore(player(), gc, true, &playerLibrary(), &factory);
            player()->adoptVmCore(core);
            core->toplevelForPlayer(nullptr);
            fn(core);
        }));
    }
    PlainToplevelFactory factory;
};

TEST_F(MemberTableTest, TheLibraryHasEveryMemberOfTheTable) {
    std::ifstream in(NIMBRA_MEMBER_TABLE);
    ASSERT_TRUE(in) << "cannot read " << NIMBRA_MEMBER_TABLE;
    const MemberTable table = readMemberTable(in);
    withCore([&](PlayerQvmCore* core) {
        const CheckResult r = checkMembers(core, table);
        for (const std::string& p : r.problems) ADD_FAILURE() << p;
        std::cout << r.checkedClasses << " classes with " << r.checkedMembers << " members checked; "
                  << r.waitingClasses << " classes and " << r.waitingMembers
                  << " members waiting for the work that brings them\n";
        EXPECT_GT(r.checkedClasses, 0);
    });
}

// The check itself: a planted missing member, a member of the wrong kind, a
// getter without its setter, a wrong API level, a missing class and stale
// waiting marks each fail, naming class and member.
TEST_F(MemberTableTest, TheCheckNamesWhatTheLibraryLacks) {
    std::istringstream text("class vantel.display:DisplayObject\n"
                            "  getset x\n"
                            "  get plantedMissingMember\n"
                            "  method alpha\n"
                            "  getset stage\n"
                            "  getset cacheAsBitmapMatrix api=670\n"
                            "  get x waiting=a stale mark\n"
                            "class vantel.display:NoSuchClass\n"
                            "  method anything\n"
                            "class vantel.display:BlendMode waiting=stale\n"
                            "class vantel.display:StageAlign\n"
                            "  const TOP static\n"
                            "  frobnicate TOP\n");
    const MemberTable table = readMemberTable(text);
    withCore([&](PlayerQvmCore* core) {
        const CheckResult r = checkMembers(core, table);
        const std::vector<std::string> wanted = {
            "table line 13: KIND NAME of a class expected",
            "vantel.display:DisplayObject#plantedMissingMember: missing (get)",
            "vantel.display:DisplayObject#alpha: a getset, not a method",
            "vantel.display:DisplayObject#stage: a getter without its setter",
            "vantel.display:DisplayObject#cacheAsBitmapMatrix: bound at API level",
            "vantel.display:DisplayObject#x: the member is in the library now; its waiting mark goes",
            "vantel.display:NoSuchClass: the class is missing",
            "vantel.display:BlendMode: the class is in the library now; its waiting mark goes",
        };
        EXPECT_EQ(r.problems.size(), wanted.size());
        for (size_t i = 0; i < wanted.size() && i < r.problems.size(); ++i)
            EXPECT_EQ(r.problems[i].substr(0, wanted[i].size()), wanted[i]) << r.problems[i];
    });
}

// Not a test: with NIMBRA_DUMP_MEMBERS set, prints every class of both
// blocks with its public members in the table's form (a starting point when
// a new class gets its rows; the rows themselves come from its tables).
TEST_F(MemberTableTest, DumpWhenAsked) {
    if (!std::getenv("NIMBRA_DUMP_MEMBERS")) return;
    withCore([&](PlayerQvmCore* core) {
        const int32_t series = core->apiSeries();
        auto apiMark = [&](const qvmplus::Namespace* ns) {
            for (int k = 1; k < 34; ++k)
                if (qvmplus::QvmCore::apiVersionFor(k, series) == ns->apiVersion())
                    return " api=" + std::to_string(660 + k);
            return std::string();
        };
        for (const auto& [name, t] : classTypes(core, core->playerPool())) {
            std::cout << "class " << name << "\n";
            for (Traits* side : {t->itraits.get(), t}) {
                TraitsBindings* b = side ? side->getBindings() : nullptr;
                if (!b) continue;
                for (const auto& [key, e] : b->table) {
                    if (!e.name || !e.ns) continue;
                    const bool isPrivate = e.ns->kind() == qvmplus::Namespace::kPrivate;
                    if (e.ns->kind() != qvmplus::Namespace::kPublic && !isPrivate) continue;
                    std::cout << "  " << kindOfBinding(e.binding) << " " << utf8(e.name)
                              << (side == t ? " static" : "") << (isPrivate ? " private" : "")
                              << apiMark(e.ns) << "\n";
                }
            }
        }
    });
}

} // namespace
} // namespace player::testing
