// Node's EventTarget: a fresh Event dispatched to one listener. Prints
// "name ns-per-event" lines under the names of bench_player_events.
const target = new EventTarget();
let heard = 0;
target.addEventListener("ping", () => { heard++; });

function measure(name) {
    for (let i = 0; i < 100000; i++) target.dispatchEvent(new Event("ping"));
    let n = 0;
    const start = process.hrtime.bigint();
    let elapsed = 0n;
    while (elapsed < 1000000000n) {
        for (let i = 0; i < 1000; i++) target.dispatchEvent(new Event("ping"));
        n += 1000;
        elapsed = process.hrtime.bigint() - start;
    }
    console.log(name + " " + (Number(elapsed) / n).toFixed(1));
}

measure("FreshEventFromScript");
measure("FreshEventFromNative");
