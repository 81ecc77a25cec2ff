// The legacy Sound natives on version 8 content with exported library
// sounds (a 22 kHz WAV tone and the MP3 files of the ID3 fixtures, their
// tags kept) and a clip named "clip", over the player's sound host and a
// mixer on a null device: pan, transform and volume of the movie and of a
// clip, stopping by name, duration, the ID3 object against what mutagen
// reads of each file, and a lost target; sounds loaded from the loopback
// HTTP peer by a movie it serves, whole and streamed, on the real clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/media/PlayerSoundHost.h"
#include "lib/media/tests/MediaTestSupport.h"
#include "player/content/TimelineSound.h"
#include "player/core/PlayerEntry.h"
#include "player/core/SoundLoader.h"
#include "player/core/tests/LegacyContentTest.h"
#include "player/foundation/tests/SpawnedPeer.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/ScriptVariable.h"
#include "player/legacy/VariableIterator.h"
#include "player/net/url/CocoaURLStreamProvider.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/UrlResolution.h"
#include "tests/support/peer/Peer.h"

namespace player::testing {
namespace {

constexpr uint32_t kSoundClass = 500;
const char* const kId3Files[] = {"plain.mp3",  "v23.mp3",   "v24.mp3",     "utf16bom.mp3", "utf16be.mp3",
                                 "unsync.mp3", "id3v2.mp3", "v1track.mp3", "v1comment.mp3"};

// The hex of an export tag naming ids 1, 2, ... by the names given.
std::string exportsHex(const std::vector<std::string>& names) {
    std::string hex;
    char part[8];
    std::snprintf(part, sizeof part, "%02x%02x", unsigned(names.size() & 0xFF), unsigned(names.size() >> 8));
    hex += part;
    for (size_t i = 0; i < names.size(); ++i) {
        std::snprintf(part, sizeof part, "%02x%02x", unsigned((i + 1) & 0xFF), unsigned((i + 1) >> 8));
        hex += part;
        for (char ch : names[i]) {
            std::snprintf(part, sizeof part, "%02x", unsigned(uint8_t(ch)));
            hex += part;
        }
        hex += "00";
    }
    return hex;
}

class LegacySoundTest : public LegacyContentTest {
protected:
    void SetUp() override {
        LegacyContentTest::SetUp();
        mix.init(&lock);
        host = std::make_unique<PlayerSoundHost>(player(), &mix);
    }
    void TearDown() override {
        enterPlayer(*player(), [&] {
            for (ScriptObject* o : kept) ScriptAtom::release(ScriptAtom::fromObjectPointer(o));
            kept.clear();
        });
        host->stopSounds();
        host.reset();
        mix.shutdown();
        LegacyContentTest::TearDown();
    }
    // Sound 1 "tone": 22,050 frames of a 22 kHz mono WAV; sounds 2 and up:
    // the ID3 fixtures, exported by their file names.
    void load() {
        std::vector<uint8_t> wav(44 + 2 * 22050);
        const auto put = [&](size_t at, uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) wav[at + i] = uint8_t(v >> (8 * i));
        };
        std::memcpy(&wav[0], "RIFF", 4);
        put(4, uint32_t(wav.size() - 8), 4);
        std::memcpy(&wav[8], "WAVEfmt ", 8);
        put(16, 16, 4), put(20, 1, 2), put(22, 1, 2), put(24, 22050, 4), put(28, 44100, 4), put(32, 2, 2);
        put(34, 16, 2);
        std::memcpy(&wav[36], "data", 4);
        put(40, 2 * 22050, 4);
        std::ofstream(directory / "tone.wav", std::ios::binary)
            .write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
        std::string tags;
        std::vector<std::string> names{"tone"};
        tags += R"({"type": "sound", "id": 1, "file": "tone.wav"}, )";
        for (size_t i = 0; i < std::size(kId3Files); ++i) {
            tags += R"({"type": "sound", "id": )" + std::to_string(i + 2) + R"(, "file": ")" +
                    ID3_FIXTURE_DIR + std::string("/") + kId3Files[i] + R"(", "keepTags": true}, )";
            names.push_back(kId3Files[i]);
        }
        LegacyContentTest::load(
            R"({"version": 8, "frameRate": 24, "frameSize": [0, 2000, 0, 2000], "tags": [)" + tags +
                R"({"type": "raw", "code": 56, "hex": ")" + exportsHex(names) +
                R"("}, {"type": "sprite", "id": 40, "tags": [{"type": "showFrame"}]}, )"
                R"({"type": "place", "depth": 1, "id": 40, "name": "clip"}, {"type": "showFrame"}]})",
            100, 100);
    }
    template <class Body>
    void inRoot(Body&& body) {
        enterPlayer(*player(), [&] {
            SecurityContextScope scope(&player()->security(), player()->rootPlayer()->securityContext());
            body();
        });
    }
    // new Sound(target...), kept for the test.
    ScriptObject* newSound(std::vector<ScriptAtom> args = {}) {
        ScriptObject* klass =
            player()->legacy().globalObject(true)->findVariableNamed("Sound")->value.asObject();
        QuillonStack& stack = player()->legacy().operandStack();
        for (size_t i = args.size(); i > 0; --i) stack.push(args[i - 1]);
        player()->legacy().callLegacyFunction(klass, nullptr, ScriptAtom::undefined(), int32_t(args.size()),
                                              true, nullptr, 0, 0);
        return keep(stack.pop()).asObject();
    }
    ScriptAtom sound(uint32_t index, ScriptObject* self, std::vector<ScriptAtom> args = {}) {
        return keep(call(kSoundClass, index, self, std::move(args)));
    }
    // An object result stays alive until the test ends.
    ScriptAtom keep(ScriptAtom value) {
        if (ScriptObject* o = value.unboxed().asObject()) {
            ScriptAtom::retain(ScriptAtom::fromObjectPointer(o));
            kept.push_back(o);
        }
        return value;
    }
    std::string show(ScriptAtom value) {
        value = value.unboxed();
        if (value.isUndefined()) return "(undefined)";
        if (value.kind() == ScriptAtom::kInteger || value.kind() == ScriptAtom::kNumber) {
            char text[32];
            std::snprintf(text, sizeof text, "%g", value.toNumberFast());
            return text;
        }
        return player()->legacy().atomToText(value);
    }
    ScriptAtom str(const char* text) { return ScriptAtom::fromCString(text, &player()->legacy(), 8); }
    ScriptAtom num(double d) { return ScriptAtom::fromNumber(d, gc); }
    SoundXform clipTransform() {
        ScriptThread* clip = player()->legacy().displayView()->timelineOf(named("clip"));
        const TimelineSound* record = clip ? clip->existingSoundInfo() : nullptr;
        return record ? record->transform : SoundXform{};
    }
    // The ID3 object as names and texts, arrays by index.
    std::map<std::string, std::string> tagsOf(ScriptObject* tags) {
        std::map<std::string, std::string> read;
        VariableIterator variables(tags);
        while (ScriptVariable* slot = variables.next()) {
            const std::string name = player()->legacy().atomToText(ScriptObject::nameAtomOf(slot));
            ScriptObject* list = slot->value.unboxed().asObject();
            if (!list) {
                read[name] = player()->legacy().atomToText(slot->value);
                continue;
            }
            for (int32_t i = 0; i < list->arrayLength(); ++i) {
                ScriptAtom element = ScriptAtom::undefined();
                list->getElement(i, &element);
                read[name + "[" + std::to_string(i) + "]"] = player()->legacy().atomToText(element);
            }
        }
        return read;
    }

    PlatformCriticalSection lock;
    NullSoundMix mix;
    std::unique_ptr<PlayerSoundHost> host;
    std::vector<ScriptObject*> kept;
};

