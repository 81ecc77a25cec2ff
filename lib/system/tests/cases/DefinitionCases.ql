package cases.defs {
    public const ANSWER: int = 42;
    // A class that happens to be named Vector takes no type argument.
    public class Vector {
    }
    public function twice(x: int): int {
        return 2 * x;
    }
}

package {
    import vantel.geom.Point;
    import vantel.utils.getDefinitionByName;
    import vantel.utils.getQualifiedClassName;

    public class DefinitionCases {
        static function errorOf(name: String): String {
            try {
                getDefinitionByName(name);
            } catch (e: Error) {
                return e.name + " " + e.errorID;
            }
            return "no error";
        }

        public static function main(): void {
            trace(getDefinitionByName("vantel.geom.Point") === Point,
                  getDefinitionByName("vantel.geom::Point") === Point,
                  getDefinitionByName("DefinitionCases") === DefinitionCases);
            trace(getDefinitionByName("Vector.<String>") === Vector.<String>,
                  getDefinitionByName("Vector.<Vector.<int>>") === Vector.<Vector.<int>>,
                  getDefinitionByName("__QL3__.vec::Vector.<vantel.geom.Point>") === Vector.<Point>);
            trace(getDefinitionByName("cases.defs.ANSWER"), getDefinitionByName("cases.defs::twice")(4));
            trace(getQualifiedClassName(getDefinitionByName("Vector.<Vector.<int>>")));
            trace(errorOf("no.such.Thing"), errorOf(null), errorOf("Vector.<no.Such>"), errorOf("int.<String>"));
            trace(errorOf("String.Vector.<int>"), errorOf("cases.defs"), errorOf("cases.defs::Vector.<int>"));
        }
    }
}
