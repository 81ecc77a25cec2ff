// Methods of one name in two namespaces, qualified names, use namespace,
// a namespace held in a variable.
namespace english = "http://example.invalid/en";
namespace french = "http://example.invalid/fr";
class Greeter {
    english function hello(): String { return "hello"; }
    french function hello(): String { return "bonjour"; }
    public function both(): String { return english::hello() + "/" + french::hello(); }
}
var g: Greeter = new Greeter();
print(g.english::hello(), g.french::hello(), g.both());
use namespace french;
print(g.hello());
var ns: Namespace = english;
print(g.ns::hello(), ns.uri);
