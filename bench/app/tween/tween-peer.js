// Node.js beside the tween benchmark: the library's per-frame kernel on
// 1,000 tweens of plain objects (the root timeline's walk over its linked
// children, each child's render with the ease called through a function
// value and its property records written by name), timed in frames as the
// benchmark's tweens are. node tween-peer.js COUNT FRAMES prints the
// microseconds per frame.
'use strict';
const [count, frames] = [Number(process.argv[2]), Number(process.argv[3])];

function easeOut(t, b, c, d) {
  return 1 - (t = 1 - t / d) * t;
}

class PropTween {
  constructor(target, property, start, change, next) {
    this.target = target;
    this.property = property;
    this.start = start;
    this.change = change;
    this.nextNode = next;
    this.prevNode = null;
    if (next) next.prevNode = this;
  }
}

class Tween {
  constructor(target, duration, vars) {
    this.target = target;
    this.vars = vars;
    this.cachedDuration = this.cachedTotalDuration = duration;
    this.cachedTime = this.cachedTotalTime = 0;
    this.cachedTimeScale = 1;
    this.cachedStartTime = 0;
    this.cachedPaused = this.cachedReversed = this.cacheIsDirty = false;
    this.active = this.gc = this.initted = false;
    this.ratio = 0;
    this.cachedPT1 = null;
    this._ease = easeOut;
    this._hasUpdate = false;
    this.nextNode = this.prevNode = null;
  }
  init() {
    for (const p in this.vars) {
      if (p === 'useFrames') continue;
      const end = this.vars[p];
      this.cachedPT1 = new PropTween(this.target, p, Number(this.target[p]), end - this.target[p], this.cachedPT1);
    }
    this._hasUpdate = this.vars.onUpdate != null;
    this.initted = true;
  }
  renderTime(time) {
    const prevTime = this.cachedTime;
    let isComplete = false;
    if (time >= this.cachedDuration) {
      this.cachedTotalTime = this.cachedTime = this.cachedDuration;
      this.ratio = 1;
      isComplete = !this.cachedReversed;
    } else if (time <= 0) {
      this.cachedTotalTime = this.cachedTime = this.ratio = 0;
    } else {
      this.cachedTotalTime = this.cachedTime = time;
      this.ratio = this._ease(time, 0, 1, this.cachedDuration);
    }
    if (this.cachedTime === prevTime) return;
    if (!this.initted) {
      this.init();
      if (!isComplete && this.cachedTime) this.ratio = this._ease(this.cachedTime, 0, 1, this.cachedDuration);
    }
    if (!this.active && !this.cachedPaused) this.active = true;
    for (let pt = this.cachedPT1; pt; pt = pt.nextNode) pt.target[pt.property] = pt.start + this.ratio * pt.change;
    if (this._hasUpdate) this.vars.onUpdate.apply(null, this.vars.onUpdateParams);
    if (isComplete && !this.gc) this.gc = true;
  }
}

class Timeline {
  constructor() {
    this.first = this.last = null;
    this.cachedTime = this.cachedTotalTime = 0;
  }
  insert(tween, time) {
    tween.cachedStartTime = time;
    if (this.last) this.last.nextNode = tween;
    else this.first = tween;
    tween.prevNode = this.last;
    this.last = tween;
    tween.nextNode = null;
  }
  renderTime(time) {
    this.cachedTotalTime = this.cachedTime = time;
    let tween = this.first;
    while (tween) {
      const next = tween.nextNode;
      if (tween.active || (time >= tween.cachedStartTime && !tween.cachedPaused && !tween.gc)) {
        if (!tween.cachedReversed) {
          tween.renderTime((time - tween.cachedStartTime) * tween.cachedTimeScale);
        } else {
          const dur = tween.cacheIsDirty ? tween.cachedTotalDuration : tween.cachedTotalDuration;
          tween.renderTime(dur - (time - tween.cachedStartTime) * tween.cachedTimeScale);
        }
      }
      tween = next;
    }
  }
}

const roots = new Timeline();
const frameRoot = new Timeline();
const targets = [];
for (let i = 0; i < count; i++) {
  const target = {x: i, y: 0};
  targets.push(target);
  frameRoot.insert(new Tween(target, 1e9, {x: i + 100, y: 50, useFrames: true}), 0);
}
let frame = 0;
function advance(n) {
  for (let i = 0; i < n; i++) {
    roots.renderTime(frame / 60);
    frame += 1;
    frameRoot.renderTime(frame);
  }
}
advance(frames); // warm up
const start = process.hrtime.bigint();
advance(frames);
const ns = Number(process.hrtime.bigint() - start);
if (!(targets[0].x > 0)) throw new Error('the tweens did not move');
console.log((ns / frames / 1000).toFixed(3));
