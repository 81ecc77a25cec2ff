// JSON round trips: a hundred records of strings, numbers, booleans, a
// nested object and an array, written and read back, five hundred times.
const records = [];
for (let i = 0; i < 100; i++)
    records.push({name: "item" + i, id: i, on: i % 2 == 0, tags: ["red", "green", "t" + (i % 5)],
                  pos: {x: i, y: i * 2}});
let total = 0;
let check = 0;
for (let round = 0; round < 500; round++) {
    const text = JSON.stringify(records);
    const back = JSON.parse(text);
    const record = back[round % 100];
    total += text.length;
    check = (check + record.pos.y + record.tags[2].length + (record.on ? 1 : 0)) % 1000003;
    records[round % 100].id = round;
}
console.log(total, check);