TEST_F(LegacySoundTest, PanTransformAndVolumeOfTheMovieAndOfAClip) {
    load();
    inRoot([&] {
        ScriptObject* movie = newSound();
        ASSERT_NE(movie, nullptr);
        EXPECT_EQ(movie->kind(), kSoundKind);
        ScriptObject* prototype = movie->getProtoObject();
        ASSERT_NE(prototype, nullptr);
        EXPECT_NE(prototype->findVariableNamed("setPan"), nullptr) << "the global class's methods";

        const struct {
            uint32_t setter;
            std::vector<std::pair<const char*, double>> given;
            const char* pan;
            const char* transform;
        } rows[] = {
            {3, {{"", 30}}, "30", "70 0 100 0"},
            {3, {{"", -30}}, "-30", "100 0 70 0"},
            {4, {{"ll", 100}, {"rr", -80}}, "-20", "100 0 -80 0"},
            {3, {{"", 150}}, "50", "-50 0 100 0"},
            {4, {{"lr", 25}}, "50", "-50 25 100 0"},
        };
        for (const auto& row : rows) {
            if (row.setter == 3) {
                sound(3, movie, {num(row.given[0].second)});
            } else {
                RCScriptAtom made(ScriptAtom::newObject(&player()->legacy()));
                for (const auto& [name, value] : row.given)
                    made.get().asObject()->setVariable(player()->legacy().nameToAtom(name), num(value));
                sound(4, movie, {made.get()});
            }
            EXPECT_EQ(show(sound(0, movie)), row.pan) << row.transform;
            ScriptObject* read = sound(1, movie).asObject();
            ASSERT_NE(read, nullptr);
            std::string text;
            for (const char* name : {"ll", "lr", "rr", "rl"})
                text += (text.empty() ? "" : " ") + show(read->findVariableNamed(name)->value);
            EXPECT_EQ(text, row.transform);
        }
        EXPECT_EQ(host->globalSoundTransform().leftToLeft, -50) << "the movie's transform is the player's";

        // A Sound of the clip changes the clip's transform only.
        ScriptObject* clip = newSound({str("clip")});
        sound(5, clip, {num(40)});
        EXPECT_EQ(show(sound(2, clip)), "40");
        EXPECT_EQ(clipTransform().volume, 40);
        EXPECT_EQ(show(sound(2, movie)), "100");
        sound(5, movie, {});
        EXPECT_EQ(host->globalSoundTransform().volume, 0) << "no argument: 0";
        EXPECT_EQ(clipTransform().volume, 40);
    });
}

