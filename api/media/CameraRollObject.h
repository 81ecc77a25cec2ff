// The native half of vantel.media:CameraRoll and CameraRollBrowseOptions:
// the checks of a save or a browse and the operation of the class's media
// manager that carries it out (PlatformMediaManager.h). Without a
// platform's manager both supports queries answer false and every request
// ends in "error" 2037, posted to the main thread like any result.
#pragma once

#include <cstdint>
#include <memory>

#include "player/core/EventDispatcherObject.h"
#include "player/geometry/SRECT.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace player {
class MediaBufferSource;
}

namespace qvmplus {

class BitmapDataObject;
class MediaManagerOperation;
class PlatformMediaManager;
class RectangleObject;

class CameraRollBrowseOptionsObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    static ScriptObject* createFor(ClassClosure* cls);

    double get_width() const { return width_; }
    void set_width(double value);
    double get_height() const { return height_; }
    void set_height(double value);
    ScriptObject* get_origin();
    void set_origin(RectangleObject* value);

    double width() const { return width_; }
    double height() const { return height_; }
    const player::SRECT& origin() const { return origin_; }

private:
    double checkedExtent(double value);

    double width_ = 0;
    double height_ = 0;
    player::SRECT origin_{0, 0, 0, 0};
};

class CameraRollBrowseOptionsClass : public ClassClosure {
public:
    explicit CameraRollBrowseOptionsClass(VTable* cvtable)
        : ClassClosure(cvtable, CameraRollBrowseOptionsObject::createFor) {}
};

class CameraRollObject : public EventDispatcherObject {
public:
    static constexpr int32_t kInvalidBitmapDataError = 2015;

    using EventDispatcherObject::EventDispatcherObject;
    // SecurityError 3205 outside the application and runtime sandboxes.
    static ScriptObject* createFor(ClassClosure* cls);

    void addBitmapData(BitmapDataObject* bitmapData);
    void browseForImage(CameraRollBrowseOptionsObject* options);

    // On the main thread, from an operation's result: "complete" for a
    // save with code 0, "cancel" for a browse with code 0, else "error"
    // with the code and its text; "select" with a promise of the picked
    // picture's stream.
    void saveResult(int32_t code);
    void browseResult(int32_t code);
    void imagePicked(std::unique_ptr<player::MediaBufferSource> holder, const char* mediaType);

private:
    MediaManagerOperation* newOperation();
};

class CameraRollClass : public ClassClosure {
public:
    explicit CameraRollClass(VTable* cvtable);
    ~CameraRollClass() override;
    bool get_supportsAddBitmapData();
    bool get_supportsBrowseForImage();
    // The class's media manager, made for its player on first use.
    PlatformMediaManager* mediaManager();
    // The manager of the camera-roll class of an object's toplevel.
    static PlatformMediaManager* managerFor(ScriptObject* object);

private:
    std::unique_ptr<PlatformMediaManager> manager_;
};

} // namespace qvmplus
