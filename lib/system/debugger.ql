package vantel.debugger {
    [native("::player::VantelDebuggerScript::enterDebugger")]
    public native function enterDebugger(): void;
}
