// Any bytes as the HTML text or the plain text of a field, at content
// versions 5 to 13. Input: a version byte (5 + value % 9), a mode byte (bit
// 0 plain text, bit 1 condensed white space, bit 2 word wrap), then the
// text. Checks: no crash or hang, and from the first re-import on the text
// is stable: importing the export gives the same characters (CR and LF
// alike) and the same runs of formats, and exports the same HTML again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "player/text/richedit/RichEdit.h"
#include "player/text/richedit/RichEditHost.h"

namespace {

using player::richtext::ECharFormat;
using player::richtext::FormatRun;
using player::richtext::RichEdit;

struct Host : player::richtext::RichEditHost {
    bool fieldsUseFloatMatrices() const override { return false; }
    int32_t fieldsRootContentVersion() const override { return version; }
    void markContentDamaged() override {}
    bool isFieldLeadByte(uint8_t byte) override { return byte >= 0x81 && byte <= 0x9F; }
    int32_t version = 10;
};

std::unique_ptr<RichEdit> makeField(Host& host, uint8_t mode) {
    auto field = std::make_unique<RichEdit>(&host, nullptr, ECharFormat());
    field->flags |= RichEdit::kHtml | RichEdit::kMultiline;
    if (mode & 4) field->flags |= RichEdit::kWordWrap;
    field->condenseWhite = (mode & 2) != 0;
    field->setBounds(player::SRECT{0, 4000, 0, 4000});
    return field;
}

void check(bool condition) {
    if (!condition) std::abort();
}

bool sameText(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const bool endA = a[i] == u'\r' || a[i] == u'\n';
        const bool endB = b[i] == u'\r' || b[i] == u'\n';
        if (a[i] != b[i] && !(endA && endB)) return false;
    }
    return true;
}

// Same runs, each with equal formats.
bool sameRuns(RichEdit& a, RichEdit& b) {
    const std::vector<FormatRun> ra = a.formatRuns(0, a.textLength);
    if (ra != b.formatRuns(0, b.textLength)) return false;
    for (const FormatRun& run : ra) {
        player::richtext::EChar ca, cb;
        if (!a.charAt(run.begin, ca) || !b.charAt(run.begin, cb)) return false;
        if (!a.charFormat(ca.charFormat).equals(b.charFormat(cb.charFormat))) return false;
        if (!a.paraFormat(ca.paraFormat).equals(b.paraFormat(cb.paraFormat))) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    Host host;
    host.version = 5 + data[0] % 9;
    const uint8_t mode = data[1];
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

    auto first = makeField(host, mode);
    first->setHtmlText(text, (mode & 1) == 0);
    first->getText(0, first->textLength, "\r");
    first->getWideText(0, first->textLength, u'\r');
    const std::string once = first->exportHtml(0, first->textLength);

    auto second = makeField(host, mode);
    second->setHtmlText(once, true);
    const std::string twice = second->exportHtml(0, second->textLength);

    auto third = makeField(host, mode);
    third->setHtmlText(twice, true);
    check(sameText(second->wideText(), third->wideText()));
    check(sameRuns(*second, *third));
    check(third->exportHtml(0, third->textLength) == twice);
    return 0;
}
