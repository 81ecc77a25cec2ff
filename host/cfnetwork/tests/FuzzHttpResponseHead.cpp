// Response header lines of any bytes, split at each LF as the connection
// hands them over: a complete head has a final status and named fields.
#include <cstdint>
#include <cstdlib>

#include "host/cfnetwork/HttpMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hostcfnet::HttpResponseHeadReader reader;
    const char* text = reinterpret_cast<const char*>(data);
    size_t begin = 0;
    while (begin < size) {
        size_t end = begin;
        while (end < size && text[end] != '\n') ++end;
        if (end < size) ++end;
        const auto result = reader.addLine(text + begin, end - begin);
        if (result == hostcfnet::HttpResponseHeadReader::Result::Malformed) break;
        if (result == hostcfnet::HttpResponseHeadReader::Result::Complete) {
            const hostcfnet::HttpMessage& head = reader.head();
            if (head.status() < 200 || head.status() > 999) std::abort();
            for (const auto& field : head.allFields())
                if (field.first.empty()) std::abort();
            reader.reset();
        }
        begin = end;
    }
    return 0;
}
