// Dynamic properties read and written at one site on plain objects of
// several layouts: a table that grows (the name moves to another slot), a
// name deleted and set again, a name an object lacks.
function dynamicProperties(): void {
    var objects: Array = [{a: 1, b: 2}, {b: 3, a: 4}, {c: 0}, {a: 5}];
    for (var k: int = 0; k < 30; k++) objects[0]["p" + k] = k; // the table grows: the slot moves
    for (var r: int = 0; r < 2; r++) {
        for (var i: int = 0; i < objects.length; i++) {
            var o: * = objects[i];
            o.a = o.a + 10;
            print("a", i, o.a, o.b);
        }
    }
    delete objects[3].a;
    var last: * = objects[3];
    print("deleted", last.a);
    last.a = 1;
    print("set again", last.a);
    var plain: * = objects[1];
    print("missing", plain.z);
    plain.z = "own";
    print("own", plain.z, objects[2].z);
}

dynamicProperties();
