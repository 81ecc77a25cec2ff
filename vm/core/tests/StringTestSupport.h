// A collector entered for the test and a string core with its shared
// strings, plus helpers to read a String's text.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gc/tests/CollectorTestSupport.h"
#include "vm/core/String.h"
#include "vm/core/StringCore.h"

namespace qvmplus {

class StringTest : public HXgc::CollectorTest {
protected:
    void SetUp() override {
        CollectorTest::SetUp();
        core.emplace(gc);
        core->initSharedStrings();
    }
    void TearDown() override {
        core.reset();
        CollectorTest::TearDown();
    }
    HXgc::GCConfig collectorConfig() override {
        HXgc::GCConfig config;
        config.lowerLimitPages = 100000; // collections only where a test asks
        return config;
    }

    String* latin1(const char* text) { return String::fromLatin1(&*core, text, -1, 0, false); }
    String* utf16(std::u16string text) {
        return String::fromUTF16(&*core, text.data(), int32_t(text.size()), 1, false, false);
    }
    String* utf8(const std::string& bytes, int32_t width = -1, bool isStatic = false, bool strict = false) {
        return String::fromUTF8(&*core, bytes.data(), int32_t(bytes.size()), width, isStatic, strict);
    }
    static std::vector<char16_t> units(const String* s) {
        std::vector<char16_t> out;
        for (int32_t i = 0; i < s->length(); ++i) out.push_back(s->codeUnitAt(i));
        return out;
    }
    static std::u16string text(const String* s) {
        std::u16string out;
        for (int32_t i = 0; i < s->length(); ++i) out.push_back(s->codeUnitAt(i));
        return out;
    }
    static uint32_t refCount(const String* s) { return s->refCount(); }
    static uint32_t usable(const void* block) { return HXgc::GCBlockHeader::of(block)->size; }

    std::optional<StringCore> core;
};

} // namespace qvmplus
