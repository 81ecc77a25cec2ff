// A closure made in a method capturing the receiver, and a method closure
// that keeps its receiver.
class Button {
    public var label: String;
    public var clicks: int = 0;
    public function Button(l: String) { label = l; }
    public function handler(): Function {
        var self: Button = this;
        return function (): String {
            self.clicks++;
            return self.label + ":" + self.clicks;
        };
    }
    public function describe(): String { return "button " + label; }
}
var b: Button = new Button("ok");
var h: Function = b.handler();
h();
print(h(), b.clicks);
var f: Function = b.describe;
print(f());