// A Sound whose target does not resolve answers nothing and changes nothing.
TEST_F(LegacySoundTest, ALostTargetIgnoresEveryMethod) {
    load();
    inRoot([&] {
        ScriptObject* lost = newSound({str("nowhere")});
        ASSERT_NE(lost, nullptr);
        for (uint32_t getter : {0u, 1u, 2u, 9u, 11u, 16u, 18u, 32u})
            EXPECT_EQ(show(sound(getter, lost)), "(undefined)") << getter;
        sound(5, lost, {num(10)});
        sound(3, lost, {num(50)});
        sound(7, lost, {str("tone")});
        sound(8, lost);
        EXPECT_EQ(host->globalSoundTransform(), SoundXform{});
        EXPECT_EQ(mix.channelsStarted(), 0u);
    });
}

// Content that may not script the movie reads its sound but changes
// nothing of it, and stops none of its sounds.
TEST_F(LegacySoundTest, ContentThatMayNotScriptTheOwnerChangesNothing) {
    load();
    ScriptObject* movie = nullptr;
    inRoot([&] {
        movie = newSound();
        sound(5, movie, {num(60)});
        sound(7, movie, {str("tone")});
        sound(8, movie);
    });
    ASSERT_NE(movie, nullptr);
    ScriptPlayer* root = player()->rootPlayer();
    const SoundDesc* tone = &root->soundOf(root->findCharacter(1))->desc;
    ASSERT_TRUE(mix.isSoundPlaying(tone));
    enterPlayer(*player(), [&] {
        SecurityContext* other = player()->settings().securityContexts()->contextForUrl(
            UrlResolution("http://other.example/movie.qvf"), 8, false, 1, nullptr, 0, nullptr, true);
        ASSERT_NE(other, nullptr);
        SecurityContextScope scope(&player()->security(), other);
        EXPECT_EQ(show(sound(2, movie)), "60") << "reads are not refused";
        sound(5, movie, {num(10)});
        sound(3, movie, {num(40)});
        RCScriptAtom transform(ScriptAtom::newObject(&player()->legacy()));
        transform.get().asObject()->setVariable(player()->legacy().nameToAtom("ll"), num(0));
        sound(4, movie, {transform.get()});
        sound(6, movie);
    });
    EXPECT_EQ(host->globalSoundTransform().volume, 60);
    EXPECT_EQ(host->globalSoundTransform().leftToLeft, 100);
    EXPECT_EQ(host->globalSoundTransform().rightToRight, 100);
    EXPECT_TRUE(mix.isSoundPlaying(tone)) << "the refused stop stopped nothing";
}

