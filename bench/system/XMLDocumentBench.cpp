// The legacy XML document over 1 MB of records, side by side with libxml2
// on the same text: the tokenizer natives alone against libxml2's
// streaming reader, and parseXML followed by toString against libxml2
// parsing the text into its tree and serialising it. The ratios of the
// times are the figures to watch (wanted within 5x). The tokenizer's
// counters: the tokens, the tokens without "&" whose text was copied (0:
// they are views of the source or interned names), and the managed objects
// each token makes (a new string or an attributes object and its values).
// Parsing a deeply nested document is fitted against linear growth.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>

#include <memory>
#include <string>
#include <unordered_set>

#include "api/system/PlayerToplevel.h"
#include "api/system/PlayerToplevelMaker.h"
#include "api/system/XMLParserObject.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "lib/PlayerLibrary.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/foundation/CTGlobals.h"
#include "player/security/SecurityContextTable.h"
#include "vm/classes/XMLParser.h"
#include "vm/classes/XMLTag.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace {

using qvmplus::Atom;

// Records with attributes, nested elements, text with and without
// references, comments and CDATA sections.
const std::string& document() {
    static const std::string doc = [] {
        std::string out = "<?xml version=\"1.0\"?>\n<catalogue xmlns:x=\"urn:x\">\n";
        for (int i = 0; out.size() < 1u << 20; ++i) {
            const std::string n = std::to_string(i);
            out += "  <item id=\"i" + n + "\" x:kind='plain' price=\"" + std::to_string(i % 97) + ".50\">\n";
            out += "    <name>Item number " + n + " and friends</name>\n";
            out += "    <note>Less &lt; more &#x4E2D; " + n + "</note>\n";
            if (i % 8 == 0) out += "    <!-- every eighth -->\n    <![CDATA[raw <text> " + n + "]]>\n";
            out += "    <flag/>\n  </item>\n";
        }
        return out + "</catalogue>\n";
    }();
    return doc;
}

// A headless player with the player library, one content file's toplevel,
// for the whole run.
struct XMLBenchPlayer {
    XMLBenchPlayer() {
        HXgc::GCHeapConfig config;
        config.initialPages = 16384;
        if (!HXgc::GCHeap::instance()) HXgc::GCHeap::init(config);
        HXgc::HeapEnterFrame frame;
        frame.run([&] { gc = new HXgc::GC(HXgc::GCHeap::instance()); });
        platform = std::make_unique<player::HeadlessPlatform>(new player::HeadlessPlayer(&globals, gc));
        p = platform->player();
        enterPlayer(*p, [&] {
            core = new player::PlayerQvmCore(p, gc, false, &player::playerLibrary(), &maker);
            p->setVmCore(core);
            file = std::make_unique<player::ScriptPlayer>(&p->contentHost());
            file->setSecurityContext(p->settings().securityContexts()->contextForUrl(
                player::UrlResolution("http://bench.example/a.qvf"), 10, false, 1, nullptr, 0, nullptr,
                true));
            toplevel = static_cast<player::PlayerToplevel*>(core->toplevelForPlayer(file.get()));
        });
    }
    template <class Work>
    void run(Work&& work) {
        enterPlayer(*p, [&] {
            qvmplus::TryFrame frame(core);
            work();
        });
    }
    qvmplus::ScriptObject* make(const char* name, int32_t argc = 0, Atom arg = qvmplus::undefinedAtom) {
        qvmplus::ClassClosure* cls = toplevel->playerClassNamed(name);
        Atom argv[2] = {cls->atom(), arg};
        return core->atomToScriptObject(cls->construct(argc, argv));
    }

    player::CTGlobals globals;
    player::PlayerToplevelMaker maker;
    HXgc::GC* gc = nullptr;
    std::unique_ptr<player::HeadlessPlatform> platform;
    player::HeadlessPlayer* p = nullptr;
    player::PlayerQvmCore* core = nullptr;
    std::unique_ptr<player::ScriptPlayer> file;
    player::PlayerToplevel* toplevel = nullptr;
};

XMLBenchPlayer& benchPlayer() {
    static XMLBenchPlayer* player = new XMLBenchPlayer();
    return *player;
}

