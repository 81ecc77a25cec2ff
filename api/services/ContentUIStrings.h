// The user-interface texts of content (the labels of the editing commands,
// asked by name through the edit-string table): the resource
// "ContentUIText" of type "xml", parsed once into a map from name to text.
// Its document is <asf><str name="NAME"><val>TEXT</val></str>...</asf>; a
// name the map lacks reads as the empty text. Until the resource has been
// read and parsed, every lookup tries again.
//
// Where the resource lies is the platform's: the loader's three operations
// find it and read it (the base reads the file system through the player's
// file manager and has no resource of its own). One table serves the
// process: install makes it the edit-string table and hands it to the
// runtime's teardown, which deletes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "api/display/EditStrings.h"

namespace player {

class CorePlayer;

class ContentUIStrings : public EditStringTable {
public:
    explicit ContentUIStrings(CorePlayer* player) : player_(player) {}
    ~ContentUIStrings() override;

    // The text of a name; "" for a name the table lacks.
    std::string lookup(const std::string& name);
    // Reads and parses the resource; false (and nothing loaded) when it is
    // missing, cannot be read whole or is no document.
    bool load();
    bool loaded() const { return loaded_; }
    bool servesPlayer(const CorePlayer* player) const { return player_ == player; }

    // EditStringTable: every name has a text.
    bool text(const std::string& key, std::string* out) override;

    // Makes strings the process's edit-string table, owned until the
    // runtime's teardown (or the next install).
    static void install(std::unique_ptr<ContentUIStrings> strings);
    // Takes back the installed table when it serves player (which goes).
    static void uninstallFor(CorePlayer* player);
    // The installed table, or null.
    static ContentUIStrings* installed();

protected:
    // The loader: the resource's path (false without one), its size (the
    // data pointer is left null) and its bytes.
    virtual bool resourcePath(std::string* path);
    virtual bool resourceSize(const std::string& path, const uint8_t** data, size_t* size);
    virtual bool readResource(const std::string& path, uint8_t* buffer, size_t capacity, size_t* length);

private:
    std::map<std::string, std::string> strings_;
    CorePlayer* player_;
    bool loaded_ = false;
};

// The text of a resource as UTF-8 by its byte-order mark (UTF-16 either
// way, UTF-8 with or without one).
std::string decodeMarkedText(const uint8_t* bytes, size_t length);

} // namespace player
