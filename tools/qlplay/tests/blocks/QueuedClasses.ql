package {
    import vantel.display.Sprite;

    // The classes linked to the characters of the placed nodes: each traces
    // its name when it is made.
    public class Parent extends Sprite {
        public function Parent() { trace("Parent"); }
    }
}

package {
    import vantel.display.Sprite;

    public class Child extends Sprite {
        public function Child() { trace("Child"); }
    }
}

package {
    import vantel.display.Sprite;

    public class Sibling extends Sprite {
        public function Sibling() { trace("Sibling"); }
    }
}

package {
    import vantel.display.Sprite;

    // A container whose named children become its properties.
    public dynamic class Holder extends Sprite {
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
    import vantel.display.Sprite;

    public class Main extends Sprite {
        public function Main() { trace("Main"); }
    }
}
