#include "host/foundation/PropertyList.h"
#include "bytes/ByteOrder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "escapes/XmlEscapes.h"
#include "host/foundation/ExpatLimits.h"

namespace hostfoundation {

const PropertyValue* PropertyValue::find(const std::string& key) const {
    const Dictionary* members = dictionary();
    if (!members) return nullptr;
    auto found = members->find(key);
    return found == members->end() ? nullptr : &found->second;
}

namespace {

// ---- dates: whole days from 1970 in the proleptic Gregorian calendar

int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = int64_t(yoe) + era * 400 + (*m <= 2);
}

constexpr double kSeconds1970To2001 = 978307200.0;

bool parseDate(const std::string& text, PropertyDate* out) {
    int year, month, day, hour, minute, second, used = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
                    &used) != 6 ||
        used != 19)
        return false;
    double fraction = 0;
    size_t at = 19;
    if (at < text.size() && text[at] == '.') {
        size_t begin = at;
        ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        if (at == begin + 1) return false;
        fraction = std::strtod(text.substr(begin, at - begin).c_str(), nullptr);
    }
    if (at + 1 != text.size() || text[at] != 'Z') return false;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return false;
    int64_t days = daysFromCivil(year, unsigned(month), unsigned(day));
    double unix = double(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second + fraction;
    out->absolute = unix - kSeconds1970To2001;
    return true;
}

std::string formatDate(const PropertyDate& date) {
    // Whole seconds, as the format has them.
    double unix = std::floor(date.absolute + kSeconds1970To2001);
    int64_t seconds = int64_t(unix);
    int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    int64_t inDay = seconds - days * 86400;
    int64_t y;
    unsigned m, d;
    civilFromDays(days, &y, &m, &d);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", (long long)y, m, d,
                  (long long)(inDay / 3600), (long long)(inDay / 60 % 60), (long long)(inDay % 60));
    return text;
}

// ---- base64

int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool decodeBase64(const std::string& text, PropertyValue::Data* out) {
    uint32_t bits = 0;
    int count = 0, padding = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        int digit = base64Digit(c);
        if (digit < 0 || padding) return false;
        bits = (bits << 6) | uint32_t(digit);
        if (++count == 4) {
            out->push_back(uint8_t(bits >> 16));
            out->push_back(uint8_t(bits >> 8));
            out->push_back(uint8_t(bits));
            bits = 0;
            count = 0;
        }
    }
    if (count == 1 || padding > 2) return false;
    if (count == 2) out->push_back(uint8_t(bits >> 4));
    if (count == 3) {
        out->push_back(uint8_t(bits >> 10));
        out->push_back(uint8_t(bits >> 2));
    }
    return true;
}

std::string encodeBase64(const PropertyValue::Data& data) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        uint32_t v = bytes::loadBe24(&data[i]);
        for (int s = 18; s >= 0; s -= 6) out += digits[(v >> s) & 63];
    }
    if (i + 1 == data.size()) {
        uint32_t v = uint32_t(data[i]) << 16;
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == data.size()) {
        uint32_t v = uint32_t(bytes::loadBe16(&data[i])) << 8;
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

bool isBlank(const std::string& text) {
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
    return true;
}

std::string trimmed(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && std::strchr(" \t\n\r", text[b])) ++b;
    while (e > b && std::strchr(" \t\n\r", text[e - 1])) --e;
    return text.substr(b, e - b);
}

// ---- the reader

