// The class aliases of the object encoding: a name under which a class is
// written, and the class registered under a name.
package vantel.net {
    [native("Toplevel::registerClassAlias")]
    public native function registerClassAlias(aliasName: String, classObject: Class): void;
    [native("Toplevel::getClassByAlias")]
    public native function getClassByAlias(aliasName: String): Class;
}
