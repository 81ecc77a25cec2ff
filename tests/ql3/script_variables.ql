// Variables declared inside a script's statements are script variables.
for (var i: int = 0; i < 2; i++) {
    var last: String = "i" + i;
}
function seeLast(): String { return last + " " + i; }
print(seeLast());
if (i == 2) {
    var flag: Boolean = true;
}
function seeFlag(): Boolean { return flag; }
print(seeFlag());
