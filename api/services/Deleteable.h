// Objects that live until the application runtime ends and are then freed:
// each registers itself at construction in one process-wide list, and the
// runtime's teardown deletes every one still listed, then the list.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace player::runtime {

class Deleteable {
public:
    Deleteable();
    virtual ~Deleteable();
    Deleteable(const Deleteable&) = delete;
    Deleteable& operator=(const Deleteable&) = delete;
};

// Deletes every registered object in registration order, then frees the
// list. An object deleted earlier by its owner has left the list already.
void deleteAllDeleteables();
// How many objects are registered (diagnostics and tests).
size_t deleteableCount();

// A value owned until the runtime's teardown.
template <class T>
class DeleteableHolder : public Deleteable {
public:
    explicit DeleteableHolder(T value) : value_(std::move(value)) {}
    T& value() { return value_; }

private:
    T value_;
};

} // namespace player::runtime
