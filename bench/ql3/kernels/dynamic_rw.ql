// Dynamic properties of plain objects of one layout: sixteen million reads
// and writes of named properties, eight per step.
var objects: Array = [];
for (var k: int = 0; k < 4; k++) objects.push({x: k, y: 1, z: 0});
for (var i: int = 0; i < 2000000; i++) {
    var o: * = objects[i & 3];
    o.x = (o.x + o.y) % 65536;
    o.y = (o.y + 3) % 1024;
    o.z = (o.z + o.x) % 1048576;
}
var sum: * = 0;
for (k = 0; k < 4; k++) sum = sum + objects[k].x + objects[k].y + objects[k].z;
print(sum);
