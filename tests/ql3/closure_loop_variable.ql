// A var is function-wide: closures made in a loop see its last value,
// unless a call gives each its own.
var fs: Array = [];
for (var i: int = 0; i < 3; i++) fs.push(function (): int { return i; });
print(fs[0](), fs[1](), fs[2]());
function bind(k: int): Function {
    return function (): int { return k * 10; };
}
var gs: Array = [];
for (var j: int = 0; j < 3; j++) gs.push(bind(j));
print(gs[0](), gs[1](), gs[2]());
