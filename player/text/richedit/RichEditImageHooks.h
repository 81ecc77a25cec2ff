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
    // A Video class gives a video of the tag's size in pixels (width and
    // height, 0 when the tag gives none).
    virtual SObject* makeImageFromClass(const std::string& className, const std::string& id, int32_t width,
                                        int32_t height) = 0;
    // A script Loader named id, added as the field's child, loading url
    // as script content's loads do (the URL resolved and checked against
    // the field's content); its node, or null when that failed.
    virtual SObject* makeImageFromURL(const std::string& url, const std::string& id,
                                      bool checkPolicyFile) = 0;
    // A white rectangle of width by height twips as the field's child (the
    // shape that clips an image to the field); its node, or null.
    virtual SObject* makePlaceholderImage(int32_t width, int32_t height) = 0;
    // Takes child out of the field; false (the error reported as the
    // field's uncaught error) when it is not the field's child.
    virtual bool removeImageChild(SObject* child) = 0;
};

} // namespace player::richtext
