// The type description as XML for a small class hierarchy: a class (static
// side with the instances in a factory) and an instance.
package {
    import qvmplus.describeType;
    import qvmplus.VANTEL10_FLAGS;

    public interface Named {
        function get label(): String;
    }

    public namespace tools = "urn:tools";

    [Entity(table="shapes", cached="yes")]
    public class Shape {
        public static const KINDS: int = 3;
        public static var made: int;
        public var id: int;
        public const unit: String = "cm";
        [Column(name="w")]
        public var width: Number;

        public function Shape(id: int, width: Number = 1) {
            this.id = id;
        }

        public function get area(): Number { return 0; }
        public function set scale(f: Number): void {}
        public function get size(): int { return 1; }
        public function set size(v: int): void {}

        public function grow(by: Number, times: int = 1, ...rest): Shape { return this; }
        tools function inspect(): void {}
        public static function create(): Shape { return null; }
    }

    public dynamic final class Square extends Shape implements Named {
        public var side: Number;

        public function Square() {
            super(0);
        }

        public function get label(): String { return "square"; }
        override public function get area(): Number { return side * side; }
        [Deprecated]
        public function rotate(): void {}
    }

    print(describeType(Shape, VANTEL10_FLAGS).toXMLString());
    print(describeType(new Square(), VANTEL10_FLAGS).toXMLString());
    print(describeType(new Object(), VANTEL10_FLAGS).toXMLString());

    var a: XML = describeType(new Square(), VANTEL10_FLAGS);
    var b: XML = describeType(new Square(), VANTEL10_FLAGS);
    a.@name = "changed";
    a.appendChild(<extra/>);
    print("distinct: " + (a === b) + " " + b.@name + " " + b.extra.length());
    print("instance: " + a.@isStatic + " " + a.factory.length() + " " + a.@base);
    print("template untouched: " + describeType(new Square(), VANTEL10_FLAGS).extra.length());
    try {
        describeType(new Square(), 2);
    } catch (e: TypeError) {
        print("without traits: " + e.errorID);
    }
}
