package {
    import vantel.events.EventDispatcher;

    // The classes linked to the characters of the placed nodes: each traces
    // its name when it is made.
    public class Parent extends EventDispatcher {
        public function Parent() { trace("Parent"); }
    }
}

package {
    import vantel.events.EventDispatcher;

    public class Child extends EventDispatcher {
        public function Child() { trace("Child"); }
    }
}

package {
    import vantel.events.EventDispatcher;

    public class Sibling extends EventDispatcher {
        public function Sibling() { trace("Sibling"); }
    }
}

package {
    import vantel.events.EventDispatcher;

    // A container whose named children become its properties.
    public dynamic class Holder extends EventDispatcher {
        public function Holder() {
            trace("Holder");
            addEventListener("exitFrame", report);
        }

        private function report(e:*):void {
            var names:Array = [];
            for (var name:String in this) names.push(name + (this[name] is Child ? " (a Child)" : ""));
            trace("Holder's properties: " + names.sort().join(", "));
        }
    }
}

package {
    public class Failing {
        public function Failing() { throw new Error("no object for this node"); }
    }
}

package {
    public class Main {
        public function Main() { trace("Main"); }
    }
}
