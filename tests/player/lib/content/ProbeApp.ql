package {
    import vantel.probe.Probe;
    import vantel.probe.ProbeBase;
    import vantel.probe.ProbeLeaf;
    import vantel.probe.ProbeLog;

    // Content over the test library: constructs its native class and
    // calls its natives from compiled code.
    ProbeLog.note(new Probe().pingTwice(40));

    // Slots declared over a native base, written on an instance of a native
    // subclass with fields of its own, through both static types.
    var leaf:ProbeLeaf = new ProbeLeaf();
    var fresh:Boolean = leaf.fieldsIntact() && leaf.tag == "untagged" && leaf.weight == 0.5 && leaf.note == "leaf";
    var asBase:ProbeBase = leaf;
    asBase.tag = {n: 7};
    asBase.weight = 2.25;
    asBase.hits = -3;
    leaf.note = "noted";
    var untyped:* = leaf;
    untyped.hits = untyped.hits - 1;
    if (!fresh || !leaf.fieldsIntact() || leaf.tag.n != 7 || leaf.weight != 2.25 || leaf.hits != -4 ||
        leaf.note != "noted")
        throw new Error("leaf slots: " + fresh + " " + leaf.tag + " " + leaf.weight + " " + leaf.hits + " " +
                        leaf.note);

    // The base's own instances keep the same slots, past a gap.
    var base:ProbeBase = new ProbeBase();
    base.tag = "base";
    base.hits = 9;
    if (base.tag != "base" || base.weight != 0.5 || base.hits != 9)
        throw new Error("base slots: " + base.tag + " " + base.weight + " " + base.hits);
}