class Reader {
public:
    Reader() : parser_(XML_ParserCreate(nullptr)) {
        if (!parser_) return;
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &Reader::start, &Reader::end);
        XML_SetCharacterDataHandler(parser_, &Reader::text);
        // A reference to an external DTD or entity fails the parse.
        limitXmlParser(parser_, &Reader::externalEntity);
    }
    ~Reader() {
        if (parser_) XML_ParserFree(parser_);
    }

    std::optional<PropertyValue> parse(std::string_view bytes, std::string* error) {
        if (!parser_) return fail(error, "out of memory");
        if (bytes.size() > size_t(INT32_MAX)) return fail(error, "the property list is too large");
        if (XML_Parse(parser_, bytes.data(), int(bytes.size()), XML_TRUE) != XML_STATUS_OK) {
            if (!error_.empty()) return fail(error, error_);
            std::ostringstream message;
            message << (externalRefused_ ? "external entities are not loaded"
                                         : XML_ErrorString(XML_GetErrorCode(parser_)))
                    << " at line " << XML_GetCurrentLineNumber(parser_);
            return fail(error, message.str());
        }
        if (!root_) return fail(error, "the property list holds no value");
        return std::move(*root_);
    }

private:
    struct Frame {
        std::string element;
        PropertyValue value;
        std::optional<std::string> pendingKey; // a dictionary's key awaiting its value
        std::string text;
        bool container = false;
        bool isKey = false;
    };

    static std::optional<PropertyValue> fail(std::string* error, const std::string& message) {
        if (error) *error = message;
        return std::nullopt;
    }

    void stopWith(const std::string& message) {
        if (error_.empty()) {
            std::ostringstream text;
            text << message << " at line " << XML_GetCurrentLineNumber(parser_);
            error_ = text.str();
        }
        XML_StopParser(parser_, XML_FALSE);
    }

    static int XMLCALL externalEntity(XML_Parser parser, const XML_Char*, const XML_Char*, const XML_Char*,
                                      const XML_Char*) {
        Reader* self = static_cast<Reader*>(XML_GetUserData(parser));
        self->externalRefused_ = true;
        return XML_STATUS_ERROR;
    }

    static void XMLCALL start(void* data, const XML_Char* name, const XML_Char**) {
        static_cast<Reader*>(data)->onStart(name);
    }
    static void XMLCALL end(void* data, const XML_Char*) { static_cast<Reader*>(data)->onEnd(); }
    static void XMLCALL text(void* data, const XML_Char* s, int length) {
        static_cast<Reader*>(data)->onText(s, length);
    }

    void onStart(const std::string& name) {
        if (!error_.empty()) return;
        if (name == "plist") {
            if (sawPlist_ || !stack_.empty() || root_) return stopWith("misplaced <plist>");
            sawPlist_ = true;
            return;
        }
        if (!stack_.empty()) {
            Frame& parent = stack_.back();
            if (!parent.container) return stopWith("<" + name + "> inside <" + parent.element + ">");
            bool inDict = parent.value.kind() == PropertyValue::Kind::Dictionary;
            if (inDict && name == "key" && parent.pendingKey) return stopWith("two keys in a row");
            if (inDict && name != "key" && !parent.pendingKey)
                return stopWith("a dictionary value without a key");
            if (!inDict && name == "key") return stopWith("<key> outside a dictionary");
        } else if (root_) {
            return stopWith("more than one value at the top");
        } else if (name == "key") {
            return stopWith("<key> outside a dictionary");
        }
        Frame frame;
        frame.element = name;
        if (name == "dict" || name == "array") {
            if (++depth_ > PropertyList::kMaxDepth) return stopWith("nesting deeper than 512 levels");
            frame.container = true;
            if (name == "array") frame.value = PropertyValue::Array{};
        } else if (name == "key") {
            frame.isKey = true;
        } else if (name != "string" && name != "integer" && name != "real" && name != "true" &&
                   name != "false" && name != "data" && name != "date") {
            return stopWith("unknown element <" + name + ">");
        }
        stack_.push_back(std::move(frame));
    }

    void onText(const XML_Char* s, int length) {
        if (!error_.empty()) return;
        if (stack_.empty()) {
            if (!isBlank(std::string(s, size_t(length)))) stopWith("text outside a value");
            return;
        }
        Frame& frame = stack_.back();
        if (frame.container || frame.element == "true" || frame.element == "false") {
            if (!isBlank(std::string(s, size_t(length)))) stopWith("text inside <" + frame.element + ">");
            return;
        }
        frame.text.append(s, size_t(length));
    }

    void onEnd() {
        if (!error_.empty()) return;
        if (stack_.empty()) return; // </plist>
        Frame frame = std::move(stack_.back());
        stack_.pop_back();
        PropertyValue value;
        const std::string& e = frame.element;
        if (frame.container) {
            --depth_;
            if (frame.pendingKey) return stopWith("the key \"" + *frame.pendingKey + "\" has no value");
            value = std::move(frame.value);
        } else if (frame.isKey) {
            stack_.back().pendingKey = std::move(frame.text);
            return;
        } else if (e == "string") {
            value = std::move(frame.text);
        } else if (e == "integer") {
            std::string t = trimmed(frame.text);
            const char* b = t.data();
            if (!t.empty() && *b == '+') ++b;
            int64_t v = 0;
            auto [p, ec] = std::from_chars(b, t.data() + t.size(), v);
            if (t.empty() || ec != std::errc() || p != t.data() + t.size()) {
                if (ec == std::errc::result_out_of_range) return stopWith("integer out of range: " + t);
                return stopWith("not an integer: \"" + t + "\"");
            }
            value = v;
        } else if (e == "real") {
            std::string t = trimmed(frame.text);
            char* endp = nullptr;
            double v = t.empty() ? 0 : std::strtod(t.c_str(), &endp);
            if (t.empty() || endp != t.c_str() + t.size() || t.find_first_of("xX") != std::string::npos)
                return stopWith("not a real number: \"" + t + "\"");
            value = v;
        } else if (e == "true" || e == "false") {
            value = e == "true";
        } else if (e == "data") {
            PropertyValue::Data bytes;
            if (!decodeBase64(frame.text, &bytes)) return stopWith("data that is not base64");
            value = std::move(bytes);
        } else if (e == "date") {
            PropertyDate date;
            if (!parseDate(trimmed(frame.text), &date)) return stopWith("not a date: \"" + frame.text + "\"");
            value = date;
        }
        attach(std::move(value));
    }

    void attach(PropertyValue value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            return;
        }
        Frame& parent = stack_.back();
        if (PropertyValue::Array* items = parent.value.get<PropertyValue::Array>()) {
            items->push_back(std::move(value));
        } else {
            // A repeated key keeps the last value.
            (*parent.value.get<PropertyValue::Dictionary>())[std::move(*parent.pendingKey)] =
                std::move(value);
            parent.pendingKey.reset();
        }
    }

    XML_Parser parser_;
    std::vector<Frame> stack_;
    std::optional<PropertyValue> root_;
    std::string error_;
    int depth_ = 0;
    bool sawPlist_ = false;
    bool externalRefused_ = false;
};

