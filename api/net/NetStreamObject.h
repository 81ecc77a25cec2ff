// The native half of vantel.net:NetStream. The stream is a legacy stream
// object (class 2101) whose native data is the stream core; this object is
// its current-script face. The natives check their arguments, find the
// core, its core connection and that connection's NetConnectionObject, and
// read or write the core's fields directly or call the stream handler with
// a method index. The core of a script stream is a ScriptBoundNetStream,
// which brings status events, answers and client calls back here.
#pragma once

#include <cstdint>

#include "api/system/shared/QvmBridgeObject.h"
#include "gc/GCMember.h"
#include "player/legacy/ScriptAtom.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/RestValues.h"

namespace player {
class CorePlayer;
class NetConnection;
class PeerSessionLink;
class NetStreamCore;
class ScriptObject;
} // namespace player

namespace qvmplus {

class ArrayObject;
class ByteArrayObject;
class NetConnectionObject;
class ScriptBoundNetStream;
class SoundTransformObject;

class NetStreamObject : public QvmBridgeObject {
public:
    static constexpr int32_t kInvalidStreamError = 2154;
    static constexpr int32_t kNotConnectedError = 2126;
    static constexpr int32_t kConnectFailedError = 2129;
    static constexpr int32_t kTooFewArgumentsError = 2001;
    static constexpr int32_t kFunctionProtocolError = 2157;

    NetStreamObject(VTable* ivtable, ScriptObject* prototype);
    ~NetStreamObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- Natives
    void ctor(NetConnectionObject* connection, String* peerID);
    void onResult(int32_t streamId);
    void dispose();
    void play(Atom* argv, uint32_t argc, UnreadRestArray);
    void play2(ScriptObject* options);
    void preloadEmbeddedData(ScriptObject* options);
    void appendBytes(ByteArrayObject* bytes);
    void appendBytesAction(String* action);
    SoundTransformObject* get_soundTransform();
    void set_soundTransform(SoundTransformObject* transform);
    bool get_checkPolicyFile();
    void set_checkPolicyFile(bool state);
    uint32_t get_objectEncoding();
    Atom get_client();
    void set_client(Atom client);
    double get_multicastPushNeighborLimit() { return multicastParameter(0); }
    void set_multicastPushNeighborLimit(double v) { setMulticastParameter(0, v); }
    double get_multicastWindowDuration() { return multicastParameter(1); }
    void set_multicastWindowDuration(double v) { setMulticastParameter(1, v); }
    double get_multicastRelayMarginDuration() { return multicastParameter(2); }
    void set_multicastRelayMarginDuration(double v) { setMulticastParameter(2, v); }
    double get_multicastAvailabilityUpdatePeriod() { return multicastParameter(3); }
    void set_multicastAvailabilityUpdatePeriod(double v) { setMulticastParameter(3, v); }
    double get_multicastFetchPeriod() { return multicastParameter(4); }
    void set_multicastFetchPeriod(double v) { setMulticastParameter(4, v); }
    bool get_multicastAvailabilitySendToAll() { return multicastParameter(5) != 0; }
    void set_multicastAvailabilitySendToAll(bool v) { setMulticastParameter(5, v ? 1 : 0); }
    bool get_audioReliable() { return reliable(1); }
    void set_audioReliable(bool v) { setReliable(1, v); }
    bool get_videoReliable() { return reliable(2); }
    void set_videoReliable(bool v) { setReliable(2, v); }
    bool get_dataReliable() { return reliable(4); }
    void set_dataReliable(bool v) { setReliable(4, v); }
    bool get_audioSampleAccess();
    void set_audioSampleAccess(bool value);
    bool get_videoSampleAccess();
    void set_videoSampleAccess(bool value);
    String* get_farID() { return legacyText(340); }
    String* get_nearNonce() { return legacyText(341); }
    String* get_farNonce() { return legacyText(342); }
    ArrayObject* get_peerStreams();
    // A new statistics record of the stream's figures each read; null
    // without a core. multicastInfo is null for a stream no group carries.
    ScriptObject* get_info();
    ScriptObject* get_multicastInfo();
    bool get_useHardwareDecoder();
    void set_useHardwareDecoder(bool value);
    bool get_useJitterBuffer();
    void set_useJitterBuffer(bool value);
    Atom invoke(uint32_t code, Atom* argv, uint32_t argc, UnreadRestArray);
    Atom invokeWithArgsArray(uint32_t code, ArrayObject* args);

    // ---- The binding
    // The stream's core, or null; raises 2154 when the peer is no legacy
    // stream.
    player::NetStreamCore* requireStream();
    // The connection object of the core's connection, or null.
    NetConnectionObject* connection();
    // The client, or this stream when none is set.
    ScriptObject* clientObject() { return client_ ? client_.get() : this; }
    // The stream's metadata goes: the core's copies (raises 2154 without a
    // legacy stream).
    void releaseMetadata();
    // The core released its metadata: info reads it afresh.
    // The script stream core of the peer, set and cleared by the core: the
    // object lets go of it without asking the peer, which may have been
    // finalized first in the same sweep.
    void setBoundStream(ScriptBoundNetStream* core) { boundStream_ = core; }
    ScriptBoundNetStream* boundStream() const { return boundStream_; }
    // The legacy peer is being destroyed (its stream core with it): the
    // link goes now, so this object never reads the peer after it went.
    void legacyPeerGone() {
        boundStream_ = nullptr;
        setPeer(nullptr, legacyClassId());
    }
    void clearMetadataCache() {
        metaDataCache_ = nullptr;
        xmpDataCache_ = nullptr;
    }

protected:
    // Bridges go as their peers, responders and the values of a data
    // message (send, but for a data frame) as wrappers of themselves, which
    // the message carries in the connection's encoding; other values as
    // copies.
    void convertArgument(player::ScriptAtom* out, Atom value, player::LegacySeenMap& seen) override;
    // The stream handler; a call that waits for its answer keeps its
    // responder alive.
    void callPeer(uint32_t index, const Atom* values, const player::ScriptAtom* arguments, int32_t count,
                  player::ScriptAtom* result) override;

private:
    // Inside send: its values are wrapped.
    bool wrapArguments_ = false;
    bool isDataFrame(ArrayObject* args);
    String* legacyText(uint32_t index);
    // The core connection of a connected stream on a legacy connection:
    // ArgumentError 2126 unconnected, Error 2154 without such a connection.
    player::NetConnection* peerConnection();
    // The session of the stream's group, or null; 2126 and 2154 as the
    // other peer-to-peer members.
    player::PeerSessionLink* groupSession();
    double multicastParameter(int index);
    void setMulticastParameter(int index, double value);
    bool reliable(int kind);
    void setReliable(int kind, bool on);
    // The core of a stream between peers whose connection's session is
    // established; ArgumentError 2154 otherwise (after peerConnection's).
    player::NetStreamCore* requirePeerSession();
    void checkPlayUrl(const std::string& target, bool checkFunctionProtocol);
    void captureSpectrum();
    void copyOptions(player::ScriptAtom* out, ScriptObject* options);

    HXgc::GCRCMember<ScriptObject> client_;
    // The metadata and XMP objects info hands out, made on its first read
    // after they came and kept until the metadata is released.
    ScriptBoundNetStream* boundStream_ = nullptr;
    HXgc::GCRCMember<ScriptObject> metaDataCache_;
    HXgc::GCRCMember<ScriptObject> xmpDataCache_;
};

class NetStreamClass : public ClassClosure {
public:
    explicit NetStreamClass(VTable* cvtable) : ClassClosure(cvtable, NetStreamObject::createFor) {}
};

} // namespace qvmplus
