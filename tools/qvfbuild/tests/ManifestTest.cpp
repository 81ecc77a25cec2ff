// Manifests to files and back through the listing; the compressed forms
// against the uncompressed one; the failure fixtures; refused manifests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "tools/qvfbuild/Manifest.h"
#include "tools/qvfbuild/QvfBuilder.h"
#include "tools/qvfbuild/TagLister.h"

namespace qvfbuild {
namespace {

using ::testing::HasSubstr;

const std::filesystem::path kFixtures = QVFBUILD_FIXTURES;

std::string fixtureText(const char* name) {
    std::ifstream in(kFixtures / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::vector<uint8_t> build(const std::string& manifest) {
    return buildFromManifest(manifest, kFixtures);
}

TEST(Manifest, EveryTagFamilyListsBackItsValues) {
    std::vector<std::string> got = lines(listQvf(build(fixtureText("families.json"))));
    const char* expected[] = {
        "signature=UQV version=20 fileLength=460 bytes=460",
        " frame=[0,6400,0,4800] rate=30 frames=2",
        "code=69 offset=20 length=4 flags=0x8 ql3",
        "code=9 offset=26 length=3 color=#336699",
        "code=65 offset=31 length=4 recursion=1000 timeout=30",
        "code=86 offset=37 length=18 scenes=1 [0 \"Scene 1\"] labels=1 [0 \"start\"]",
        // Shape 83: alpha colours, a focal-turned radial, a miter line, new styles.
        "code=83 offset=57 length=68 id=1 bounds=[0,200,0,200] edgeBounds=[0,200,0,200] flags=0",
        "     1: solid #FF000080",
        "     2: radial matrix=(a=65536 b=0 c=0 d=65536 tx=0 ty=0) spread=1 interpolation=0 "
        "stops=0:#FFFFFFFF,255:#000000FF",
        "     1: width=20 flags=0x20 miter=512 #00FF00FF",
        "    fillBits=2 lineBits=1",
        "    style move 0 0 (bits 0) fill0=1 line=1",
        "    line 200 0 (bits 9)",
        "    curve -100 0 -100 -200 (bits 9)",
        "    style fill0=1 newStyles",
        "     1: solid #0000FFFF",
        "    fillBits=1 lineBits=0",
        // A sprite with frames of its own and its end tag.
        "code=39 offset=131 length=17 id=2 frames=2",
        "  code=26 offset=137 length=5 flags=0x2 depth=1 id=1",
        "  code=0 offset=148 length=0",
        "code=4 offset=150 length=16 id=1 depth=3 matrix=(a=65536 b=0 c=0 d=65536 tx=-20 ty=20) "
        "cxform=(mul=128,256,256 add=0,0,-5)",
        "code=26 offset=168 length=9 flags=0xd1 depth=3 ratio=7 clipDepth=9 clipActions=2:0000",
        "code=94 offset=179 length=14 flags=0x1802 depth=4 class=\"Thing\" id=2 metadata=2:0a0b",
        "code=66 offset=195 length=4 depth=4 index=2",
        "code=5 offset=201 length=4 id=1 depth=3",
        "code=87 offset=207 length=10 id=9 reserved=0 data=4:deadbeef",
        "code=82 offset=219 length=17 flags=1 name=\"frame1\" block=6:000000001122",
        "code=72 offset=238 length=4 block=4:00000000",
        // Shape 2: RGB colours, an unsmoothed clipped bitmap fill, a linear ramp.
        "     1: bitmap3 id=7 matrix=(a=1310720 b=0 c=0 d=1310720 tx=0 ty=0)",
        "     2: linear matrix=(a=65536 b=0 c=0 d=65536 tx=0 ty=0) spread=2 interpolation=1 "
        "stops=0:#FF0000,128:#00FF00,255:#0000FF",
        "     1: width=0 #123456",
        "    style move -20 -20 (bits 6) fill1=2",
        "    line 40 40 (bits 7)",
        "    line -40 0 (bits 7)",
        "code=22 offset=294 length=8 id=6 bounds=[0,1,0,1]",
        "     1: focal matrix=(a=65536 b=0 c=0 d=65536 tx=0 ty=0) spread=0 interpolation=0 stops=0:#01020380 "
        "focalPoint=-128",
        "     1: width=3 #0A0B0C0D",
        "code=15 offset=330 length=30 id=3 sync=2 in=10 out=500 loops=3 envelope=2",
        "code=89 offset=362 length=6 class=\"Boom\" sync=0 in=0 out=0 loops=0 envelope=0",
        "code=45 offset=370 length=6 playback=46 format=46 samplesPerBlock=1470 seek=-20",
        "code=777 offset=386 length=2 body=2:0102",
        "code=70 offset=394 length=35 flags=0x662e depth=1 id=2 matrix=(a=98304 b=0 c=0 d=32768 tx=100 "
        "ty=-40) "
        "cxform=(mul=256,256,256,128 add=0,0,0,0) name=\"clip_mc\" blend=3 cacheAsBitmap=1 visible=1 "
        "background=#01020304",
        "code=76 offset=431 length=9 count=1 [0 \"Main\"]",
        "code=43 offset=442 length=6 name=\"start\"",
        "code=28 offset=452 length=2 depth=1",
        "code=0 offset=458 length=0",
    };
    for (const char* e : expected) EXPECT_THAT(got, ::testing::Contains(std::string(e)));
    EXPECT_EQ(got.back(), "code=0 offset=458 length=0");
}

std::string withSignature(std::string manifest, const char* sig) {
    size_t at = manifest.find("\"signature\"");
    size_t q = manifest.find('"', manifest.find(':', at)) + 1;
    return manifest.replace(q, 3, sig);
}

TEST(Manifest, CompressedBodiesInflateToTheUncompressedFile) {
    std::string m = fixtureText("families.json");
    std::vector<uint8_t> u = build(withSignature(m, "UQV"));
    for (const char* sig : {"CQV", "ZQV"}) {
        std::vector<uint8_t> z = build(withSignature(m, sig));
        EXPECT_EQ(z[0], uint8_t(sig[0]));
        EXPECT_EQ(std::vector<uint8_t>(z.begin() + 3, z.begin() + 8),
                  std::vector<uint8_t>(u.begin() + 3, u.begin() + 8))
            << "version and declared length are the uncompressed file's";
        EXPECT_LT(z.size(), u.size());
        EXPECT_EQ(decompressQvf(z), u) << sig;
    }
    // ZQV: the compressed length, five property bytes, the stream.
    std::vector<uint8_t> z = build(withSignature(m, "ZQV"));
    uint32_t clen = z[8] | z[9] << 8 | z[10] << 16 | uint32_t(z[11]) << 24;
    EXPECT_EQ(clen + 17, z.size());
}

TEST(Manifest, TheSameManifestGivesTheSameBytes) {
    std::string m = withSignature(fixtureText("families.json"), "ZQV");
    EXPECT_EQ(build(m), build(m));
}

TEST(Manifest, FailureFixtures) {
    // A declared tag length past the file's end: the listing stops there.
    std::vector<uint8_t> f = build(R"({"tags":[{"type":"raw","code":12,"hex":"00","length":40}]})");
    EXPECT_THAT(listQvf(f), HasSubstr("error: tag at offset 21 is incomplete"));
    // Overridden file length, lower-case signature, no end tag.
    f = build(R"({"signature":"uQV","fileLength":3,"noEnd":true,"tags":[{"type":"showFrame"}]})");
    EXPECT_EQ(f[0], 'u');
    EXPECT_EQ(f[4], 3);
    EXPECT_EQ(f.size(), 21u + 2);
    std::string l = listQvf(f);
    EXPECT_THAT(l, HasSubstr("signature=uQV"));
    EXPECT_THAT(l, HasSubstr("error: tag at offset 23 is incomplete"));
    // A compressed file declaring far more than its body holds.
    for (const char* sig : {"CQV", "ZQV"}) {
        f = build(std::string(R"({"signature":")") + sig +
                  R"(","fileLength":1000000000,"tags":[{"type":"showFrame"}]})");
        l = listQvf(f);
        EXPECT_THAT(l, HasSubstr("fileLength=1000000000 bytes=25\nerror: the compressed body ends early"))
            << sig;
        EXPECT_THAT(l, HasSubstr("code=0 offset=23")) << sig;
    }
    // A short body forced into the long header.
    f = build(R"({"tags":[{"type":"showFrame","longHeader":true}]})");
    EXPECT_THAT(listQvf(f), HasSubstr("code=1 offset=21 length=0\ncode=0 offset=27"));
    // A body shorter than its fields.
    f = build(R"({"tags":[{"type":"raw","code":65,"hex":"0100"}]})");
    EXPECT_THAT(listQvf(f), HasSubstr("error: fields run past the tag"));
}

TEST(Manifest, StreamBlocksTakeAShortOrALongHeader) {
    const std::string blockTag = R"({"type":"streamBlock","sampleCount":1152,"seekSamples":-2,"hex":"fff3")";
    std::vector<uint8_t> shortForm = build(R"({"tags":[)" + blockTag + R"(}]})");
    std::vector<uint8_t> longForm = build(R"({"tags":[)" + blockTag + R"(,"longHeader":true}]})");
    ASSERT_EQ(longForm.size(), shortForm.size() + 4);
    // Code 19 with a 6-byte body: 19 << 6 | 6, or 19 << 6 | 63 and the length.
    EXPECT_EQ(std::vector<uint8_t>(shortForm.begin() + 21, shortForm.begin() + 23),
              (std::vector<uint8_t>{0xC6, 0x04}));
    EXPECT_EQ(std::vector<uint8_t>(longForm.begin() + 21, longForm.begin() + 27),
              (std::vector<uint8_t>{0xFF, 0x04, 6, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(shortForm.begin() + 23, shortForm.end()),
              std::vector<uint8_t>(longForm.begin() + 27, longForm.end()));
    EXPECT_THAT(listQvf(shortForm), HasSubstr("code=19 offset=21 length=6"));
    EXPECT_THAT(listQvf(longForm), HasSubstr("code=19 offset=21 length=6"));
}

TEST(Manifest, TruncationAtAnyByteIsListedWithoutFault) {
    std::string m = withSignature(fixtureText("families.json"), "UQV");
    size_t full = build(m).size();
    for (const char* sig : {"UQV", "CQV", "ZQV"}) {
        std::string ms = withSignature(m, sig);
        size_t n = build(ms).size();
        for (size_t cut = 0; cut < n; cut += (sig[0] == 'U' ? 1 : 7)) {
            std::string t = ms;
            t.insert(t.find('{') + 1, "\"truncate\":" + std::to_string(cut) + ",");
            std::vector<uint8_t> f = build(t);
            ASSERT_EQ(f.size(), cut);
            try {
                std::string l = listQvf(f);
                // Only an LZMA stream cut inside its end marker still gives every byte.
                bool whole = false;
                if (sig[0] == 'Z' && decompressQvf(f, &whole).size() == full && whole) continue;
                EXPECT_THAT(l, HasSubstr("error")) << sig << " cut at " << cut;
            } catch (const BuildError&) {
                // A header or compressed body cut short is refused.
            }
        }
    }
}

TEST(Manifest, RefusedManifestsNameTheFault) {
    struct Case {
        const char* manifest;
        const char* message;
    } cases[] = {
        {"{", "not valid JSON"},
        {R"({"signature":"XQV"})", "signature must begin with U, C or Z"},
        {R"({"tags":[{"type":"nothing"}]})", "tag 0 (nothing): unknown tag type"},
        {R"({"tags":[{"type":"remove"}]})", "missing \"depth\""},
        {R"({"tags":[{"type":"sound","id":1}]})", "tag 0 (sound): missing \"file\""},
        {R"({"tags":[{"type":"bitmap","code":20,"id":1}]})", "missing \"png\""},
        {R"({"tags":[{"type":"place","form":2,"depth":70000}]})", "\"depth\" out of range"},
        {R"({"tags":[{"type":"place","form":2,"depth":1,"blend":1}]})", "need form 3 or 4"},
        {R"({"tags":[{"type":"background","color":"#12"}]})", "colour must be"},
        {R"({"tags":[{"type":"bytecode","ref":"families.json"}]})", "a block reference is 24 bytes"},
        {R"({"tags":[{"type":"bytecode","ref":"missing.ref"}]})", "cannot read"},
        {R"({"tags":[{"type":"sprite","id":1,"tags":[{"type":"x"}]}]})", "sprite 1 tag 0 (x)"},
        {R"({"tags":[{"type":"shape","id":1,"bounds":[0,1,0,1],"records":[{"fill0":1}]}]})",
         "\"fill0\" out of range"},
        {R"({"tags":[{"type":"raw","code":1024}]})", "\"code\" out of range"},
        {R"({"tags":[{"type":"raw","code":1,"hex":"abc"}]})", "odd number of hex digits"},
        {R"({"tags":[{"type":"bitmap","code":21,"id":1,"hex":"8950","streamDeblocking":256}]})",
         "needs JPEG bytes"},
        {R"({"tags":[{"type":"bitmap","code":21,"id":1,"hex":"ffd8","streamDeblocking":65536}]})",
         "\"streamDeblocking\" out of range"},
        {R"({"tags":[{"type":"editText","id":1,"fontId":2,"fontClass":"F","fontHeight":240}]})",
         "by \"fontId\" or by \"fontClass\""},
        {R"({"tags":[{"type":"editText","id":1,"fontId":2}]})", "\"fontHeight\" goes with"},
        {R"({"tags":[{"type":"editText","id":1,"layout":{"align":"middle"}}]})", "\"align\" is left"},
    };
    for (auto& c : cases) {
        try {
            build(c.manifest);
            ADD_FAILURE() << "accepted: " << c.manifest;
        } catch (const BuildError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.manifest;
        }
    }
}

// Each edit-text field the manifest gives comes back from the listing as it
// was written; a font class only in a file that runs QL3 script.
TEST(Manifest, EditTextsListBackAsWritten) {
    auto fields = [](const std::string& attributes, const std::string& tags) {
        std::vector<std::string> out;
        for (const std::string& l :
             lines(listQvf(build(R"({"version":10,"tags":[)" + attributes + tags + "]}"))))
            if (l.rfind("code=37 ", 0) == 0) out.push_back(l.substr(l.find(" id=")));
        return out;
    };
    const std::string full =
        R"({"type":"editText","id":5,"bounds":[-40,2000,0,400],"border":true,"multiline":true,"wordWrap":true,)"
        R"("password":true,"readOnly":true,"noSelect":true,"html":true,"useOutlines":true,"autoSize":true,)"
        R"("wasStatic":true,"fontId":2,"fontHeight":240,"color":"#112233FF","maxLength":12,)"
        R"("layout":{"align":"center","leftMargin":40,"rightMargin":60,"indent":-20,"leading":-2},)"
        R"("variable":"_root.name","initialText":"<b>hi</b>"})";
    const std::string bare = R"(,{"type":"editText","id":6})";
    const std::string byClass =
        R"({"type":"editText","id":7,"fontClass":"Body","fontHeight":200,"layout":{"align":3}})";
    EXPECT_EQ(
        fields("", full + bare),
        (std::vector<std::string>{
            " id=5 bounds=[-40,2000,0,400] flags=0x7fff fontId=2 fontHeight=240 color=#112233FF "
            "maxLength=12 layout=(align=2 left=40 right=60 indent=-20 leading=-2) variable=\"_root.name\" "
            "initialText=\"<b>hi</b>\"",
            " id=6 bounds=[0,0,0,0] flags=0x0000 variable=\"\""}));
    EXPECT_EQ(
        fields(R"({"type":"fileAttributes","ql3":true},)", byClass),
        std::vector<std::string>{" id=7 bounds=[0,0,0,0] flags=0xa000 fontClass=\"Body\" fontHeight=200 "
                                 "layout=(align=3 left=0 right=0 indent=0 leading=0) variable=\"\""});
}

TEST(Manifest, FrameCountAndRate) {
    std::vector<uint8_t> f =
        build(R"({"frameRate":12.5,"tags":[{"type":"showFrame"},{"type":"showFrame"}]})");
    EXPECT_THAT(listQvf(f), HasSubstr("rate=12.5 frames=2"));
    f = build(R"({"frameCount":7,"tags":[{"type":"showFrame"}]})");
    EXPECT_THAT(listQvf(f), HasSubstr("frames=7"));
}

// A binary symbol: the file's bytes as tag 87, then a symbol-class tag that
// links the same id to the class; without a class name the data stays
// unlinked.
TEST(Manifest, BinarySymbolsLinkTheirDataToAClass) {
    std::vector<std::string> got = lines(listQvf(build(R"({"tags":[
        {"type":"binaryData","id":3,"file":"blob.bin","className":"assets.Blob"},
        {"type":"binaryData","id":4,"hex":"0102"}]})")));
    ASSERT_GE(got.size(), 5u);
    EXPECT_THAT(got[2], HasSubstr("code=87 "));
    EXPECT_THAT(got[2], HasSubstr("id=3 reserved=0 data=9:51564600626c6f6201"));
    EXPECT_THAT(got[3], HasSubstr("code=76 "));
    EXPECT_THAT(got[3], HasSubstr("count=1 [3 \"assets.Blob\"]"));
    EXPECT_THAT(got[4], HasSubstr("code=87 "));
    EXPECT_THAT(got[4], HasSubstr("id=4 reserved=0 data=2:0102"));
    for (const char* bad : {R"({"tags":[{"type":"binaryData","id":3,"hex":"01","className":""}]})",
                            R"({"tags":[{"type":"binaryData","id":3,"hex":"01","className":7}]})"}) {
        try {
            build(bad);
            ADD_FAILURE() << "accepted: " << bad;
        } catch (const BuildError& e) {
            EXPECT_THAT(e.what(), HasSubstr("\"className\"")) << bad;
        }
    }
}

// The timeline's action, free-character and video tags, field by field.
TEST(Manifest, ActionAndVideoTags) {
    std::vector<uint8_t> f = build(R"({"tags":[
        {"type":"doAction","bytes":[7,0]},
        {"type":"initAction","id":3,"bytes":[8,0]},
        {"type":"freeCharacter","id":7},
        {"type":"videoStream","id":21,"frames":5,"width":320,"height":240,"flags":6},
        {"type":"videoFrame","id":21,"frame":7,"hex":"0102"}]})");
    const std::string listed = listQvf(f);
    EXPECT_THAT(listed, HasSubstr("code=12 offset=21 length=2 body=2:0700"));
    EXPECT_THAT(listed, HasSubstr("code=59 offset=25 length=4 body=4:03000800"));
    EXPECT_THAT(listed, HasSubstr("code=3 offset=31 length=2 body=2:0700"));
    // Id, frames, width, height, flags, the default codec 2.
    EXPECT_THAT(listed, HasSubstr("code=60 offset=35 length=10 body=10:150005004001f0000602"));
    EXPECT_THAT(listed, HasSubstr("code=61 offset=47 length=6 body=6:150007000102"));
}

// A video stream from a tag-stream file: its video tags become the
// stream's frames, with the codec and the Spark picture's size; audio tags
// are skipped and a damaged file is refused.
TEST(Manifest, VideoStreamFromATagStreamFile) {
    namespace fs = std::filesystem;
    using nlohmann::json;
    // A 100 x 70 Spark header (16-bit sides would be size code 1; 8-bit is 0).
    const std::vector<uint8_t> picture = {0x00, 0x00, 0x80, 0x00, 0x32, 0x23, 0x00, 0xAB};
    auto tag = [](uint8_t kind, const std::vector<uint8_t>& body) {
        std::vector<uint8_t> t = {kind, 0, 0, uint8_t(body.size()), 0, 0, 0, 0, 0, 0, 0};
        t.insert(t.end(), body.begin(), body.end());
        for (int i = 0; i < 3; ++i) t.push_back(0);
        t.push_back(uint8_t(11 + body.size()));
        return t;
    };
    std::vector<uint8_t> file = {'Q', 'V', 'D', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0};
    std::vector<uint8_t> key = {0x12};
    key.insert(key.end(), picture.begin(), picture.end());
    std::vector<uint8_t> inter = key;
    inter[0] = 0x22;
    for (const auto& t : {tag(9, key), tag(8, {0x2A, 1, 2}), tag(9, inter)})
        file.insert(file.end(), t.begin(), t.end());
    const fs::path dir = fs::temp_directory_path() / ("qvfbuild-video-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    write("clip.qvd", file);
    std::vector<uint8_t> cut(file.begin(), file.end() - 6);
    write("cut.qvd", cut);
    QvfBuilder b;
    applyManifest(b, json::parse(R"({"tags":[{"type":"videoStream","id":4,"file":"clip.qvd"}]})"), dir);
    const std::string listed = listQvf(b.build());
    // Id 4, two frames, 100 x 70, flags 0, codec 2; then the pictures.
    EXPECT_THAT(listed, HasSubstr("body=10:040002006400460000"
                                  "02"));
    EXPECT_THAT(listed, HasSubstr("body=12:04000000000080003223"
                                  "00ab"));
    EXPECT_THAT(listed, HasSubstr("body=12:04000100000080003223"
                                  "00ab"));
    QvfBuilder refused;
    EXPECT_THROW(applyManifest(refused,
                               json::parse(R"({"tags":[{"type":"videoStream","id":4,"file":"cut.qvd"}]})"),
                               dir),
                 BuildError);
    fs::remove_all(dir);
}

} // namespace
} // namespace qvfbuild

namespace qvfbuild {
namespace {

// The bodies of the file's tags with code, in order.
std::vector<std::vector<uint8_t>> tagBodies(const std::vector<uint8_t>& file, uint16_t code) {
    size_t p = 8;
    const int bits = file[p] >> 3;
    p += (5 + 4 * bits + 7) / 8 + 4;
    std::vector<std::vector<uint8_t>> out;
    while (p + 2 <= file.size()) {
        const uint16_t h = uint16_t(file[p] | file[p + 1] << 8);
        p += 2;
        size_t length = h & 0x3F;
        if (length == 0x3F) {
            length = size_t(file[p]) | size_t(file[p + 1]) << 8 | size_t(file[p + 2]) << 16 |
                     size_t(file[p + 3]) << 24;
            p += 4;
        }
        if ((h >> 6) == code) out.emplace_back(file.begin() + long(p), file.begin() + long(p + length));
        p += length;
    }
    return out;
}

TEST(Manifest, MorphShapesCarryTheirEndEdgesOffsetAndTheGridTagItsRectangle) {
    const std::string manifest = R"({"tags":[
      {"type":"morphShape","id":3,"bounds":[0,400,0,400],"endBounds":[0,800,0,800],
       "fills":[{"solid":["#FF0000","#0000FF"]}],
       "lines":[{"width":20,"endWidth":60,"color":"#000000"}],
       "records":[{"move":[0,0],"fill0":1,"lineStyle":1},{"line":[400,0]},{"line":[0,400]}],
       "endRecords":[{"move":[0,0]},{"line":[800,0]},{"line":[0,800]}]},
      {"type":"morphShape","form":2,"id":4,"bounds":[0,1,0,1],"flags":1,
       "lines":[{"width":20,"noHScale":true,"noVScale":true}]},
      {"type":"scale9Grid","id":3,"grid":[100,300,100,300]}]})";
    const std::vector<uint8_t> file = build(manifest);
    const auto morphs = tagBodies(file, 46);
    ASSERT_EQ(morphs.size(), 1u);
    const std::vector<uint8_t>& m = morphs[0];
    EXPECT_EQ(m[0] | m[1] << 8, 3);
    // The id, the start and end rectangles (sized by their field widths),
    // then the offset.
    const int bits = m[2] >> 3;
    const size_t rect1 = (5 + 4 * bits + 7) / 8;
    const int bits2 = m[2 + rect1] >> 3;
    const size_t rect2 = (5 + 4 * bits2 + 7) / 8;
    const size_t at = 2 + rect1 + rect2;
    const uint32_t offset = uint32_t(m[at] | m[at + 1] << 8 | m[at + 2] << 16 | m[at + 3] << 24);
    ASSERT_LT(at + 4 + offset, m.size());
    // The end edges start with their index widths (0, 0) and a move-to.
    EXPECT_EQ(m[at + 4 + offset], 0x00);
    EXPECT_EQ(m[at + 4 + offset + 1] >> 2, 0x01) << "a style change with move-to";
    // One fill: solid red to blue, both RGBA.
    EXPECT_EQ(m[at + 4], 1);
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + long(at + 5), m.begin() + long(at + 14)),
              (std::vector<uint8_t>{0x00, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF}));

