// The reader's reference tables: the strings, traits and composite values
// of a stream in order of first appearance, so that references (indices)
// resolve. Each array holds 2 entries at first and grows four times over
// when full. A mark saves all three counts; restoring it drops (and
// releases) what was added since, which is how a partly arrived value is
// rolled back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace player {

class QmfCounted;
class QmfTraits;

class QmfReadTables {
public:
    QmfReadTables() = default;
    virtual ~QmfReadTables();
    QmfReadTables(const QmfReadTables&) = delete;
    QmfReadTables& operator=(const QmfReadTables&) = delete;

    virtual void addString(const char* text);
    virtual void addString(const char* bytes, size_t length);
    // Both retained.
    virtual void addTraits(const QmfTraits* traits);
    virtual void addObject(QmfCounted* object);
    // A new private copy, or null out of range.
    virtual std::unique_ptr<char[]> getString(uint32_t index) const;
    // Borrowed, or null out of range.
    virtual const char* peekString(uint32_t index) const;
    virtual const QmfTraits* getTraits(uint32_t index) const;
    virtual QmfCounted* getObject(uint32_t index) const;
    virtual void saveMark();
    virtual void restoreMark();
    virtual void clearObjects();
    virtual void clearStrings();
    virtual void clearTraits();
    virtual void clearAll();
    virtual size_t memorySize() const;

    uint32_t stringCount() const { return uint32_t(strings_.size()); }
    uint32_t traitsCount() const { return uint32_t(traits_.size()); }
    uint32_t objectCount() const { return uint32_t(objects_.size()); }

private:
    template <class T>
    static void makeRoom(std::vector<T>& entries) {
        if (entries.size() < entries.capacity()) return;
        entries.reserve(entries.capacity() ? entries.capacity() * 4 : 2);
    }
    void dropStrings(size_t keep);
    void dropTraits(size_t keep);
    void dropObjects(size_t keep);

    std::vector<char*> strings_;
    std::vector<const QmfTraits*> traits_;
    std::vector<QmfCounted*> objects_;
    size_t markStrings_ = 0, markTraits_ = 0, markObjects_ = 0;
};

} // namespace player
