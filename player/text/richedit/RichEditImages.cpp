// Images embedded in HTML text: each floats at the left or right edge of
// the field from the line of its placeholder on, the lines beside it
// narrowed by the float margins of their paragraph formats, its node
// placed beside them.
#include <algorithm>
#include <cmath>

#include "player/display/DisplayHost.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/text/richedit/RichEdit.h"
#include "player/text/richedit/RichEditHost.h"

namespace player::richtext {

namespace {

constexpr int32_t kFirstStackedVersion = 9;
// Float margins are 16-bit twips entries.
constexpr int64_t kMaxFloatMargin = 65535;
// An image's clip leaves out the field's bottom 3 pixels.
constexpr int64_t kMaskBottomGutter = 60;

int32_t boxWidthPixels(const ImageTag& image) {
    return int32_t(std::clamp<int64_t>(int64_t(image.width) + 2 * int64_t(image.hspace), 0, INT32_MAX));
}

} // namespace

int32_t RichEdit::imageBoxHeight(const ImageTag& image) {
    const int64_t twips = int64_t(image.height) * 20 + int64_t(image.vspace) * 40;
    return toDeviceUnits(int32_t(std::clamp<int64_t>(twips, 0, INT32_MAX)), true);
}

void RichEdit::recordLinesBefore(int32_t firstLine) {
    layoutCharsBefore = layoutHeightBefore = 0;
    for (int32_t i = 0; i < std::min(firstLine, lineCount()); ++i) {
        lineMetrics(i);
        layoutCharsBefore += line(i)->charCount();
        layoutHeightBefore =
            int32_t(std::min<int64_t>(int64_t(layoutHeightBefore) + line(i)->height, INT32_MAX));
    }
}

void RichEdit::placeImagesAfterLine(int32_t kept, int32_t lineIndex, bool firstImage) {
    const int32_t version = contentVersion();
    // The margin an image gives the line beside it, in that line's entry of
    // its paragraph format; a wide image saturates (the entries are 16 bits).
    auto floatBeside = [&](const ImageTag& image, int32_t beside) {
        ELine* l = line(beside);
        if (!l || l->charCount() == 0 || l->chars()[0].paraFormat >= paraFormatCount()) return;
        EParaFormat& p = paraFormats_[size_t(l->chars()[0].paraFormat)];
        if (uint32_t(beside) >= p.floatCount()) p.growFloats(uint32_t(beside));
        const int64_t offset = image.alignRight ? image.rightOffset : image.leftOffset;
        const int64_t margin =
            std::clamp<int64_t>((int64_t(boxWidthPixels(image)) + offset) * 20, 0, kMaxFloatMargin);
        (image.alignRight ? p.rightFloat : p.leftFloat)[size_t(beside)] = uint16_t(margin);
    };
    auto recordOffset = [&](ImageTag& image, int32_t at) {
        const EParaFormat& p = lineParaFormat(at);
        if (image.alignRight)
            image.rightOffset = p.rightMargin / 20;
        else
            image.leftOffset = p.leftMargin / 20;
    };
    if (firstImage) {
        if (imageTags_.empty()) return;
        ImageTag& image = imageTags_.front();
        image.top = 0;
        image.placement = 2;
        if (image.height) recordOffset(image, 0);
        if (!image.node) loadImage(image);
        if (!image.height) return;
        recordOffset(image, 0);
        floatBeside(image, 0);
        return;
    }
    lineMetrics(lineIndex);
    layoutCharsBefore += kept;
    layoutHeightBefore = int32_t(std::min<int64_t>(
        int64_t(layoutHeightBefore) + (line(lineIndex) ? line(lineIndex)->height : 0), INT32_MAX));
    const int32_t end = layoutCharsBefore, start = end - kept;
    for (ImageTag& image : imageTags_) {
        if (!(image.position > start && image.position <= end)) continue;
        image.placement = 2;
        image.top = layoutHeightBefore;
        if (version >= kFirstStackedVersion) {
            // Below the images already floating on its side.
            for (ImageTag& other : imageTags_) {
                if (&other == &image || other.alignRight != image.alignRight) continue;
                if (other.placement == 2) {
                    image.top = int32_t(std::min<int64_t>(int64_t(image.top) + imageBoxHeight(other) +
                                                              other.top - layoutHeightBefore,
                                                          INT32_MAX));
                    image.placement = 1;
                } else if (other.placement == 1) {
                    image.top =
                        int32_t(std::min<int64_t>(int64_t(image.top) + imageBoxHeight(other), INT32_MAX));
                    image.placement = 1;
                }
            }
        }
        if (!image.node) loadImage(image);
        if (image.height) recordOffset(image, lineIndex);
    }
    for (ImageTag& image : imageTags_) {
        if (version >= kFirstStackedVersion && image.placement == 1) {
            if (image.top > layoutHeightBefore) continue;
            image.placement = 2;
        }
        if (image.placement != 2) continue;
        if (image.height && int64_t(layoutHeightBefore) < int64_t(image.top) + imageBoxHeight(image))
            floatBeside(image, lineIndex + 1);
        else
            image.placement = 0;
    }
}

void RichEdit::placeOverflowImages() {
    const int32_t count = lineCount();
    if (count == 0 || imageTags_.empty()) return;
    int32_t last = count - 1;
    if (line(last)->charCount() == 0 && last > 0) --last;
    const int32_t n = line(last)->charCount();
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        lineMetrics(i);
        total += line(i)->height;
    }
    const int32_t version = contentVersion();
    for (ImageTag& image : imageTags_) {
        if (image.position < textLength - n) continue;
        // Placed below its line already: it floats beside no text.
        if (image.placement != 0) continue;
        image.top = int32_t(std::min<int64_t>(total, INT32_MAX));
        if (version >= kFirstStackedVersion)
            for (const ImageTag& other : imageTags_)
                if (&other != &image && other.alignRight == image.alignRight && other.placement == 2)
                    image.top =
                        int32_t(std::min<int64_t>(int64_t(other.top) + imageBoxHeight(other), INT32_MAX));
        if (!image.node) loadImage(image);
        positionImageY(image, 0);
    }
}

