// break and continue naming an outer loop, break out of a labelled block.
var found: String = "none";
outer: for (var i: int = 0; i < 5; i++) {
    for (var j: int = 0; j < 5; j++) {
        if (i * j == 6) {
            found = i + "x" + j;
            break outer;
        }
    }
}
print(found);
var pairs: int = 0;
rows: for (var r: int = 0; r < 4; r++) {
    for (var c: int = 0; c < 4; c++) {
        if (c > r) continue rows;
        pairs++;
    }
}
print(pairs);
block: {
    print("in block");
    if (pairs > 0) break block;
    print("not printed");
}
print("after block");
var w: int = 0;
loop: while (true) {
    w++;
    switch (w) {
        case 3:
            break loop;
        default:
            continue loop;
    }
}
print(w);
