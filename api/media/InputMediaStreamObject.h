// The native half of vantel.media:InputMediaStream: the IDataInput over
// the encoded bytes of one picked picture, which a media stream reader
// makes readable in steps from its worker ("progress" each step, then
// "complete"; "close" after a close; "ioError" 2032 when the bytes cannot
// be had). Reads before the bytes exist raise IOError 2029; reads past
// what is readable raise 2030 and read nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "player/core/EventDispatcherObject.h"
#include "player/media/MediaDataSource.h"
#include "player/media/MediaStreamReader.h"
#include "vm/classes/DataIONatives.h"
#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class ByteArrayObject;
class ScriptObjectPin;

class InputMediaStreamObject : public EventDispatcherObject,
                               public player::MediaStreamClient,
                               public DataReadNatives<InputMediaStreamObject> {
public:
    InputMediaStreamObject(VTable* ivtable, ScriptObject* prototype);
    ~InputMediaStreamObject() override;
    static ScriptObject* createFor(ClassClosure* cls);

    // Gives the stream its bytes (what the camera UI and the camera roll do
    // right after they make the stream); false without a player to read in.
    bool attachMediaSource(std::unique_ptr<player::MediaDataSource> source);
    player::MediaStreamReader* reader() const { return reader_; }

    // ---- Natives
    void open();
    void close();
    uint32_t get_bytesAvailable();
    String* readMultiByte(uint32_t length, String* charSet);
    void readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    String* get_endian();
    void set_endian(String* type);
    uint32_t get_objectEncoding() const { return objectEncoding_; }
    void set_objectEncoding(uint32_t encoding);

    // ---- The reader's notices
    void holdStream(bool hold) override;
    void streamNotice(const player::MediaStreamNotice& notice) override;
    void streamReaderGone() override;

private:
    class Input;
    friend class DataReadNatives<InputMediaStreamObject>;
    Input& dataReader() { return readable(); }
    // The reader's data input, after IOError 2029 unless the bytes exist.
    Input& readable();

    player::MediaStreamReader* reader_ = nullptr;
    std::unique_ptr<Input> input_;
    uint32_t endian_ = 0;
    uint32_t objectEncoding_ = 3;
    ScriptObjectPin* pin_ = nullptr;
};
extern template class DataReadNatives<InputMediaStreamObject>;

class InputMediaStreamClass : public ClassClosure {
public:
    explicit InputMediaStreamClass(VTable* cvtable)
        : ClassClosure(cvtable, InputMediaStreamObject::createFor) {}
};

} // namespace qvmplus
