#include "api/media/InputMediaStreamObject.h"

#include "api/media/SoundEventDispatch.h"
#include "api/system/shared/ScriptObjectPin.h"
#include "player/core/PlayerAsync.h"
#include "player/core/PlayerQvmCore.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/classes/DataIO.h"
#include "vm/classes/DataIONativesImpl.h"
#include "vm/core/String.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

constexpr int32_t kStreamNotOpenError = 2029;

} // namespace

// Reads straight from the data source through the reader.
class InputMediaStreamObject::Input : public DataInput {
public:
    Input(Toplevel* toplevel, player::MediaStreamReader* reader) : toplevel_(toplevel), reader_(reader) {}
    Toplevel* toplevel() const override { return toplevel_; }
    uint32_t available() override { return reader_->bytesAvailable(); }
    void read(void* dst, uint32_t n) override {
        if (!reader_->read(dst, n)) throwEOFError();
    }

private:
    Toplevel* toplevel_;
    player::MediaStreamReader* reader_;
};

InputMediaStreamObject::InputMediaStreamObject(VTable* ivtable, ScriptObject* prototype)
    : EventDispatcherObject(ivtable, prototype) {}

InputMediaStreamObject::~InputMediaStreamObject() {
    // The reader goes with the manager's reaper once its worker has ended.
    if (reader_) reader_->forgetClient();
    reader_ = nullptr;
    delete pin_;
}

ScriptObject* InputMediaStreamObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(InputMediaStreamObject)))
        InputMediaStreamObject(cls->ivtable(), cls->prototype());
}

bool InputMediaStreamObject::attachMediaSource(std::unique_ptr<player::MediaDataSource> source) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(this->core());
    player::CorePlayer* player = core ? core->player() : nullptr;
    if (!player || reader_) return false;
    reader_ = new player::MediaStreamReader(asyncOf(*player).asyncManager(), &asyncOf(*player), this);
    reader_->attachSource(std::move(source));
    input_ = std::make_unique<Input>(toplevel(), reader_);
    return true;
}

void InputMediaStreamObject::open() {
    if (!reader_) return;
    reader_->byteOrder = int(endian_);
    reader_->objectEncoding = int(objectEncoding_);
    input_->endian = endian_;
    input_->objectEncoding = objectEncoding_;
    reader_->open();
}

void InputMediaStreamObject::close() {
    if (reader_) reader_->close();
}

InputMediaStreamObject::Input& InputMediaStreamObject::readable() {
    if (!reader_ || !reader_->isLoaded()) toplevel()->raiseIOError(kStreamNotOpenError);
    return *input_;
}

uint32_t InputMediaStreamObject::get_bytesAvailable() {
    return readable().available();
}

String* InputMediaStreamObject::readMultiByte(uint32_t length, String* charSet) {
    Input& in = readable();
    if (!charSet) toplevel()->raiseNullArgumentError("charSet");
    return in.readMultiByte(length, charSet);
}

void InputMediaStreamObject::readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length) {
    Input& in = readable();
    if (!bytes) toplevel()->raiseNullArgumentError("bytes");
    in.readBytes(bytes->byteArray(), offset, length);
}

String* InputMediaStreamObject::get_endian() {
    return endian_ == DataIOBase::kLittleEndian ? core()->kstr_littleEndian : core()->kstr_bigEndian;
}

void InputMediaStreamObject::set_endian(String* type) {
    if (!type) toplevel()->raiseNullArgumentError("endian");
    if (String::equals(type, core()->kstr_bigEndian))
        endian_ = DataIOBase::kBigEndian;
    else if (String::equals(type, core()->kstr_littleEndian))
        endian_ = DataIOBase::kLittleEndian;
    else
        toplevel()->raiseArgumentErrorNamed(errorids::kParameterNotAcceptedValueError, "type");
    if (reader_) {
        reader_->byteOrder = int(endian_);
        input_->endian = endian_;
    }
}

void InputMediaStreamObject::set_objectEncoding(uint32_t encoding) {
    if (encoding != 0 && encoding != 3)
        toplevel()->raiseArgumentErrorNamed(errorids::kParameterNotAcceptedValueError, "objectEncoding");
    objectEncoding_ = encoding;
    if (reader_) {
        reader_->objectEncoding = int(encoding);
        input_->objectEncoding = encoding;
    }
}

void InputMediaStreamObject::streamReaderGone() {
    // Reads now raise 2029; the pin (if any) goes with the object.
    reader_ = nullptr;
    input_.reset();
}

void InputMediaStreamObject::holdStream(bool hold) {
    ScriptObjectPin::set(pin_, this, hold);
}

void InputMediaStreamObject::streamNotice(const player::MediaStreamNotice& notice) {
    player::DispatchingSoundEventSink events;
    if (notice.ioError) {
        player::SoundEvent e;
        e.type = "ioError";
        e.errorId = player::MediaStreamReader::kStreamError;
        events.dispatchSoundEvent(this, e);
    }
    if (notice.progress) {
        player::SoundEvent e;
        e.type = "progress";
        e.bytesLoaded = notice.loaded;
        e.bytesTotal = notice.total;
        events.dispatchSoundEvent(this, e);
    }
    for (const char* type : {notice.complete ? "complete" : nullptr, notice.close ? "close" : nullptr}) {
        if (!type) continue;
        player::SoundEvent e;
        e.type = type;
        events.dispatchSoundEvent(this, e);
    }
}

template class DataReadNatives<InputMediaStreamObject>;

} // namespace qvmplus
