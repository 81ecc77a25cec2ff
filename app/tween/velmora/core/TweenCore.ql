package velmora.core {
    import velmora.Driftline;

    // Everything with a start time, a duration and a play head. A child's
    // local time is its parent's time less its start (which includes the
    // delay), times its time scale; reversed, the total duration less that.
    public class TweenCore {
        public static const version: Number = 1.693;
        protected static var _classInitted: Boolean;

        protected var _delay: Number;
        protected var _hasUpdate: Boolean;
        protected var _rawPrevTime: Number = -1;
        public var vars: Object;
        public var active: Boolean;
        public var gc: Boolean;
        public var initted: Boolean;
        public var timeline: SimpleTimeline;
        public var cachedStartTime: Number;
        public var cachedTime: Number;
        public var cachedTotalTime: Number;
        public var cachedDuration: Number;
        public var cachedTotalDuration: Number;
        public var cachedTimeScale: Number;
        public var cachedPauseTime: Number;
        public var cachedReversed: Boolean;
        public var nextNode: TweenCore;
        public var prevNode: TweenCore;
        public var cachedOrphan: Boolean;
        public var cacheIsDirty: Boolean;
        public var cachedPaused: Boolean;
        public var data: *;

        public function TweenCore(duration: Number = 0, vars: Object = null) {
            this.vars = (vars != null) ? vars : {};
            if (this.vars.isVLVars)
                this.vars = this.vars.vars;
            this.cachedDuration = this.cachedTotalDuration = duration;
            _delay = this.vars.delay ? Number(this.vars.delay) : 0;
            this.cachedTimeScale = this.vars.timeScale ? Number(this.vars.timeScale) : 1;
            this.active = Boolean(duration == 0 && _delay == 0 && this.vars.immediateRender != false);
            this.cachedTotalTime = this.cachedTime = 0;
            this.data = this.vars.data;
            if (!_classInitted) {
                if (isNaN(Driftline.rootFrame)) {
                    Driftline.initClass();
                    _classInitted = true;
                } else {
                    return;
                }
            }
            var tl: SimpleTimeline = (this.vars.timeline is SimpleTimeline)
                ? SimpleTimeline(this.vars.timeline)
                : (this.vars.useFrames ? Driftline.rootFramesTimeline : Driftline.rootTimeline);
            tl.insert(this, tl.cachedTotalTime);
            if (this.vars.reversed)
                this.cachedReversed = true;
            if (this.vars.paused)
                this.paused = true;
        }

        public function play(): void {
            this.reversed = false;
            this.paused = false;
        }

        public function pause(): void {
            this.paused = true;
        }

        public function resume(): void {
            this.paused = false;
        }

        public function restart(includeDelay: Boolean = false, suppressEvents: Boolean = true): void {
            this.reversed = false;
            this.paused = false;
            this.setTotalTime(includeDelay ? -_delay : 0, suppressEvents);
        }

        public function reverse(forceResume: Boolean = true): void {
            this.reversed = true;
            if (forceResume)
                this.paused = false;
            else if (this.gc)
                this.setEnabled(true, false);
        }

        public function renderTime(time: Number, suppressEvents: Boolean = false, force: Boolean = false): void {
        }

        public function complete(skipRender: Boolean = false, suppressEvents: Boolean = false): void {
            if (!skipRender) {
                renderTime(this.totalDuration, suppressEvents, false);
                return;
            }
            if (this.timeline.autoRemoveChildren)
                this.setEnabled(false, false);
            else
                this.active = false;
            if (!suppressEvents) {
                if (this.vars.onComplete && this.cachedTotalTime >= this.cachedTotalDuration && !this.cachedReversed)
                    this.vars.onComplete.apply(null, this.vars.onCompleteParams);
                else if (this.cachedReversed && this.cachedTotalTime == 0 && this.vars.onReverseComplete)
                    this.vars.onReverseComplete.apply(null, this.vars.onReverseCompleteParams);
            }
        }

        public function invalidate(): void {
        }

        public function setEnabled(enabled: Boolean, ignoreTimeline: Boolean = false): Boolean {
            this.gc = !enabled;
            if (enabled) {
                this.active = Boolean(!this.cachedPaused && this.cachedTotalTime > 0
                                      && this.cachedTotalTime < this.cachedTotalDuration);
                if (!ignoreTimeline && this.cachedOrphan)
                    this.timeline.insert(this, this.cachedStartTime - _delay);
            } else {
                this.active = false;
                if (!ignoreTimeline && !this.cachedOrphan)
                    this.timeline.remove(this, true);
            }
            return false;
        }

        public function kill(): void {
            setEnabled(false, false);
        }

        protected function setDirtyCache(includeSelf: Boolean = true): void {
            var node: TweenCore = includeSelf ? this : this.timeline;
            while (node) {
                node.cacheIsDirty = true;
                node = node.timeline;
            }
        }

        protected function setTotalTime(time: Number, suppressEvents: Boolean = false): void {
            if (this.timeline) {
                var tlTime: Number = this.cachedPaused ? this.cachedPauseTime : this.timeline.cachedTotalTime;
                if (this.cachedReversed) {
                    var dur: Number = this.cacheIsDirty ? this.totalDuration : this.cachedTotalDuration;
                    this.cachedStartTime = tlTime - ((dur - time) / this.cachedTimeScale);
                } else {
                    this.cachedStartTime = tlTime - (time / this.cachedTimeScale);
                }
                if (!this.timeline.cacheIsDirty)
                    this.setDirtyCache(false);
                if (this.cachedTotalTime != time)
                    this.renderTime(time, suppressEvents, false);
            }
        }

        public function get delay(): Number {
            return _delay;
        }
        public function set delay(n: Number): void {
            this.startTime += n - _delay;
            _delay = n;
        }

        public function get duration(): Number {
            return this.cachedDuration;
        }
        public function set duration(n: Number): void {
            var ratio: Number = n / this.cachedDuration;
            this.cachedDuration = this.cachedTotalDuration = n;
            setDirtyCache(true);
            if (this.active && !this.cachedPaused && n != 0)
                this.setTotalTime(this.cachedTotalTime * ratio, true);
        }

        public function get totalDuration(): Number {
            return this.cachedTotalDuration;
        }
        public function set totalDuration(n: Number): void {
            this.duration = n;
        }

        public function get currentTime(): Number {
            return this.cachedTime;
        }
        public function set currentTime(n: Number): void {
            setTotalTime(n, false);
        }

        public function get totalTime(): Number {
            return this.cachedTotalTime;
        }
        public function set totalTime(n: Number): void {
            setTotalTime(n, false);
        }

        public function get startTime(): Number {
            return this.cachedStartTime;
        }
        public function set startTime(n: Number): void {
            if (this.timeline != null && (n != this.cachedStartTime || this.gc))
                this.timeline.insert(this, n - _delay);
            else
                this.cachedStartTime = n;
        }

        public function get reversed(): Boolean {
            return this.cachedReversed;
        }
        public function set reversed(b: Boolean): void {
            if (b != this.cachedReversed) {
                this.cachedReversed = b;
                this.setTotalTime(this.cachedTotalTime, true);
            }
        }

        public function get paused(): Boolean {
            return this.cachedPaused;
        }
        public function set paused(b: Boolean): void {
            if (b != this.cachedPaused && this.timeline) {
                if (b) {
                    this.cachedPauseTime = this.timeline.rawTime;
                } else {
                    this.cachedStartTime += this.timeline.rawTime - this.cachedPauseTime;
                    this.cachedPauseTime = NaN;
                    this.setDirtyCache(false);
                }
                this.cachedPaused = b;
                this.active = Boolean(!this.cachedPaused && this.cachedTotalTime > 0
                                      && this.cachedTotalTime < this.cachedTotalDuration);
            }
            if (!b && this.gc)
                this.setEnabled(true, false);
        }
    }
}
