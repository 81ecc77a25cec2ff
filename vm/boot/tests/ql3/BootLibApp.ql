// An application that uses the library's class.
package {
    import lib.Doubler;

    public var result: int = 0;

    var doubler: Doubler = new Doubler();
    result = doubler.twice(21);
}
