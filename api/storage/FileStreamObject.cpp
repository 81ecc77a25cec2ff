// The file stream natives: the mode table, the checks of each call, the
// typed readers and writers over the engine, and the engine's reports
// turned into events.
#include "api/storage/FileStreamObject.h"

#include <cmath>
#include <cstring>

#include "api/storage/FileObject.h"
#include "api/system/shared/ScriptObjectPin.h"
#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "player/core/EventBuilders.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/PlayerAsync.h"
#include "player/core/PlayerQvmCore.h"
#include "player/foundation/CTFileManager.h"
#include "player/storage/AsyncFileStream.h"
#include "player/storage/SyncFileStream.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/classes/DataIO.h"
#include "vm/classes/DataIONativesImpl.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

// An engine's error raised as the script sees it: the end of the file as an
// EOFError, a call out of turn as an IllegalOperationError, the rest as an
// IOError. Nothing is raised for 0.
void raiseEngineError(Toplevel* toplevel, int32_t error) {
    if (error == 0) return;
    if (error == kEndOfFileEncounteredError) toplevel->raiseEOFError(error);
    if (error == kCallSequenceError) toplevel->raiseIllegalOperationError(error);
    toplevel->raiseIOError(error);
}

} // namespace

// The typed readers and writers over an engine.
class FileStreamIO final : public DataInput, public DataOutput {
public:
    FileStreamIO(Toplevel* toplevel, player::FileStreamEngine* engine)
        : toplevel_(toplevel), engine_(engine) {}
    Toplevel* toplevel() const override { return toplevel_; }
    uint32_t available() override { return engine_->bytesAvailable(); }
    void read(void* dst, uint32_t n) override { fail(engine_->read(dst, n)); }
    void write(const void* src, uint32_t n) override { fail(engine_->write(src, n)); }
    player::FileStreamEngine* engine() const { return engine_; }

private:
    void fail(int32_t error) { raiseEngineError(toplevel_, error); }
    Toplevel* toplevel_;
    player::FileStreamEngine* engine_;
};

namespace {

// A script Number as a 64-bit count: negative or NaN refused (false),
// infinity and anything from 2^64 up all ones, the rest floored.
bool toCount(double value, uint64_t* out) {
    if (std::isnan(value) || value < 0) return false;
    if (std::isinf(value) || value >= 18446744073709551616.0) {
        *out = ~uint64_t(0);
        return true;
    }
    *out = uint64_t(std::floor(value));
    return true;
}

} // namespace

FileStreamClass::FileStreamClass(VTable* cvtable) : ClassClosure(cvtable, FileStreamObject::createFor) {}

bool FileStreamObject::flagsOfMode(String* mode, uint32_t* flags) {
    using namespace player;
    struct Row {
        const char* name;
        uint32_t flags;
    };
    static constexpr Row kModes[] = {
        {"read", kOpenRead},
        {"write", kOpenWrite | kOpenCreate | kOpenTruncate},
        {"update", kOpenRead | kOpenWrite | kOpenCreate},
        {"append", kOpenWrite | kOpenCreate | kOpenAtEnd},
    };
    if (!mode) {
        *flags = kOpenRead;
        return true;
    }
    const UTF8StringCopy text(mode);
    for (const Row& row : kModes) {
        if (std::strcmp(text.c_str(), row.name) == 0) {
            *flags = row.flags;
            return true;
        }
    }
    return false;
}

FileStreamObject::FileStreamObject(VTable* ivtable, ScriptObject* prototype)
    : EventDispatcherObject(ivtable, prototype) {
    captureStackTrace();
}

FileStreamObject::~FileStreamObject() {
    shutDownEngine();
    delete pin_;
    pin_ = nullptr;
}

ScriptObject* FileStreamObject::createFor(ClassClosure* cls) {
    // The file API's check, with the privilege the File class asks for.
    if (player::PlayerQvmCore* core = playerCoreOf(cls)) core->checkApiAvailable("file");
    return new (allocate(cls->ivtable(), sizeof(FileStreamObject)))
        FileStreamObject(cls->ivtable(), cls->prototype());
}

void FileStreamObject::shutDownEngine() {
    player::FileStreamEngine* engine = engine_;
    if (!engine) return;
    engine_ = nullptr;
    io_.reset();
    engine->detach();
    engine->close();
    engine->stop(player::AsyncFileStream::kStopAllowanceMs);
    engine->cancel();
    if (pin_) {
        // The engine no longer keeps the object; the object may go now.
        ScriptObjectPin* pin = pin_;
        pin_ = nullptr;
        delete pin;
    }
}

