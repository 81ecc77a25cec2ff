// Inside the audio stand-in: what the session's test hooks need of the queues.
#pragma once

namespace hostaudio {

// Pauses every started queue, as an interruption does.
void pauseStartedQueues();
// The same for the input queues: they capture nothing until started again.
void pauseStartedInputQueues();

} // namespace hostaudio
