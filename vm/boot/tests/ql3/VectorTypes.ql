// Vector types of each kind a block can name, for the block's table of
// specialised vectors and its filling.
package {
    public class Item {
        public var n: int;
    }

    public var ints: Vector.<int>;
    public var anything: Vector.<*>;
    public var nested: Vector.<Vector.<int>>;
    public var items: Vector.<Item>;

    // Type application alone: the class as a value, nothing coerced.
    public function applyItems(): Object {
        return Vector.<Item>;
    }
    public function applyAnything(): Object {
        return Vector.<*>;
    }
    // A vector stored into a typed variable: a coercion to Vector.<Item>.
    public function storeItems(v: Object): int {
        items = v as Vector.<Item>;
        return items ? items.length : -1;
    }
}
