// The native half of a script vantel.filesystem:FileStream: one file opened
// on a File in one of four modes, read and written through the typed
// readers and writers every stream has, synchronously (open: each call does
// its file work at once) or asynchronously (openAsync: the engine's thread
// reads ahead and writes behind, and "ioError", "progress",
// "outputProgress", "complete" and "close" tell the script how far it got).
#pragma once

#include <cstdint>
#include <memory>

#include "player/core/EventDispatcherObject.h"
#include "player/storage/FileStreamEngine.h"
#include "vm/classes/DataIONatives.h"
#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class ByteArrayObject;
class FileObject;
class FileStreamIO;
class ScriptObjectPin;

class FileStreamObject : public EventDispatcherObject,
                         public player::FileStreamOwner,
                         public DataReadNatives<FileStreamObject>,
                         public DataWriteNatives<FileStreamObject> {
public:
    static constexpr int32_t kStreamNotOpenError = 2029;

    // The open flags of a mode ("read", "write", "update", "append"; null
    // reads); false for any other text.
    static bool flagsOfMode(String* mode, uint32_t* flags);

    FileStreamObject(VTable* ivtable, ScriptObject* prototype);
    ~FileStreamObject() override;
    static ScriptObject* createFor(ClassClosure* cls);

    // ---- Natives
    void open(FileObject* file, String* fileMode);
    void openAsync(FileObject* file, String* fileMode);
    double get_position();
    void set_position(double value);
    double get_readAhead();
    void set_readAhead(double value);
    uint32_t get_bytesAvailable();
    void readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    String* readMultiByte(uint32_t length, String* charSet);
    void writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    void writeMultiByte(String* value, String* charSet);
    void writeUTF(String* value);
    void writeUTFBytes(String* value);
    void writeObject(Atom value);
    uint32_t get_objectEncoding() const { return objectEncoding_; }
    void set_objectEncoding(uint32_t encoding);
    String* get_endian();
    void set_endian(String* type);
    void truncate();
    void close();

    // The engine, for tests; null before the first open and once an
    // asynchronous stream has finished.
    player::FileStreamEngine* engine() const { return engine_; }

    // ---- player::FileStreamOwner
    void streamReport(const Report& report, bool finished) override;
    void streamFlushFailed(int32_t errorId) override;
    bool streamHasListener(Listener listener) override;
    void streamHold(bool hold) override;
    void streamEngineGone() override;

protected:
    void listenerAdded(String* type) override;
    void listenerRemoved(String* type) override;

private:
    friend class DataReadNatives<FileStreamObject>;
    FileStreamIO& dataReader() { return reader(); }
    friend class DataWriteNatives<FileStreamObject>;
    FileStreamIO& dataWriter() { return writer(); }
    void openWith(FileObject* file, String* fileMode, bool async);
    // Detaches, closes, stops and cancels the engine; the object forgets it.
    void shutDownEngine();
    // The engine's stream faces after the read or the write check (2029).
    FileStreamIO& reader();
    FileStreamIO& writer();
    void listenersChangedFor(String* type);

    player::FileStreamEngine* engine_ = nullptr;
    std::unique_ptr<FileStreamIO> io_;
    uint32_t endian_ = 0;
    uint32_t objectEncoding_ = 3;
    uint64_t readAhead_ = player::FileStreamEngine::kUnlimited;
    ScriptObjectPin* pin_ = nullptr;
};
extern template class DataReadNatives<FileStreamObject>;
extern template class DataWriteNatives<FileStreamObject>;

class FileStreamClass : public ClassClosure {
public:
    explicit FileStreamClass(VTable* cvtable);
};

} // namespace qvmplus
