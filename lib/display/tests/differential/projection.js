// The projected points of the display-object case TransformCases, worked
// out again in Node.js: a 3D object at (100, 50) in a container with a
// projection of the default 500 × 500 area, its local points taken through
// its 3D matrix (rotated about a pivot in one step) and the perspective
// about the projection centre, x' = c + (x - c) · focal / (focal + z),
// with the focal length (width / 2) / tan(fieldOfView / 2). Single
// precision (Math.fround) after each step; the case prints three decimals,
// so a line agrees within 1.5e-3 pixels. Where gl-matrix can be loaded, the
// object matrices are built and applied with it as a second reference.
//   node projection.js TransformCases.out
'use strict';
const fs = require('fs');
const f = Math.fround;

let glm = null;
try {
    glm = require('gl-matrix');
} catch (e) {
    console.log('gl-matrix not found: second reference skipped');
}

// Column-major 4 × 4 products in single precision.
function mul(A, B) {
    const out = new Array(16);
    for (let c = 0; c < 4; c++)
        for (let r = 0; r < 4; r++) {
            let s = 0;
            for (let k = 0; k < 4; k++) s = f(s + f(A[4 * k + r] * B[4 * c + k]));
            out[4 * c + r] = s;
        }
    return out;
}
const identity = () => [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];
function translation(x, y, z) {
    const m = identity();
    m[12] = x; m[13] = y; m[14] = z;
    return m;
}
function rotationZ(degrees) {
    const a = degrees * Math.PI / 180, c = f(Math.cos(a)), s = f(Math.sin(a));
    const m = identity();
    m[0] = c; m[1] = s; m[4] = -s; m[5] = c;
    return m;
}
function apply(m, p) {
    const out = [0, 0, 0];
    for (let r = 0; r < 3; r++)
        out[r] = f(f(f(f(m[r] * p[0]) + f(m[4 + r] * p[1])) + f(m[8 + r] * p[2])) + m[12 + r]);
    return out;
}
// The object matrix with gl-matrix: the translation, then the turn about
// the pivot appended.
function glmApply(turned, p) {
    const {mat4, vec3} = glm;
    const m = mat4.fromTranslation(mat4.create(), [100, 50, 0]);
    if (turned) {
        const about = mat4.create();
        mat4.translate(about, about, [100, 50, 0]);
        mat4.rotateZ(about, about, Math.PI / 2);
        mat4.translate(about, about, [-100, -50, 0]);
        mat4.multiply(m, about, m);
    }
    return Array.from(vec3.transformMat4(vec3.create(), p, m));
}

function project(world, fieldOfView) {
    const c = 250;
    const focal = f(250 / Math.tan(fieldOfView * Math.PI / 360));
    const k = f(focal / f(focal + world[2]));
    return [f(c + f(f(world[0] - c) * k)), f(c + f(f(world[1] - c) * k))];
}

const placed = translation(100, 50, 0);
const turned = mul(mul(mul(translation(100, 50, 0), rotationZ(90)), translation(-100, -50, 0)), placed);
const cases = [
    ['z 0', placed, false, [10, 0, 0], 55],
    ['z 100', placed, false, [10, 0, 100], 55],
    ['at the centre, z 100', placed, false, [150, 200, 100], 55],
    ['turned 90 degrees', turned, true, [10, 0, 0], 55],
    ['wider view, z 100', turned, true, [10, 0, 100], 90],
];

const lines = fs.readFileSync(process.argv[2], 'utf8').split('\n');
let failures = 0, checks = 0;
for (const [label, matrix, isTurned, local, fieldOfView] of cases) {
    const line = lines.find((l) => l.startsWith(label + ' ('));
    if (!line) {
        console.log(`no line "${label}"`);
        failures++;
        continue;
    }
    const shown = line.slice(label.length + 2, -1).split(', ').map(Number);
    const want = project(apply(matrix, local), fieldOfView);
    const references = [['node', want]];
    if (glm) references.push(['gl-matrix', project(glmApply(isTurned, local), fieldOfView)]);
    for (const [name, point] of references) {
        checks++;
        if (Math.abs(point[0] - shown[0]) > 1.5e-3 || Math.abs(point[1] - shown[1]) > 1.5e-3) {
            console.log(`${label}:\n  case:  ${shown}\n  ${name}:  ${point}`);
            failures++;
        }
    }
}
if (failures) {
    console.log(`${failures} difference(s)`);
    process.exit(1);
}
console.log(`${checks} projections agree`);
