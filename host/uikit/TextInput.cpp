#include "host/uikit/TextInput.h"

#include <algorithm>
#include <cmath>

#include "host/coregraphics/BitmapContext.h"
#include "host/foundation/NotificationCenter.h"
#include "host/foundation/StringsFile.h"
#include "host/uikit/Font.h"
#include "host/uikit/SoftKeyboard.h"

namespace hostuikit {

namespace {

TextInput* gFirstResponder = nullptr;
TextPainter& painter() {
    static TextPainter p;
    return p;
}

} // namespace

std::string toUTF8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        hostfoundation::appendUtf8(out, c);
    }
    return out;
}

std::u16string fromUTF8(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = text[i];
        uint32_t c = 0xFFFD;
        size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > text.size()) {
            ++i;
        } else {
            c = n == 1 ? b : b & (0x7F >> n);
            bool ok = true;
            for (size_t k = 1; k < n; ++k) {
                const unsigned char t = text[i + k];
                ok = ok && (t >> 6) == 2;
                c = (c << 6) | (t & 0x3F);
            }
            if (!ok) c = 0xFFFD;
            i += ok ? n : 1;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

namespace {

uint32_t premultiplied(Color c) {
    const double a = std::clamp(c.alpha, 0.0, 1.0);
    auto part = [&](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * a * 255)); };
    return (uint32_t(std::lround(a * 255)) << 24) | (part(c.red) << 16) | (part(c.green) << 8) | part(c.blue);
}

uint32_t argbOf(Color c) {
    auto part = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return (part(c.alpha) << 24) | (part(c.red) << 16) | (part(c.green) << 8) | part(c.blue);
}

// Fills the pixels whose centres lie in rect (context pixels).
void fillRect(hostcg::BitmapContext& context, const Rect& rect, uint32_t premultipliedArgb) {
    if (premultipliedArgb >> 24 == 0) return;
    const int x0 = std::max(0, int(std::lround(rect.minX()))),
              y0 = std::max(0, int(std::lround(rect.minY())));
    const int x1 = std::min(context.width(), int(std::lround(rect.maxX())));
    const int y1 = std::min(context.height(), int(std::lround(rect.maxY())));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) context.blendPixel(x, y, premultipliedArgb, 255);
}

} // namespace

TextInput::TextInput(Rect frame) : View(frame) {}

TextInput::~TextInput() {
    if (gFirstResponder == this) gFirstResponder = nullptr;
}

std::string TextInput::textUTF8() const {
    return toUTF8(text_);
}

void TextInput::setText(std::u16string text) {
    text_ = std::move(text);
    selection_ = {int64_t(text_.size()), 0};
}

void TextInput::setTextUTF8(const std::string& text) {
    setText(fromUTF8(text));
}

void TextInput::setSelectedRange(TextRange range) {
    const int64_t n = int64_t(text_.size());
    range.location = std::clamp<int64_t>(range.location, 0, n);
    range.length = std::clamp<int64_t>(range.length, 0, n - range.location);
    if (range == selection_) return;
    selection_ = range;
    if (delegate_) delegate_->didChangeSelection(*this);
}

void TextInput::selectAll() {
    setSelectedRange({0, int64_t(text_.size())});
}

std::string TextInput::description() const {
    std::string kind = isMultiline() ? "text view" : "text field";
    if (secure_) return kind + " (secure, " + std::to_string(text_.size()) + " characters)";
    return kind + " \"" + textUTF8() + "\"";
}

TextInput* TextInput::firstResponder() {
    return gFirstResponder;
}

bool TextInput::becomeFirstResponder() {
    if (gFirstResponder == this) return true;
    if (isHidden() || !superview()) return false;
    if (delegate_ && !delegate_->shouldBeginEditing(*this)) return false;
    // Focus moves between controls with the keyboard staying up.
    TextInput* previous = gFirstResponder;
    if (previous) {
        gFirstResponder = nullptr;
        if (previous->delegate_) previous->delegate_->didEndEditing(*previous);
    }
    gFirstResponder = this;
    if (delegate_) delegate_->didBeginEditing(*this);
    if (gFirstResponder == this && !SoftKeyboard::shared().isVisible()) SoftKeyboard::shared().show();
    return true;
}