bool RichEdit::imageNodeAlive(ImageTag& image) {
    // Script may have taken the image away from the field.
    if (!image.node || !owner_) return false;
    for (SObject* child = owner_->firstChild; child; child = child->nextSibling)
        if (child == image.node) return true;
    image.node = nullptr;
    return false;
}

void RichEdit::positionImageY(ImageTag& image, int32_t above) {
    if (!imageNodeAlive(image) || !host_ || (image.isFile && !image.loaded && !image.width && !image.height))
        return;
    const int32_t unit = toDeviceUnits(2000, true);
    const double s = unit ? 100.0 / unit : 1.0;
    if (above == 0) above = heightAbove();
    const double e = std::trunc(s * above);
    double y = 0;
    if (contentVersion() >= kFirstStackedVersion) {
        const int32_t t = autoBounds.ymin;
        y = image.vspace + s * image.top - e + 2 + (t != 0 ? t / 20.0 - 2 : 0);
    } else {
        y = image.vspace + s * image.top - e;
    }
    host_->fieldSetImageProperty(image.node, 1, y);
}

void RichEdit::positionImageX(ImageTag& image) {
    if (!imageNodeAlive(image) || !host_ || (image.isFile && !image.loaded && !image.width && !image.height))
        return;
    const bool late = contentVersion() >= kFirstStackedVersion;
    const double xmin = autoBounds.xmin / 20.0, xmax = autoBounds.xmax / 20.0;
    double x = 0;
    if (image.alignRight)
        x = (xmax - xmin) + (late ? xmin : -4) - image.width - image.hspace - image.rightOffset;
    else
        x = late ? image.leftOffset + image.hspace + xmin + 2 : image.hspace + image.leftOffset;
    host_->fieldSetImageProperty(image.node, 0, x);
}

void RichEdit::positionImages() {
    for (ImageTag& image : imageTags_) {
        positionImageY(image, 0);
        positionImageX(image);
        refreshMask(image);
    }
}

void RichEdit::createMask(ImageTag& image) {
    removeMask(image);
    if (!imageNodeAlive(image) || !host_ || autoBounds.isEmpty()) return;
    // The field's rectangle less the bottom gutter; placed at the
    // rectangle's corner, so a field auto-sized away from its origin clips
    // where its images are.
    const int64_t w = int64_t(autoBounds.xmax) - autoBounds.xmin;
    const int64_t h = int64_t(autoBounds.ymax) - autoBounds.ymin - kMaskBottomGutter;
    SObject* mask = host_->fieldImageMask(owner_, int32_t(std::clamp<int64_t>(w, 0, INT32_MAX)),
                                          int32_t(std::clamp<int64_t>(h, 0, INT32_MAX)));
    if (!mask) return;
    host_->fieldSetImageProperty(mask, 0, autoBounds.xmin / 20.0);
    host_->fieldSetImageProperty(mask, 1, autoBounds.ymin / 20.0);
    image.node->setMask(mask);
    image.maskNode = mask;
    image.maskRect = autoBounds;
    image.node->invalidate(kNodeChanged, nullptr);
}

void RichEdit::refreshMask(ImageTag& image) {
    // A file image is clipped once its picture arrived.
    if (!image.loaded || !imageNodeAlive(image)) return;
    if (image.maskNode && image.maskRect == autoBounds) return;
    createMask(image);
}

