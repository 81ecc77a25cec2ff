// Dispatching one event so that a listener's throw goes on to the caller of
// the dispatch instead of being reported as uncaught: for requests whose
// outcome is delivered inside the script call that made them. Only the
// listeners of that event are concerned; events their code dispatches keep
// the usual reporting. Main thread.
#pragma once

namespace qvmplus {

class EventDispatcherObject;
class EventObject;

// What dispatchEventFunction answers; the first listener that throws ends
// the dispatch and its error is thrown on.
bool dispatchEventPassingListenerThrows(EventDispatcherObject* target, EventObject* event);

} // namespace qvmplus
