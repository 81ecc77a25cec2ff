#include "player/stream/ScriptDataBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "bytes/ByteCursor.h"
#include "bytes/ByteOrder.h"
#include "player/stream/Mp4Parser.h"

namespace player {

namespace {

void appendUtf8(std::string& out, uint32_t unit) {
    if (unit < 0x80) {
        out += char(unit);
    } else if (unit < 0x800) {
        out += char(0xC0 | unit >> 6);
        out += char(0x80 | (unit & 0x3F));
    } else {
        out += char(0xE0 | unit >> 12);
        out += char(0x80 | ((unit >> 6) & 0x3F));
        out += char(0x80 | (unit & 0x3F));
    }
}

// Big-endian reads of a sample, as far as it goes: a number cut short by
// the end keeps the bytes there (the rest 0) and leaves the reader at the
// end, where later reads answer 0 and text reads empty until the walk
// moves the reader back to the next box.
struct SampleReader {
    bytes::ByteCursor cur;

    SampleReader(const uint8_t* data, size_t size) : cur(data, size) {}

    size_t position() const { return cur.position(); }
    size_t size() const { return cur.size(); }
    // Whether n more bytes are there.
    bool holds(size_t n) const { return cur.fits(n); }
    void moveTo(size_t position) { cur.seek(position); }

    // n is 1, 2 or 4.
    uint32_t number(int n) {
        uint8_t field[4] = {};
        const size_t width = size_t(n < 4 ? n : 4);
        cur.copy(field, std::min(width, cur.remaining()));
        return uint32_t(bytes::loadBe(field, int(width)));
    }
    std::string bytes(size_t n) {
        const std::string_view text = cur.text(std::min(n, cur.remaining()));
        return std::string(text);
    }
};

} // namespace

std::string ScriptDataBuilder::convertText(const std::string& raw) {
    const auto* b = reinterpret_cast<const uint8_t*>(raw.data());
    if (raw.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        std::string out;
        for (size_t i = 2; i + 1 < raw.size(); i += 2) {
            const uint32_t unit = bytes::loadBe16(b + i);
            if (unit == 0) break;
            appendUtf8(out, unit);
        }
        return out;
    }
    if (raw.size() >= 2 && b[0] == 0xFF && b[1] == 0xFF) return std::string();
    return std::string(raw.c_str());
}

std::string ScriptDataBuilder::fourccText(uint32_t code) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) appendUtf8(out, (code >> shift) & 0xFF);
    return out;
}

std::string ScriptDataBuilder::languageText(uint16_t packed) {
    std::string out;
    for (int shift = 10; shift >= 0; shift -= 5) {
        const char c = char(((packed >> shift) & 0x1F) + 0x60);
        out += c == 0x60 ? ' ' : c;
    }
    return out;
}

void ScriptDataBuilder::be16(uint32_t v) {
    bytes::appendBe16(out_, v);
}

void ScriptDataBuilder::be32(uint32_t v) {
    bytes::appendBe32(out_, v);
}

void ScriptDataBuilder::u29(uint32_t v) {
    if (v < 0x80) {
        byte(uint8_t(v));
    } else if (v <= 0x3FFF) {
        byte(uint8_t(0x80 | v >> 7));
        byte(uint8_t(v & 0x7F));
    } else if (v <= 0x1FFFFF) {
        byte(uint8_t(0x80 | v >> 14));
        byte(uint8_t(0x80 | ((v >> 7) & 0x7F)));
        byte(uint8_t(v & 0x7F));
    } else if (v <= 0x3FFFFFFF) {
        byte(uint8_t(0x80 | v >> 22));
        byte(uint8_t(0x80 | ((v >> 15) & 0x7F)));
        byte(uint8_t(0x80 | ((v >> 8) & 0x7F)));
        byte(uint8_t(v & 0xFF));
    } else {
        byte(0);
    }
}

void ScriptDataBuilder::key(const std::string& text) {
    const std::string t = convertText(text);
    const size_t n = std::min<size_t>(t.size(), 65535);
    be16(uint32_t(n));
    out_.insert(out_.end(), t.begin(), t.begin() + std::ptrdiff_t(n));
}

