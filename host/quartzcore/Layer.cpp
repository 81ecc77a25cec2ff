#include "host/quartzcore/Layer.h"

#include <algorithm>
#include <vector>

#include "host/quartzcore/Transaction.h"

namespace hostquartzcore {

namespace {

struct ThreadState {
    std::vector<Layer*> marked;
    int depth = 0;
    bool disableActions = false;
};
thread_local ThreadState state;

} // namespace

Layer::~Layer() {
    if (needsDisplay_)
        state.marked.erase(std::remove(state.marked.begin(), state.marked.end(), this), state.marked.end());
}

void Layer::setNeedsDisplay() {
    if (needsDisplay_) return;
    needsDisplay_ = true;
    state.marked.push_back(this);
}

void Layer::displayIfNeeded() {
    if (!needsDisplay_) return;
    needsDisplay_ = false;
    state.marked.erase(std::remove(state.marked.begin(), state.marked.end(), this), state.marked.end());
    if (delegate_) delegate_->displayLayer(*this);
}

void Transaction::begin() {
    ++state.depth;
}

void Transaction::commit() {
    if (state.depth == 0) return;
    if (--state.depth == 0) {
        flush();
        state.disableActions = false;
    }
}

void Transaction::flush() {
    // Layers a delegate marks while being displayed wait for the next flush;
    // layers destroyed meanwhile have left the list.
    std::vector<Layer*> layers = state.marked;
    for (Layer* layer : layers)
        if (std::find(state.marked.begin(), state.marked.end(), layer) != state.marked.end())
            layer->displayIfNeeded();
}

void Transaction::setDisableActions(bool disable) {
    state.disableActions = disable;
}

bool Transaction::disableActions() {
    return state.disableActions;
}

int Transaction::depth() {
    return state.depth;
}

} // namespace hostquartzcore