// A local movie may not load sounds from the network: the load ends at once
// with onLoad(false). The sound's onLoad here is its own policy-file
// setter, so the call shows as the switch turned off.
TEST_F(LegacySoundTest, ALoadEndsAtOnceWithOnLoadFalse) {
    load();
    inRoot([&] {
        ScriptObject* s = newSound();
        sound(19, s, {ScriptAtom::fromBool(true)});
        ASSERT_EQ(show(sound(18, s)), "true");
        ScriptAtom setter = ScriptAtom::undefined();
        makeLegacyNative(player()->legacy(), kSoundClass, 19, false, &setter);
        s->setVariable(player()->legacy().nameToAtom("onLoad"), setter);
        ScriptAtom::release(&setter);
        sound(13, s, {str("http://sounds.example/a.mp3"), ScriptAtom::fromBool(true)});
        EXPECT_EQ(show(sound(18, s)), "false") << "onLoad(false) ran";
        EXPECT_NE(s->getProtoObject()->findVariableNamed("id3"), nullptr);
    });
}

// A named stop of a Sound without a target stops the root content's sounds
// of that name only; a clip's Sound stops its own. The duration of the
// 22 kHz tone of 22,050 frames is 1000 ms.
TEST_F(LegacySoundTest, StopsByNameAndDuration) {
    load();
    inRoot([&] {
        ScriptObject* movie = newSound();
        ScriptObject* clip = newSound({str("clip")});
        sound(7, movie, {str("tone")});
        sound(7, clip, {str("tone")});
        EXPECT_EQ(show(sound(9, movie)), "1000");
        ScriptObject* prototype = movie->getProtoObject();
        EXPECT_NE(prototype->findVariableNamed("duration"), nullptr) << "attaching installs the properties";
        EXPECT_NE(prototype->findVariableNamed("id3"), nullptr);

        ScriptPlayer* root = player()->rootPlayer();
        const SoundDesc* tone = &root->soundOf(root->findCharacter(1))->desc;
        sound(8, movie);
        ASSERT_TRUE(mix.isSoundPlaying(tone));
        sound(6, movie, {str("other")});
        EXPECT_TRUE(mix.isSoundPlaying(tone)) << "another name";
        sound(6, movie, {str("tone")});
        EXPECT_FALSE(mix.isSoundPlaying(tone));

        sound(8, movie);
        sound(8, clip);
        sound(6, movie, {str("tone")});
        EXPECT_TRUE(mix.isSoundPlaying(tone)) << "the clip's sound plays on";
        sound(6, clip, {str("tone")});
        EXPECT_FALSE(mix.isSoundPlaying(tone));
        sound(8, clip);
        sound(6, movie);
        EXPECT_FALSE(mix.isSoundPlaying(tone)) << "without a name: every sound the caller may reach";

        // The position follows the played frames of the 22 kHz tone: two
        // device buffers of 1,024 frames at 44.1 kHz are 46 ms.
        EXPECT_EQ(show(sound(11, movie)), "0");
        sound(8, movie);
        host->serviceChannels();
        mix.render();
        mix.render();
        EXPECT_EQ(show(sound(11, movie)), "46");
        sound(6, movie, {str("tone")});
        EXPECT_EQ(show(sound(11, movie)), "46") << "where it stopped";
    });
}

// The ID3 object of each fixture holds what mutagen reads of its tags, name
// for name and nothing more; an MP3 without tags gives an empty object, a
// sound that is no MP3 nothing.
TEST_F(LegacySoundTest, Id3ObjectsAsMutagenReadsTheTags) {
    std::map<std::string, std::map<std::string, std::string>> expected;
    {
        std::ifstream in(std::string(ID3_FIXTURE_DIR) + "/id3-expected.txt");
        ASSERT_TRUE(in) << "the fixtures of make-id3-fixtures";
        std::string line;
        while (std::getline(in, line)) {
            const size_t a = line.find('\t'), b = line.find('\t', a + 1);
            ASSERT_NE(b, std::string::npos) << line;
            expected[line.substr(0, a)][line.substr(a + 1, b - a - 1)] = line.substr(b + 1);
        }
    }
    ASSERT_EQ(expected.size(), std::size(kId3Files) - 1) << "every tagged file";
    load();
    inRoot([&] {
        ScriptObject* tone = newSound();
        sound(7, tone, {str("tone")});
        EXPECT_EQ(show(sound(32, tone)), "(undefined)") << "no MP3";
        for (const char* file : kId3Files) {
            ScriptObject* s = newSound();
            sound(7, s, {str(file)});
            ScriptObject* tags = sound(32, s).asObject();
            ASSERT_NE(tags, nullptr) << file;
            EXPECT_EQ(tagsOf(tags), expected[file]) << file;
        }
    });
}

} // namespace
} // namespace player::testing