void BM_XMLParserObjectTokenize(benchmark::State& state) {
    XMLBenchPlayer& b = benchPlayer();
    const std::string& doc = document();
    b.run([&] {
        qvmplus::String* text = b.core->stringFromUTF8(doc.data(), int32_t(doc.size()));
        auto* parser = static_cast<qvmplus::XMLParserObject*>(b.make("vantel.xml:XMLParser"));
        auto* tag = static_cast<qvmplus::XMLTagObject*>(b.make("vantel.xml:XMLTag"));
        int64_t tokens = 0;
        for (auto _ : state) {
            parser->startParse(text, false);
            tokens = 0;
            while (parser->getNext(tag) == 0) ++tokens;
            benchmark::DoNotOptimize(tokens);
        }
        // One more pass, untimed, over the tokenizer the natives call, to
        // see what each token made from the source range it covers.
        qvmplus::XMLParser scan(b.core, text);
        qvmplus::XMLTag token(b.core->gc());
        std::unordered_set<const void*> seen;
        int64_t copiedWithoutAmp = 0, objects = 0;
        auto made = [&](qvmplus::String* s) -> int64_t {
            if (!s || s->length() == 0) return 0;
            if (s->isDependent()) return 1;       // a view: its header only
            return seen.insert(s).second ? 1 : 0; // interned names once
        };
        for (int32_t from = scan.position(); scan.getNext(token) == 0; from = scan.position()) {
            const bool copied = token.value && token.value->length() > 0 && !token.value->isDependent() &&
                                !token.value->isInterned();
            if (copied && text->indexOfCharCode('&', from, scan.position()) < 0) ++copiedWithoutAmp;
            objects += made(token.value);
            if (token.attrs.length() > 0) {
                objects += 2; // the attributes object and its property table
                for (uint32_t i = 1; i < token.attrs.length(); i += 2) objects += made(token.attrs.get(i));
            }
        }
        state.counters["copied_without_amp"] = double(copiedWithoutAmp);
        state.counters["tokens"] = double(tokens);
        state.counters["objects_per_token"] = tokens ? double(objects) / double(tokens) : 0;
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_XMLParserObjectTokenize)->Unit(benchmark::kMillisecond);

void BM_LibxmlReaderTokenize(benchmark::State& state) {
    const std::string& doc = document();
    for (auto _ : state) {
        xmlTextReaderPtr reader = xmlReaderForMemory(doc.data(), int(doc.size()), "bench.xml", nullptr, 0);
        int64_t nodes = 0;
        while (xmlTextReaderRead(reader) == 1) {
            benchmark::DoNotOptimize(xmlTextReaderConstValue(reader));
            ++nodes;
        }
        xmlFreeTextReader(reader);
        benchmark::DoNotOptimize(nodes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_LibxmlReaderTokenize)->Unit(benchmark::kMillisecond);

void BM_XMLDocumentParseAndPrint(benchmark::State& state) {
    XMLBenchPlayer& b = benchPlayer();
    const std::string& doc = document();
    b.run([&] {
        qvmplus::String* text = b.core->stringFromUTF8(doc.data(), int32_t(doc.size()));
        int64_t printed = 0;
        for (auto _ : state) {
            qvmplus::ScriptObject* d = b.make("vantel.xml:XMLDocument", 1, text->atom());
            printed = b.core->atomToString(d->atom())->length();
            benchmark::DoNotOptimize(printed);
        }
        state.counters["printed_units"] = double(printed);
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_XMLDocumentParseAndPrint)->Unit(benchmark::kMillisecond);

// A document nested n levels deep: the parser's own appends do not walk up
// to the root, so the time grows linearly with n (the fitted complexity).
void BM_XMLDocumentParseNested(benchmark::State& state) {
    XMLBenchPlayer& b = benchPlayer();
    const int64_t depth = state.range(0);
    std::string nested;
    for (int64_t i = 0; i < depth; ++i) nested += "<n>";
    for (int64_t i = 0; i < depth; ++i) nested += "</n>";
    b.run([&] {
        qvmplus::String* text = b.core->stringFromUTF8(nested.data(), int32_t(nested.size()));
        for (auto _ : state) benchmark::DoNotOptimize(b.make("vantel.xml:XMLDocument", 1, text->atom()));
    });
    state.SetComplexityN(depth);
}
BENCHMARK(BM_XMLDocumentParseNested)
    ->RangeMultiplier(2)
    ->Range(12500, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_LibxmlParseAndSerialize(benchmark::State& state) {
    const std::string& doc = document();
    int printed = 0;
    for (auto _ : state) {
        xmlDocPtr tree = xmlReadMemory(doc.data(), int(doc.size()), "bench.xml", nullptr, 0);
        xmlChar* out = nullptr;
        xmlDocDumpMemory(tree, &out, &printed);
        benchmark::DoNotOptimize(out);
        xmlFree(out);
        xmlFreeDoc(tree);
    }
    state.counters["printed_bytes"] = double(printed);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_LibxmlParseAndSerialize)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
