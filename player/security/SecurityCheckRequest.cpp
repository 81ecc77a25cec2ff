#include "player/security/SecurityCheckRequest.h"

#include "player/security/SecurityPlayer.h"
#include "player/security/UrlResolution.h"

namespace player {

SecurityCheckRequest::SecurityCheckRequest(SecurityPlayer* player, SecurityContext* context,
                                           Completion completion, const std::string& firstUrl,
                                           const std::string& secondUrl, const std::string& firstMessage,
                                           const std::string& secondMessage, int32_t argument, bool firstFlag,
                                           bool secondFlag)
    : player_(player), context_(context), completion_(completion), firstUrl_(stripDefaultPort(firstUrl)),
      secondUrl_(stripDefaultPort(secondUrl)), firstMessage_(firstMessage), secondMessage_(secondMessage),
      argument_(argument), firstFlag_(firstFlag), secondFlag_(secondFlag) {}

SecurityCheckRequest::~SecurityCheckRequest() {
    context_ = nullptr;
}

void SecurityCheckRequest::complete(SecurityCheckRequest* request, int result) {
    if (!request) return;
    SecurityPlayer* player = request->player_;
    if (player && !player->isClosingOrStopped()) {
        if (result == 0) player->reportRefusedCheck(request->firstMessage_, request->secondMessage_);
        if (request->completion_) request->completion_(request, result);
    }
    delete request;
}

} // namespace player
