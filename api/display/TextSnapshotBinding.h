// What the containers' textSnapshot getter needs of a TextSnapshot object:
// the snapshot record it reads through (the object releases it when it is
// destroyed).
#pragma once

namespace player {
class TextSnapshotRecord;
}

namespace qvmplus {

class TextSnapshotBinding {
public:
    virtual void bindRecord(player::TextSnapshotRecord* record) = 0;

protected:
    ~TextSnapshotBinding() = default;
};

} // namespace qvmplus
