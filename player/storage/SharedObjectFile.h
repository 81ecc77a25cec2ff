// The shared-object file: a big-endian record stream whose tag 2 (long
// form) holds "TCSO", the file version (4 written; 2, 3 and 4 read), for
// version 4 the object's reserved word, the object's name and its body;
// a tag 3 after it holds the relative path of an object kept in a "##"
// folder. Every read is checked against the end of its tag and of the
// file. The replacement on flush writes and syncs a temporary file beside
// the target, renames it over the target in one step and syncs the folder,
// so that the file is always its old or its new image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace player {
class CTFileManager;
class Qmf0Stream;
class SecurityContext;
} // namespace player

namespace player::sharedobjects {

class SharedObjectCore;
class SharedObjectList;

constexpr uint32_t kSharedObjectSignature = 0x5443534F; // "TCSO"
constexpr uint16_t kSharedObjectFileVersion = 4;
constexpr uint16_t kObjectTag = 2;
constexpr uint16_t kLongPathTag = 3;

// Writes the whole file image into the writer's stream; *empty is set when
// the body wrote no variable. Answers the number of bytes.
int32_t writeSharedObjectFile(SharedObjectCore& object, Qmf0Stream& writer, bool* empty);
// Reads the object's file (its existingPath, else its fallbackPath, which
// is then written at the new place and deleted). A file that is not the
// object's is left alone and the object stays empty.
void readSharedObjectFile(SharedObjectCore& object);
// Reads an image into the object; false when the image is not accepted.
bool readSharedObjectImage(SharedObjectCore& object, const uint8_t* bytes, uint32_t length);
// Replaces the object's file with the image, or removes it (and the
// Documents copy) when the object is empty.
bool commitSharedObjectFile(SharedObjectCore& object, const uint8_t* bytes, int32_t length, bool empty);
// The text of a file's tag 3; false when the file has none.
bool readLongPathTag(CTFileManager* files, const std::string& path, std::string* text);

// The bytes of the files in a folder (and its sub-folders when
// recursive), leaving out one path; protected folders count 0.
int64_t directoryUsage(SharedObjectList& list, const std::string& folder, const char* leaveOut,
                       bool recursive);
// Removes a folder's files (and sub-folders when recursive) and the folder;
// protected folders are refused.
bool removeDirectoryTree(SharedObjectList& list, const std::string& folder, bool recursive);
// The folders of a URL's domain removed; with "file:///" or a local
// context both local sandboxes.
void deleteAllForUrl(SharedObjectList& list, const SecurityContext* context, const std::string& url);
// The bytes kept for a URL's domain, clamped to the largest int.
int32_t diskUsageForUrl(SharedObjectList& list, const SecurityContext* context, const std::string& url);

} // namespace player::sharedobjects
