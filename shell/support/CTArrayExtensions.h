// Helpers on arrays the shell uses: the addresses of elements as text,
// text split into lines, and a stack.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ctshell {

// Each address as lower-case hexadecimal digits at pointer width, followed
// by a blank, for any number of elements.
std::string hexString(std::span<const void* const> elements);

// The pieces of the text between "\n", empty pieces left out.
std::vector<std::string> linesInString(const std::string& text);
// linesInString of a file of the main bundle (UTF-8, or UTF-16 with a
// byte-order mark); nullopt when it cannot be read or decoded, or its name
// climbs out of the bundle.
std::optional<std::vector<std::string>> linesInBundleFile(const std::string& name);

// A stack over a vector of shared objects.
template <class T>
void pushObject(std::vector<std::shared_ptr<T>>& stack, std::shared_ptr<T> object) {
    stack.push_back(std::move(object));
}
// The last object, or null.
template <class T>
std::shared_ptr<T> topObject(const std::vector<std::shared_ptr<T>>& stack) {
    return stack.empty() ? nullptr : stack.back();
}
// The last object, taken off the stack (the caller now holds it), or null.
template <class T>
std::shared_ptr<T> popRetainedObject(std::vector<std::shared_ptr<T>>& stack) {
    if (stack.empty()) return nullptr;
    std::shared_ptr<T> last = std::move(stack.back());
    stack.pop_back();
    return last;
}

} // namespace ctshell
