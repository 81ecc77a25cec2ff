#include "host/corefoundation/HostCFString.h"

#include <unicode/normalizer2.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace hostcf {

namespace {

// Converter names for the code pages whose ICU name is not "windows-<n>" or
// "ibm-<n>".
const char* knownConverterName(uint32_t codePage) {
    switch (codePage) {
    case 1200:
        return "UTF-16LE";
    case 1201:
        return "UTF-16BE";
    case 10000:
        return "macintosh";
    case 20127:
        return "US-ASCII";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    case 28591:
        return "ISO-8859-1";
    case 28592:
        return "ISO-8859-2";
    case 28593:
        return "ISO-8859-3";
    case 28594:
        return "ISO-8859-4";
    case 28595:
        return "ISO-8859-5";
    case 28596:
        return "ISO-8859-6";
    case 28597:
        return "ISO-8859-7";
    case 28598:
        return "ISO-8859-8";
    case 28599:
        return "ISO-8859-9";
    case 28603:
        return "ISO-8859-13";
    case 28605:
        return "ISO-8859-15";
    case 38598:
        return "ISO-8859-8-I";
    case 50220:
        return "ISO-2022-JP";
    case 50225:
        return "ISO-2022-KR";
    case 51932:
        return "EUC-JP";
    case 51936:
        return "EUC-CN";
    case 51949:
        return "EUC-KR";
    case 52936:
        return "HZ-GB-2312";
    case 54936:
        return "GB18030";
    case 65000:
        return "UTF-7";
    case 65001:
        return "UTF-8";
    default:
        return nullptr;
    }
}

// EBCDIC code pages numbered 20000 + the IBM number, and 50000 + it for the
// mixed Asian ones.
uint32_t ibmNumberFor(uint32_t codePage) {
    static const uint32_t kEbcdic20000[] = {20273, 20277, 20278, 20280, 20284, 20285, 20290, 20297, 20420,
                                            20423, 20424, 20833, 20838, 20871, 20880, 20905, 20924, 21025};
    for (uint32_t cp : kEbcdic20000)
        if (cp == codePage) return codePage - 20000;
    if (codePage >= 50930 && codePage <= 50939) return codePage - 50000;
    return codePage;
}

bool converterExists(const std::string& name) {
    UErrorCode error = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name.c_str(), &error);
    if (converter) ucnv_close(converter);
    return U_SUCCESS(error) && converter != nullptr;
}

std::string findConverterName(uint32_t codePage) {
    if (const char* known = knownConverterName(codePage)) return converterExists(known) ? known : "";
    std::string candidates[] = {"windows-" + std::to_string(codePage),
                                "ibm-" + std::to_string(ibmNumberFor(codePage))};
    for (const std::string& name : candidates)
        if (converterExists(name)) return name;
    return "";
}

// The converter name of a code page, looked up once ("" when none).
const std::string& converterName(uint32_t codePage) {
    static std::mutex mutex;
    static std::map<uint32_t, std::string> names;
    std::lock_guard<std::mutex> hold(mutex);
    auto found = names.find(codePage);
    if (found == names.end()) found = names.emplace(codePage, findConverterName(codePage)).first;
    return found->second;
}