void ScriptDataBuilder::number(double value) {
    byte(0x00);
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    be32(uint32_t(bits >> 32));
    be32(uint32_t(bits));
}

void ScriptDataBuilder::string(const std::string& text) {
    rawString(convertText(text));
}

void ScriptDataBuilder::rawString(const std::string& t) {
    if (t.size() >= 65536) {
        byte(0x0C);
        be32(uint32_t(t.size()));
    } else {
        byte(0x02);
        be16(uint32_t(t.size()));
    }
    out_.insert(out_.end(), t.begin(), t.end());
}

void ScriptDataBuilder::endObject() {
    be16(0);
    byte(0x09);
}

void ScriptDataBuilder::beginEcmaArray(uint32_t count) {
    byte(0x08);
    be32(count);
}

void ScriptDataBuilder::beginStrictArray(uint32_t count) {
    byte(0x0A);
    be32(count);
}

void ScriptDataBuilder::byteArray(const std::string& bytes) {
    byte(0x11);
    byte(0x0C);
    u29(uint32_t(bytes.size()) * 2 + 1);
    out_.insert(out_.end(), bytes.begin(), bytes.end());
}

void ScriptDataBuilder::begin(const char* call) {
    out_.clear();
    out_.reserve(2048);
    if (qmf3_) byte(0x00);
    string(call);
    beginEcmaArray(0);
}

void ScriptDataBuilder::finish() {
    endObject();
}

std::vector<uint8_t> ScriptDataBuilder::take() {
    return std::move(out_);
}

