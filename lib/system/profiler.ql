package vantel.profiler {
    [Inspectable(environment="none")]
    [native("::player::VantelProfilerScript::profile")]
    public native function profile(on: Boolean): void;
    [native("::player::VantelProfilerScript::showRedrawRegions")]
    public native function showRedrawRegions(on: Boolean, color: uint = 16711680): void;
}
