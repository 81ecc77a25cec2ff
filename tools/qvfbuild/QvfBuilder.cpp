#include "tools/qvfbuild/QvfBuilder.h"
#include "bytes/AsciiCase.h"

#include <lzma.h>
#include <zlib.h>

#include <cctype>

namespace qvfbuild {

QvfBuilder::QvfBuilder() {
    stack_.emplace_back();
}

void QvfBuilder::setSignature(const std::string& sig) {
    if (sig.size() != 3) throw BuildError("signature must be 3 bytes: \"" + sig + "\"");
    char k = bytes::asciiUpper(sig[0]);
    if (k != 'U' && k != 'C' && k != 'Z')
        throw BuildError("signature must begin with U, C or Z: \"" + sig + "\"");
    signature_ = sig;
}

std::vector<uint8_t> QvfBuilder::encodeTag(uint16_t code, const std::vector<uint8_t>& body,
                                           const TagOptions& opt) {
    if (code > 0x3FF) throw BuildError("tag code " + std::to_string(code) + " does not fit 10 bits");
    uint64_t len = opt.declaredLength ? *opt.declaredLength : body.size();
    if (len > 0xFFFFFFFFu) throw BuildError("tag body too long");
    TagWriter w;
    if (!opt.longHeader && len < 0x3F) {
        w.u16(uint32_t(code) << 6 | uint32_t(len));
    } else {
        w.u16(uint32_t(code) << 6 | 0x3F);
        w.u32(uint32_t(len));
    }
    w.bytes(body);
    return std::move(w.data());
}

void QvfBuilder::addTag(uint16_t code, const std::vector<uint8_t>& body, const TagOptions& opt) {
    Timeline& t = stack_.back();
    std::vector<uint8_t> tag = encodeTag(code, body, opt);
    t.tags.insert(t.tags.end(), tag.begin(), tag.end());
    if (code == 1) ++t.showFrames;
    t.lastCode = code;
}

void QvfBuilder::beginSprite(uint16_t id, std::optional<uint16_t> frameCount, const TagOptions& opt) {
    Timeline t;
    t.id = id;
    t.frameCount = frameCount;
    t.opt = opt;
    stack_.push_back(std::move(t));
}

void QvfBuilder::endSprite() {
    if (stack_.size() < 2) throw BuildError("endSprite without beginSprite");
    Timeline t = std::move(stack_.back());
    stack_.pop_back();
    if (t.lastCode != 0) {
        std::vector<uint8_t> end = encodeTag(0, {}, {});
        t.tags.insert(t.tags.end(), end.begin(), end.end());
    }
    TagWriter w;
    w.u16(t.id);
    w.u16(t.frameCount ? *t.frameCount : uint16_t(t.showFrames));
    w.bytes(t.tags);
    addTag(39, w, t.opt);
}

std::vector<uint8_t> QvfBuilder::body() const {
    if (stack_.size() != 1) throw BuildError("a sprite is still open");
    const Timeline& root = stack_.front();
    TagWriter w;
    w.rect(frameRect_);
    w.u16(frameRate_);
    w.u16(frameCount_ ? *frameCount_ : uint16_t(root.showFrames));
    w.bytes(root.tags);
    if (!noEnd_ && root.lastCode != 0) w.bytes(encodeTag(0, {}, {}));
    return std::move(w.data());
}

std::vector<uint8_t> QvfBuilder::buildUncompressed() const {
    std::vector<uint8_t> b = body();
    TagWriter w;
    bool lower = std::islower(static_cast<unsigned char>(signature_[0]));
    w.u8(lower ? 'u' : 'U');
    w.u8(uint8_t(signature_[1]));
    w.u8(uint8_t(signature_[2]));
    w.u8(version_);
    w.u32(declaredFileLength_ ? *declaredFileLength_ : uint32_t(b.size() + 8));
    w.bytes(b);
    std::vector<uint8_t> out = std::move(w.data());
    if (truncate_ && *truncate_ < out.size()) out.resize(*truncate_);
    return out;
}

std::vector<uint8_t> QvfBuilder::build() const {
    std::vector<uint8_t> b = body();
    TagWriter w;
    for (char ch : signature_) w.u8(uint8_t(ch));
    w.u8(version_);
    w.u32(declaredFileLength_ ? *declaredFileLength_ : uint32_t(b.size() + 8));
    switch (bytes::asciiUpper(signature_[0])) {
    case 'C':
        w.bytes(zlibCompress(b));
        break;
    case 'Z': {
        uint8_t props[5];
        std::vector<uint8_t> z = lzmaCompress(b, props);
        w.u32(uint32_t(z.size()));
        w.bytes(props, 5);
        w.bytes(z);
        break;
    }
    default:
        w.bytes(b);
    }
    std::vector<uint8_t> out = std::move(w.data());
    if (truncate_ && *truncate_ < out.size()) out.resize(*truncate_);
    return out;
}

std::vector<uint8_t> QvfBuilder::zlibCompress(const std::vector<uint8_t>& in) {
    uLongf n = compressBound(uLong(in.size()));
    std::vector<uint8_t> out(n);
    if (compress2(out.data(), &n, in.data(), uLong(in.size()), 9) != Z_OK)
        throw BuildError("zlib compression failed");
    out.resize(n);
    return out;
}

std::vector<uint8_t> QvfBuilder::lzmaCompress(const std::vector<uint8_t>& in, uint8_t props[5]) {
    lzma_options_lzma opt;
    if (lzma_lzma_preset(&opt, 6)) throw BuildError("LZMA preset failed");
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&s, &opt) != LZMA_OK) throw BuildError("LZMA encoder failed");
    std::vector<uint8_t> out(in.size() + in.size() / 2 + 4096);
    s.next_in = in.data();
    s.avail_in = in.size();
    s.next_out = out.data();
    s.avail_out = out.size();
    lzma_ret r;
    while ((r = lzma_code(&s, LZMA_FINISH)) == LZMA_OK) {
        size_t used = out.size() - s.avail_out;
        out.resize(out.size() * 2);
        s.next_out = out.data() + used;
        s.avail_out = out.size() - used;
    }
    size_t total = out.size() - s.avail_out;
    lzma_end(&s);
    if (r != LZMA_STREAM_END || total < 13) throw BuildError("LZMA compression failed");
    // The "alone" header: 5 property bytes and an 8-byte length (unknown,
    // so the stream ends with an end marker).
    for (int i = 0; i < 5; ++i) props[i] = out[i];
    return std::vector<uint8_t>(out.begin() + 13, out.begin() + long(total));
}

} // namespace qvfbuild
