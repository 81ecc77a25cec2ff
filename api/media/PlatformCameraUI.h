// The camera UI's platform half: presents the system's image picker for
// one picture or one clip through a CameraUIDelegate and turns what the
// picker reports into the script object's events ("complete" with a
// MediaPromise, "cancel", "error" busy 2041, ioError 2038 or unavailable
// 2014). Only one picker shows in the whole process. The script object is
// held from a successful launch until one run-loop turn after the picking
// ended.
#pragma once

#include <memory>
#include <string>

#include "host/uikit/ImagePicker.h"

namespace qvmplus {

class EventDispatcherObject;
class InputMediaStreamObject;
class PlatformCameraUI;
class ScriptObjectPin;

class CameraUIDelegate : public hostuikit::ImagePickerDelegate,
                         public std::enable_shared_from_this<CameraUIDelegate> {
public:
    explicit CameraUIDelegate(PlatformCameraUI* owner) : owner_(owner) {}
    // The picker for a picture or a clip, presented on a later run-loop pass.
    void takePicture();
    void recordVideo();
    void loadImagePicker();
    void didFinishPicking(hostuikit::ImagePickerController* picker,
                          const hostuikit::PickedMedia& info) override;
    void didCancel(hostuikit::ImagePickerController* picker) override;
    // The owner goes (its script object was collected).
    void forgetOwner() { owner_ = nullptr; }

private:
    void showPicker(const char* mediaType, int videoQuality);
    void dismiss();
    // Lets the script object go one run-loop pass later.
    void didComplete();

    PlatformCameraUI* owner_;
    std::shared_ptr<hostuikit::ImagePickerController> imagePicker_;
};

class PlatformCameraUI {
public:
    enum ErrorKind { kBusy = 1, kIoError = 2, kUnavailable = 3 };

    explicit PlatformCameraUI(EventDispatcherObject* object) : object_(object) {}
    ~PlatformCameraUI();
    PlatformCameraUI(const PlatformCameraUI&) = delete;
    PlatformCameraUI& operator=(const PlatformCameraUI&) = delete;

    // "image" or "video" (the script half refused anything else).
    void launch(const std::string& mediaType);
    void reportError(int kind);
    void reportCancel();
    void deliverImage(InputMediaStreamObject* stream, const char* mediaType);
    void deliverVideo(const std::string& url, const char* mediaType, const std::string& fileName);
    // Takes (true) or drops the counted reference to the script object.
    void holdScriptObject(bool hold);
    // The picker's outcomes, from outside the player: a picked picture (its
    // stream made inside the player, then delivered), a recorded clip, a
    // cancel.
    void pickedImage(const hostuikit::PickedMedia& info);
    void pickedVideo(const std::string& url, const std::string& fileName);
    void cancelled();

    static bool pickerShowing();
    static void setPickerShowing(bool showing);

private:
    // Runs work inside the player; false when the player is closing or
    // refuses entry.
    template <typename Work>
    bool inPlayer(Work&& work);

    EventDispatcherObject* object_;
    std::shared_ptr<CameraUIDelegate> delegate_;
    ScriptObjectPin* pin_ = nullptr;
};

} // namespace qvmplus