std::vector<uint8_t> ScriptDataBuilder::buildMetaDataObject() {
    const Mp4Parser& p = parser_;
    begin("onMetaData");
    double duration = 0;
    for (const Mp4Track& t : p.tracks)
        if (t.usable() && t.timescale)
            duration = std::max(duration, double(t.duration) / double(t.timescale));
    key("duration");
    number(duration);
    key("moovposition");
    number(double(p.moovPosition));
    for (const Mp4Track& t : p.tracks) {
        if (!t.usable() || t.descriptions.empty()) continue;
        const SampleDescription& d = t.descriptions[0];
        if (d.displayWidth && d.displayHeight) {
            key("width");
            number(d.displayWidth);
            key("height");
            number(d.displayHeight);
            key("videocodecid");
            string(fourccText(d.format));
        } else if (d.sampleRate > 0) {
            key("audiocodecid");
            string(fourccText(d.format));
        }
    }
    if (p.hasAvc && p.videoTrack >= 0) {
        key("avcprofile");
        number(p.tracks[size_t(p.videoTrack)].avcProfile);
        key("avclevel");
        number(p.tracks[size_t(p.videoTrack)].avcLevel);
    }
    if (p.audioCodec == 10 && p.audioTrack >= 0) {
        key("aacaot");
        number(p.tracks[size_t(p.audioTrack)].aacObjectType);
    }
    for (const Mp4Track& t : p.tracks) {
        if (!t.usable()) continue;
        if (t.isVideo) {
            key("videoframerate");
            number(t.times.empty() || t.times[0].value == 0 ? 0.0 : double(t.timescale) / t.times[0].value);
            if (t.hasSyncTable && !t.syncs.empty()) {
                key("seekpoints");
                beginStrictArray(uint32_t(t.syncs.size()));
                for (const Mp4Track::SyncRecord& s : t.syncs) {
                    beginObject();
                    key("time");
                    number(std::nearbyint(double(std::max<int64_t>(s.time, 0)) / t.timescale * 1000.0) /
                           1000.0);
                    key("offset");
                    number(double(std::max<int64_t>(s.offset, 0)));
                    endObject();
                }
            }
        } else if (t.isAudio && !t.descriptions.empty()) {
            key("audiosamplerate");
            number(t.descriptions[0].sampleRate);
            key("audiochannels");
            number(t.descriptions[0].channels);
        }
    }
    if (!p.tags.empty()) {
        key("tags");
        beginEcmaArray(uint32_t(p.tags.size()));
        for (size_t i = 0; i < p.tags.size(); ++i) {
            const Mp4Tag& tag = p.tags[i];
            std::string name = fourccText(tag.name);
            if (tag.language) name += "-" + languageText(tag.language);
            key(name);
            if (tag.kind == 0 || tag.kind == 21) {
                if (tag.values.size() == 1) {
                    number(tag.values[0]);
                } else {
                    beginStrictArray(uint32_t(tag.values.size()));
                    for (uint32_t v : tag.values) number(v);
                }
            } else if (tag.kind == 1) {
                string(tag.text);
            } else if ((tag.kind == 13 || tag.kind == 14) && qmf3_ && !tag.dropped) {
                size_t last = i + 1;
                while (last < p.tags.size() && p.tags[last].name == tag.name &&
                       p.tags[last].kind == tag.kind && !p.tags[last].dropped)
                    ++last;
                beginStrictArray(uint32_t(last - i));
                for (size_t j = i; j < last; ++j) byteArray(p.tags[j].bytes);
            } else {
                number(0);
            }
        }
        endObject();
    }
    if (!p.chapters.empty()) {
        key("chapters");
        beginStrictArray(uint32_t(p.chapters.size()));
        for (const Mp4Chapter& c : p.chapters) {
            beginObject();
            key("time");
            number(p.movieTimescale ? double(c.start) / p.movieTimescale : 0.0);
            key("title");
            string(c.title);
            endObject();
        }
    }
    if (!p.progressiveInfo.empty()) {
        key("progressivedownloadinfo");
        beginStrictArray(uint32_t(p.progressiveInfo.size()));
        for (const auto& [rate, delay] : p.progressiveInfo) {
            beginObject();
            key("rate");
            number(rate);
            key("initialdelay");
            number(delay);
            endObject();
        }
    }
    key("trackinfo");
    beginStrictArray(uint32_t(p.tracks.size()));
    for (const Mp4Track& t : p.tracks) {
        beginObject();
        key("length");
        number(double(t.duration));
        key("timescale");
        number(t.timescale);
        if (t.language) {
            key("language");
            string(languageText(t.language));
        }
        key("sampledescription");
        beginStrictArray(uint32_t(t.descriptions.size()));
        for (const SampleDescription& d : t.descriptions) {
            beginObject();
            key("sampletype");
            string(fourccText(d.format));
            if (t.usable() && t.isText) {
                key("displayflags");
                number(d.displayFlags);
                key("horizontaljustification");
                number(d.horizontalJustification);
                key("verticaljustification");
                number(d.verticalJustification);
                key("backgroundcolor");
                number(d.backgroundColor);
                key("defaulttextbox");
                beginObject();
                key("top");
                number(d.boxTop);
                key("left");
                number(d.boxLeft);
                key("bottom");
                number(d.boxBottom);
                key("right");
                number(d.boxRight);
                endObject();
                key("defaultstyle");
                beginObject();
                key("startchar");
                number(d.styleStart);
                key("endchar");
                number(d.styleEnd);
                key("fontid");
                number(d.styleFont);
                key("facestyleflags");
                number(d.styleFace);
                key("fontsize");
                number(d.styleSize);
                key("textcolor");
                number(d.styleColor);
                endObject();
                if (!d.fonts.empty()) {
                    key("fonttable");
                    beginStrictArray(uint32_t(d.fonts.size()));
                    for (const TextFont& f : d.fonts) {
                        beginObject();
                        key("fontid");
                        number(f.id);
                        key("fontname");
                        string(f.name);
                        endObject();
                    }
                }
            }
            endObject();
        }
        endObject();
    }
    finish();
    return take();
}

std::vector<uint8_t> ScriptDataBuilder::buildXmpDataObject(const XmpBoxScanner& scanner) {
    begin("onXMPData");
    key("data");
    // The packet as it is (a zero inside does not cut it).
    rawString(scanner.packet);
    finish();
    return take();
}