void RichEdit::removeMask(ImageTag& image) {
    SObject* mask = image.maskNode;
    image.maskNode = nullptr;
    image.maskRect = SRECT{};
    if (!mask || !owner_) return;
    bool child = false;
    for (SObject* c = owner_->firstChild; c && !child; c = c->nextSibling) child = c == mask;
    if (!child) return;
    if (imageNodeAlive(image)) {
        const SObjectAuxiliaryData* aux = image.node->auxRead();
        if (aux && aux->maskLink == mask) image.node->setMask(nullptr);
        image.node->invalidate(kNodeChanged, nullptr);
    }
    if (host_) host_->fieldRemoveImage(mask);
}

void RichEdit::loadImage(ImageTag& image) {
    if (!owner_ || !host_ || loadingImage_) return;
    if (!host_->fieldHasScriptObject(owner_)) {
        // Legacy content: a child clip of the field's own movie.
        if (image.isFile && image.loadFailed) return;
        loadingImage_ = true;
        SObject* node =
            host_->fieldLegacyImage(owner_, image.source, image.id, image.isFile, image.checkPolicyFile);
        loadingImage_ = false;
        image.node = node;
        if (!node) {
            image.loadFailed = image.isFile;
            return;
        }
        // An image without an id goes by the name the clip was given.
        if (image.id.empty() && node->host()) image.id = node->host()->atomText(node->name);
        if (!image.isFile) finishSymbolImage(image);
        return;
    }
    if (image.isFile) {
        // A loader shows the picture; until it arrives the place is kept
        // (at the given size, else empty) and imageLoaded finishes it.
        if (image.loadFailed) return;
        loadingImage_ = true;
        SObject* node = host_->fieldImageFromURL(owner_, image.source, image.id, image.checkPolicyFile);
        loadingImage_ = false;
        image.node = node;
        image.loadFailed = !node;
        return;
    }
    loadingImage_ = true;
    SObject* node = host_->fieldImageFromClass(
        owner_, image.source, image.id, image.hasWidth ? image.width : 0, image.hasHeight ? image.height : 0);
    loadingImage_ = false;
    if (!node) return;
    image.node = node;
    finishSymbolImage(image);
}

void RichEdit::finishSymbolImage(ImageTag& image) {
    SObject* node = image.node;
    image.loaded = true;
    if (image.hasWidth && image.hasHeight) {
        host_->fieldSetImageProperty(node, 8, image.width);
        host_->fieldSetImageProperty(node, 9, image.height);
    } else {
        double w = 0, h = 0;
        if (host_->fieldImageSize(node, w, h)) {
            image.width = int32_t(std::lround(std::clamp(w, 0.0, double(INT32_MAX))));
            image.height = int32_t(std::lround(std::clamp(h, 0.0, double(INT32_MAX))));
        }
    }
    loadingImage_ = true;
    createMask(image);
    loadingImage_ = false;
}

void RichEdit::imageLoaded(SObject* node) {
    auto found = std::find_if(imageTags_.begin(), imageTags_.end(), [&](const ImageTag& image) {
        return image.isFile && node && image.node == node;
    });
    if (found == imageTags_.end() && node && host_ && !host_->fieldHasScriptObject(owner_)) {
        // A legacy load puts a new clip in the place of the empty one: the
        // image of its name takes it.
        const std::string name = node->host() ? node->host()->atomText(node->name) : std::string();
        found = std::find_if(imageTags_.begin(), imageTags_.end(), [&](const ImageTag& image) {
            return image.isFile && !name.empty() && image.id == name;
        });
        if (found != imageTags_.end() && node->parent == owner_) found->node = node;
    }
    if (found == imageTags_.end() || !host_ || !imageNodeAlive(*found)) return;
    ImageTag& image = *found;
    double w = 0, h = 0;
    if (!host_->fieldImageSize(node, w, h)) return;
    image.loaded = true;
    if (image.hasWidth && image.hasHeight) {
        // The place was laid out at the given size: the picture fills it.
        createMask(image);
        if (w > 0 && h > 0) {
            host_->fieldSetImageProperty(node, 2, image.width * 100.0 / w);
            host_->fieldSetImageProperty(node, 3, image.height * 100.0 / h);
        }
        positionImageY(image, 0);
        positionImageX(image);
        return;
    }
    createMask(image);
    image.width = int32_t(std::lround(std::clamp(w, 0.0, double(INT32_MAX))));
    image.height = int32_t(std::lround(std::clamp(h, 0.0, double(INT32_MAX))));
    // The whole text is laid out again around the picture's size (the
    // layout clears the float margins and places every image anew).
    invalidateAllMetrics();
    relayout(0, 0);
    scrollV = std::clamp(scrollV, 0, maxScrollV());
    if (autoSize) boundsChanged = true;
    if (owner_) {
        owner_->invalidate(kNodeChanged, nullptr);
        if (host_->fieldHasScriptObject(owner_)) host_->fieldChanged(owner_);
    }
}

} // namespace player::richtext
