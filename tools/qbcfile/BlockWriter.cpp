#include "tools/qbcfile/BlockWriter.h"

#include "tools/qbcfile/ByteOutput.h"

namespace qbc {

namespace {

uint32_t countOf(const std::optional<uint32_t>& override, uint32_t natural) {
    return override ? *override : natural;
}

void writeMultiname(ByteOutput& out, const Multiname& m) {
    out.u8(m.kind);
    switch (m.kind) {
    case mnkind::QName:
    case mnkind::QNameA:
        out.u30(m.ns);
        out.u30(m.name);
        break;
    case mnkind::RTQName:
    case mnkind::RTQNameA:
        out.u30(m.name);
        break;
    case mnkind::RTQNameL:
    case mnkind::RTQNameLA:
        break;
    case mnkind::Multiname:
    case mnkind::MultinameA:
        out.u30(m.name);
        out.u30(m.nsSet);
        break;
    case mnkind::MultinameL:
    case mnkind::MultinameLA:
        out.u30(m.nsSet);
        break;
    case mnkind::TypeName:
        out.u30(m.base);
        out.u30(uint32_t(m.params.size()));
        for (uint32_t p : m.params) out.u30(p);
        break;
    default:
        break; // an unknown kind is written bare (broken fixtures)
    }
}

} // namespace

void BlockWriter::writeTraits(ByteOutput& out, const std::vector<Trait>& traits) {
    out.u30(uint32_t(traits.size()));
    for (const Trait& t : traits) {
        out.u30(t.name);
        uint8_t attrs = t.attributes;
        if (!t.metadata.empty()) attrs |= traitattr::Metadata;
        out.u8(uint8_t((uint8_t(t.kind) & kTraitKindMask) | (attrs << kTraitAttributeShift)));
        switch (t.kind) {
        case TraitKind::Slot:
        case TraitKind::Const:
            out.u30(t.slotId);
            out.u30(t.typeName);
            out.u30(t.valueIndex);
            if (t.valueIndex) out.u8(t.valueKind);
            break;
        case TraitKind::Class:
        case TraitKind::Method:
        case TraitKind::Getter:
        case TraitKind::Setter:
        case TraitKind::Function:
            out.u30(t.slotId);
            out.u30(t.index);
            break;
        default:
            break;
        }
        if (attrs & traitattr::Metadata) {
            out.u30(uint32_t(t.metadata.size()));
            for (uint32_t m : t.metadata) out.u30(m);
        }
    }
}

std::vector<uint8_t> BlockWriter::write(const Block& b) {
    BlockLayout layout;
    return write(b, layout);
}

std::vector<uint8_t> BlockWriter::write(const Block& b, BlockLayout& layout) {
    layout = BlockLayout();
    ByteOutput out;
    const CountOverrides& o = b.overrides;
    out.u32le(b.version);

    out.u30(countOf(o.ints, Block::poolCount(b.ints.size())));
    for (int32_t v : b.ints) out.s32(v);
    out.u30(countOf(o.uints, Block::poolCount(b.uints.size())));
    for (uint32_t v : b.uints) out.u32(v);
    out.u30(countOf(o.doubles, Block::poolCount(b.doubles.size())));
    for (double v : b.doubles) out.d64(v);
    out.u30(countOf(o.strings, Block::poolCount(b.strings.size())));
    for (const std::string& s : b.strings) {
        layout.strings.push_back(uint32_t(out.size()));
        out.u30(uint32_t(s.size()));
        out.raw(s);
    }
    layout.stringsEnd = uint32_t(out.size());
    out.u30(countOf(o.namespaces, Block::poolCount(b.namespaces.size())));
    for (const Namespace& n : b.namespaces) {
        out.u8(n.kind);
        out.u30(n.name);
    }
    out.u30(countOf(o.namespaceSets, Block::poolCount(b.namespaceSets.size())));
    for (const NamespaceSet& s : b.namespaceSets) {
        out.u30(uint32_t(s.namespaces.size()));
        for (uint32_t n : s.namespaces) out.u30(n);
    }
    out.u30(countOf(o.multinames, Block::poolCount(b.multinames.size())));
    for (const Multiname& m : b.multinames) {
        layout.multinames.push_back(uint32_t(out.size()));
        writeMultiname(out, m);
    }
    layout.multinamesEnd = uint32_t(out.size());

    out.u30(countOf(o.methods, uint32_t(b.methods.size())));
    layout.methods.reserve(b.methods.size());
    for (const MethodInfo& m : b.methods) {
        const uint32_t position = uint32_t(out.size());
        out.u30(uint32_t(m.paramTypes.size()));
        out.u30(m.returnType);
        for (uint32_t t : m.paramTypes) out.u30(t);
        out.u30(m.name);
        uint8_t flags = m.flags;
        if (!m.options.empty()) flags |= methodflag::HasOptional;
        if (!m.paramNames.empty()) flags |= methodflag::HasParamNames;
        out.u8(flags);
        layout.methods.push_back({position, m.name, flags});
        if (flags & methodflag::HasOptional) {
            out.u30(uint32_t(m.options.size()));
            for (const OptionalValue& v : m.options) {
                out.u30(v.index);
                out.u8(v.kind);
            }
        }
        if (flags & methodflag::HasParamNames)
            for (uint32_t n : m.paramNames) out.u30(n);
    }
    layout.methodsEnd = uint32_t(out.size());

    out.u30(countOf(o.metadata, uint32_t(b.metadata.size())));
    for (const Metadata& md : b.metadata) {
        out.u30(md.name);
        out.u30(uint32_t(md.items.size()));
        for (const MetadataItem& it : md.items) out.u30(it.key);
        for (const MetadataItem& it : md.items) out.u30(it.value);
    }

    out.u30(countOf(o.classes, uint32_t(b.instances.size())));
    for (const Instance& in : b.instances) {
        out.u30(in.name);
        out.u30(in.superName);
        uint8_t flags = in.flags;
        if (in.protectedNs) flags |= instanceflag::ProtectedNs;
        out.u8(flags);
        if (flags & instanceflag::ProtectedNs) out.u30(in.protectedNs);
        out.u30(uint32_t(in.interfaces.size()));
        for (uint32_t i : in.interfaces) out.u30(i);
        out.u30(in.iinit);
        writeTraits(out, in.traits);
    }
    for (const Class& c : b.classes) {
        out.u30(c.cinit);
        writeTraits(out, c.traits);
    }

    out.u30(countOf(o.scripts, uint32_t(b.scripts.size())));
    for (const Script& s : b.scripts) {
        out.u30(s.init);
        writeTraits(out, s.traits);
    }

    out.u30(countOf(o.bodies, uint32_t(b.bodies.size())));
    for (const MethodBody& body : b.bodies) writeBody(out, body);
    out.raw(b.trailing);
    return std::move(out.bytes());
}

void BlockWriter::writeBody(ByteOutput& out, const MethodBody& body) {
    out.u30(body.method);
    out.u30(body.maxStack);
    out.u30(body.localCount);
    out.u30(body.initScopeDepth);
    out.u30(body.maxScopeDepth);
    out.u30(body.codeLengthOverride ? *body.codeLengthOverride : uint32_t(body.code.size()));
    out.raw(body.code);
    out.u30(uint32_t(body.exceptions.size()));
    for (const ExceptionInfo& e : body.exceptions) {
        out.u30(e.from);
        out.u30(e.to);
        out.u30(e.target);
        out.u30(e.type);
        out.u30(e.varName);
    }
    writeTraits(out, body.traits);
}

std::vector<uint8_t> BlockWriter::writeReference(const std::array<uint8_t, 20>& identifier) {
    ByteOutput out;
    out.u32le(0);
    out.raw(identifier.data(), identifier.size());
    return std::move(out.bytes());
}

} // namespace qbc