void FileStreamObject::open(FileObject* file, String* fileMode) {
    openWith(file, fileMode, false);
}

void FileStreamObject::openAsync(FileObject* file, String* fileMode) {
    openWith(file, fileMode, true);
}

void FileStreamObject::openWith(FileObject* file, String* fileMode, bool async) {
    const bool preventBackup = file && file->hasPath() && file->get_preventBackup();
    if (!file) toplevel()->raiseNullArgumentError("file");
    if (!file->hasPath()) toplevel()->raiseIllegalOperationError(kCallSequenceError);
    uint32_t flags = 0;
    if (!flagsOfMode(fileMode, &flags)) toplevel()->raiseArgumentError(kInvalidParameterError);
    player::PlayerQvmCore* core = playerCoreOf(this);
    if (core) core->checkApiAvailable("file");
    if (flags & player::kOpenRead) file->checkRead();
    if (flags & player::kOpenWrite) file->checkWrite();
    if (!core || !core->player()) toplevel()->raiseIllegalOperationError(2014);
    shutDownEngine();

    const std::string path = file->path();
    if (async) {
        auto* engine = new player::AsyncFileStream(&asyncOf(*core->player()), path, flags, readAhead_);
        engine_ = engine;
        engine->attach(this);
        engine->hasOutputProgressListener = hasEventListener(core->internStaticLatin1("outputProgress"));
        io_ = std::make_unique<FileStreamIO>(toplevel(), engine);
        engine->start();
    } else {
        auto* engine = new player::SyncFileStream(&asyncOf(*core->player()), path, flags);
        if (int32_t error = engine->open(file->files())) {
            engine->cancel();
            toplevel()->raiseIOError(error);
        }
        engine_ = engine;
        engine->attach(this);
        io_ = std::make_unique<FileStreamIO>(toplevel(), engine);
    }
    io_->endian = endian_;
    io_->objectEncoding = objectEncoding_;
    // The open may have made or replaced the file.
    if (preventBackup) file->set_preventBackup(true);
}

FileStreamIO& FileStreamObject::reader() {
    if (!engine_ || engine_->isClosed() || !engine_->reads()) toplevel()->raiseIOError(kStreamNotOpenError);
    return *io_;
}

FileStreamIO& FileStreamObject::writer() {
    if (!engine_ || engine_->isClosed() || !engine_->writes()) toplevel()->raiseIOError(kStreamNotOpenError);
    return *io_;
}

double FileStreamObject::get_position() {
    if (!engine_ || engine_->isClosed()) toplevel()->raiseIOError(kStreamNotOpenError);
    return double(engine_->position());
}

void FileStreamObject::set_position(double value) {
    uint64_t position = 0;
    if (!toCount(value, &position)) toplevel()->raiseArgumentError(kIndexOutOfBoundsError);
    if (!engine_ || engine_->isClosed()) toplevel()->raiseIOError(kStreamNotOpenError);
    if (int32_t error = engine_->setPosition(position)) raiseEngineError(toplevel(), error);
}

double FileStreamObject::get_readAhead() {
    return readAhead_ == player::FileStreamEngine::kUnlimited ? INFINITY : double(readAhead_);
}

void FileStreamObject::set_readAhead(double value) {
    uint64_t limit = 0;
    if (!toCount(value, &limit)) toplevel()->raiseArgumentError(kIndexOutOfBoundsError);
    readAhead_ = limit;
    if (engine_) engine_->setReadAhead(limit);
}

uint32_t FileStreamObject::get_bytesAvailable() {
    return reader().available();
}

void FileStreamObject::readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length) {
    FileStreamIO& in = reader();
    if (!bytes) toplevel()->raiseNullArgumentError("bytes");
    in.readBytes(bytes->byteArray(), offset, length);
}

String* FileStreamObject::readMultiByte(uint32_t length, String* charSet) {
    FileStreamIO& in = reader();
    if (!charSet) toplevel()->raiseNullArgumentError("charSet");
    return in.readMultiByte(length, charSet);
}

void FileStreamObject::writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length) {
    FileStreamIO& out = writer();
    if (!bytes) toplevel()->raiseNullArgumentError("bytes");
    out.writeBytes(bytes->byteArray(), offset, length);
}

void FileStreamObject::writeMultiByte(String* value, String* charSet) {
    FileStreamIO& out = writer();
    if (!value) toplevel()->raiseNullArgumentError("value");
    if (!charSet) toplevel()->raiseNullArgumentError("charSet");
    out.writeMultiByte(value, charSet);
}

void FileStreamObject::writeUTF(String* value) {
    FileStreamIO& out = writer();
    if (!value) toplevel()->raiseNullArgumentError("value");
    out.writeUTF(value);
}

