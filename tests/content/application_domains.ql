// ApplicationDomain and SecurityDomain as content sees them: currentDomain
// a new object on every read, without a parent for its own code; the
// definitions of the domain by name (vectors, "::" and dotted names); the
// domain memory and its minimum; a SecurityDomain cannot be made by script.
package a.b {
    public class C {}
}

package {
    import a.b.C;
    import vantel.display.Sprite;
    import vantel.system.ApplicationDomain;
    import vantel.system.SecurityDomain;
    import vantel.utils.ByteArray;
    import vantel.utils.getQualifiedClassName;

    public class Main extends Sprite {
        private function attempt(what:String, f:Function):void {
            try {
                trace(what + ": " + f());
            } catch (e:Error) {
                trace(what + ": " + getQualifiedClassName(e) + " " + e.errorID);
            }
        }

        public function Main() {
            var d1:ApplicationDomain = ApplicationDomain.currentDomain;
            var d2:ApplicationDomain = ApplicationDomain.currentDomain;
            trace("currentDomain twice, two objects: " + (d1 != d2));
            trace("its parentDomain: " + d1.parentDomain);
            trace("MIN_DOMAIN_MEMORY_LENGTH " + ApplicationDomain.MIN_DOMAIN_MEMORY_LENGTH);

            var v:Object = d1.getDefinition("Vector.<int>");
            trace("Vector.<int>: " + (v == Vector.<int>));
            trace("a.b::C and a.b.C: " + (d1.getDefinition("a.b::C") == C) + " " + (d1.getDefinition("a.b.C") == C));
            trace("hasDefinition a.b.C " + d1.hasDefinition("a.b.C") + ", a.b.D " + d1.hasDefinition("a.b.D") +
                  ", null " + d1.hasDefinition(null));
            attempt("getDefinition a.b.D", function():* { return d1.getDefinition("a.b.D"); });
            attempt("getDefinition null", function():* { return d1.getDefinition(null); });
            attempt("getQualifiedDefinitionNames", function():* {
                return d1.getQualifiedDefinitionNames().join(" ");
            });

            var child:ApplicationDomain = new ApplicationDomain(d1);
            trace("a new domain's parent is the current one: " + (child.parentDomain != null));
            trace("it answers nothing before content owns it: " + child.getDefinition("a.b.C") + " " +
                  child.hasDefinition("a.b.C"));

            var short:ByteArray = new ByteArray();
            short.length = 1023;
            attempt("domainMemory of 1023 bytes", function():* { d1.domainMemory = short; return "set"; });
            var memory:ByteArray = new ByteArray();
            memory.length = 1024;
            d1.domainMemory = memory;
            trace("domainMemory of 1024 bytes: " + (d1.domainMemory == memory));
            d1.domainMemory = null;
            trace("set to null: " + d1.domainMemory.length + " bytes, another array " + (d1.domainMemory != memory));

            trace("SecurityDomain.currentDomain twice, one object: " +
                  (SecurityDomain.currentDomain == SecurityDomain.currentDomain) + ", domainID " +
                  SecurityDomain.currentDomain.domainID);
            attempt("new SecurityDomain()", function():* { return new SecurityDomain(); });
        }
    }
}
