// An Array of plain objects: filled by push, sorted by a compare function
// over two fields, then emptied by pop, a hundred rounds of 2,000.
var seed: Number = 42;
var check: Number = 0;
var items: Array = [];
for (var round: int = 0; round < 100; round++) {
    for (var i: int = 0; i < 2000; i++) {
        seed = (seed * 16807) % 2147483647;
        items.push({key: seed % 1000, id: i});
    }
    items.sort(function (a: *, b: *): Number { return a.key != b.key ? a.key - b.key : a.id - b.id; });
    var rank: int = 0;
    while (items.length > 0) {
        var item: * = items.pop();
        if ((rank & 63) == 0) check = (check + item.key * 7 + item.id) % 1000003;
        rank++;
    }
}
print(check);
