// The runner's own small native library: what a QL3 program run from the
// command line uses to talk to it. print and trace write their arguments,
// converted to text and joined by spaces, as one line of standard output.
package {
    [native("ShellNatives::print")]
    public native function print(...values): void;

    [native("ShellNatives::print")]
    public native function trace(...values): void;

    [native("ShellNatives::argumentCount")]
    internal native function argumentCount(): int;

    [native("ShellNatives::argumentAt")]
    internal native function argumentAt(index: int): String;

    // The arguments given after "--" on the runner's command line.
    public function programArguments(): Array {
        var list: Array = [];
        var n: int = argumentCount();
        for (var i: int = 0; i < n; i++) list[i] = argumentAt(i);
        return list;
    }
}
