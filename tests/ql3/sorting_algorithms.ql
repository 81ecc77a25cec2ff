// Loops and indexed access over typed locals: two sorts of one list.
function insertion(a: Array): Array {
    for (var i: int = 1; i < a.length; i++) {
        var v: Number = a[i];
        var j: int = i - 1;
        while (j >= 0 && a[j] > v) {
            a[j + 1] = a[j];
            j--;
        }
        a[j + 1] = v;
    }
    return a;
}
function quick(a: Array): Array {
    if (a.length <= 1) return a;
    var pivot: Number = a[0];
    var less: Array = [];
    var more: Array = [];
    for (var i: int = 1; i < a.length; i++) {
        if (a[i] < pivot) less.push(a[i]);
        else more.push(a[i]);
    }
    return quick(less).concat([pivot], quick(more));
}
var data: Array = [5, -2, 9.5, 0, 3, 3, 12, -7];
print(insertion(data.slice()).join(" "));
print(quick(data).join(" "));
print(data.join(" "));
