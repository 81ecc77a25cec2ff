// Calling a class as a function: the value types convert, a class of script
// code coerces its argument (1034 when it cannot), and a builtin class with a
// class object of its own answers as that object says: XML and XMLList parse
// text, Date gives the time as text, Array makes an array, RegExp a pattern,
// the error classes a new error, Namespace and QName new names. Each call is
// made once with the class named (a call the compiler may bind) and once
// through an untyped value (always the class object's own call).
class Plain {
    public var v: int = 7;
}
var through: * = XML;
print(XML("<a><b>1</b></a>").b, through("<a><b>1</b></a>").b);
var xml: XML = XML("<r><i/><i/></r>");
print(xml.i.length(), XML(xml) === xml);
through = XMLList;
print(XMLList("<c/><d/>").length(), through("<c/><d/>").length());
through = Date;
// The two texts are of the same moment, to the second: a slow run may
// cross a second between them.
print(typeof Date(0), typeof through(0), Math.abs(Date.parse(Date(0)) - Date.parse(through(0))) <= 1000);
through = Array;
print(Array(3).length, through(3).length, Array("x").join(), Array(1, 2).join());
through = RegExp;
print(RegExp("a+").test("caab"), through("a+").exec("baa")[0]);
print(Error("boom").message, TypeError("t").message, RangeError("r") is RangeError);
print(Namespace("urn:x").uri, QName("a").localName, QName(Namespace("urn:y"), "b").uri);
print(Object(1) === 1, String(12), int("7"), Boolean("x"), Number("2.5"));
var p: Plain = new Plain();
print(Plain(p).v, Plain(null));
try {
    Plain(3);
} catch (e: TypeError) {
    print(e.errorID);
}
var none: * = undefined;
print(XML(none).toXMLString() == "", Array(none).length);
