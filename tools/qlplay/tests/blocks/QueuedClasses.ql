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
    public class Failing {
        public function Failing() { throw new Error("no object for this node"); }
    }
}

package {
    public class Main {
        public function Main() { trace("Main"); }
    }
}
