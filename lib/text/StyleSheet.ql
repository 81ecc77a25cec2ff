package vantel.text {
    import vantel.events.EventDispatcher;

    // A style sheet for HTML text fields: the styles as script gave them
    // (copied), and for each the TextFormat that fields apply.
    [native(cls="StyleSheetClass", instance="StyleSheetObject", gc="exact", methods="auto")]
    public dynamic class StyleSheet extends EventDispatcher {
        private var _css: Object;

        public function StyleSheet() {
            super();
            _css = {};
            _styles = {};
        }

        public function getStyle(styleName: String): Object {
            return _copy(_css[styleName.toLowerCase()]);
        }

        public function setStyle(styleName: String, styleObject: Object): void {
            var name: String = styleName.toLowerCase();
            _css[name] = _copy(styleObject);
            doTransform(name);
            _update();
        }

        public function clear(): void {
            _css = {};
            _styles = {};
            _update();
        }

        public function get styleNames(): Array {
            var names: Array = [];
            for (var name: String in _css) names.push(name);
            return names;
        }

        public function transform(formatObject: Object): TextFormat {
            if (formatObject == null) return null;
            var f: TextFormat = new TextFormat();
            var v: * = formatObject.textAlign;
            if (v) f.align = String(v);
            v = formatObject.fontSize;
            if (v) {
                var n: Number = parseInt(String(v));
                if (n > 0) f.size = n;
            }
            v = formatObject.textDecoration;
            if (v == "none") f.underline = false;
            else if (v == "underline") f.underline = true;
            v = formatObject.marginLeft;
            if (v) f.leftMargin = parseInt(String(v));
            v = formatObject.marginRight;
            if (v) f.rightMargin = parseInt(String(v));
            v = formatObject.leading;
            if (v) f.leading = parseInt(String(v));
            v = formatObject.kerning;
            if (v == "true") f.kerning = 1;
            else if (v == "false") f.kerning = 0;
            else f.kerning = parseInt(String(v));
            v = formatObject.letterSpacing;
            if (v) f.letterSpacing = parseFloat(String(v));
            v = formatObject.fontFamily;
            if (v) f.font = _parseCSSFontFamily(String(v));
            v = formatObject.display;
            if (v) f.display = String(v);
            v = formatObject.fontWeight;
            if (v == "bold") f.bold = true;
            else if (v == "normal") f.bold = false;
            v = formatObject.fontStyle;
            if (v == "italic") f.italic = true;
            else if (v == "normal") f.italic = false;
            v = formatObject.textIndent;
            if (v) f.indent = parseInt(String(v));
            v = formatObject.color;
            if (v) f.color = _parseColor(String(v));
            return f;
        }

        public function parseCSS(CSSText: String): void {
            var parsed: Object = _parseCSSInternal(CSSText);
            if (parsed != null) {
                for (var name: String in parsed) {
                    _css[name] = _copy(parsed[name]);
                    doTransform(name);
                }
            }
            _update();
        }

        private function doTransform(name: String): void {
            _styles[name] = transform(_css[name]);
        }

        // An absent entry (undefined) copies to null; null to an empty style.
        private function _copy(o: *): Object {
            if (typeof(o) != "object") return null;
            var copy: Object = {};
            for (var name: String in o) copy[name] = o[name];
            return copy;
        }

        private native function get _styles(): Object;
        private native function set _styles(value: Object): void;
        private native function _update(): void;
        private native function _parseCSSInternal(cssText: String): Object;
        private native function _parseCSSFontFamily(fontFamily: String): String;
        private native function _parseColor(color: String): uint;
    }
}
