// The reference for a node's concatenated matrix: ten node matrices under a
// display list's view matrix, concatenated with the 2D arithmetic of the
// geometry reference (16.16 products in BigInt, float steps through
// Math.fround). One case a line:
//   chain samples V M1 .. M10 S
// where M1 is the outermost node under the root, M10 the node itself, and S
// the node's space to device samples (M10 then M9 .. then M1 then V).
'use strict';
const fs = require('fs');
const path = require('path');
const g = require(path.join(__dirname, '../../geometry/tests/matrix_reference.js'));

function element(f, scale) {
  if (f) return g.fr((g.rnd() - 0.5) * 4 * scale);
  return g.randInt(-0x30000, 0x30000);
}
function nodeMatrix(f) {
  const m = { a: element(f, 1), b: element(f, 1), c: element(f, 1), d: element(f, 1),
              tx: g.randInt(-4000, 4000), ty: g.randInt(-4000, 4000), f };
  if (g.rnd() < 0.4) { m.b = f ? 0 : 0; m.c = 0; }
  return m;
}

const lines = [];
const count = Number(process.argv[3] || 200);
for (let i = 0; i < count; ++i) {
  const f = i % 2;
  const samples = [1, 2, 4][g.randInt(0, 2)];
  const view = f ? { a: g.fr(samples / 20), b: 0, c: 0, d: g.fr(samples / 20), tx: g.randInt(0, 64) * samples,
                     ty: g.randInt(0, 64) * samples, f: 1 }
                 : { a: Math.round(65536 * samples / 20), b: 0, c: 0, d: Math.round(65536 * samples / 20),
                     tx: g.randInt(0, 64) * samples, ty: g.randInt(0, 64) * samples, f: 0 };
  const nodes = [];
  for (let k = 0; k < 10; ++k) nodes.push(nodeMatrix(f));
  // The parent chain from the root down, then the node's own matrix first.
  let s = g.concat(g.identity(f), view);
  for (let k = 0; k < 10; ++k) s = g.concat(nodes[k], s);
  lines.push(['chain', samples, g.enc(view), ...nodes.map(g.enc), g.enc(s)].join(' '));
}
fs.writeFileSync(process.argv[2], lines.join('\n') + '\n');
