// The DOM's dispatch on the tree of bench_player_dispatch: a chain of 32
// elements with a capture and a bubble listener on each, and the same chain
// with nobody listening (no event is built then, as the player's pre-test
// does not: the DOM has no pre-test, so the event is dispatched anyway).
// Prints "name ns-per-op" lines.
const { JSDOM } = require("jsdom");

function chain(document, depth, listening) {
    let parent = document.body;
    let heard = 0;
    const hear = () => { heard++; };
    for (let i = 0; i < depth; i++) {
        const el = document.createElement("div");
        parent.appendChild(el);
        if (listening) {
            el.addEventListener("ping", hear, true);
            el.addEventListener("ping", hear);
        }
        parent = el;
    }
    return parent;
}

function measure(name, fn) {
    for (let i = 0; i < 2000; i++) fn();
    let n = 0;
    const start = process.hrtime.bigint();
    let elapsed = 0n;
    while (elapsed < 1000000000n) {
        for (let i = 0; i < 1000; i++) fn();
        n += 1000;
        elapsed = process.hrtime.bigint() - start;
    }
    console.log(name + " " + (Number(elapsed) / n).toFixed(1));
}

const { window } = new JSDOM("<!DOCTYPE html><body></body>");
const listeningLeaf = chain(window.document, 32, true);
const quietLeaf = chain(window.document, 32, false);
measure("DispatchThroughListeningPath", () => listeningLeaf.dispatchEvent(new window.Event("ping", { bubbles: true })));
measure("DispatchWithNobodyListening", () => quietLeaf.dispatchEvent(new window.Event("ping", { bubbles: true })));