bool TextInput::resignFirstResponder() {
    if (gFirstResponder != this) return true;
    // The keyboard starts going while the control still edits.
    SoftKeyboard::shared().hide([this] {
        gFirstResponder = nullptr;
        if (delegate_) delegate_->didEndEditing(*this);
    });
    return true;
}

void TextInput::abandonFirstResponder() {
    if (gFirstResponder != this) return;
    gFirstResponder = nullptr;
    SoftKeyboard::shared().reset();
}

bool TextInput::endEditing(View& view, bool force) {
    (void)force;
    TextInput* responder = gFirstResponder;
    if (!responder) return true;
    for (View* v = responder; v; v = v->superview())
        if (v == &view) return responder->resignFirstResponder();
    return false;
}

bool TextInput::replace(TextRange range, const std::u16string& replacement) {
    const int64_t n = int64_t(text_.size());
    range.location = std::clamp<int64_t>(range.location, 0, n);
    range.length = std::clamp<int64_t>(range.length, 0, n - range.location);
    if (delegate_ && !delegate_->shouldChangeText(*this, range, replacement)) return false;
    text_.replace(size_t(range.location), size_t(range.length), replacement);
    selection_ = {range.location + int64_t(replacement.size()), 0};
    textDidChange();
    return true;
}

bool TextInput::insertText(const std::u16string& text) {
    if (!isFirstResponder() || !editable_) return false;
    return replace(selection_, text);
}

bool TextInput::insertTextUTF8(const std::string& text) {
    return insertText(fromUTF8(text));
}

bool TextInput::typeKey(const KeyEvent& key, bool typedSeparately) {
    TextInput* responder = gFirstResponder;
    if (!responder) return false;
    if (!key.down) return true;
    if (key.code == 8)
        responder->deleteBackward();
    else if (key.code == 13)
        responder->returnKey();
    else if (!typedSeparately && !key.character.empty())
        responder->insertTextUTF8(key.character);
    return true;
}

bool TextInput::deleteBackward() {
    if (!isFirstResponder() || !editable_) return false;
    TextRange range = selection_;
    if (range.length == 0) {
        if (range.location == 0) return false;
        range = {range.location - 1, 1};
        // A surrogate pair goes whole.
        if (range.location > 0 && text_[size_t(range.location)] >= 0xDC00 &&
            text_[size_t(range.location)] < 0xE000 && text_[size_t(range.location - 1)] >= 0xD800 &&
            text_[size_t(range.location - 1)] < 0xDC00)
            range = {range.location - 1, 2};
    }
    return replace(range, u"");
}

void TextInput::returnKey() {
    if (!isFirstResponder()) return;
    if (isMultiline()) {
        insertText(u"\n");
        return;
    }
    if (delegate_) delegate_->shouldReturn(*this);
}

void TextInput::textDidChange() {}

Rect TextInput::textRect() const {
    return bounds();
}

void TextInput::setTextPainter(TextPainter p) {
    painter() = std::move(p);
}

bool TextInput::hasTextPainter() {
    return bool(painter());
}

