#include "player/foundation/Sha256.h"

#include <openssl/evp.h>

#include <cstdio>

namespace player {

void sha256Digest(const void* data, size_t n, uint8_t out[kSha256Length]) {
    unsigned int length = 0;
    EVP_Digest(data, n, out, &length, EVP_sha256(), nullptr);
}

bool sha256File(const char* path, uint8_t out[kSha256Length]) {
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) return false;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool ok = context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
    unsigned char buffer[65536];
    while (ok) {
        size_t got = std::fread(buffer, 1, sizeof buffer, file);
        if (got) ok = EVP_DigestUpdate(context, buffer, got) == 1;
        if (got < sizeof buffer) {
            ok = ok && !std::ferror(file);
            break;
        }
    }
    unsigned int length = 0;
    ok = ok && EVP_DigestFinal_ex(context, out, &length) == 1 && length == kSha256Length;
    EVP_MD_CTX_free(context);
    std::fclose(file);
    return ok;
}

std::string hexUpper(const uint8_t* bytes, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}

} // namespace player