// ---- the writer

// Appends text escaped for XML; false when it is not UTF-8 or holds a
// character XML cannot carry.
bool appendEscaped(std::string* out, const std::string& text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x80) {
            // A reader turns a raw carriage return into a line feed.
            if (c == '\r')
                *out += "&#13;";
            else if (c < 0x20 && c != '\t' && c != '\n')
                return false;
            else if (const char* reference = escapes::xmlEscapeOf(escapes::XmlEscapeKind::kElement, c))
                *out += reference;
            else
                *out += char(c);
            ++p;
            continue;
        }
        int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (length == 0 || c >= 0xF5 || end - p < length) return false;
        uint32_t cp = c & (0x3F >> (length - 1));
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = cp << 6 | (p[i] & 0x3F);
        }
        static const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE ||
            cp == 0xFFFF)
            return false;
        out->append(reinterpret_cast<const char*>(p), size_t(length));
        p += length;
    }
    return true;
}

std::string formatReal(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    char text[64];
    auto [p, ec] = std::to_chars(text, text + sizeof text, v);
    std::string s(text, p);
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

bool writeValue(const PropertyValue& value, int indent, std::string* out, std::string* error) {
    std::string pad(size_t(indent), '\t');
    switch (value.kind()) {
    case PropertyValue::Kind::Dictionary: {
        const auto& members = *value.dictionary();
        if (members.empty()) {
            *out += pad + "<dict/>\n";
            return true;
        }
        *out += pad + "<dict>\n";
        for (const auto& [key, member] : members) {
            *out += pad + "\t<key>";
            if (!appendEscaped(out, key)) {
                *error = "a key that XML cannot carry";
                return false;
            }
            *out += "</key>\n";
            if (!writeValue(member, indent + 1, out, error)) return false;
        }
        *out += pad + "</dict>\n";
        return true;
    }
    case PropertyValue::Kind::Array: {
        const auto& items = *value.array();
        if (items.empty()) {
            *out += pad + "<array/>\n";
            return true;
        }
        *out += pad + "<array>\n";
        for (const auto& item : items)
            if (!writeValue(item, indent + 1, out, error)) return false;
        *out += pad + "</array>\n";
        return true;
    }
    case PropertyValue::Kind::String:
        *out += pad + "<string>";
        if (!appendEscaped(out, *value.string())) {
            *error = "a string that XML cannot carry (control characters or bytes that are not UTF-8)";
            return false;
        }
        *out += "</string>\n";
        return true;
    case PropertyValue::Kind::Integer:
        *out += pad + "<integer>" + std::to_string(*value.get<int64_t>()) + "</integer>\n";
        return true;
    case PropertyValue::Kind::Real:
        *out += pad + "<real>" + formatReal(*value.get<double>()) + "</real>\n";
        return true;
    case PropertyValue::Kind::Boolean:
        *out += pad + (*value.get<bool>() ? "<true/>\n" : "<false/>\n");
        return true;
    case PropertyValue::Kind::Data: {
        std::string text = encodeBase64(*value.get<PropertyValue::Data>());
        *out += pad + "<data>\n";
        for (size_t i = 0; i < text.size(); i += 68) *out += pad + text.substr(i, 68) + "\n";
        *out += pad + "</data>\n";
        return true;
    }
    case PropertyValue::Kind::Date:
        *out += pad + "<date>" + formatDate(*value.get<PropertyDate>()) + "</date>\n";
        return true;
    }
    return false;
}

} // namespace

