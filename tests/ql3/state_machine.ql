// A switch on strings inside a loop: a small tokenizer.
function tokens(text: String): Array {
    var out: Array = [];
    var state: String = "start";
    var current: String = "";
    for (var i: int = 0; i <= text.length; i++) {
        var ch: String = i < text.length ? text.charAt(i) : " ";
        var kind: String = ch >= "0" && ch <= "9" ? "digit" : ch == " " ? "space" : "other";
        switch (state) {
            case "start":
                if (kind == "digit") {
                    current = ch;
                    state = "number";
                } else if (kind == "other") {
                    out.push("op:" + ch);
                }
                break;
            case "number":
                if (kind == "digit") {
                    current += ch;
                } else {
                    out.push("num:" + current);
                    state = "start";
                    if (kind == "other") out.push("op:" + ch);
                }
                break;
        }
    }
    return out;
}
print(tokens("12+345 * 6").join(" "));
