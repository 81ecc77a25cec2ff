// JSON round trips: a hundred records of strings, numbers, booleans, a
// nested object and an array, written and read back, five hundred times.
var records: Array = [];
for (var i: int = 0; i < 100; i++)
    records.push({name: "item" + i, id: i, on: i % 2 == 0, tags: ["red", "green", "t" + (i % 5)],
                  pos: {x: i, y: i * 2}});
var total: int = 0;
var check: int = 0;
for (var round: int = 0; round < 500; round++) {
    var text: String = JSON.stringify(records);
    var back: * = JSON.parse(text);
    var record: * = back[round % 100];
    total += text.length;
    check = (check + record.pos.y + record.tags[2].length + (record.on ? 1 : 0)) % 1000003;
    records[round % 100].id = round;
}
print(total, check);