    const auto extended = tagBodies(file, 84);
    ASSERT_EQ(extended.size(), 1u);
    EXPECT_EQ(extended[0][0], 4);

    const auto grids = tagBodies(file, 78);
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0][0] | grids[0][1] << 8, 3);
    EXPECT_EQ(grids[0].size(), 2 + (5 + 4 * size_t(grids[0][2] >> 3) + 7) / 8);
}

TEST(Manifest, MorphRecordsRefuseNewStyles) {
    EXPECT_THROW(build(R"({"tags":[{"type":"morphShape","id":1,"bounds":[0,1,0,1],
        "records":[{"newStyles":{}}]}]})"),
                 BuildError);
}

} // namespace
} // namespace qvfbuild

namespace qvfbuild {
namespace {

TEST(Manifest, ButtonTagsCarryTheirStateRecordsAndActions) {
    const std::vector<uint8_t> file = build(R"({"tags":[
      {"type":"button","id":5,"trackAsMenu":true,"actions":"0600",
       "records":[{"states":["up","hitTest"],"id":1,"depth":2},
                  {"states":["over"],"id":2,"depth":1,"colorTransform":{"aMul":128},"blend":3}]},
      {"type":"button","form":1,"id":6,"records":[{"states":["down"],"id":1,"depth":4}]},
      {"type":"buttonColorTransform","id":6,"transforms":[{"rAdd":10}]}]})");
    const auto second = tagBodies(file, 34);
    ASSERT_EQ(second.size(), 1u);
    const std::vector<uint8_t>& b = second[0];
    // Id 5, the menu flag, then the actions' offset from its own field:
    // it leads past both records and the end byte to the actions.
    EXPECT_EQ(b[0] | b[1] << 8, 5);
    EXPECT_EQ(b[2], 1);
    const size_t offset = size_t(b[3] | b[4] << 8);
    ASSERT_EQ(3 + offset + 2, b.size());
    EXPECT_EQ(b[3 + offset - 1], 0) << "the records end with a zero byte";
    EXPECT_EQ(b[3 + offset], 0x06);
    EXPECT_EQ(b[5], 0x09) << "up and hit-test";
    const std::string listed = listQvf(file);
    EXPECT_THAT(listed, HasSubstr("id=5 trackAsMenu=1 actionOffset=" + std::to_string(offset)));
    EXPECT_THAT(listed, HasSubstr("record flags=0x9 id=1 depth=2"));
    EXPECT_THAT(listed, HasSubstr("record flags=0x22 id=2 depth=1"));
    EXPECT_THAT(listed, HasSubstr("mul=256,256,256,128"));
    EXPECT_THAT(listed, HasSubstr("blend=3"));
    EXPECT_THAT(listed, HasSubstr("actions=2:0600"));
    // The first form: no colour transform in the record, an empty action
    // list after the end byte; its transforms come in tag 23.
    const auto first = tagBodies(file, 7);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].back(), 0);
    EXPECT_EQ(first[0][2], 0x04);
    EXPECT_THAT(listed, HasSubstr("record flags=0x4 id=1 depth=4"));
    EXPECT_THAT(listed, HasSubstr("add=10,0,0"));
    EXPECT_THROW(build(R"({"tags":[{"type":"button","form":1,"id":1,
        "records":[{"states":["up"],"id":1,"depth":1,"blend":2}]}]})"),
                 BuildError);
    EXPECT_THROW(
        build(R"({"tags":[{"type":"button","id":1,"records":[{"states":["left"],"id":1,"depth":1}]}]})"),
        BuildError);
}

} // namespace
} // namespace qvfbuild
