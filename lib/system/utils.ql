// The package-level functions of vantel.utils and the top level: the
// natives of the player, and the reflection functions that add the
// player's aliases to the core library's answers.
package vantel.utils {
    [native("::player::VantelUtilScript::getTimer")]
    public native function getTimer(): int;
    [native("::player::VantelUtilScript::escapeMultiByte")]
    public native function escapeMultiByte(value: String): String;
    [native("::player::VantelUtilScript::unescapeMultiByte")]
    public native function unescapeMultiByte(value: String): String;
    [native("::player::VantelUtilScript::getAliasName")]
    internal native function getAliasName(value: *): String;
    [native("::player::VantelUtilScript::getDefinitionByName")]
    public native function getDefinitionByName(name: String): Object;

    public function getQualifiedClassName(value: *): String {
        return qvmplus.getQualifiedClassName(value);
    }
    public function getQualifiedSuperclassName(value: *): String {
        return qvmplus.getQualifiedSuperclassName(value);
    }
    public function describeType(value: *): XML {
        var x: XML = qvmplus.describeType(value, qvmplus.VANTEL10_FLAGS);
        var alias: String = getAliasName(value);
        if (alias != null) x.@alias = alias;
        return x;
    }
}

package {
    [native("::player::VantelUtilScript::trace")]
    public native function trace(...rest): void;
    [API("694")]
    [native("::player::VantelUtilScript::compatibilityCheck")]
    public native function compatibilityCheck(value: int): Boolean;
}
