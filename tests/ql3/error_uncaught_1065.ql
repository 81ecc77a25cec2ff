// A name that no scope defines, read and uncaught: the message names it.
class Main {
    public function step(): Object { return NoSuchClass; }
}
print("before");
new Main().step();
print("never");
