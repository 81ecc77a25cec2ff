// Scripted input: an events file of lines `FRAME KIND ARGS...`, where FRAME
// is the frame number before which the line is released (frames never go
// back), and KIND one of
//   down X Y [FINGER]   move X Y [FINGER]   up X Y [FINGER]   (window points)
//   key CODE [CHAR]     keyup CODE
//   resign  activate  background  foreground  memory  url URL  quit
//   mousedown X Y   mouseup X Y   mousemove X Y   (stage pixels)
//   deactivate
//   touchbegin ID X Y   touchmove ID X Y   touchend ID X Y   (stage pixels)
//   keydown CODE [CHAR]   keyup CODE [CHAR]   (key and character codes)
//   network   (a change of the device's network reachability)
//   orientation NAME   (the device turned: portrait, upsideDown,
//                       landscapeLeft, landscapeRight, faceUp, faceDown)
//   acceleration X Y Z   (a reading of the accelerometer)
//   location LATITUDE LONGITUDE   (a fix of the location service)
//   locationdenied   (the location service failed: access denied)
//   authorization NAME   (the user's location decision: notDetermined,
//                         restricted, denied, authorized)
//   webview link N   (the web view over the stage follows its page's link
//                     N, counted from 0 in document order, as a click)
//   alert N   (presses button N, counted from 1, of the alert in front; a
//              file with alert lines leaves alerts up until a line
//              answers them)
// Blank lines and lines starting with '#' are skipped. A bad line makes the
// whole file an error that names its line number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostuikit {

struct ScriptedEvent {
    enum class Kind {
        Down,
        Move,
        Up,
        Key,
        KeyUp,
        Resign,
        Activate,
        Background,
        Foreground,
        Memory,
        Url,
        Quit,
        MouseDown,
        MouseUp,
        MouseMove,
        Deactivate,
        TouchBegin,
        TouchMove,
        TouchEnd,
        KeyDown,
        Network,
        Orientation,
        Acceleration,
        Location,
        LocationDenied,
        Authorization,
        SoftKeyboard,
        WebView,
        Alert
    };
    uint64_t frame = 0;
    Kind kind = Kind::Down;
    double x = 0, y = 0;
    int64_t finger = 0;
    int code = 0;     // the key code; for orientation, the DeviceOrientation;
                      // for alert, the button (from 1);
                      // for authorization, the status (0 to 3, in the order above)
    std::string text; // the key's character, or the URL
    int line = 0;
    int charCode = 0; // keydown and keyup: the character code, 0 for none
    double z = 0;     // acceleration: the reading's z (x and y above);
                      // location: latitude x, longitude y
    // softkeyboard: the area it covers (x and y above), in pixels; code is
    // the text controller's notice (0 gone, 1 come, 2 coming, 3 hidden).
    double width = 0, height = 0;
    bool operator==(const ScriptedEvent&) const = default;
};

class ScriptedInput {
public:
    static std::optional<ScriptedInput> parse(std::string_view text, std::string* error);
    static std::optional<ScriptedInput> parseFile(const std::string& path, std::string* error);

    // The lines of frames up to `frame` not yet released, in file order.
    std::vector<ScriptedEvent> release(uint64_t frame);
    bool finished() const { return next_ == events_.size(); }
    const std::vector<ScriptedEvent>& events() const { return events_; }

private:
    std::vector<ScriptedEvent> events_;
    size_t next_ = 0;
};

} // namespace hostuikit
