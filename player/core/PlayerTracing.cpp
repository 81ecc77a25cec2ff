#include "player/core/PlayerTracing.h"

#include "player/core/CorePlayer.h"
#include "player/core/PlayerTelemetry.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/telemetry/SocketTransport.h"
#include "player/telemetry/Telemetry.h"
#include "player/telemetry/TelemetryConfig.h"
#include "player/telemetry/TelemetryStreamSink.h"

namespace player {

void PlayerTracing::trace(const char* message) {
    const char* text = message ? message : "";
    const ConfigSettings& settings = player_.globals()->settings;
    if (settings.errorReportingEnable || settings.traceOutputFileEnable) {
        std::string line(text);
        line += '\n';
        player_.traceOutput(line.c_str());
    }
    if (telemetryActive()) telemetry_->writeString(".trace", text);
    debugger_->debuggerTraceLine(text);
}

void PlayerTracing::debuggerUrlEvent(int32_t code, const std::string& url, const std::string& requesterUrl) {
    const std::string line = "URL event " + std::to_string(code) + ": " + url + " requested by " +
                             (requesterUrl.empty() ? std::string("the player") : requesterUrl);
    debugger_->debuggerTraceLine(line.c_str());
}

bool PlayerTracing::telemetryActive() const {
    return telemetry_ && telemetry_->isActive();
}

void PlayerTracing::beginSpan(const char* name, int64_t value) {
    (void)name;
    const bool timed = telemetryActive();
    spans_.push_back({timed ? telemetry_->currentTime() : 0, value, timed});
}

void PlayerTracing::endSpan(const char* name) {
    if (spans_.empty()) return;
    const OpenSpan span = spans_.back();
    spans_.pop_back();
    if (span.timed && telemetryActive())
        telemetry_->writeSpanInt(name, span.start, int32_t(span.value), false, false);
}

void PlayerTracing::recordMetric(const char* name, int64_t value) {
    if (telemetryActive()) telemetry_->writeInt64(name, value);
}

void PlayerTracing::recordText(const char* name, const std::string& value) {
    if (telemetryActive()) telemetry_->writeString(name, value.c_str());
}

void PlayerTracing::startTelemetry() {
    TelemetryConfig config;
    readTelemetryConfig(config, player_.fileManager(), player_.globals()->telemetryConfigPath);
    if (!config.isEnabled()) return;
    PlayerAsync& async = player_.async();
    CorePlayer& player = player_;
    telemetryTransport_ =
        new SocketTransport(async.asyncManager(), &async, config.host.c_str(), config.port,
                            [&player](const std::string& line) { player.logLine(line + "\n"); });
    telemetryStream_ = new TelemetryStreamSink(telemetryTransport_);
    ownedTelemetry_ = new Telemetry(telemetryStream_, nullptr, telemetryTransport_);
    telemetry_ = ownedTelemetry_;
    ownedTelemetry_->start();
    playerTelemetry_ = new PlayerTelemetry(&player_, ownedTelemetry_, config);
    telemetryTransport_->setDisconnectHook([this] {
        if (playerTelemetry_) playerTelemetry_->stopSamplers();
    });
}

void PlayerTracing::stopTelemetry() {
    delete playerTelemetry_;
    playerTelemetry_ = nullptr;
    if (telemetry_ == ownedTelemetry_) telemetry_ = nullptr;
    delete ownedTelemetry_;
    ownedTelemetry_ = nullptr;
    delete telemetryStream_;
    telemetryStream_ = nullptr;
    delete telemetryTransport_;
    telemetryTransport_ = nullptr;
}

void PlayerTracing::serviceTelemetry() {
    if (telemetryTransport_) telemetryTransport_->tick();
    if (telemetry_) telemetry_->tick();
    if (playerTelemetry_) playerTelemetry_->sendPeriodicMetrics();
}

PlayerTracing& tracingOf(CorePlayer& player) {
    return player.tracing();
}

Telemetry* telemetryOf(const CorePlayer* player) {
    return player ? player->tracing().telemetry() : nullptr;
}

PlayerTelemetry* playerTelemetryOf(const CorePlayer* player) {
    return player ? player->tracing().playerTelemetry() : nullptr;
}

} // namespace player