std::optional<PropertyValue> PropertyList::read(std::string_view bytes, std::string* error) {
    if (bytes.substr(0, 6) == "bplist") {
        if (error) *error = "binary property lists are not supported (only the XML form is read)";
        return std::nullopt;
    }
    Reader reader;
    return reader.parse(bytes, error);
}

std::optional<PropertyValue> PropertyList::readFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        if (error) *error = "cannot read " + path;
        return std::nullopt;
    }
    std::string message;
    std::optional<PropertyValue> value = read(bytes, &message);
    if (!value && error) *error = path + ": " + message;
    return value;
}

bool PropertyList::write(const PropertyValue& value, std::string* out, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                       "<plist version=\"1.0\">\n";
    if (!writeValue(value, 0, &text, error)) return false;
    text += "</plist>\n";
    *out = std::move(text);
    return true;
}

bool PropertyList::writeFile(const std::string& path, const PropertyValue& value, std::string* error) {
    std::string text;
    if (!write(value, &text, error)) return false;
    std::string temporary = path + ".tmp-XXXXXX";
    int fd = mkstemp(temporary.data());
    auto failed = [&](const char* what) {
        if (error) *error = std::string(what) + " " + path + ": " + std::strerror(errno);
        if (fd >= 0) close(fd);
        unlink(temporary.c_str());
        return false;
    };
    if (fd < 0) {
        if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failed("cannot write");
        done += size_t(n);
    }
    if (fchmod(fd, 0644) != 0 || fsync(fd) != 0) return failed("cannot write");
    if (close(fd) != 0) {
        fd = -1;
        return failed("cannot write");
    }
    fd = -1;
    if (rename(temporary.c_str(), path.c_str()) != 0) return failed("cannot replace");
    return true;
}

} // namespace hostfoundation
