// The Skia peer of the renderer benchmarks: paints a job a benchmark wrote
// as JSON with @napi-rs/canvas and prints the processor nanoseconds of each
// timed run (the process's user and system time, so a run that waits for a
// busy core costs nothing while it waits), one a line, after untimed warm-up
// runs.
//   node peer.mjs PEER_DIR MODE JOB.json RUNS
// MODE paint: filled and stroked paths with solid or linear-gradient fills
//   and the multiply and screen blend modes over a white background.
// MODE filter: a premultiplied RGBA image blurred, shadowed or glowed.
// MODE vector: script-like calls, each a Path2D of cubic outlines or of
//   triangles, filled and some stroked, over a white background.
// MODE frame: the game's frame of the display list's render benchmark (the
//   backdrop, tiles clipped to the board, gradient buttons and digits) at
//   1024 x 768 without image smoothing; its job is empty.
// MODE path: one long outline of lines and quadratic curves, as SVG path
//   data, made into a Path2D.
// MODE graphics-frame: the frame of the Graphics tests (120 x 80: a round-
//   capped line, a rounded rectangle, a circle, a linear and a radial
//   gradient), its RGBA bytes written to job.out after the runs.
// MODE rects: job.count rectangles of 10 x 10 pixels, 1000 a row, added
//   to a Path2D one call each.
import { createRequire } from 'node:module';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

const [peerDir, mode, jobFile, runsText] = process.argv.slice(2);
const require = createRequire(path.resolve(peerDir, 'package.json'));
const { createCanvas, ImageData, Path2D } = require('@napi-rs/canvas');
const job = JSON.parse(readFileSync(jobFile, 'utf8'));
const runs = Number(runsText);

const rgba = (c, alpha) =>
  `rgba(${(c >>> 16) & 255}, ${(c >>> 8) & 255}, ${c & 255}, ${alpha})`;

function paintScene(ctx) {
  ctx.globalCompositeOperation = 'copy';
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, 0, job.width, job.height);
  for (const s of job.shapes) {
    ctx.beginPath();
    ctx.moveTo(s.segs[0][1], s.segs[0][2]);
    for (const [isLine, , , cx, cy, bx, by] of s.segs) {
      if (isLine) ctx.lineTo(bx, by);
      else ctx.quadraticCurveTo(cx, cy, bx, by);
    }
    ctx.closePath();
    ctx.globalCompositeOperation = s.blend === 3 ? 'multiply' : s.blend === 4 ? 'screen' : 'source-over';
    const alpha = (s.colour >>> 24) / 255;
    let style = rgba(s.colour, alpha);
    if (s.gradient) {
      style = ctx.createLinearGradient(0, 0, job.width / 2, 0);
      style.addColorStop(0, rgba(s.colour, alpha));
      style.addColorStop(1, rgba(~s.colour & 0xffffff, 1));
    }
    if (s.stroke) {
      ctx.lineWidth = 6;
      ctx.lineJoin = 'miter';
      ctx.strokeStyle = style;
      ctx.stroke();
    } else {
      ctx.fillStyle = style;
      ctx.fill('nonzero');
    }
  }
}

function filterSetUp() {
  const source = createCanvas(job.width, job.height);
  const pixels = new Uint8ClampedArray(readFileSync(job.image));
  source.getContext('2d').putImageData(new ImageData(pixels, job.width, job.height), 0, 0);
  const pad = job.pad;
  const dest = createCanvas(job.width + 2 * pad, job.height + 2 * pad);
  return { source, dest };
}

function filterOnce(ctx, source) {
  ctx.globalCompositeOperation = 'copy';
  ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
  ctx.globalCompositeOperation = 'source-over';
  if (job.kind === 'blur') {
    ctx.filter = `blur(${job.sigma}px)`;
    ctx.drawImage(source, job.pad, job.pad);
    ctx.filter = 'none';
  } else {
    ctx.shadowColor = rgba(job.colour, 1);
    ctx.shadowBlur = job.shadowBlur;
    ctx.shadowOffsetX = job.dx;
    ctx.shadowOffsetY = job.dy;
    ctx.drawImage(source, job.pad, job.pad);
    ctx.shadowColor = 'transparent';
  }
}

function drawCalls(ctx) {
  ctx.globalCompositeOperation = 'copy';
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, 0, job.width, job.height);
  ctx.globalCompositeOperation = 'source-over';
  for (const c of job.calls) {
    const p = new Path2D();
    const d = c.data;
    if (c.triangles) {
      for (let k = 0; k + 5 < d.length; k += 6) {
        p.moveTo(d[k], d[k + 1]);
        p.lineTo(d[k + 2], d[k + 3]);
        p.lineTo(d[k + 4], d[k + 5]);
        p.closePath();
      }
    } else {
      p.moveTo(d[0], d[1]);
      for (let k = 2; k + 5 < d.length; k += 6) p.bezierCurveTo(d[k], d[k + 1], d[k + 2], d[k + 3], d[k + 4], d[k + 5]);
      p.closePath();
    }
    ctx.fillStyle = rgba(c.colour, c.alpha / 100);
    ctx.fill(p, 'nonzero');
    if (c.stroked) {
      ctx.strokeStyle = '#202020';
      ctx.lineWidth = 3;
      ctx.lineJoin = 'round';
      ctx.lineCap = 'round';
      ctx.stroke(p);
    }
  }
}