// An open converter for the scope, or null.
class Converter {
public:
    explicit Converter(StringEncoding encoding) {
        const std::string& name = converterName(encoding);
        if (name.empty()) return;
        UErrorCode error = U_ZERO_ERROR;
        converter_ = ucnv_open(name.c_str(), &error);
        if (U_FAILURE(error)) converter_ = nullptr;
    }
    ~Converter() {
        if (converter_) ucnv_close(converter_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    UConverter* get() const { return converter_; }

private:
    UConverter* converter_ = nullptr;
};

} // namespace

StringEncoding encodingForWindowsCodePage(uint32_t codePage) {
    return converterName(codePage).empty() ? kStringEncodingInvalid : codePage;
}

uint32_t windowsCodePageForEncoding(StringEncoding encoding) {
    return encoding;
}

StringEncoding systemEncoding() {
    return kStringEncodingMacRoman;
}

bool encodingLeadBytes(StringEncoding encoding, bool leadBytes[256]) {
    Converter converter(encoding);
    if (!converter.get()) return false;
    UConverterType type = ucnv_getType(converter.get());
    if ((type != UCNV_DBCS && type != UCNV_MBCS) || ucnv_getMaxCharSize(converter.get()) != 2) return false;
    UBool starters[256];
    UErrorCode error = U_ZERO_ERROR;
    ucnv_getStarters(converter.get(), starters, &error);
    if (U_FAILURE(error)) return false;
    bool any = false;
    for (int b = 0; b < 256; ++b) {
        leadBytes[b] = starters[b];
        any |= leadBytes[b];
    }
    return any;
}

PlatformString* PlatformString::createWithBytes(const void* bytes, size_t count, StringEncoding encoding) {
    if (count > size_t(INT32_MAX)) return nullptr;
    Converter converter(encoding);
    if (!converter.get()) return nullptr;
    UErrorCode error = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    if (U_FAILURE(error)) return nullptr;
    const char* source = static_cast<const char*>(bytes);
    int32_t needed = ucnv_toUChars(converter.get(), nullptr, 0, source, int32_t(count), &error);
    if (error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(error)) return nullptr;
    std::u16string units(size_t(needed), u'\0');
    error = U_ZERO_ERROR;
    ucnv_resetToUnicode(converter.get());
    ucnv_toUChars(converter.get(), units.data(), needed, source, int32_t(count), &error);
    if (U_FAILURE(error) && error != U_STRING_NOT_TERMINATED_WARNING) return nullptr;
    return new PlatformString(std::move(units));
}

PlatformString* PlatformString::createWithCString(const char* text, StringEncoding encoding) {
    if (!text) return nullptr;
    return createWithBytes(text, std::strlen(text), encoding);
}

PlatformString* PlatformString::createWithCharacters(const char16_t* units, size_t count) {
    return new PlatformString(std::u16string(units, count));
}

void PlatformString::release(PlatformString* string) {
    delete string;
}

bool PlatformString::getBytes(StringEncoding encoding, uint8_t lossByte, std::string* out) const {
    out->clear();
    Converter converter(encoding);
    if (!converter.get()) return false;
    UErrorCode error = U_ZERO_ERROR;
    if (lossByte) {
        char substitute = char(lossByte);
        ucnv_setSubstChars(converter.get(), &substitute, 1, &error);
        ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr,
                              &error);
    } else {
        ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    }
    if (U_FAILURE(error)) return false;
    const UChar* source = reinterpret_cast<const UChar*>(units_.data());
    int32_t count = int32_t(units_.size());
    int32_t needed = ucnv_fromUChars(converter.get(), nullptr, 0, source, count, &error);
    if (error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(error)) return false;
    out->assign(size_t(needed), '\0');
    error = U_ZERO_ERROR;
    ucnv_resetFromUnicode(converter.get());
    ucnv_fromUChars(converter.get(), out->data(), needed, source, count, &error);
    if (U_FAILURE(error) && error != U_STRING_NOT_TERMINATED_WARNING) {
        out->clear();
        return false;
    }
    return true;
}

bool normalizeToFormC(const std::string& utf8, std::string* out) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return false;
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), int32_t(utf8.size())));
    // Bytes that are not UTF-8 decode to U+FFFD.
    if (text.indexOf(char16_t(0xFFFD)) >= 0 && utf8.find("\xEF\xBF\xBD") == std::string::npos) return false;
    icu::UnicodeString normal = nfc->normalize(text, status);
    if (U_FAILURE(status)) return false;
    out->clear();
    normal.toUTF8String(*out);
    return true;
}

} // namespace hostcf
