// The script-data bodies a progressive stream makes from an MP4 file, in
// place of the script tags a QVD file carries: onMetaData from the parsed
// movie, onXMPData from the XMP packet, onTextData from a timed-text sample
// and onImageData from an image sample. Each body is a call name and one
// ECMA array of properties in QMF0 (the QMF3 flavour starts with a 0 byte
// and may carry byte arrays), handled like the script tags of files and
// servers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace player {

class Mp4Parser;
class XmpBoxScanner;

class ScriptDataBuilder {
public:
    ScriptDataBuilder(const Mp4Parser& parser, bool qmf3Flavour) : parser_(parser), qmf3_(qmf3Flavour) {}

    std::vector<uint8_t> buildMetaDataObject();
    std::vector<uint8_t> buildXmpDataObject(const XmpBoxScanner& scanner);
    // Empty when the track index is not a track of the parser.
    std::vector<uint8_t> buildTextDataObject(uint32_t track, const uint8_t* sample, size_t size);
    std::vector<uint8_t> buildImageDataObject(uint32_t track, const uint8_t* sample, size_t size);

    // The encodings, for the builder's own use and its tests.
    void begin(const char* call);
    void finish();
    void key(const std::string& text);
    void number(double value);
    void string(const std::string& text);
    // The bytes as they are, as a string or a long string by their length.
    void rawString(const std::string& bytes);
    void beginObject() { byte(0x03); }
    void endObject();
    void beginEcmaArray(uint32_t count);
    void beginStrictArray(uint32_t count);
    void byteArray(const std::string& bytes);
    std::vector<uint8_t> take();

    // Texts as written: 0xFE 0xFF starts big-endian UTF-16 (to UTF-8, up
    // to a zero unit), 0xFF 0xFF is empty, anything else up to its first 0.
    static std::string convertText(const std::string& raw);
    static std::string fourccText(uint32_t code);
    static std::string languageText(uint16_t packed);

private:
    void byte(uint8_t b) { out_.push_back(b); }
    void be16(uint32_t v);
    void be32(uint32_t v);
    void u29(uint32_t v);

    const Mp4Parser& parser_;
    bool qmf3_;
    std::vector<uint8_t> out_;
};

} // namespace player
