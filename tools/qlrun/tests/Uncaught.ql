// A null property access no handler catches: the report and status 1.
class Box { public var item: Object; }
function open(b: Box): Object { return b.item; }
print("before");
open(null);
print("never");
