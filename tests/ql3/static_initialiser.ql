// A class initialiser: static initialisers and the class body's statements
// in order, once.
class Config {
    public static var names: Array = ["a", "b"];
    public static var size: int = names.length * 10;
    names.push("c");
    public static function describe(): String { return names.join(",") + " " + size; }
}
print(Config.describe());
Config.names.push("d");
print(Config.describe());
