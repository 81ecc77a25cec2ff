package vantel.probe {
    // A native class whose script declares slots, and a native subclass
    // whose C++ half adds fields of its own after its base's.
    [native(cls="ProbeBaseClass", instance="ProbeBaseObject", methods="auto")]
    public class ProbeBase {
        public var tag:* = "untagged";
        public var weight:Number = 0.5;
        public var hits:int = 0;
    }

    [native(cls="ProbeLeafClass", instance="ProbeLeafObject", methods="auto")]
    public class ProbeLeaf extends ProbeBase {
        public var note:String = "leaf";

        // The C++ fields as the constructor left them.
        public native function fieldsIntact():Boolean;
    }
}
