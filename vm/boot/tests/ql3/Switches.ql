// Vector's concat under the switches of the code that calls it: content of
// version 1 puts each item at the receiver's length, in front of the items
// before it.
package {
    public var result: String = new <int>[1, 2].concat(new <int>[3], new <int>[4, 5]).join();
}
