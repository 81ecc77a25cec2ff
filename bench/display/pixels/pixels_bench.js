// node pixels_bench.js KIND N: the loops of PixelsBench.ql over a
// Uint32Array of 1024 x 768 words. KIND set: N stores; get: N loads summed;
// block: the whole array copied out as big-endian bytes into a fresh buffer
// (N ignored). Prints the result and the nanoseconds of the fifth run (the
// first four warm the JIT up).
'use strict';
const kind = process.argv[2] || 'set';
const n = Number(process.argv[3] || 1000000);
const width = 1024, height = 768;
const pixels = new Uint32Array(width * height).fill(0x80402010);
function setLoop() {
    for (let i = 0; i < n; i++) pixels[((i >> 10) % height) * width + (i & 1023)] = (0xFF000000 | i) >>> 0;
    return n;
}
function getLoop() {
    let sum = 0;
    for (let i = 0; i < n; i++) sum = (sum + pixels[((i >> 10) % height) * width + (i & 1023)]) >>> 0;
    return sum;
}
function block() {
    const out = new DataView(new ArrayBuffer(4 * width * height));
    for (let i = 0; i < pixels.length; i++) out.setUint32(4 * i, pixels[i], false);
    return out.byteLength;
}
const loop = kind === 'set' ? setLoop : kind === 'get' ? getLoop : block;
let result = 0, ns = 0n;
for (let run = 0; run < 5; run++) {
    const start = process.hrtime.bigint();
    result = loop();
    ns = process.hrtime.bigint() - start;
}
console.log(String(result), String(ns));
