// switch: strict comparison, fall through, default anywhere.
function kind(v: *): String {
    switch (v) {
        case 1:
            return "one";
        case "1":
            return "string one";
        case 2:
        case 3:
            return "two or three";
        case null:
            return "null";
        default:
            return "other";
    }
}
print(kind(1), kind("1"), kind(2), kind(3), kind(null), kind(undefined), kind(4));
function fall(n: int): String {
    var s: String = "";
    switch (n) {
        case 0:
            s += "a";
        case 1:
            s += "b";
            break;
        case 2:
            s += "c";
        default:
            s += "d";
    }
    return s;
}
print(fall(0), fall(1), fall(2), fall(7));
var x: int = 5;
switch (x * 2) {
    case 10:
        print("ten");
        break;
    case 5:
        print("five");
}
switch ("z") {
    default:
        print("default first");
    case "y":
        print("fell to y");
}