// One long outline given as SVG path data, which Skia parses into its path
// (as a shape's records are parsed into edges): a single call into the
// library, so the binding's cost per segment does not count.
function buildPath() {
  const p = new Path2D(job.svg);
  if (!p) throw new Error('no path');
}

function paintGraphicsFrame(g) {
  g.fillStyle = '#ffffff';
  g.fillRect(0, 0, 120, 80);
  g.strokeStyle = '#0000ff';
  g.lineWidth = 4;
  g.lineCap = 'round';
  g.beginPath();
  g.moveTo(10, 8);
  g.lineTo(110, 8);
  g.stroke();
  g.fillStyle = '#ff0000';
  g.beginPath();
  g.roundRect(8, 18, 40, 28, 8);
  g.fill();
  g.fillStyle = '#00aa00';
  g.beginPath();
  g.arc(80, 32, 14, 0, 2 * Math.PI);
  g.fill();
  const linear = g.createLinearGradient(8, 0, 58, 0);
  linear.addColorStop(0, '#ff0000');
  linear.addColorStop(1, '#0000ff');
  g.fillStyle = linear;
  g.fillRect(8, 52, 50, 24);
  const radial = g.createRadialGradient(90, 64, 0, 90, 64, 14);
  radial.addColorStop(0, '#ffff00');
  radial.addColorStop(1, '#008000');
  g.fillStyle = radial;
  g.fillRect(76, 50, 28, 28);
}

function buildRects() {
  const p = new Path2D();
  for (let i = 0; i < job.count; ++i) p.rect(i % 1000, Math.floor(i / 1000), 10, 10);
  if (!p) throw new Error('no path');
}

// The game's frame, as the display list's render benchmark builds it.
function paintFrame(g) {
  const W = 1024, H = 768, boardX = 192, boardY = 64, step = 160, side = 156;
  const hex = (argb) => '#' + (argb & 0xFFFFFF).toString(16).padStart(6, '0');
  const rect = (x0, y0, x1, y1, argb) => {
    g.fillStyle = hex(argb);
    g.fillRect(x0, y0, x1 - x0, y1 - y0);
  };
  rect(0, 0, W, H, 0xFF203040);
  rect(0, 0, W, H, 0xFF203040);
  rect(0, 0, W, 40, 0xFF283848);
  rect(0, 728, W, H, 0xFF283848);
  g.save();
  g.beginPath();
  g.rect(boardX, boardY, 4 * step, 4 * step);
  g.clip();
  for (let i = 0; i < 15; ++i) {
    const x = boardX + (i % 4) * step, y = boardY + Math.floor(i / 4) * step;
    rect(x, y, x + side, y + side, 0xFFC08040);
    rect(x, y, x + side, y + 6, 0xFFE0A060);
    rect(x, y + 6, x + 6, y + side, 0xFFE0A060);
    rect(x + 6, y + side - 6, x + side, y + side, 0xFF804020);
    rect(x + side - 6, y + 6, x + side, y + side - 6, 0xFF804020);
  }
  g.restore();
  for (let i = 0; i < 3; ++i) {
    const y = 96 + i * 72;
    const from = (0xFF2060A0 + i * 0x302010) >>> 0;
    const gradient = g.createLinearGradient(16, 0, 168, 0);
    gradient.addColorStop(0, hex(from));
    gradient.addColorStop(1, '#102040');
    g.fillStyle = gradient;
    g.fillRect(16, y, 152, 52);
  }
  for (let d = 0; d < 4; ++d) {
    const x = 860 + d * 36, y = 80;
    rect(x + 4, y, x + 24, y + 4, 0xFFF0E060);
    rect(x + 24, y + 4, x + 28, y + 24, 0xFFF0E060);
    rect(x + 4, y + 48, x + 24, y + 52, 0xFFF0E060);
  }
}


let ctx;
let work;
if (mode === 'paint') {
  ctx = createCanvas(job.width, job.height).getContext('2d');
  work = () => paintScene(ctx);
} else if (mode === 'filter') {
  const { source, dest } = filterSetUp();
  ctx = dest.getContext('2d');
  work = () => filterOnce(ctx, source);
} else if (mode === 'vector') {
  ctx = createCanvas(job.width, job.height).getContext('2d');
  work = () => drawCalls(ctx);
} else if (mode === 'frame') {
  ctx = createCanvas(1024, 768).getContext('2d');
  ctx.imageSmoothingEnabled = false;
  work = () => paintFrame(ctx);
} else if (mode === 'path') {
  ctx = createCanvas(1, 1).getContext('2d');
  work = buildPath;
} else if (mode === 'graphics-frame') {
  ctx = createCanvas(120, 80).getContext('2d');
  work = () => paintGraphicsFrame(ctx);
} else if (mode === 'rects') {
  ctx = createCanvas(1, 1).getContext('2d');
  work = buildRects;
} else {
  console.error(`unknown mode ${mode}`);
  process.exit(2);
}
// Reading a pixel back makes every run finish its drawing before the clock
// stops.
const run = () => {
  work();
  ctx.getImageData(0, 0, 1, 1);
};
for (let i = 0; i < 10; ++i) run();
const out = [];
for (let i = 0; i < runs; ++i) {
  const t0 = process.cpuUsage();
  run();
  const spent = process.cpuUsage(t0);
  out.push((spent.user + spent.system) * 1000);
}
if (mode === 'graphics-frame')
  writeFileSync(job.out, Buffer.from(ctx.getImageData(0, 0, 120, 80).data.buffer));
console.log(out.join('\n'));
