#include "player/core/NavigationCheck.h"

#include <algorithm>
#include <cctype>

#include "player/core/CorePlayer.h"
#include "player/security/SecurityCheckRequest.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlResolution.h"

namespace player {

namespace {

void answerCallback(SecurityCheckRequest* request, int result) {
    if (auto* callback = static_cast<NavigationCheck::Callback*>(request->userData)) callback->answer(result);
}

} // namespace

bool NavigationCheck::hasDotDotSegment(const std::string& url) {
    const std::string text = asciiLower(url.substr(0, url.find('?')));
    // The encoded forms of a dot and of the separators, read as they are.
    std::string plain;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 6, "%u002e") == 0) {
            plain += '.';
            i += 6;
        } else if (text.compare(i, 6, "%c0%ae") == 0) {
            plain += '.';
            i += 6;
        } else if (text.compare(i, 3, "%2e") == 0) {
            plain += '.';
            i += 3;
        } else if (text.compare(i, 3, "%2f") == 0 || text.compare(i, 3, "%5c") == 0) {
            plain += '/';
            i += 3;
        } else {
            plain += text[i] == '\\' ? '/' : text[i];
            ++i;
        }
    }
    size_t start = 0;
    for (;;) {
        const size_t end = plain.find('/', start);
        if (plain.compare(start, (end == std::string::npos ? plain.size() : end) - start, "..") == 0 &&
            (end == std::string::npos ? plain.size() : end) - start == 2)
            return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

void NavigationCheck::checkNavigation(const std::string& requestUrl, const std::string& targetUrl,
                                      SecurityContext* context, Callback* callback) {
    callback_ = callback;
    if (trusted) {
        if (callback) callback->answer(1);
        return;
    }
    std::string url = targetUrl;
    std::string kept = targetUrl;
    const size_t query = requestUrl.find('?');
    if (query != std::string::npos) {
        kept = targetUrl.substr(0, targetUrl.find('?'));
        url = kept + requestUrl.substr(query);
    }
    if (startsWithIgnoringAsciiCase(targetUrl, "mhtml:")) {
        const std::string rest = targetUrl.substr(6);
        url = kept = rest.substr(0, rest.find('!'));
    }
    if (hasDotDotSegment(url)) {
        if (player_)
            player_->security().reportRefusedCheck(context ? context->urlText() : std::string(),
                                                   "navigation refused: " + url);
        if (callback) callback->answer(0);
        return;
    }
    if (!context || !player_) return;
    auto* check =
        new SecurityCheckRequest(securityOf(player_), context, &answerCallback, url, context->urlText(), kept,
                                 std::string(), PlayerUrlChecks::kUrlKindNavigate, true, false);
    check->userData = callback;
    submit(check);
}

void NavigationCheck::submit(SecurityCheckRequest* check) {
    player_->urlChecks().checkUrlSecurity(check);
}

void PolledServiceList::add(PolledService* service) {
    CriticalSectionGuard guard(lock_);
    if (service && std::find(entries_.begin(), entries_.end(), service) == entries_.end())
        entries_.push_back(service);
}

void PolledServiceList::remove(PolledService* service) {
    CriticalSectionGuard guard(lock_);
    entries_.erase(std::remove(entries_.begin(), entries_.end(), service), entries_.end());
}

bool PolledServiceList::serviceAll() {
    bool worked = false;
    size_t i = 0;
    for (;;) {
        PolledService* service;
        {
            CriticalSectionGuard guard(lock_);
            if (i >= entries_.size()) break;
            service = current_ = entries_[i];
            servicing_ = std::this_thread::get_id();
        }
        worked = service->service() || worked;
        CriticalSectionGuard guard(lock_);
        current_ = nullptr;
        servicing_ = std::thread::id();
        // The next entry after this one, wherever entries came or went.
        const auto at = std::find(entries_.begin(), entries_.end(), service);
        if (at != entries_.end()) i = size_t(at - entries_.begin()) + 1;
    }
    return worked;
}

void PolledServiceList::suspendAll() {
    CriticalSectionGuard guard(lock_);
    for (PolledService* service : entries_) service->suspend();
}

void PolledServiceList::resumeAll() {
    CriticalSectionGuard guard(lock_);
    for (PolledService* service : entries_) service->resume();
}

size_t PolledServiceList::size() {
    CriticalSectionGuard guard(lock_);
    return entries_.size();
}

} // namespace player
