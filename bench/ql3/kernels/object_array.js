// An Array of plain objects: filled by push, sorted by a compare function
// over two fields, then emptied by pop, a hundred rounds of 2,000.
let seed = 42;
let check = 0;
const items = [];
for (let round = 0; round < 100; round++) {
    for (let i = 0; i < 2000; i++) {
        seed = (seed * 16807) % 2147483647;
        items.push({key: seed % 1000, id: i});
    }
    items.sort(function (a, b) { return a.key != b.key ? a.key - b.key : a.id - b.id; });
    let rank = 0;
    while (items.length > 0) {
        const item = items.pop();
        if ((rank & 63) == 0) check = (check + item.key * 7 + item.id) % 1000003;
        rank++;
    }
}
console.log(check);
