// Small blocks built through the model, shared by the qbcfile tests.
#pragma once

#include "tools/qbcfile/Block.h"
#include "tools/qbcfile/PoolBuilder.h"
#include "vm/qbcformat/Opcodes.h"

namespace qbc::testing {

// One script whose init method returns: the smallest block the VM runs.
inline Block minimalBlock() {
    Block b;
    PoolBuilder p(b);
    b.methods.push_back(MethodInfo{});
    uint32_t name = p.qname("", "main");
    Script s;
    s.init = 0;
    Trait t;
    t.name = name;
    t.kind = TraitKind::Slot;
    s.traits.push_back(t);
    b.scripts.push_back(s);
    MethodBody body;
    body.method = 0;
    body.maxStack = 1;
    body.localCount = 1;
    body.initScopeDepth = 0;
    body.maxScopeDepth = 1;
    body.code = {qvmplus::OP_getlocal0, qvmplus::OP_pushscope, qvmplus::OP_returnvoid};
    b.bodies.push_back(body);
    return b;
}

// A block with an entry of every pool kind, every multiname and trait kind,
// optional values, parameter names, metadata, an interface, a class with a
// protected namespace, exception handlers and activation traits.
inline Block fullBlock() {
    Block b;
    b.version = kVersion47_12;
    PoolBuilder p(b);
    p.intIndex(-5);
    p.intIndex(0x7FFFFFFF);
    p.uintIndex(0xFFFFFFFFu);
    p.doubleIndex(1.5);
    p.doubleIndex(-0.0);
    uint32_t pub = p.ns(nskind::PackageNamespace, "");
    uint32_t pkg = p.ns(nskind::PackageNamespace, "game.tiles");
    uint32_t priv = p.newNamespace(nskind::Private, p.string("Board.as$1"));
    uint32_t prot = p.ns(nskind::Protected, "game.tiles:Board");
    uint32_t internal = p.ns(nskind::PackageInternal, "game.tiles");
    p.ns(nskind::Namespace, "http://example.org/ns");
    p.ns(nskind::Explicit, "game.tiles");
    p.ns(nskind::StaticProtected, "game.tiles:Board");
    uint32_t set = p.nsSet({pub, pkg, internal});
    p.nsSet({});

    uint32_t objectName = p.qname(pub, p.string("Object"));
    uint32_t intName = p.qname(pub, p.string("int"));
    uint32_t vectorName = p.qname(p.ns(nskind::PackageNamespace, "__QL3__.vec"), p.string("Vector"));
    uint32_t boardName = p.qname(pkg, p.string("Board"));
    uint32_t movableName = p.qname(pkg, p.string("Movable"));
    uint32_t tilesName = p.qname(priv, p.string("tiles"));
    uint32_t moveName = p.qname(pkg, p.string("move"));
    uint32_t sizeName = p.qname(pub, p.string("size"));
    uint32_t countName = p.qname(pub, p.string("count"));
    uint32_t eName = p.qname(pub, p.string("e"));
    Multiname m;
    m.kind = mnkind::QNameA;
    m.ns = pub;
    m.name = p.string("id");
    p.multiname(m);
    m = {};
    m.kind = mnkind::RTQName;
    m.name = p.string("late");
    p.multiname(m);
    m.kind = mnkind::RTQNameA;
    p.multiname(m);
    m = {};
    m.kind = mnkind::RTQNameL;
    p.multiname(m);
    m.kind = mnkind::RTQNameLA;
    p.multiname(m);
    m = {};
    m.kind = mnkind::Multiname;
    m.name = p.string("trace");
    m.nsSet = set;
    p.multiname(m);
    m.kind = mnkind::MultinameA;
    p.multiname(m);
    m = {};
    m.kind = mnkind::MultinameL;
    m.nsSet = set;
    p.multiname(m);
    m.kind = mnkind::MultinameLA;
    p.multiname(m);
    uint32_t vecInt = p.typeName(vectorName, intName);
    p.typeName(vectorName, vecInt); // a typename parameter may be a typename
    p.typeName(vectorName, 0);

    // Methods: 0 script init, 1 Movable iinit, 2 Movable cinit, 3 Board
    // iinit, 4 Board cinit, 5 move, 6 a closure with an activation, 7 get size.
    for (int i = 0; i < 8; i++) b.methods.push_back(MethodInfo{});
    MethodInfo& move = b.methods[5];
    move.returnType = intName;
    move.paramTypes = {intName, intName, 0};
    move.name = p.string("move");
    move.flags = methodflag::NeedRest;
    move.options = {{p.intIndex(-5), valuekind::Int}, {0, valuekind::Null}};
    move.paramNames = {p.string("dx"), p.string("dy"), p.string("how")};
    b.methods[6].flags = methodflag::NeedActivation | methodflag::NeedArguments;
    b.methods[7].returnType = intName;

    Metadata md;
    md.name = p.string("Event");
    md.items = {{p.string("name"), p.string("moved")}, {0, p.string("bare")}};
    b.metadata.push_back(md);
    b.metadata.push_back(Metadata{p.string("Deprecated"), {}});

    Instance movable;
    movable.name = movableName;
    movable.flags = instanceflag::Interface;
    movable.iinit = 1;
    b.instances.push_back(movable);
    b.classes.push_back(Class{2, {}});

    Instance board;
    board.name = boardName;
    board.superName = objectName;
    board.flags = instanceflag::Sealed | instanceflag::Final;
    board.protectedNs = prot;
    board.interfaces = {movableName};
    board.iinit = 3;
    Trait slot;
    slot.name = tilesName;
    slot.kind = TraitKind::Slot;
    slot.slotId = 1;
    slot.typeName = vecInt;
    board.traits.push_back(slot);
    Trait method;
    method.name = moveName;
    method.kind = TraitKind::Method;
    method.attributes = traitattr::Final;
    method.slotId = 2;
    method.index = 5;
    method.metadata = {0};
    board.traits.push_back(method);
    Trait getter;
    getter.name = sizeName;
    getter.kind = TraitKind::Getter;
    getter.attributes = traitattr::Override;
    getter.index = 7;
    board.traits.push_back(getter);
    b.instances.push_back(board);
    Class boardClass{4, {}};
    Trait constant;
    constant.name = countName;
    constant.kind = TraitKind::Const;
    constant.slotId = 1;
    constant.typeName = intName;
    constant.valueIndex = p.intIndex(0x7FFFFFFF);
    constant.valueKind = valuekind::Int;
    boardClass.traits.push_back(constant);
    Trait cls; // a class trait may name an earlier class
    cls.name = movableName;
    cls.kind = TraitKind::Class;
    cls.index = 0;
    boardClass.traits.push_back(cls);
    b.classes.push_back(boardClass);

    Script script;
    script.init = 0;
    Trait c0 = cls;
    c0.slotId = 1;
    Trait c1 = cls;
    c1.name = boardName;
    c1.index = 1;
    c1.slotId = 2;
    c1.metadata = {1};
    script.traits = {c0, c1};
    b.scripts.push_back(script);

    using namespace qvmplus;
    for (uint32_t i : {0u, 1u, 2u, 3u, 4u, 5u, 7u}) {
        MethodBody body;
        body.method = i;
        body.maxStack = 1;
        body.localCount = 1 + uint32_t(b.methods[i].paramTypes.size()) + (i == 5 ? 1 : 0);
        body.maxScopeDepth = 1;
        body.code = {OP_getlocal0, OP_pushscope, OP_returnvoid};
        b.bodies.push_back(body);
    }
    MethodBody closure;
    closure.method = 6;
    closure.maxStack = 2;
    closure.localCount = 3;
    closure.initScopeDepth = 1;
    closure.maxScopeDepth = 3;
    closure.code = {OP_getlocal0,   OP_pushscope, OP_newactivation, OP_dup,
                    OP_setlocal2,   OP_pushscope, OP_pushbyte,      7,
                    OP_returnvalue, OP_getlocal0, OP_throw};
    closure.exceptions = {{0, 8, 9, intName, eName}, {2, 3, 9, 0, 0}};
    Trait actSlot;
    actSlot.name = eName;
    actSlot.kind = TraitKind::Slot;
    actSlot.slotId = 1;
    actSlot.valueIndex = p.string("none");
    actSlot.valueKind = valuekind::Utf8;
    closure.traits = {actSlot};
    b.bodies.push_back(closure);
    b.trailing = {0xDE, 0xAD};
    return b;
}

} // namespace qbc::testing
