// A null property access no handler catches ends the program.
class Box { public var item: Object; }
function open(b: Box): Object { return b.item; }
print("before");
open(null);
print("never");