void TextInput::renderInContext(hostcg::BitmapContext& context, const AffineTransform& toContext) const {
    const Rect box = toContext.apply(Rect{{0, 0}, bounds().size});
    // A text view scrolls its text, and like every scroll view shows none
    // of it outside its bounds.
    struct Clip {
        hostcg::BitmapContext& context;
        bool on;
        ~Clip() {
            if (on) context.restoreGState();
        }
    } clip{context, isMultiline()};
    if (clip.on) {
        context.saveGState();
        context.clipToRect(int(std::lround(box.minX())), int(std::lround(box.minY())),
                           int(std::lround(box.maxX())), int(std::lround(box.maxY())));
    }
    fillRect(context, box, premultiplied(backgroundColor()));
    if (borderWidth_ > 0) {
        const double w = std::max(1.0, borderWidth_ * std::abs(toContext.a));
        const uint32_t c = premultiplied(borderColor_);
        fillRect(context, {box.origin, {box.size.width, w}}, c);
        fillRect(context, {{box.minX(), box.maxY() - w}, {box.size.width, w}}, c);
        fillRect(context, {{box.minX(), box.minY() + w}, {w, box.size.height - 2 * w}}, c);
        fillRect(context, {{box.maxX() - w, box.minY() + w}, {w, box.size.height - 2 * w}}, c);
    }
    drawAccessories(context, toContext);
    if (!font_ || text_.empty() || !painter()) return;
    // A secure control shows a bullet for every character, never its text.
    const std::u16string shown = secure_ ? std::u16string(text_.size(), u'\u2022') : text_;
    const Rect inner = textRect();
    const double scale = std::abs(toContext.d);
    double lineTop = inner.minY();
    const double lineHeight = font_->ascender() - font_->descender();
    size_t start = 0;
    while (start <= shown.size()) {
        size_t end = isMultiline() ? shown.find(u'\n', start) : std::u16string::npos;
        if (end == std::u16string::npos) end = shown.size();
        const std::u16string line = shown.substr(start, end - start);
        double x = inner.minX();
        // Alignment against an estimate of the line's width (half an em a
        // character); exact placement is left-aligned text.
        const double width = double(line.size()) * font_->pointSize() * 0.5;
        if (alignment_ == kAlignCenter) x += std::max(0.0, (inner.size.width - width) / 2);
        if (alignment_ == kAlignRight) x += std::max(0.0, inner.size.width - width);
        const double baseline = isMultiline()
                                    ? lineTop + font_->ascender()
                                    : inner.minY() + (inner.size.height - lineHeight) / 2 + font_->ascender();
        const Point at = toContext.apply(Point{x, baseline});
        if (!line.empty()) painter()(context, *font_, scale, line, at.x, at.y, argbOf(textColor_));
        lineTop += lineHeight;
        start = end + 1;
        if (!isMultiline()) break;
    }
}

Rect TextField::clearButtonRectForBounds(Rect bounds) const {
    const double side = 19;
    return {{bounds.maxX() - side - 5, bounds.minY() + (bounds.size.height - side) / 2}, {side, side}};
}

bool TextField::showsClearButton() const {
    if (text().empty()) return false;
    switch (clearButtonMode_) {
    case 1:
        return isFirstResponder();
    case 2:
        return !isFirstResponder();
    case 3:
        return true;
    default:
        return false;
    }
}

void TextField::drawAccessories(hostcg::BitmapContext& context, const AffineTransform& toContext) const {
    if (!showsClearButton()) return;
    // A grey disc filling the button's square.
    const Rect box = toContext.apply(clearButtonRectForBounds(Rect{{0, 0}, bounds().size}));
    const double cx = (box.minX() + box.maxX()) / 2, cy = (box.minY() + box.maxY()) / 2;
    const double r = std::min(box.size.width, box.size.height) / 2;
    const uint32_t grey = premultiplied(Color{0.7, 0.7, 0.7, 1});
    const int x0 = std::max(0, int(std::floor(box.minX()))), y0 = std::max(0, int(std::floor(box.minY())));
    const int x1 = std::min(context.width(), int(std::ceil(box.maxX())));
    const int y1 = std::min(context.height(), int(std::ceil(box.maxY())));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= r) context.blendPixel(x, y, grey, 255);
}

void TextField::touchesEnded(const Event& event) {
    if (!showsClearButton()) return;
    const Rect button = clearButtonRectForBounds(Rect{{0, 0}, bounds().size});
    for (const auto& touch : event.touches) {
        if (!touch || touch->view() != this) continue;
        const Point at = touch->locationInView(this);
        if (at.x < button.minX() || at.x > button.maxX() || at.y < button.minY() || at.y > button.maxY())
            continue;
        if (delegate() && !delegate()->shouldClear(*this)) return;
        replace({0, int64_t(text().size())}, u"");
        return;
    }
}

void TextField::textDidChange() {
    if (editingChanged_) editingChanged_();
    hostfoundation::NotificationCenter::defaultCenter().post(kTextFieldTextDidChangeNotification, this);
}

Rect TextView::textRect() const {
    const EdgeInsets inset = contentInset();
    const Rect b = bounds();
    return {{b.origin.x + inset.left + 4 - offset_.x, b.origin.y + inset.top - offset_.y},
            {b.size.width - inset.left - inset.right - 8, b.size.height - inset.top - inset.bottom}};
}

void TextView::setContentOffset(Point offset) {
    if (offset == offset_) return;
    offset_ = offset;
    if (delegate()) delegate()->didScroll(*this);
}

void TextView::textDidChange() {
    if (delegate()) delegate()->didChange(*this);
}

} // namespace hostuikit
