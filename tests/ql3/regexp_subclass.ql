// RegExp subclasses: super(pattern, flags) sets the instance's pattern as
// new RegExp would; a subclass's own QL3 exec and test are what its
// qualified calls reach, while the prototype's exec and test, and test's
// call of exec, keep running RegExp's.
class Silent extends RegExp {
    public function Silent(p: * = undefined, f: * = undefined) {
        super(p, f);
    }
    override QL3 function exec(s: String = ""): * {
        return null;
    }
    override QL3 function test(s: String = ""): Boolean {
        return false;
    }
}

class Plain extends RegExp {
}

function outcome(f: Function): String {
    try {
        return String(f());
    } catch (e: Error) {
        return e.name + " " + e.errorID;
    }
    return "";
}

var s: Silent = new Silent("x+", "g");
print("pattern and flags:", s, s.source, s.global, s is RegExp);
print("prototype test and exec:", s.test("axx"), s.lastIndex, s.exec("axxbx").index, s.lastIndex);
print("own test and exec:", s.QL3::test("axx"), s.QL3::exec("axx"));
var asBase: RegExp = s;
print("through a RegExp variable:", asBase.QL3::test("axx"), asBase.QL3::exec("axx"));
print("flags in the pattern:", new Silent("/a.b/si"), new RegExp("/a.b/si"));
print("no arguments:", new Silent(), new Plain(), new RegExp(), new Plain().test(""));
print("a RegExp to copy:", new Silent(new RegExp("q", "m")), new Silent(new RegExp("q"), undefined).multiline);
print("a RegExp with flags:", outcome(function (): * { return new Silent(new RegExp("q"), "g"); }));
print("undefined pattern, flags:", new Silent(undefined, "i"));
print("null pattern:", new Silent(null), new Silent(null).test("null"));
