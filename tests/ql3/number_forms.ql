// Numbers that fit in a value's word and numbers that need a box behave
// alike wherever a value goes: printed, compared, as property names and
// dictionary keys (weak ones too), in arrays, through JSON, in untyped
// variables and slots, and across a collection.
package {
    import vantel.utils.Dictionary;

    var values: Array = [1.5, -0.1, 3 / 2, 1e-38, Math.pow(2, -126), Math.pow(2, -127), Math.pow(2, 128) * 1.5,
        Math.pow(2, 129), 1e300, -1e-300, Number.MIN_VALUE, -0, 268435456.5, 4294967295, Infinity, NaN];

    function same(a: *, b: *): String {
        return (a === b) + "/" + (a == b);
    }

    for each (var v: * in values) {
        var u: * = v * 1;
        print(v, typeof v, same(v, u), 1 / v, v + 0.25 - 0.25 === v, String(Number(String(v))) == String(v));
    }

    var o: Object = {};
    var strong: Dictionary = new Dictionary();
    var weak: Dictionary = new Dictionary(true);
    for (var i: int = 0; i < values.length; i++) {
        o[values[i]] = i;
        strong[values[i]] = i;
        weak[values[i]] = i;
    }
    print(o[1.5], o[3 / 2], o[-0.1], o[1e300], o[Math.pow(2, 129)], o[NaN]);
    print(strong[1.5], strong[3 / 2], strong[-0.1], strong[1e300], weak[1.5], weak[-0.1], weak[1e-38]);

    var sorted: Array = values.slice(0, 13);
    sorted.sort(Array.NUMERIC);
    print(sorted.join(" "));
    print(JSON.stringify([0.5, -2.75, 1e300, 1e-7]), JSON.parse("[0.5,-2.75,1e300]")[1] * 2);
    print(values.indexOf(3 / 2), values.indexOf(1e300), values.lastIndexOf(-0.1));
}
