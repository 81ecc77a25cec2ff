package vantel.profiler {
    [Inspectable(environment="none")]
    [native("::player::VantelProfilerScript::profile")]
    public native function profile(on: Boolean): void;
}
