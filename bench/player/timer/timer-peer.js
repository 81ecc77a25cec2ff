// Node.js beside the timer benchmark: 1,000 setInterval callbacks at 10 ms
// with empty bodies for two seconds; prints the CPU time per callback.
"use strict";
const count = 1000;
let calls = 0;
const ids = [];
for (let i = 0; i < count; i++) ids.push(setInterval(() => { calls++; }, 10));
const start = process.cpuUsage();
setTimeout(() => {
    const used = process.cpuUsage(start);
    for (const id of ids) clearInterval(id);
    const ns = ((used.user + used.system) * 1000) / calls;
    console.log(`ListenedTimerFiring ${ns.toFixed(1)}`);
}, 2000);
