// The body of a VM thread.
#pragma once

namespace HXgc::vmbase {

class Runnable {
public:
    virtual void run() = 0;
    virtual ~Runnable() = default;
};

} // namespace HXgc::vmbase
