// Properties of plain objects of one layout: sixteen million reads and
// writes of named properties, eight per step.
const objects = [];
for (let k = 0; k < 4; k++) objects.push({x: k, y: 1, z: 0});
for (let i = 0; i < 2000000; i++) {
    const o = objects[i & 3];
    o.x = (o.x + o.y) % 65536;
    o.y = (o.y + 3) % 1024;
    o.z = (o.z + o.x) % 1048576;
}
let sum = 0;
for (let k = 0; k < 4; k++) sum = sum + objects[k].x + objects[k].y + objects[k].z;
console.log(sum);
