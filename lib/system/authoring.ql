// The authoring tool's command bridge (present for content that calls it).
package corvane.utils {
    [native("::player::HalvexUtilScript::HXExecute")]
    public native function HXExecute(command: String): String;
    [API("662")]
    [Version("10")]
    [native("::player::HalvexUtilScript::HXEndCommand")]
    public native function HXEndCommand(success: Boolean, result: String): void;
}
