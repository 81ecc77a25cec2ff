package velmora.core {
    // A TweenCore holding children in a doubly linked list, in insertion
    // order, and rendering each at its own local time. A removed child keeps
    // its own links, so a walk that holds it goes on where it was.
    public class SimpleTimeline extends TweenCore {
        protected var _firstChild: TweenCore;
        protected var _lastChild: TweenCore;
        public var autoRemoveChildren: Boolean;

        public function SimpleTimeline(vars: Object = null) {
            super(0, vars);
        }

        public function insert(tween: TweenCore, time: * = 0): TweenCore {
            var prev: SimpleTimeline = tween.timeline;
            if (!tween.cachedOrphan && prev)
                prev.remove(tween, true);
            tween.timeline = this;
            tween.cachedStartTime = Number(time) + tween.delay;
            if (tween.gc)
                tween.setEnabled(true, true);
            if (tween.cachedPaused && prev != this)
                tween.cachedPauseTime = tween.cachedStartTime
                    + (this.rawTime - tween.cachedStartTime) / tween.cachedTimeScale;
            if (_lastChild)
                _lastChild.nextNode = tween;
            else
                _firstChild = tween;
            tween.prevNode = _lastChild;
            _lastChild = tween;
            tween.nextNode = null;
            tween.cachedOrphan = false;
            return tween;
        }

        public function remove(tween: TweenCore, skipDisable: Boolean = false): void {
            if (tween.cachedOrphan)
                return;
            if (!skipDisable)
                tween.setEnabled(false, true);
            if (tween.nextNode)
                tween.nextNode.prevNode = tween.prevNode;
            else if (_lastChild == tween)
                _lastChild = tween.prevNode;
            if (tween.prevNode)
                tween.prevNode.nextNode = tween.nextNode;
            else if (_firstChild == tween)
                _firstChild = tween.nextNode;
            tween.cachedOrphan = true;
        }

        public function get rawTime(): Number {
            return this.cachedTotalTime;
        }

        override public function renderTime(time: Number, suppressEvents: Boolean = false, force: Boolean = false): void {
            this.cachedTotalTime = this.cachedTime = time;
            var tween: TweenCore = _firstChild;
            var next: TweenCore;
            var dur: Number;
            while (tween) {
                next = tween.nextNode;
                if (tween.active || (time >= tween.cachedStartTime && !tween.cachedPaused && !tween.gc)) {
                    if (!tween.cachedReversed) {
                        tween.renderTime((time - tween.cachedStartTime) * tween.cachedTimeScale, suppressEvents, false);
                    } else {
                        dur = tween.cacheIsDirty ? tween.totalDuration : tween.cachedTotalDuration;
                        tween.renderTime(dur - ((time - tween.cachedStartTime) * tween.cachedTimeScale),
                                         suppressEvents, false);
                    }
                }
                tween = next;
            }
        }
    }
}
