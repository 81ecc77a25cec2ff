// One URL load of a Sound on the player's streams: the request as the
// script's URLRequest gave it (method, headers, body, transfer settings),
// checked first where it must be (a flagged upload, custom headers, a
// policy file asked for), then read through the player's URL provider as
// it arrives. The stream's reports reach the Sound on the main thread; an
// HTTP error's body is no sound and is not delivered. While the load runs
// it holds the Sound, so that a Sound nobody else keeps still hears its
// load to the end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/media/SoundHost.h"
#include "player/core/UrlStreamLoader.h"

namespace qvmplus {
class ScriptObjectPin;
class SoundObject;
} // namespace qvmplus

namespace player {

class CorePlayer;
class ScriptLoadRequest;
class SecurityContext;
class SoundLoadCheck;

class PlayerSoundLoad : public SoundStreamLoader, public UrlStreamClient {
public:
    static constexpr int32_t kUploadRefusedError = 2049;
    static constexpr int32_t kHeadersRefusedError = 2170;

    // The loads of one host, which abandons them when its player shuts
    // down (a load outlives neither the player nor its host).
    using LoadList = std::vector<PlayerSoundLoad*>;

    PlayerSoundLoad(CorePlayer* player, qvmplus::SoundObject* sound, SecurityContext* caller,
                    const std::shared_ptr<LoadList>& list);
    ~PlayerSoundLoad() override;
    PlayerSoundLoad(const PlayerSoundLoad&) = delete;
    PlayerSoundLoad& operator=(const PlayerSoundLoad&) = delete;

    // Reads the request (null: a GET of url with the player's user agent)
    // and starts its checks or the stream; false when nothing can start.
    bool start(const std::string& url, ScriptLoadRequest* request, bool checkPolicyFile);
    void cancel() override;
    void attached() override;
    // The player shuts down: the stream and the check are let go of, the
    // Sound is no longer held, and nothing reaches either from here on.
    void abandon();

    // ---- The checks (SoundLoadCheck)
    void checked(int result);
    void checkGone(SoundLoadCheck* check);

    // ---- UrlStreamClient
    void urlStreamOpened(UrlStreamLoader& loader) override;
    void urlStreamData(UrlStreamLoader& loader, const uint8_t* data, int32_t length) override;
    void urlStreamSizeKnown(UrlStreamLoader& loader, int32_t total) override;
    void urlStreamFinished(UrlStreamLoader& loader) override;
    void urlStreamFailed(UrlStreamLoader& loader, int32_t status) override;
    void urlStreamResponse(UrlStreamLoader& loader) override;
    void urlStreamRedirected(UrlStreamLoader& loader, int32_t status, const std::string& url) override;

private:
    bool beginStream();
    // The final URL, once: false when the Sound refuses it.
    bool takeFinalUrl(const std::string& url);
    // The stream ends (finished, failed or refused): it is let go of and
    // the Sound is no longer held.
    void releaseStream();
    bool live(UrlStreamLoader& loader) const { return &loader == stream_ && sound_; }

    CorePlayer* player_;
    qvmplus::SoundObject* sound_;
    std::weak_ptr<LoadList> list_;
    SecurityContext* caller_;
    std::unique_ptr<qvmplus::ScriptObjectPin> pin_;
    UrlStreamLoader* stream_ = nullptr;
    SoundLoadCheck* check_ = nullptr;
    // What the request sends.
    std::string url_;
    std::string method_;
    std::string userAgent_;
    std::vector<uint8_t> body_;
    std::string headers_;
    UrlStreamRequest::Options options_;
    // Why a refused check ends the load (2049, 2170), or 0: a policy file
    // asked for lets the load go on whatever it says.
    int32_t refusal_ = 0;
    bool customHeaders_ = false;
    bool finalUrlKnown_ = false;
    // A check that answered while the load started, kept until the Sound
    // holds the load (-1: none).
    bool starting_ = false;
    int earlyResult_ = -1;
    // The response was an HTTP error: its body is not the sound's.
    bool errorResponse_ = false;
};

} // namespace player
