// A property made on an object of a sealed class, uncaught: the message
// names the property and the class.
class Main {
    public function step(): void { Object(this)["nope"] = 1; }
}
print("before");
new Main().step();
print("never");
