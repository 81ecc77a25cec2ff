#include "player/core/UrlStreamDownloadLoader.h"

#include <cstdio>

#include "player/core/CorePlayer.h"
#include "player/foundation/CTFileManager.h"
#include "player/security/SecurityCheckRequest.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"

namespace player {

namespace {

// The part file of a download, appended to.
class PartFile : public IVantelFileAppendOnly {
public:
    explicit PartFile(std::FILE* file) : file_(file) {}
    ~PartFile() override {
        if (file_) std::fclose(file_);
    }
    bool append(const void* data, uint32_t length) override {
        return file_ && std::fwrite(data, 1, length, file_) == length;
    }

private:
    std::FILE* file_;
};

} // namespace

std::unique_ptr<IVantelFileAppendOnly>
PartFileWriterFactory::openDestination(const std::string& destination) {
    if (destination.empty()) return nullptr;
    std::FILE* file = std::fopen(partPath(destination).c_str(), "wb");
    if (!file) return nullptr;
    return std::make_unique<PartFile>(file);
}

bool PartFileWriterFactory::commit(CTFileManager* files, const std::string& destination,
                                   const std::string& origin) {
    const std::string part = partPath(destination);
    if (std::rename(part.c_str(), destination.c_str()) != 0) {
        std::remove(part.c_str());
        return false;
    }
    // Marked as downloaded from the requester's site where the platform
    // keeps such marks.
    if (files) files->setDownloadedMark(destination.c_str(), nullptr, origin.c_str(), 1);
    return true;
}

void PartFileWriterFactory::discard(const std::string& destination) {
    std::remove(partPath(destination).c_str());
}

UrlStreamDownloadLoader::UrlStreamDownloadLoader(ASyncManager& manager, CorePlayer* player,
                                                 DownloadFileReference* reference,
                                                 DownloadWriterFactory* writers, CTFileManager* files)
    : UrlStreamLoader(manager, player ? &player->async() : nullptr, this), corePlayer_(player),
      reference_(reference), writers_(writers), files_(files) {}

UrlStreamDownloadLoader::~UrlStreamDownloadLoader() = default;

bool UrlStreamDownloadLoader::begin(UrlStreamProvider* provider, const UrlResolution& url, uint32_t flags) {
    startProvider_ = provider;
    startUrl_ = url;
    startFlags_ = flags;
    downloadUrl_ = url.url();
    SecurityContext* requester = reference_ ? reference_->securityContext() : nullptr;
    setSecurity(corePlayer_, UrlStreamSecurity{requester, 0});
    if (requester && corePlayer_) {
        // The transfer starts once the requester's policy allowed it.
        startCheck(url.url());
        return !isCancelled();
    }
    started_ = true;
    std::unique_ptr<RequestRecord> record;
    return startRequest(provider, url, flags, 0, record,
                        corePlayer_ ? corePlayer_->userAgent() : std::string(), body_);
}

void UrlStreamDownloadLoader::startCheck(const std::string& url) {
    SecurityContext* context = reference_->securityContext();
    auto* check = new SecurityCheckRequest(securityOf(corePlayer_), context, downloadSecurityCheckDone,
                                           context->urlText(), url, context->effectiveUrlText(), url,
                                           context->usesCurrentDomain() ? 1 : 2, true, false);
    check->userData = reinterpret_cast<void*>(uintptr_t(uint32_t(id())));
    corePlayer_->urlChecks().checkUrlSecurity(check);
}

void UrlStreamDownloadLoader::downloadSecurityCheckDone(SecurityCheckRequest* check, int result) {
    auto* player = PlayerSecurity::playerOf(check->player());
    if (!player) return;
    const auto id = int32_t(uint32_t(reinterpret_cast<uintptr_t>(check->userData)));
    auto* loader =
        dynamic_cast<UrlStreamDownloadLoader*>(findByAsyncId(player->async().asyncManager(), id, false));
    // A download its owner cancelled hears nothing: its file reference may
    // be gone. One whose data all arrived stays live until this answer.
    if (!loader) return;
    SecurityContextScope scope(securityOf(player), check->context());
    loader->checkAllowed(result == 1);
}

void UrlStreamDownloadLoader::checkAllowed(bool allowed) {
    if (!allowed) {
        if (DownloadFileReference* reference = reference_) {
            reference->clearBusy();
            reference->notify(DownloadFileReference::kDownloadFailed, DownloadFileReference::kDetailRefused);
        }
        discardFile();
        // Forgotten: the failure that follows reports nothing more.
        reference_ = nullptr;
        transferFinished_ = true;
        refuse();
        return;
    }
    if (commitPending_) {
        commitPending_ = false;
        if (dataComplete_) commitDownload();
        return;
    }
    if (started_ || isCancelled()) return;
    started_ = true;
    std::unique_ptr<RequestRecord> record;
    if (!startRequest(startProvider_, startUrl_, startFlags_, 0, record, corePlayer_->userAgent(), body_))
        fail(DownloadFileReference::kDetailWriteFailed);
}

bool UrlStreamDownloadLoader::validateUrl(const std::string& text) {
    if (isCancelled()) return true;
    downloadUrl_ = checkedUrl(text);
    if (reference_ && reference_->securityContext() && corePlayer_) {
        commitPending_ = true;
        startCheck(downloadUrl_);
    }
    return true;
}

void UrlStreamDownloadLoader::urlStreamOpened(UrlStreamLoader&) {
    if (opened_ || !reference_) return;
    opened_ = true;
    reference_->notify(DownloadFileReference::kDownloadOpened, 0);
}

void UrlStreamDownloadLoader::urlStreamSizeKnown(UrlStreamLoader&, int32_t total) {
    // The first response's length.
    if (expectedKnown_) return;
    expectedKnown_ = true;
    expected_ = total;
}

void UrlStreamDownloadLoader::urlStreamData(UrlStreamLoader&, const uint8_t* data, int32_t length) {
    if (transferFinished_ || writeFailed_ || length <= 0) return;
    if (corePlayer_) corePlayer_->tracing().beginSpan(".network.loader.download", 0);
    if (!file_ && reference_ && writers_) file_ = writers_->openDestination(reference_->destination());
    if (file_) {
        if (!file_->append(data, uint32_t(length))) {
            writeFailed_ = true;
            fail(DownloadFileReference::kDetailWriteFailed);
        } else {
            written_ += length;
            const int32_t status = request().httpStatus();
            const bool watches = (flags() & kWatchesStatus) != 0;
            if (reference_ && written_ > 11 && (!watches || status == 200))
                reference_->setPendingProgress(written_, expected_);
        }
    }
    if (corePlayer_) corePlayer_->tracing().endSpan(".network.loader.download");
}

void UrlStreamDownloadLoader::urlStreamFinished(UrlStreamLoader&) {
    if (isCancelled() || transferFinished_) return;
    dataComplete_ = true;
    // The final URL's check decides first.
    if (commitPending_) return;
    commitDownload();
}

void UrlStreamDownloadLoader::commitDownload() {
    if (transferFinished_) return;
    transferFinished_ = true;
    const int32_t status = request().httpStatus() == 0 ? 200 : request().httpStatus();
    bool committed = false;
    if (status == 200 && file_ && reference_ && writers_) {
        file_.reset(); // closed before the commit
        const SecurityContext* requester = reference_->securityContext();
        committed =
            writers_->commit(files_, reference_->destination(), requester ? requester->urlText() : "");
    } else {
        discardFile();
    }
    if (reference_) {
        if (committed) {
            reference_->flushProgress();
            reference_->notify(DownloadFileReference::kDownloadComplete, 0);
        } else {
            reference_->notify(DownloadFileReference::kDownloadFailed,
                               DownloadFileReference::kDetailWriteFailed);
        }
    }
    cancel();
}

void UrlStreamDownloadLoader::urlStreamFailed(UrlStreamLoader&, int32_t) {
    // Nothing is reported once the download finished (or was refused), nor
    // while the player closes.
    if (corePlayer_ && (corePlayer_->closing() || corePlayer_->quitting().contentError()))
        transferFinished_ = true;
    if (!transferFinished_) {
        fail(DownloadFileReference::kDetailWriteFailed);
        return;
    }
    discardFile();
    cancel();
}

void UrlStreamDownloadLoader::fail(int32_t detail) {
    if (transferFinished_) return;
    transferFinished_ = true;
    discardFile();
    if (reference_) reference_->notify(DownloadFileReference::kDownloadFailed, detail);
    cancel();
}

void UrlStreamDownloadLoader::discardFile() {
    if (!file_) return;
    file_.reset();
    if (reference_ && writers_) writers_->discard(reference_->destination());
}

} // namespace player
