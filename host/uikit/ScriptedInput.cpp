#include "host/uikit/ScriptedInput.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace hostuikit {

namespace {

using Kind = ScriptedEvent::Kind;

struct KindInfo {
    Kind kind;
    int minArgs, maxArgs;
};

const std::map<std::string, KindInfo, std::less<>>& kinds() {
    static const std::map<std::string, KindInfo, std::less<>> table = {
        {"down", {Kind::Down, 2, 3}},
        {"move", {Kind::Move, 2, 3}},
        {"up", {Kind::Up, 2, 3}},
        {"key", {Kind::Key, 1, 2}},
        {"keyup", {Kind::KeyUp, 1, 2}},
        {"resign", {Kind::Resign, 0, 0}},
        {"activate", {Kind::Activate, 0, 0}},
        {"background", {Kind::Background, 0, 0}},
        {"foreground", {Kind::Foreground, 0, 0}},
        {"memory", {Kind::Memory, 0, 0}},
        {"url", {Kind::Url, 1, 1}},
        {"quit", {Kind::Quit, 0, 0}},
        {"mousedown", {Kind::MouseDown, 2, 2}},
        {"mouseup", {Kind::MouseUp, 2, 2}},
        {"mousemove", {Kind::MouseMove, 2, 2}},
        {"deactivate", {Kind::Deactivate, 0, 0}},
        {"touchbegin", {Kind::TouchBegin, 3, 3}},
        {"touchmove", {Kind::TouchMove, 3, 3}},
        {"touchend", {Kind::TouchEnd, 3, 3}},
        {"keydown", {Kind::KeyDown, 1, 2}},
        {"network", {Kind::Network, 0, 0}},
        {"orientation", {Kind::Orientation, 1, 1}},
        {"acceleration", {Kind::Acceleration, 3, 3}},
        {"location", {Kind::Location, 2, 2}},
        {"locationdenied", {Kind::LocationDenied, 0, 0}},
        {"authorization", {Kind::Authorization, 1, 1}},
        {"softkeyboard", {Kind::SoftKeyboard, 1, 5}},
        {"webview", {Kind::WebView, 2, 2}},
        {"alert", {Kind::Alert, 1, 1}},
    };
    return table;
}

template <class T>
bool number(const std::string& s, T& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

bool point(const std::string& s, double& out) {
    return number(s, out) && std::isfinite(out);
}

} // namespace

std::optional<ScriptedInput> ScriptedInput::parse(std::string_view text, std::string* error) {
    ScriptedInput input;
    std::istringstream in{std::string(text)};
    std::string line;
    int lineNo = 0;
    uint64_t lastFrame = 0;
    auto fail = [&](const std::string& why) {
        if (error) *error = "events line " + std::to_string(lineNo) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty() || w[0][0] == '#') continue;
        ScriptedEvent ev;
        ev.line = lineNo;
        if (!number(w[0], ev.frame)) return fail("bad frame number '" + w[0] + "'");
        if (ev.frame < lastFrame)
            return fail("frame " + w[0] + " goes back from " + std::to_string(lastFrame));
        if (w.size() < 2) return fail("missing kind");
        auto k = kinds().find(w[1]);
        if (k == kinds().end()) return fail("unknown kind '" + w[1] + "'");
        int args = int(w.size()) - 2;
        if (args < k->second.minArgs) return fail("missing argument to " + w[1]);
        if (args > k->second.maxArgs) return fail("too many arguments to " + w[1]);
        ev.kind = k->second.kind;
        switch (ev.kind) {
        case Kind::Down:
        case Kind::Move:
        case Kind::Up:
        case Kind::MouseDown:
        case Kind::MouseUp:
        case Kind::MouseMove:
            if (!point(w[2], ev.x) || !point(w[3], ev.y)) return fail("bad point");
            if (args == 3 && !number(w[4], ev.finger)) return fail("bad finger '" + w[4] + "'");
            break;
        case Kind::TouchBegin:
        case Kind::TouchMove:
        case Kind::TouchEnd:
            if (!number(w[2], ev.finger)) return fail("bad touch id '" + w[2] + "'");
            if (!point(w[3], ev.x) || !point(w[4], ev.y)) return fail("bad point");
            break;
        case Kind::KeyDown:
            if (!number(w[2], ev.code)) return fail("bad key code '" + w[2] + "'");
            if (args == 2 && !number(w[3], ev.charCode)) return fail("bad character code '" + w[3] + "'");
            break;
        case Kind::Key:
        case Kind::KeyUp:
            if (!number(w[2], ev.code)) return fail("bad key code '" + w[2] + "'");
            if (args == 2) {
                ev.text = w[3];
                if (ev.kind == Kind::KeyUp && !number(w[3], ev.charCode))
                    return fail("bad character code '" + w[3] + "'");
            }
            break;
        case Kind::Url:
            ev.text = w[2];
            break;
        case Kind::Acceleration:
            if (!point(w[2], ev.x) || !point(w[3], ev.y) || !point(w[4], ev.z))
                return fail("bad acceleration");
            break;
        case Kind::Location:
            if (!point(w[2], ev.x) || !point(w[3], ev.y) || std::fabs(ev.x) > 90 || std::fabs(ev.y) > 180)
                return fail("bad location");
            break;
        case Kind::Authorization: {
            static const char* const statuses[] = {"notDetermined", "restricted", "denied", "authorized"};
            ev.code = -1;
            for (int i = 0; i < 4; ++i)
                if (w[2] == statuses[i]) ev.code = i;
            if (ev.code < 0) return fail("unknown authorization '" + w[2] + "'");
            ev.text = w[2];
            break;
        }
        case Kind::SoftKeyboard: {
            // The notices in the text controller's numbering.
            static const char* const notices[] = {"deactivate", "activate", "activating", "hidden"};
            ev.code = -1;
            for (int i = 0; i < 4; ++i)
                if (w[2] == notices[i]) ev.code = i;
            if (ev.code < 0) return fail("unknown soft keyboard notice '" + w[2] + "'");
            ev.text = w[2];
            // Only the keyboard's coming covers an area.
            if (ev.code == 1 ? args != 5 : args != 1)
                return fail(ev.code == 1 ? "softkeyboard activate needs X Y WIDTH HEIGHT"
                                         : "too many arguments to softkeyboard " + w[2]);
            if (ev.code == 1 && (!point(w[3], ev.x) || !point(w[4], ev.y) || !point(w[5], ev.width) ||
                                 !point(w[6], ev.height) || ev.width < 0 || ev.height < 0))
                return fail("bad soft keyboard area");
            break;
        }
        case Kind::WebView:
            // The shown web view follows its page's link N (from 0).
            if (w[2] != "link") return fail("unknown web view action '" + w[2] + "'");
            if (!number(w[3], ev.code) || ev.code < 0) return fail("bad link index '" + w[3] + "'");
            ev.text = w[2];
            break;
        case Kind::Alert:
            if (!number(w[2], ev.code) || ev.code < 1) return fail("bad alert button '" + w[2] + "'");
            break;
        case Kind::Orientation: {
            // In the order of DeviceOrientation, from Portrait.
            static const char* const names[] = {"portrait",       "upsideDown", "landscapeLeft",
                                                "landscapeRight", "faceUp",     "faceDown"};
            ev.code = 0;
            for (int i = 0; i < 6; ++i)
                if (w[2] == names[i]) ev.code = i + 1;
            if (ev.code == 0) return fail("unknown orientation '" + w[2] + "'");
            ev.text = w[2];
            break;
        }
        default:
            break;
        }
        lastFrame = ev.frame;
        input.events_.push_back(std::move(ev));
    }
    return input;
}

std::optional<ScriptedInput> ScriptedInput::parseFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open events file " + path;
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parse(text, error);
}

std::vector<ScriptedEvent> ScriptedInput::release(uint64_t frame) {
    std::vector<ScriptedEvent> out;
    while (next_ < events_.size() && events_[next_].frame <= frame) out.push_back(events_[next_++]);
    return out;
}

} // namespace hostuikit