namespace player::testing {
namespace {

// What the loading sounds' "onLoad" and "onID3" heard, in order.
std::vector<std::string> gSoundHeard;

void soundHeard(LegacyPlayer& player, LegacyNativeCall& call) {
    std::string line = call.function ? player.atomToText(call.function->functionName()) : "";
    for (int32_t i = 0; i < call.argumentCount; ++i) line += "|" + player.atomToText(call.argument(i));
    gSoundHeard.push_back(line);
}

// The sound movie and the ID3 fixtures served by the loopback HTTP peer:
// the movie is remote content of the peer's origin, its Sounds load the
// fixtures from there.
class LegacySoundLoadTest : public LegacySoundTest {
protected:
    void SetUp() override {
        LegacySoundTest::SetUp();
        gSoundHeard.clear();
        NIMBRA_REQUIRE_PEER(::nimbra::test::programPresent(::nimbra::test::python3()), "Python 3");
        for (const char* file : kId3Files)
            std::filesystem::copy_file(std::filesystem::path(ID3_FIXTURE_DIR) / file, directory / file);
        peer = std::make_unique<SpawnedPeer>(std::vector<std::string>{
            ::nimbra::test::python3(), std::string(NIMBRA_SOURCE_DIR) + "/player/net/url/tests/http_peer.py",
            "--root", directory.string()});
        std::istringstream said(peer->readLine());
        said >> port;
        ASSERT_FALSE(port.empty()) << "the peer did not start";
        base = "http://127.0.0.1:" + port;
        player()->loading().loads().setProvider(&factory);
    }
    void TearDown() override {
        LegacySoundTest::TearDown();
        peer.reset();
    }
    std::string movieUrl(const std::filesystem::path&) override { return base + "/files/movie.qvf"; }
    // A Sound whose onLoad and onID3 are heard.
    ScriptObject* listenedSound() {
        ScriptObject* s = newSound();
        for (const char* name : {"onLoad", "onID3"}) {
            ScriptObject* f = player()->legacy().createScriptObject(4);
            RCScriptAtom held(ScriptAtom::fromObjectPointer(f));
            f->setNativeFunction(soundHeard);
            f->setFunctionName(player()->legacy().nameToAtom(name));
            s->setVariable(player()->legacy().nameToAtom(name), held.get());
        }
        return s;
    }
    // Delivers the streams' reports until the sounds heard count lines, on
    // the real clock.
    void hear(size_t count) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (gSoundHeard.size() < count && std::chrono::steady_clock::now() < end) {
            platform->timerFired(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    size_t fileSize(const char* name) { return size_t(std::filesystem::file_size(directory / name)); }
    std::map<std::string, std::string> expectedTags(const std::string& file) {
        std::map<std::string, std::string> values;
        std::ifstream in(std::string(ID3_FIXTURE_DIR) + "/id3-expected.txt");
        std::string line;
        while (std::getline(in, line)) {
            const size_t a = line.find('\t'), b = line.find('\t', a + 1);
            if (b != std::string::npos && line.substr(0, a) == file)
                values[line.substr(a + 1, b - a - 1)] = line.substr(b + 1);
        }
        return values;
    }

    CocoaURLStreamFactory factory{nullptr};
    std::unique_ptr<SpawnedPeer> peer;
    std::string port, base;
};

// A whole MP3: "onID3" as its tags arrive, "onLoad" true once it is there;
// the bytes count up to the file's size, the duration is the library
// sound's of the same file, the tags read as mutagen reads them, and it
// starts and stops on the loader's own timeline. A second load of the same
// Sound lets go of the first.
TEST_F(LegacySoundLoadTest, AWholeMp3LoadsAndPlays) {
    load();
    ScriptObject* s = nullptr;
    inRoot([&] {
        s = listenedSound();
        sound(13, s, {str((base + "/files/v24.mp3").c_str())});
        EXPECT_TRUE(gSoundHeard.empty()) << "nothing before the bytes come";
        EXPECT_EQ(show(sound(14, s)), "0");
        EXPECT_EQ(show(sound(15, s)), "(undefined)") << "no length known yet";
        EXPECT_NE(s->getProtoObject()->findVariableNamed("id3"), nullptr);
    });
    hear(2);
    ASSERT_EQ(gSoundHeard, (std::vector<std::string>{"onID3|true", "onLoad|true"}));
    inRoot([&] {
        const std::string size = std::to_string(fileSize("v24.mp3"));
        EXPECT_EQ(show(sound(14, s)), size);
        EXPECT_EQ(show(sound(15, s)), size);
        ScriptObject* library = newSound();
        sound(7, library, {str("v24.mp3")});
        const std::string duration = show(sound(9, library));
        EXPECT_EQ(show(sound(9, s)), duration);
        EXPECT_GE(std::stod(duration), 200) << "4,410 frames at 22,050 Hz and the encoder's delay";
        EXPECT_LT(std::stod(duration), 300);
        ScriptObject* tags = sound(32, s).asObject();
        ASSERT_NE(tags, nullptr);
        EXPECT_EQ(tagsOf(tags), expectedTags("v24.mp3"));

        const size_t started = mix.channelsStarted();
        sound(8, s);
        EXPECT_EQ(mix.channelsStarted(), started + 1);
        EXPECT_EQ(show(sound(11, s)), "0");
        sound(5, s, {num(30)});
        EXPECT_EQ(show(sound(2, s)), "30") << "the loader's own transform";
        EXPECT_EQ(host->globalSoundTransform().volume, 100);
        sound(6, s);
        EXPECT_EQ(show(sound(11, s)), "0") << "stopped where it was";

        // A new load: the old loader goes, its counts with it.
        sound(13, s, {str((base + "/missing").c_str())});
        EXPECT_EQ(show(sound(14, s)), "0");
        EXPECT_EQ(show(sound(32, s)), "(undefined)") << "the old tags went with their load";
    });
    hear(3);
    ASSERT_EQ(gSoundHeard.size(), 3u);
    EXPECT_EQ(gSoundHeard[2], "onLoad|false") << "a 404 page is no sound";
}

// A streamed MP3 is a movie of stream blocks its timeline plays on the frame
// tick as they come; its version 1 tag is found at the stream's end. Its
// duration is what was streamed, and a start at an offset lands on the
// frame boundary at or before it.
TEST_F(LegacySoundLoadTest, AStreamedMp3PlaysAsItArrivesAndSeeks) {
    load();
    ScriptObject* s = nullptr;
    inRoot([&] {
        s = listenedSound();
        sound(13, s, {str("v1track.mp3"), ScriptAtom::fromBool(true)});
    });
    hear(2);
    ASSERT_EQ(gSoundHeard, (std::vector<std::string>{"onID3|true", "onLoad|true"}));
    inRoot([&] {
        EXPECT_EQ(show(sound(14, s)), std::to_string(fileSize("v1track.mp3")));
        ScriptObject* tags = sound(32, s).asObject();
        ASSERT_NE(tags, nullptr);
        EXPECT_EQ(tagsOf(tags), expectedTags("v1track.mp3"));
        const double duration = std::stod(show(sound(9, s)));
        // 22,050 Hz MPEG-2 frames of 576 samples.
        const double frameMs = 576 * 1000.0 / 22050;
        EXPECT_GE(duration, 200);
        EXPECT_LT(duration, 300);

        // The frame tick's timelines hold the stream's: the first frames
        // (the stream's head, then its blocks) hand the sound to the mixer.
        const size_t started = mix.channelsStarted();
        for (int tick = 0; tick < 3; ++tick) {
            ScriptThreadListIterator walk;
            walk.init(&player()->frameTick().state().frameTimelines);
            while (ScriptThread* timeline = walk.next()) timeline->advanceFrame(1);
        }
        EXPECT_EQ(mix.channelsStarted(), started + 1) << "the stream's channel";

        // The position follows what the channel has played, never ahead of
        // the four device buffers of 1,024 frames at 44.1 kHz (93 ms); a
        // stop keeps it.
        host->serviceChannels();
        const int before = std::stoi(show(sound(11, s)));
        for (int i = 0; i < 4; ++i) mix.render();
        const int played = std::stoi(show(sound(11, s)));
        // The device has heard all but the two buffers queued behind it.
        EXPECT_GE(played - before, 2 * 1024 * 1000 / 44100 - 1) << before << " then " << played;
        EXPECT_LE(played - before, 4 * 1024 * 1000 / 44100 + 1) << before << " then " << played;
        // Every later block plays as well: the whole stream's position comes
        // to its duration, less at most one frame.
        int whole = played;
        for (int i = 0; i < 16; ++i) {
            mix.render();
            whole = std::stoi(show(sound(11, s)));
        }
        EXPECT_GE(whole, duration - frameMs - 1) << "played of " << duration;
        EXPECT_LE(whole, duration + 1);
        sound(6, s);
        EXPECT_EQ(std::stoi(show(sound(11, s))), whole) << "where it stopped";

        for (double offset : {0.1, 0.15}) {
            sound(8, s, {num(offset)});
            const double at = std::stod(show(sound(11, s)));
            EXPECT_LE(at, offset * 1000 + 0.5) << offset;
            EXPECT_GT(at, offset * 1000 - frameMs - 0.5) << offset;
        }
        sound(8, s, {num(60)});
        EXPECT_LE(std::stod(show(sound(11, s))), duration) << "never past the end";
    });
}

// Loads that may not go: from a place the movie may not read (the local
// file system) onLoad(false) comes at once; with the policy-file switch, a
// place of the movie's own origin loads, another origin without a policy
// file is refused; a sound from another origin plays, but its tags are
// that origin's.
TEST_F(LegacySoundLoadTest, RefusedLoadsAndTagsOfAnotherOrigin) {
    load();
    const std::string other = "http://localhost:" + port;
    inRoot([&] {
        ScriptObject* local = listenedSound();
        sound(13, local, {str(("file://" + (directory / "v24.mp3").string()).c_str())});
        EXPECT_EQ(gSoundHeard, std::vector<std::string>{"onLoad|false"});
        gSoundHeard.clear();
        ScriptObject* own = listenedSound();
        sound(19, own, {ScriptAtom::fromBool(true)});
        sound(13, own, {str("plain.mp3")});
    });
    hear(1);
    EXPECT_EQ(gSoundHeard, std::vector<std::string>{"onLoad|true"}) << "the movie's own origin";
    gSoundHeard.clear();
    ScriptObject* foreign = nullptr;
    inRoot([&] {
        ScriptObject* checked = listenedSound();
        sound(19, checked, {ScriptAtom::fromBool(true)});
        sound(13, checked, {str((other + "/files/plain.mp3").c_str())});
    });
    hear(1);
    EXPECT_EQ(gSoundHeard, std::vector<std::string>{"onLoad|false"}) << "no policy file there";
    gSoundHeard.clear();
    inRoot([&] {
        foreign = listenedSound();
        sound(13, foreign, {str((other + "/files/v23.mp3").c_str())});
    });
    hear(2);
    EXPECT_EQ(gSoundHeard.back(), "onLoad|true");
    inRoot([&] {
        EXPECT_EQ(show(sound(32, foreign)), "(undefined)") << "another origin's tags";
        const size_t started = mix.channelsStarted();
        sound(8, foreign);
        EXPECT_EQ(mix.channelsStarted(), started + 1) << "its sound plays";
    });
    // The Sound's record goes (constructed anew): its loader stops with the
    // next frame.
    SoundLoader* loader = player()->loading().loads().findSoundLoader(4);
    ASSERT_NE(loader, nullptr);
    ScriptPlayer* file = loader->file;
    const SoundDesc* desc = &file->soundOf(file->findCharacter(1))->desc;
    ASSERT_TRUE(mix.isSoundPlaying(desc));
    inRoot([&] { keep(call(kSoundClass, 17, foreign, {}, true)); });
    EXPECT_EQ(loader->owner, nullptr) << "it hears nothing more";
    EXPECT_TRUE(mix.isSoundPlaying(desc)) << "until the next frame";
    player()->advanceClock(100);
    ASSERT_TRUE(platform->frameTimerFired());
    EXPECT_EQ(player()->loading().loads().findSoundLoader(4), nullptr);
    EXPECT_FALSE(mix.isSoundPlaying(desc));
}

} // namespace
} // namespace player::testing
