// Interfaces, attributes, user namespaces, getters and setters, rest
// parameters and defaults.
package corpus.names {
    public namespace vantel_internal = "http://example.invalid/internal";
    namespace plain;

    public interface IEventDispatcher {
        function addEventListener(type: String, listener: Function, useCapture: Boolean = false,
                                  priority: int = 0, useWeakReference: Boolean = false): void;
        function dispatchEvent(event: Object): Boolean;
    }

    public interface IShape extends IEventDispatcher, IComparable {
        function get area(): Number;
        function set scale(s: Number): void;
    }

    internal interface IComparable {
        function compareTo(other: *): int;
    }

    public class Shape implements IShape {
        use namespace vantel_internal;

        vantel_internal var secret: int = 7;
        plain static var counter: uint;
        private var _scale: Number = 1;
        protected var listeners: Object = {};

        public function Shape(...rest) {
            vantel_internal::secret = rest.length;
            plain::counter++;
        }

        public function addEventListener(type: String, listener: Function, useCapture: Boolean = false,
                                         priority: int = 0, useWeakReference: Boolean = false): void {
            (listeners[type] ||= []).push(listener);
        }

        public function dispatchEvent(event: Object): Boolean {
            for each (var l: Function in listeners[event.type]) l(event);
            return true;
        }

        public function get area(): Number { return 0; }
        public function set scale(s: Number): void { _scale = s; }
        public function compareTo(other: *): int { return area - other.area; }

        vantel_internal function hidden(): int { return secret; }
        public static function count(): uint { return plain::counter; }
        final public function fixed(): void {}
        protected function format(fmt: String = "%d", ...args): String { return fmt + args.join(","); }
        internal function peek(): * { return this.vantel_internal::hidden(); }
    }

    public final class Circle extends Shape {
        private var r: Number;
        public function Circle(r: Number = 1) {
            super();
            this.r = r;
        }
        override public function get area(): Number { return Math.PI * this.private::r * r; }
        override protected function format(fmt: String = "%f", ...args): String { return super.format(fmt); }
    }
}
