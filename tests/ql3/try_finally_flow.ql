// finally runs on break, continue and return.
var log: Array = [];
for (var i: int = 0; i < 4; i++) {
    try {
        if (i == 1) continue;
        if (i == 3) break;
        log.push("body" + i);
    } finally {
        log.push("fin" + i);
    }
}
print(log.join(" "));
function f(): int {
    try {
        return 1;
    } finally {
        print("cleanup");
    }
}
print(f());
function g(): String {
    var s: String = "a";
    try {
        s += "b";
    } finally {
        s += "c";
    }
    return s;
}
print(g());
