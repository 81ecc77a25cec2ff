// What a text field's script object does for the images embedded in its
// HTML text: it makes their display objects as its own children.
#pragma once

#include <cstdint>
#include <string>

namespace player {
class SObject;
}

namespace player::richtext {

class RichEditImageHooks {
public:
    virtual ~RichEditImageHooks() = default;
    // A new instance of the display-object class className of the field's
    // own application domain, named id, added as the field's child; its
    // node, or null when that failed (an error is reported as the field's
    // uncaught error).
    virtual SObject* makeImageFromClass(const std::string& className, const std::string& id) = 0;
    // A script Loader named id, added as the field's child, loading url
    // as script content's loads do (the URL resolved and checked against
    // the field's content); its node, or null when that failed.
    virtual SObject* makeImageFromURL(const std::string& url, const std::string& id,
                                      bool checkPolicyFile) = 0;
};

} // namespace player::richtext
