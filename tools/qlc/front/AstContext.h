// The arena that owns the nodes, lists and strings of one parsed file. It
// frees everything at once when destroyed; nodes are never freed singly.
#pragma once

#include <memory_resource>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "tools/qlc/front/Ast.h"

namespace qlc {

class AstContext {
public:
    AstContext() : arena_(64 * 1024) {}
    AstContext(const AstContext&) = delete;
    AstContext& operator=(const AstContext&) = delete;

    template <class T>
    T* make(SourceLoc loc) {
        static_assert(std::is_trivially_destructible_v<T>, "arena nodes are never destroyed");
        T* n = new (arena_.allocate(sizeof(T), alignof(T))) T();
        n->loc = loc;
        n->endOffset = loc.offset;
        return n;
    }

    template <class T>
    NodeList<T> list(const std::vector<T*>& items) {
        if (items.empty()) return {};
        auto* p = static_cast<T**>(arena_.allocate(items.size() * sizeof(T*), alignof(T*)));
        std::copy(items.begin(), items.end(), p);
        return NodeList<T>(p, items.size());
    }

    template <class T>
    std::span<const T> array(const std::vector<T>& items) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (items.empty()) return {};
        auto* p = static_cast<T*>(arena_.allocate(items.size() * sizeof(T), alignof(T)));
        std::copy(items.begin(), items.end(), p);
        return std::span<const T>(p, items.size());
    }

    std::string_view copy(std::string_view s) {
        if (s.empty()) return {};
        auto* p = static_cast<char*>(arena_.allocate(s.size(), 1));
        std::copy(s.begin(), s.end(), p);
        return std::string_view(p, s.size());
    }

private:
    std::pmr::monotonic_buffer_resource arena_;
};

} // namespace qlc
