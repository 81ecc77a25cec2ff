// The side store of a graphics command list: the commands and vertex
// indices of paths and triangles, their coordinates (twips as floats) and
// texture coordinates. Each vector grows to the needed size plus a quarter
// and charges its capacity (in elements) to the collector as external
// memory.
#pragma once

#include <cstdint>

namespace HXgc {
class GC;
}

namespace player {

template <typename T>
class PathVector {
public:
    static constexpr uint32_t kInitialCapacity = 128;
    static constexpr uint32_t kMaxCapacity = 0x3FFFFFFF;

    explicit PathVector(HXgc::GC* collector);
    ~PathVector();
    PathVector(const PathVector&) = delete;
    PathVector& operator=(const PathVector&) = delete;

    // Appends n elements; the first index of the range they take.
    uint32_t append(const T* values, uint32_t n);
    // Room for n more, returned for writing; the range starts at length().
    T* extend(uint32_t n);
    void clear() { length_ = 0; }

    const T* data() const { return data_; }
    uint32_t length() const { return length_; }
    uint32_t capacity() const { return capacity_; }

private:
    void reserve(uint64_t needed);

    T* data_ = nullptr;
    uint32_t length_ = 0;
    uint32_t capacity_ = 0;
    HXgc::GC* collector_;
};

struct GraphicsPathData {
    explicit GraphicsPathData(HXgc::GC* collector)
        : commands(collector), coordinates(collector), uvt(collector) {}

    void clear() {
        commands.clear();
        coordinates.clear();
        uvt.clear();
    }

    PathVector<int32_t> commands;
    PathVector<float> coordinates;
    PathVector<float> uvt;
};

} // namespace player
