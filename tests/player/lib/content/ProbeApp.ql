package {
    import vantel.probe.Probe;
    import vantel.probe.ProbeLog;

    // Content over the test library: constructs its native class and
    // calls its natives from compiled code.
    ProbeLog.note(new Probe().pingTwice(40));
}
