// The value held by encoded bytes as text in which the named members of
// arrays and dynamic objects and the entries of dictionaries are sorted, and
// references are replaced by what they refer to. Two writings of one value
// give the same text whatever order their hash tables listed those members
// in (that order follows the addresses of the keys, which differ from one
// reading to the next once a collection has run).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qvmplus::qmf3test {

class Canonical {
public:
    explicit Canonical(const std::vector<uint8_t>& bytes) : b_(bytes) {}

    // False when the bytes hold what this cannot put in canonical form: an
    // externalizable object (its body is its class's own), a reference back
    // to an object still being read (a cycle), or bytes that do not parse.
    bool text(std::string& out) {
        try {
            out = value();
            return pos_ == b_.size();
        } catch (const Unreadable&) {
            return false;
        }
    }

private:
    struct Unreadable {};
    struct Traits {
        bool dynamic = false;
        std::string alias;
        std::vector<std::string> sealed;
    };

    uint8_t byte() {
        if (pos_ >= b_.size()) throw Unreadable{};
        return b_[pos_++];
    }
    uint32_t u29() {
        uint32_t v = 0;
        for (int i = 0; i < 3; i++) {
            const uint8_t c = byte();
            if (!(c & 0x80)) return (v << 7) | c;
            v = (v << 7) | (c & 0x7F);
        }
        return (v << 8) | byte();
    }
    std::string raw(size_t n) {
        if (b_.size() - pos_ < n) throw Unreadable{};
        std::string s(b_.begin() + std::ptrdiff_t(pos_), b_.begin() + std::ptrdiff_t(pos_ + n));
        pos_ += n;
        return s;
    }
    static std::string hex(const std::string& s) {
        static const char digits[] = "0123456789ABCDEF";
        std::string out;
        for (unsigned char c : s) {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    }
    std::string string() {
        const uint32_t u = u29();
        if (!(u & 1)) {
            if ((u >> 1) >= strings_.size()) throw Unreadable{};
            return strings_[u >> 1];
        }
        std::string s = raw(u >> 1);
        if (!s.empty()) strings_.push_back(s);
        return s;
    }
    // An object's header: true with *out its text for a reference, false
    // with *bits the inline bits.
    bool reference(uint32_t* bits, std::string* out) {
        const uint32_t u = u29();
        if (u & 1) {
            *bits = u >> 1;
            return false;
        }
        if ((u >> 1) >= objects_.size() || objects_[u >> 1].empty()) throw Unreadable{};
        *out = objects_[u >> 1];
        return true;
    }
    size_t enter() {
        objects_.emplace_back();
        return objects_.size() - 1;
    }
    std::string leave(size_t index, std::string text) {
        objects_[index] = text;
        return text;
    }
    static std::string sorted(std::vector<std::string> items) {
        std::sort(items.begin(), items.end());
        std::string out;
        for (const std::string& item : items) out += item + ";";
        return out;
    }

    std::string value() {
        const uint8_t marker = byte();
        uint32_t bits = 0;
        std::string ref;
        switch (marker) {
        case 0:
            return "u";
        case 1:
            return "n";
        case 2:
            return "f";
        case 3:
            return "t";
        case 4:
            return "i" + std::to_string(u29());
        case 5:
            return "d" + hex(raw(8));
        case 6:
            return "s" + hex(string());
        default:
            break;
        }
        if (marker > 17) throw Unreadable{};
        if (reference(&bits, &ref)) return ref;
        const size_t index = enter();
        switch (marker) {
        case 7:
        case 11:
            return leave(index, "x" + hex(raw(bits)));
        case 8:
            return leave(index, "D" + hex(raw(8)));
        case 12:
            return leave(index, "B" + hex(raw(bits)));
        case 13:
        case 14:
        case 15: {
            const uint8_t fixed = byte();
            return leave(index, "V" + std::to_string(marker) + "/" + std::to_string(fixed) + ":" +
                                    hex(raw(size_t(bits) * (marker == 15 ? 8 : 4))));
        }
        case 16: {
            const uint8_t fixed = byte();
            std::string out = "W" + std::to_string(fixed) + "/" + hex(string()) + "[";
            for (uint32_t i = 0; i < bits; i++) out += value() + ",";
            return leave(index, out + "]");
        }
        case 17: {
            const uint8_t weak = byte();
            std::vector<std::string> entries;
            for (uint32_t i = 0; i < bits; i++) {
                std::string key = value();
                entries.push_back(key + "=" + value());
            }
            return leave(index, "M" + std::to_string(weak) + "{" + sorted(entries) + "}");
        }
        case 9: {
            std::vector<std::string> named;
            for (;;) {
                const std::string key = string();
                if (key.empty()) break;
                named.push_back(hex(key) + "=" + value());
            }
            std::string out = "A{" + sorted(named) + "}[";
            for (uint32_t i = 0; i < bits; i++) out += value() + ",";
            return leave(index, out + "]");
        }
        case 10: {
            Traits traits;
            if (!(bits & 1)) {
                if ((bits >> 1) >= traits_.size()) throw Unreadable{};
                traits = traits_[bits >> 1];
            } else {
                if (bits & 2) throw Unreadable{}; // externalizable
                traits.dynamic = (bits & 4) != 0;
                traits.alias = string();
                for (uint32_t i = 0; i < (bits >> 3); i++) traits.sealed.push_back(string());
                traits_.push_back(traits);
            }
            std::string out = "O" + hex(traits.alias) + "(";
            for (const std::string& name : traits.sealed) out += hex(name) + "=" + value() + ",";
            out += ")";
            if (traits.dynamic) {
                std::vector<std::string> named;
                for (;;) {
                    const std::string key = string();
                    if (key.empty()) break;
                    named.push_back(hex(key) + "=" + value());
                }
                out += "{" + sorted(named) + "}";
            }
            return leave(index, out);
        }
        default:
            throw Unreadable{};
        }
    }

    const std::vector<uint8_t>& b_;
    size_t pos_ = 0;
    std::vector<std::string> strings_;
    // The texts of the objects read so far; empty while one is being read.
    std::vector<std::string> objects_;
    std::vector<Traits> traits_;
};

} // namespace qvmplus::qmf3test
