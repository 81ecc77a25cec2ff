// A value on its way between workers: the sender turns a script value into an
// item outside every collected heap, the receiver turns it back into a value
// of its own Toplevel. Whoever holds an item owns it.
#pragma once

#include <cstdint>

#include "gc/SystemAlloc.h"
#include "vm/core/Atom.h"

namespace qvmplus {

class Toplevel;

class ChannelItem {
public:
    virtual ~ChannelItem() = default;
    virtual Atom getAtom(Toplevel* toplevel) = 0;

    static void* operator new(size_t size) { return HXgc::systemMalloc(size); }
    static void operator delete(void* p) { HXgc::systemFree(p); }
};

class BooleanChannelItem : public ChannelItem {
public:
    explicit BooleanChannelItem(bool v) : value(v) {}
    Atom getAtom(Toplevel*) override { return booleanAtom(value); }
    bool value;
};

class IntPtrChannelItem : public ChannelItem {
public:
    explicit IntPtrChannelItem(int32_t v) : value(v) {}
    Atom getAtom(Toplevel*) override { return intToAtom(value); }
    int32_t value;
};

class DoubleChannelItem : public ChannelItem {
public:
    explicit DoubleChannelItem(double v) : value(v) {}
    Atom getAtom(Toplevel* toplevel) override;
    double value;
};

} // namespace qvmplus