std::vector<uint8_t> ScriptDataBuilder::buildTextDataObject(uint32_t track, const uint8_t* sample,
                                                            size_t size) {
    if (track >= parser_.tracks.size()) return {};
    const double timescale = parser_.movieTimescale ? parser_.movieTimescale : 1;
    begin("onTextData");
    key("trackid");
    number(track);
    SampleReader r(sample, sample ? size : 0);
    const uint32_t length = r.number(2);
    key("text");
    string(r.bytes(length));
    const auto pair = [&](const char* a, const char* b) {
        key(a);
        number(r.number(2));
        key(b);
        number(r.number(2));
    };
    while (r.holds(8)) {
        const size_t start = r.position();
        uint64_t boxSize = r.number(4);
        const uint32_t type = r.number(4);
        if (boxSize == 0) break;
        if (boxSize == 1) boxSize = uint64_t(r.number(4)) << 32 | r.number(4);
        if (boxSize < 8) break;
        switch (type) {
        case fourcc("twrp"):
            key("wrapflag");
            number(r.number(1));
            break;
        case fourcc("dlay"):
            key("scrolldelay");
            number(r.number(4) / timescale);
            break;
        case fourcc("drpo"):
            key("dropshadowoffsetx");
            number(int16_t(r.number(2)));
            key("dropshadowoffsety");
            number(int16_t(r.number(2)));
            break;
        case fourcc("drpt"):
            key("dropshadowalpha");
            number(r.number(2));
            break;
        case fourcc("hclr"):
            key("highlightcolor");
            number(r.number(4));
            break;
        case fourcc("hlit"):
        case fourcc("blnk"):
            key(type == fourcc("hlit") ? "highlight" : "blink");
            beginObject();
            pair("startchar", "endchar");
            endObject();
            break;
        case fourcc("href"): {
            key("hypertext");
            beginObject();
            pair("startchar", "endchar");
            key("url");
            string(r.bytes(r.number(1)));
            key("alt");
            string(r.bytes(r.number(1)));
            endObject();
            break;
        }
        case fourcc("krok"): {
            key("karaoke");
            beginObject();
            key("starttime");
            number(r.number(4) / timescale);
            const uint32_t count = r.number(2);
            key("highlight");
            const size_t fits = (r.size() - r.position()) / 8;
            beginStrictArray(uint32_t(std::min<size_t>(count, fits)));
            for (uint32_t i = 0; i < count && r.holds(8); ++i) {
                beginObject();
                key("endtime");
                number(r.number(4) / timescale);
                pair("startchar", "endchar");
                endObject();
            }
            endObject();
            break;
        }
        case fourcc("styl"): {
            key("style");
            const uint32_t count = r.number(2);
            const size_t fits = (r.size() - r.position()) / 12;
            beginStrictArray(uint32_t(std::min<size_t>(count, fits)));
            for (uint32_t i = 0; i < count && r.holds(12); ++i) {
                beginObject();
                pair("startchar", "endchar");
                key("fontid");
                number(r.number(2));
                key("facestyleflags");
                number(r.number(1));
                key("fontsize");
                number(r.number(1));
                key("textcolor");
                number(r.number(4));
                endObject();
            }
            break;
        }
        case fourcc("tbox"):
            key("textbox");
            beginObject();
            pair("top", "left");
            pair("bottom", "right");
            endObject();
            break;
        default:
            break;
        }
        if (boxSize > r.size() - start) break;
        r.moveTo(start + size_t(boxSize));
    }
    finish();
    return take();
}

std::vector<uint8_t> ScriptDataBuilder::buildImageDataObject(uint32_t track, const uint8_t* sample,
                                                             size_t size) {
    if (track >= parser_.tracks.size()) return {};
    begin("onImageData");
    key("trackid");
    number(track);
    if (qmf3_) {
        key("data");
        byteArray(std::string(reinterpret_cast<const char*>(sample), sample ? size : 0));
    }
    finish();
    return take();
}

} // namespace player
