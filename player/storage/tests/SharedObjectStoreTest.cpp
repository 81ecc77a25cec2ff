// The shared-object store over a headless player whose sandbox is a fresh
// folder: names and their escapes, the paths of domains and long paths,
// the file format against an independent writer, reading older and foreign
// files, flush and its limit, delete all and disk usage; the legacy native
// class 2106 is called as content calls it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "player/core/tests/CoreTestSupport.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/ScriptAtom.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"
#include "player/security/SecurityContextTable.h"
#include "player/storage/SharedObjectCore.h"
#include "player/storage/SharedObjectFile.h"
#include "player/storage/SharedObjectList.h"
#include "player/storage/SharedObjectNatives.h"
#include "player/storage/SharedObjectPaths.h"
#include "player/storage/tests/SharedObjectTestSupport.h"
#include "tests/support/peer/Peer.h"

namespace player::testing {
namespace {

using namespace player::sharedobjects;

TEST(SharedObjectNames, ChecksAndEscapes) {
    struct Case {
        const char* name;
        bool valid;
        const char* escaped;
    };
    const Case cases[] = {
        {"a/b", true, "#a/b"},
        {"/a/b", true, "#a/b"},
        {"./a", true, "a"},
        {"[::1]", true, "[__1]"},
        {"[::1]x", true, "[__1]x"},
        {"[::1]:x", false, nullptr},
        {"a:b", false, nullptr},
        {"[1::2::3]", false, nullptr}, // only an IPv6 literal lifts the colon rule
        {"a b", false, nullptr},
        {"a#b", false, nullptr},
        {"a\x01", false, nullptr},
        {"a//b", false, nullptr},
        {"../a", false, nullptr},
        {"a/../b", false, nullptr},
        {"a..b/c", true, "#a..b/c"},
        {"\xC3\xA9t\xC3\xA9", true, "\xC3\xA9t\xC3\xA9"},
        {"", false, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.valid, isValidSharedObjectName(c.name)) << c.name;
        if (c.escaped) {
            EXPECT_EQ(c.escaped, escapeNameForPath(c.name)) << c.name;
        }
    }
    for (const char* refused : {"~", "&", "\\", ";", ":", "\"", "'", ",", "<", ">", "?", " ", "#"})
        EXPECT_FALSE(isValidSharedObjectName(std::string("x") + refused)) << refused;
}

TEST(SharedObjectNames, PathTexts) {
    EXPECT_EQ("##000190A3000628E3", longPathFolderName("abc"));
    EXPECT_EQ(longPathFolderName("ABC"), longPathFolderName("abc")) << "letters count lower-cased";
    EXPECT_EQ("E#9", escapeHighBytes("\xE9"));
    EXPECT_EQ("C#3A#9", escapeHighBytes("\xC3\xA9"));
    const std::string forty(40, 'A');
    EXPECT_EQ(std::string(9, 'A') + "#/" + std::string(31, 'A'), splitLongComponents(forty));
    EXPECT_EQ("/b/" + std::string(9, 'A') + "#/" + std::string(31, 'A') + "/c",
              splitLongComponents("/b/" + forty + "/c"));
    const std::string hundred(100, 'x');
    EXPECT_EQ(std::string(9, 'x') + "#/" + std::string(30, 'x') + "#/" + std::string(30, 'x') + "#/" +
                  std::string(31, 'x'),
              splitLongComponents(hundred));
    EXPECT_EQ(std::string(31, 'y'), splitLongComponents(std::string(31, 'y')));

    EXPECT_TRUE(pathClimbsAboveRoot("/../a"));
    EXPECT_TRUE(pathClimbsAboveRoot("/a/../../b"));
    EXPECT_TRUE(pathClimbsAboveRoot("/a/%2e%2E/%2E./b"));
    EXPECT_FALSE(pathClimbsAboveRoot("/a/b/../c"));
    EXPECT_FALSE(pathClimbsAboveRoot("/a/..b/c"));

    EXPECT_TRUE(isPathPrefixNoCase("/Games", "/games/g.qvf"));
    EXPECT_TRUE(isPathPrefixNoCase("/", "/games/g.qvf"));
    EXPECT_FALSE(isPathPrefixNoCase("/gam", "/games/g.qvf"));
}

// ---- Through the native class

TEST_F(SharedObjectTest, DomainFoldersOfNetworkAndLocalContent) {
    struct Case {
        const char* url;
        uint32_t sandbox;
        const char* name;
        const char* relative;
        bool exact = true;
    };
    const Case cases[] = {
        {"http://www.example.com/games/g.qvf?x=1", 0, "a/b", "/www.example.com/games/g.qvf/#a/b.sol"},
        {"http://a.b.example.com/g.qvf", 0, "n", "/b.example.com/g.qvf/n.sol", false},
        {"http://a.b.example.com/g.qvf", 0, "n", "/a.b.example.com/g.qvf/n.sol"},
        {"http://localhost/g.qvf", 0, "n", "/#localhost/g.qvf/n.sol"},
        {"http://[::1]/g.qvf", 0, "n", "/[__1]/g.qvf/n.sol"},
        {"http://10.0.0.1/g.qvf", 0, "n", "/10.0.0.1/g.qvf/n.sol"},
        {"file:///home/u/g.qvf", 2, "n", "/#localWithNet/u/g.qvf/n.sol"},
        {"file:///home/u/g.qvf", 1, "n", "/localhost/u/g.qvf/n.sol"},
        {"http://www.example.com/caf\xC3\xA9.qvf", 0, "n", "/www.example.com/cafC#3A#9.qvf/n.sol"},
    };
    for (const Case& c : cases) {
        inPlayer([&] {
            SecurityContext* context = contextFor(c.url, c.sandbox, false, c.exact);
            ScriptObject* object = createLocal(context, c.name);
            ASSERT_NE(nullptr, object) << c.url;
            setData(object, "v", ScriptAtom::fromBool(true));
            EXPECT_EQ(ScriptAtom::fromBool(true), callMethod(object, kFlushMethod));
            EXPECT_TRUE(fileExists(store().storeRoot() + c.relative)) << c.url << " " << c.relative;
        });
    }
}

TEST_F(SharedObjectTest, TheStoreIdIsKeptAndRefusalsReportFailed) {
    inPlayer([&] {
        const std::string root = store().storeRoot();
        const std::string id = root.substr(root.rfind('/') + 1);
        ASSERT_EQ(8u, id.size());
        for (char c : id) EXPECT_NE(nullptr, std::strchr(kStoreIdAlphabet, c));
        EXPECT_EQ(documents() + "/#SharedObjects/" + id, root);
    });
    // Another player of the same sandbox finds the same store.
    const std::string first = inPlayerValue([&] { return store().storeRoot(); });
    restartPlayer();
    EXPECT_EQ(first, inPlayerValue([&] { return store().storeRoot(); }));

    inPlayer([&] {
        SecurityContext* http = contextFor("http://www.example.com/g.qvf", 0);
        installStatusRecorder(http);
        EXPECT_EQ(nullptr, createLocal(http, "s", nullptr, true)) << "secure from http";
        ASSERT_EQ(1u, statuses().size());
        EXPECT_EQ("SharedObject.Failed error Could not create shared object.", statuses()[0]);
        EXPECT_EQ(nullptr, createLocal(http, "a:b"));
        EXPECT_EQ(nullptr, createLocal(http, "x", "/other")) << "a local path that is no prefix";
        EXPECT_EQ(3u, statuses().size());

        SecurityContext* https = contextFor("https://www.example.com/g.qvf", 0);
        ScriptObject* secure = createLocal(https, "s", "/", true);
        ASSERT_NE(nullptr, secure);
        setData(secure, "v", ScriptAtom::fromBool(true));
        EXPECT_EQ(ScriptAtom::fromBool(true), callMethod(secure, kFlushMethod));
        EXPECT_TRUE(fileExists(store().storeRoot() + "/www.example.com/s.ssl"));
    });
}

TEST_F(SharedObjectTest, LongPathsGoToHashFoldersAndAreFoundByTheirTag) {
    const std::string name = std::string(120, 'n') + "/" + std::string(150, 'm');
    std::string folder, relative;
    inPlayer([&] {
        SecurityContext* context = contextFor("http://www.example.com/g.qvf", 0);
        SharedObjectPathRequest request;
        request.context = context;
        request.name = name.c_str();
        SharedObjectPaths paths;
        ASSERT_TRUE(buildSharedObjectPaths(store(), request, &paths));
        relative = "/www.example.com/g.qvf/#" + name + ".sol";
        EXPECT_EQ(relative, paths.longPathText);
        folder = store().storeRoot() + "/www.example.com/" + longPathFolderName(relative);
        EXPECT_EQ(folder + "/00000001.sol", paths.storePath);
        // Another object whose path gives the same hash holds 00000001.
        ASSERT_EQ(0, system(("mkdir -p '" + folder + "'").c_str()));
        writeBytes(folder + "/00000001.sol", fileImage("other", 4, {}, "/www.example.com/g.qvf/other.sol"));

        ScriptObject* object = createLocal(context, name.c_str());
        ASSERT_NE(nullptr, object);
        setData(object, "v", ScriptAtom::fromBool(true));
        EXPECT_EQ(ScriptAtom::fromBool(true), callMethod(object, kFlushMethod));
        EXPECT_TRUE(fileExists(folder + "/00000002.sol"));
        std::string text;
        ASSERT_TRUE(readLongPathTag(player()->fileManager(), folder + "/00000002.sol", &text));
        EXPECT_EQ(relative, text);
        ASSERT_TRUE(readLongPathTag(player()->fileManager(), folder + "/00000001.sol", &text));
        EXPECT_EQ("/www.example.com/g.qvf/other.sol", text) << "the other object's file is untouched";
    });
    // A later run finds the object by its tag 3, past a higher number.
    restartPlayer();
    inPlayer([&] {
        writeBytes(folder + "/00000007.sol", fileImage("third", 4, {}, "/www.example.com/g.qvf/third.sol"));
        ScriptObject* again = createLocal(contextFor("http://www.example.com/g.qvf", 0), name.c_str());
        ASSERT_NE(nullptr, again);
        EXPECT_EQ(ScriptAtom::fromBool(true), dataValue(again, "v"));
        SharedObjectCore* core = sharedObjectCoreOf(again);
        EXPECT_EQ(folder + "/00000002.sol", core->paths.storePath);
    });
}

TEST_F(SharedObjectTest, FilesMatchAnIndependentWriter) {
    NIMBRA_REQUIRE_PEER(nimbra::test::commandSucceeds(nimbra::test::python3() + " -c 'import json, struct'"),
                        "Python 3");
    const std::string longName = std::string(140, 'q') + "/" + std::string(130, 'r');
    struct Case {
        std::string name;
        std::string spec;
    };
    std::vector<Case> cases;
    inPlayer([&] {
        SecurityContext* context = contextFor("http://www.example.com/g.qvf", 0);
        ScriptObject* plain = createLocal(context, "prefs");
        ScriptObject* nested = player()->legacy().createScriptObject(4);
        nested->setNumberVariable("x", 1.5);
        nested->setStringVariable("label", "caf\xC3\xA9");
        setData(plain, "score", ScriptAtom::fromNumber(1234.25, player()->legacy().collector()));
        setData(plain, "name", ScriptAtom::fromCString("Ann", &player()->legacy(), 10));
        setData(plain, "on", ScriptAtom::fromBool(false));
        setData(plain, "none", ScriptAtom::null());
        setData(plain, "pos", ScriptAtom::fromObjectPointer(nested));
        EXPECT_EQ(ScriptAtom::fromBool(true), callMethod(plain, kFlushMethod));
        cases.push_back({sharedObjectCoreOf(plain)->paths.existingPath,
                         R"({"name":"prefs","props":[["score",1234.25,0],["name","Ann",0],["on",false,0],)"
                         R"(["none",null,0],["pos",{"object":[["x",1.5],["label","café"]]},0]]})"});
        ScriptObject* far = createLocal(context, longName.c_str());
        setData(far, "n", ScriptAtom::fromNumber(7, player()->legacy().collector()));
        EXPECT_EQ(ScriptAtom::fromBool(true), callMethod(far, kFlushMethod));
        cases.push_back({sharedObjectCoreOf(far)->paths.existingPath,
                         R"({"name":")" + longName + R"(","props":[["n",7,0]],)" +
                             R"("longPath":"/www.example.com/g.qvf/#)" + longName + R"(.sol"})"});
    });
    for (const Case& c : cases) {
        const std::string spec = folder + "/spec.json", expected = folder + "/expected.sol";
        std::ofstream(spec) << c.spec;
        ASSERT_EQ(0, std::system(("'" + nimbra::test::python3() + "' '" NIMBRA_STORAGE_TESTS "/tcso.py' '" +
                                  spec + "' '" + expected + "'")
                                     .c_str()));
        EXPECT_EQ(readBytes(expected), readBytes(c.name)) << c.spec;
    }
}

TEST_F(SharedObjectTest, OlderForeignAndBrokenFiles) {
    const std::string path = "/www.example.com/g.qvf/n.sol";
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool read;
    };
    const std::vector<uint8_t> v4 = fileImage("n", 4, {{"v", 7}});
    std::vector<uint8_t> pastEnd = v4;
    pastEnd[5] += 1; // the tag claims a byte more than the file has
    std::vector<uint8_t> cutBody = v4;
    cutBody.resize(cutBody.size() - 3);
    cutBody[5] -= 3; // a whole tag, its value cut short
    const Case cases[] = {
        {"version 4", v4, true},
        {"version 3 (no reserved word)", fileImage("n", 3, {{"v", 7}}), true},
        {"version 2", fileImage("n", 2, {{"v", 7}}), true},
        {"version 5", fileImage("n", 5, {{"v", 7}}), false},
        {"another name", fileImage("m", 4, {{"v", 7}}), false},
        {"the name in other letters", fileImage("N", 4, {{"v", 7}}), true},
        {"a tag past the file's end", pastEnd, false},
        {"a value cut short", cutBody, false},
        {"too short", {0x00, 0xBF, 0, 0, 0, 3, 'T', 'C', 'S'}, false},
    };
    for (const Case& c : cases) {
        restartPlayer();
        inPlayer([&] {
            const std::string file = store().storeRoot() + path;
            ASSERT_EQ(0, system(("mkdir -p '" + file.substr(0, file.rfind('/')) + "'").c_str()));
            writeBytes(file, c.bytes);
            ScriptObject* object = createLocal(contextFor("http://www.example.com/g.qvf", 0), "n");
            ASSERT_NE(nullptr, object) << c.what;
            EXPECT_EQ(c.read ? ScriptAtom::fromInt(7, player()->legacy().collector())
                             : ScriptAtom::undefined(),
                      dataValue(object, "v"))
                << c.what;
            EXPECT_EQ(c.bytes, readBytes(file)) << c.what << ": a file is left as it is";
        });
    }
}

TEST_F(SharedObjectTest, FlushClearAndTheLimit) {
    inPlayer([&] {
        SecurityContext* context = contextFor("http://www.example.com/g.qvf", 0);
        ScriptObject* object = createLocal(context, "n");
        setData(object, "v", ScriptAtom::fromCString("value", &player()->legacy(), 10));
        EXPECT_EQ(ScriptAtom::fromBool(true), callMethod(object, kFlushMethod));
        const std::string file = store().storeRoot() + "/www.example.com/g.qvf/n.sol";
        const std::vector<uint8_t> bytes = readBytes(file);
        ASSERT_FALSE(bytes.empty());
        struct stat before {};
        ASSERT_EQ(0, stat(file.c_str(), &before));
        // Unchanged: answered without touching the file.
        timespec old[2] = {{1000, 0}, {1000, 0}};
        ASSERT_EQ(0, utimensat(AT_FDCWD, file.c_str(), old, 0));
        EXPECT_EQ(ScriptAtom::fromBool(true), callMethod(object, kFlushMethod, {ScriptAtom::fromInt(0, gc)}));
        struct stat after {};
        ASSERT_EQ(0, stat(file.c_str(), &after));
        EXPECT_EQ(1000, after.st_mtim.tv_sec);
        EXPECT_EQ(bytes, readBytes(file));
        EXPECT_EQ(ScriptAtom::fromInt(int32_t(bytes.size()), gc), callMethod(object, kGetSizeMethod));

        // The administrator's 10 KB limit: a bigger object is refused and
        // stays changed; a smaller one goes through.
        globals->settings.localStorageLimit = 2;
        setData(object, "v",
                ScriptAtom::fromCString(std::string(11000, 'z').c_str(), &player()->legacy(), 10));
        EXPECT_EQ(ScriptAtom::fromBool(false), callMethod(object, kFlushMethod));
        EXPECT_EQ(bytes, readBytes(file));
        EXPECT_TRUE(sharedObjectCoreOf(object)->locallyChanged);
        setData(object, "v", ScriptAtom::fromCString("short", &player()->legacy(), 10));
        EXPECT_EQ(ScriptAtom::fromBool(true), callMethod(object, kFlushMethod));
        EXPECT_EQ(ScriptAtom::fromBool(false),
                  callMethod(object, kFlushMethod, {ScriptAtom::fromInt(20000, gc)}))
            << "more room asked than the limit leaves";
        globals->settings.localStorageLimit = 0;

        // Emptied: no file, also where an older layout kept one.
        const std::string documentsCopy = documents() + "/www.example.com/g.qvf/n.sol";
        ASSERT_EQ(0, system(("mkdir -p '" + documents() + "/www.example.com/g.qvf'").c_str()));
        writeBytes(documentsCopy, bytes);
        callMethod(object, kClearMethod);
        EXPECT_FALSE(fileExists(file));
        EXPECT_FALSE(fileExists(documentsCopy));
        EXPECT_EQ(ScriptAtom::fromInt(0, gc), callMethod(object, kGetSizeMethod));
        EXPECT_FALSE(fileExists(file.substr(0, file.size() - 2) + "xx")) << "no temporary file is left";
    });
}

TEST_F(SharedObjectTest, AFolderThatCannotBeMadeFailsTheFlush) {
    inPlayer([&] {
        SecurityContext* context = contextFor("http://www.example.com/g.qvf", 0);
        ScriptObject* object = createLocal(context, "n");
        setData(object, "v", ScriptAtom::fromBool(true));
        // A file where the domain folder should be.
        writeBytes(store().storeRoot() + "/www.example.com", {1});
        EXPECT_EQ(ScriptAtom::fromBool(false), callMethod(object, kFlushMethod));
        EXPECT_TRUE(sharedObjectCoreOf(object)->locallyChanged) << "the data stay marked changed";
        ::unlink((store().storeRoot() + "/www.example.com").c_str());
        EXPECT_EQ(ScriptAtom::fromBool(true), callMethod(object, kFlushMethod));
        EXPECT_FALSE(sharedObjectCoreOf(object)->locallyChanged);
    });
}

TEST_F(SharedObjectTest, DeleteAllAndDiskUsage) {
    inPlayer([&] {
        for (uint32_t sandbox : {1u, 2u}) {
            ScriptObject* object = createLocal(contextFor("file:///home/u/g.qvf", sandbox), "n");
            ASSERT_NE(nullptr, object);
            setData(object, "v", ScriptAtom::fromBool(true));
            EXPECT_EQ(ScriptAtom::fromBool(true), callMethod(object, kFlushMethod));
        }
        ScriptObject* remoteContent = createLocal(contextFor("http://www.example.com/g.qvf", 0), "n");
        setData(remoteContent, "v", ScriptAtom::fromBool(true));
        callMethod(remoteContent, kFlushMethod);
        const std::string root = store().storeRoot();
        ASSERT_TRUE(fileExists(root + "/localhost/u/g.qvf/n.sol"));
        ASSERT_TRUE(fileExists(root + "/#localWithNet/u/g.qvf/n.sol"));

        SecurityContext* plain = contextFor("http://www.example.com/settings.qvf", 0);
        const ScriptAtom url = ScriptAtom::fromCString("file:///", &player()->legacy(), 10);
        {
            SecurityContextScope scope(&player()->security(), plain);
            EXPECT_EQ(ScriptAtom::undefined(), callStatic(kDeleteAllMethod, {url}))
                << "needs a privileged caller";
        }
        EXPECT_TRUE(fileExists(root + "/localhost/u/g.qvf/n.sol"));

        SecurityContext* privileged = contextFor("http://admin.example.org/settings.qvf", 0, true);
        SecurityContextScope scope(&player()->security(), privileged);
        const size_t one = readBytes(root + "/www.example.com/g.qvf/n.sol").size();
        EXPECT_EQ(ScriptAtom::fromInt(int32_t(one), gc),
                  callStatic(kDiskUsageMethod,
                             {ScriptAtom::fromCString("http://a.www.example.com", &player()->legacy(), 10)}));
        EXPECT_EQ(ScriptAtom::fromInt(0, gc), callStatic(kDeleteAllMethod, {url}));
        EXPECT_FALSE(fileExists(root + "/localhost"));
        EXPECT_FALSE(fileExists(root + "/#localWithNet"));
        EXPECT_TRUE(fileExists(root + "/www.example.com/g.qvf/n.sol")) << "network domains stay";
    });
}

TEST_F(SharedObjectTest, AFileInTheOlderPlaceMovesToTheStore) {
    inPlayer([&] {
        // Earlier versions kept the name unescaped under Documents.
        const std::string old = documents() + "/www.example.com/g.qvf/\xC3\xA9.sol";
        ASSERT_EQ(0, system(("mkdir -p '" + documents() + "/www.example.com/g.qvf'").c_str()));
        writeBytes(old, fileImage("\xC3\xA9", 4, {{"v", 7}}));
        ScriptObject* object = createLocal(contextFor("http://www.example.com/g.qvf", 0), "\xC3\xA9");
        ASSERT_NE(nullptr, object);
        EXPECT_EQ(ScriptAtom::fromInt(7, gc), dataValue(object, "v"));
        EXPECT_TRUE(fileExists(store().storeRoot() + "/www.example.com/g.qvf/C#3A#9.sol"));
        EXPECT_FALSE(fileExists(old)) << "deleted once written at the new place";
    });
}

TEST_F(SharedObjectTest, ThePlayersCloseWritesItsObjects) {
    inPlayer([&] {
        ScriptObject* object = createLocal(contextFor("http://www.example.com/g.qvf", 0), "n");
        setData(object, "v", ScriptAtom::fromBool(true));
    });
    const std::string file =
        inPlayerValue([&] { return store().storeRoot(); }) + "/www.example.com/g.qvf/n.sol";
    EXPECT_FALSE(fileExists(file));
    restartPlayer();
    EXPECT_TRUE(fileExists(file)) << "flushed by the player's shutdown";
}

} // namespace
} // namespace player::testing
