// node matrix3d_bench.js N: gl-matrix's vec3.transformMat4 over N points of
// a Float64Array, the loop of Matrix3DBench.ql; prints the last coordinate
// and the nanoseconds of the fifth run (the first four warm the JIT up).
// Exits with status 2 when gl-matrix cannot be loaded.
'use strict';
let glm;
try {
    glm = require('gl-matrix');
} catch (e) {
    process.exit(2);
}
const {mat4, vec3} = glm;
glm.glMatrix.setMatrixArrayType(Array);
const n = Number(process.argv[2] || 100000);
const points = new Float64Array(3 * n), out = new Float64Array(3 * n);
for (let i = 0; i < 3 * n; i++) points[i] = (i % 97) * 0.5 - 20;
const m = mat4.create();
const axis = vec3.normalize(vec3.create(), [1, 1, 0]);
mat4.fromRotation(m, 30 * Math.PI / 180, axis);
m[12] = 1; m[13] = 2; m[14] = 3;
const p = vec3.create(), q = vec3.create();
function loop() {
    for (let i = 0; i < n; i++) {
        p[0] = points[3 * i]; p[1] = points[3 * i + 1]; p[2] = points[3 * i + 2];
        vec3.transformMat4(q, p, m);
        out[3 * i] = q[0]; out[3 * i + 1] = q[1]; out[3 * i + 2] = q[2];
    }
    return out[3 * n - 1];
}
let result = 0, ns = 0n;
for (let run = 0; run < 5; run++) {
    const start = process.hrtime.bigint();
    result = loop();
    ns = process.hrtime.bigint() - start;
}
console.log(String(result), String(ns));
