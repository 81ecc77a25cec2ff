// A file reference whose uploads go over the HTTP client: the request
// (multipart/form-data with the post data's variables, or the file's bytes
// alone), sent from the main thread's run loop while the manager's tick
// polls it into open, progress, completion, HTTP status and error events.
// The file is read in 32 KB chunks as the connection takes it, so an
// upload holds a few chunks, never the whole body.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/net/files/FileReference.h"

namespace player {

class CFHttpClient;
class CTFileManager;
class UploadBodySource;

// Why building an upload's body failed.
enum class UploadBodyError { kNone, kUnsafeText };

// The multipart head (everything before the file's bytes) for a file named
// name, the field name and the post data, with the source's boundary: the
// post data split at '&' and each pair at its first '=', both decoded as
// URL variables of content of that version; a pair whose name or value is
// empty is left out. Names in the Content-Disposition lines are quoted with
// '"' and '\' escaped; a CR or LF in any of them refuses (kUnsafeText).
UploadBodyError buildUploadHead(UploadBodySource& source, const std::string& name,
                                const std::string& fieldName, const std::string& postData,
                                int32_t contentVersion, size_t* variableParts = nullptr);
void buildUploadTail(UploadBodySource& source);
// Whether the boundary occurs where it does not delimit: in the head's texts
// of script (more often than before the variables' parts and the two
// others), or anywhere in the file. The upload then draws another.
bool uploadBoundaryClashes(const UploadBodySource& source, size_t variableParts, CTFileManager* files,
                           const std::string& path, uint64_t size);
// "multipart/form-data; boundary=" and the boundary, then the extra header
// lines.
void setMultipartHeaderText(UploadBodySource& source, const std::string& extraHeaders);

class HttpUploadFileReference : public FileReference {
public:
    HttpUploadFileReference(CorePlayer* player, HXgc::GC* gc);
    ~HttpUploadFileReference() override;

    void startUpload() override;
    void pollUpload() override;
    void cancelUpload() override;
    // Builds the request and starts it; a failure shows in the next poll.
    void sendUpload();

    // The client of the running upload (null when none).
    CFHttpClient* uploadClient() const { return uploadClient_.get(); }

    bool clientOption = true;
    uint32_t uploadTotal = 0;
    uint32_t uploadRemaining = 0;
    uint32_t uploadSent = 0;
    bool uploadOpenPending = false;
    bool uploadProgressChanged = false;
    bool uploadFinished = false;
    bool uploadFailed = false;

private:
    void failUpload();

    std::unique_ptr<CFHttpClient> uploadClient_;
    // Counts uploads and finished polls: a poll's events may start the next.
    uint32_t uploadGeneration_ = 0;
};

class PlatformFileReference final : public HttpUploadFileReference {
public:
    using HttpUploadFileReference::HttpUploadFileReference;
    ~PlatformFileReference() override;
    bool typeText(std::string* out) override;
};

} // namespace player
