// Writes Skia's blur of a white square as a grey PGM, the fixture the box
// blur's tests compare their three passes with:
//   node blur-profile.mjs PEER_DIR OUT.pgm SIDE MARGIN SIGMA
import { createRequire } from 'node:module';
import { writeFileSync } from 'node:fs';
import path from 'node:path';

const [peerDir, out, sideText, marginText, sigmaText] = process.argv.slice(2);
const require = createRequire(path.resolve(peerDir, 'package.json'));
const { createCanvas } = require('@napi-rs/canvas');
const side = Number(sideText), margin = Number(marginText);
const ctx = createCanvas(side, side).getContext('2d');
ctx.fillStyle = '#000000';
ctx.fillRect(0, 0, side, side);
ctx.filter = `blur(${sigmaText}px)`;
ctx.fillStyle = '#ffffff';
ctx.fillRect(margin, margin, side - 2 * margin, side - 2 * margin);
const rgba = ctx.getImageData(0, 0, side, side).data;
const grey = Buffer.alloc(side * side);
for (let i = 0; i < side * side; ++i) grey[i] = rgba[4 * i];
writeFileSync(out, Buffer.concat([Buffer.from(`P5\n${side} ${side}\n255\n`), grey]));
