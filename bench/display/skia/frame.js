// The game's frame of the render benchmark painted by Skia: the same
// backdrop, masked tiles, gradient buttons and digits, at 1024 x 768 with
// anti-aliasing off. Paints the frame N times (after a warm-up) and prints
// the milliseconds of one frame. Each frame reads one pixel back, so that
// the drawing has happened when the clock stops.
const { createCanvas } = require('@napi-rs/canvas');

const frames = Number(process.argv[2] || 200);
const W = 1024, H = 768, boardX = 192, boardY = 64, step = 160, side = 156;
const canvas = createCanvas(W, H);
const g = canvas.getContext('2d');
g.imageSmoothingEnabled = false;
const hex = (argb) => '#' + (argb & 0xFFFFFF).toString(16).padStart(6, '0');

function paint() {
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
  return g.getImageData(0, 0, 1, 1).data[0];
}

for (let i = 0; i < 20; ++i) paint();
const start = process.hrtime.bigint();
for (let i = 0; i < frames; ++i) paint();
const ms = Number(process.hrtime.bigint() - start) / 1e6 / frames;
console.log(ms.toFixed(4));