void FileStreamObject::writeUTFBytes(String* value) {
    FileStreamIO& out = writer();
    if (!value) toplevel()->raiseNullArgumentError("value");
    out.writeUTFBytes(value);
}

void FileStreamObject::writeObject(Atom value) {
    writer().writeObject(value);
}

void FileStreamObject::set_objectEncoding(uint32_t encoding) {
    if (encoding != 0 && encoding != 3)
        toplevel()->raiseArgumentErrorNamed(errorids::kParameterNotAcceptedValueError, "objectEncoding");
    objectEncoding_ = encoding;
    if (io_) io_->objectEncoding = encoding;
}

String* FileStreamObject::get_endian() {
    return endian_ == DataIOBase::kLittleEndian ? core()->kstr_littleEndian : core()->kstr_bigEndian;
}

void FileStreamObject::set_endian(String* type) {
    if (!type) toplevel()->raiseNullArgumentError("endian");
    if (String::equals(type, core()->kstr_bigEndian))
        endian_ = DataIOBase::kBigEndian;
    else if (String::equals(type, core()->kstr_littleEndian))
        endian_ = DataIOBase::kLittleEndian;
    else
        toplevel()->raiseArgumentErrorNamed(errorids::kParameterNotAcceptedValueError, "type");
    if (io_) io_->endian = endian_;
}

void FileStreamObject::truncate() {
    writer();
    if (int32_t error = engine_->truncate()) raiseEngineError(toplevel(), error);
}

void FileStreamObject::close() {
    if (!engine_) return;
    if (int32_t error = engine_->close()) toplevel()->raiseIOError(error);
}

// ---- The engine's side

bool FileStreamObject::streamHasListener(Listener listener) {
    static constexpr const char* kTypes[] = {"ioError", "progress", "complete", "close"};
    return hasEventListener(core()->internStaticLatin1(kTypes[listener]));
}

void FileStreamObject::streamHold(bool hold) {
    ScriptObjectPin::set(pin_, this, hold);
}

void FileStreamObject::streamEngineGone() {
    engine_ = nullptr;
    io_.reset();
    streamHold(false);
}

void FileStreamObject::streamReport(const Report& report, bool finished) {
    // Held for the dispatch whatever the engine decided.
    ScriptObjectPin* keep = new ScriptObjectPin(this);
    if (finished) {
        engine_ = nullptr;
        io_.reset();
    }
    QvmCore* vm = core();
    auto heard = [&](const char* type) { return hasEventListener(vm->internStaticLatin1(type)); };
    if (report.errorId != 0)
        dispatchIOErrorEvent(this, vm->internStaticLatin1("ioError"), false, false, report.errorId, nullptr);
    if (report.progress && heard("progress"))
        dispatchProgressEvent(this, vm->internStaticLatin1("progress"), false, false, report.bytesLoaded,
                              report.bytesTotal);
    if (report.outputProgress && heard("outputProgress"))
        dispatchProgressEvent(this, vm->internStaticLatin1("outputProgress"), false, false,
                              report.bytesPending, report.outputTotal);
    if (report.complete && heard("complete"))
        dispatchSimpleEvent(this, vm->internStaticLatin1("complete"), false, false);
    if (report.close && heard("close"))
        dispatchSimpleEvent(this, vm->internStaticLatin1("close"), false, false);
    if (finished) streamHold(false);
    delete keep;
}

void FileStreamObject::streamFlushFailed(int32_t errorId) {
    // The write-out after the script's call returned: an uncaught I/O error
    // of this stream, never dropped.
    player::PlayerQvmCore* vm = playerCoreOf(this);
    if (!vm) return;
    TryFrame frame(vm);
    try {
        toplevel()->raiseIOError(errorId);
    } catch (const ScriptThrow& e) {
        frame.resumeAfterThrow();
        vm->reportUncaughtErrorFor(e.exception, this);
    }
}

void FileStreamObject::listenersChangedFor(String* type) {
    if (!engine_) return;
    if (type && String::equals(type, core()->internStaticLatin1("outputProgress")))
        engine_->hasOutputProgressListener = hasEventListener(core()->internStaticLatin1("outputProgress"));
    engine_->listenersChanged();
}

void FileStreamObject::listenerAdded(String* type) {
    EventDispatcherObject::listenerAdded(type);
    listenersChangedFor(type);
}

void FileStreamObject::listenerRemoved(String* type) {
    EventDispatcherObject::listenerRemoved(type);
    listenersChangedFor(type);
}

template class DataReadNatives<FileStreamObject>;
template class DataWriteNatives<FileStreamObject>;

} // namespace qvmplus
