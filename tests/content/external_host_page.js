#!/usr/bin/env node
// The page that hosts the player in the external-interface cases (qlplay
// --host-page): a script engine of its own (a Node context with a stub
// document whose elements take SetReturnValue), which evaluates the texts
// the player hands it and logs each one, answers invoke requests, and after
// each frame calls the names content offered it, as its plan says. Replies
// to its calls are logged; an object reply is read back through xmllint and
// a source-form reply is evaluated, so that both are shown to be what they
// claim to be.
'use strict';
const vm = require('vm');
const { execFileSync } = require('child_process');

const kSupportFunctions = ['__vantel__toXML', '__vantel__arrayToXML', '__vantel__argumentsToXML',
    '__vantel__objectToXML', '__vantel__escapeXML'];

// Calls after each frame (frame 1 first), each [name, returntype (null:
// none), arguments, what to do with the reply]. The request's arguments are
// written by the support script's encoder, from index 1 of the list that
// starts with the name, as a page's own call of a name does.
const kDefaultPlan = {
    1: [
        ['greet', 'xml', ['page', 2], 'log'],
        ['greet', 'javascript', ['page', 2], 'evaluate'],
        ['greet', null, ['no type'], 'log'],
        ['names', 'xml', [], 'xmllint'],
        ['fail', 'xml', [], 'log'],
        ['marshall', 'xml', [], 'log'],
        ['fail', 'xml', [], 'log'],
        ['fail', 'javascript', [], 'log'],
        ['nobody', 'xml', [], 'log'],
    ],
};

function run(options) {
    options = options || {};
    const plan = options.plan || kDefaultPlan;
    const url = options.url || 'http://site.example.com/index.html';
    let returned;
    const page = {
        document: {
            getElementById(id) {
                return { SetReturnValue(value) { returned = { id, value }; } };
            },
        },
    };
    vm.createContext(page);
    // The page's own functions, in its engine (its arrays are its own).
    vm.runInContext(`
        function sum(a, b) { return a + b; }
        function echo() { return Array.prototype.slice.call(arguments); }
        function f() { return 7; }
        function thrower() { throw new Error("thrown by the page"); }
        function holes() { return [1, , 3]; }
    `, page);

    let input = Buffer.alloc(0);
    let frame = 0;
    const send = (kind, body) => {
        const bytes = body === null || body === undefined ? null : Buffer.from(body, 'utf8');
        process.stdout.write(kind + ' ' + (bytes ? bytes.length : -1) + '\n');
        if (bytes) process.stdout.write(bytes);
    };
    // One line each: line breaks in the text are written as escapes.
    const log = (text) => send('log', text.replace(/\n/g, '\\n').replace(/\u2028/g, '\\u2028'));
    // The calls of the frame still to make, and what to do with the one
    // whose result is awaited.
    let calls = [];
    let awaiting = null;
    const nextCall = () => {
        let call = calls.shift();
        if (call && typeof page.__vantel__argumentsToXML !== 'function') {
            log('no support script to write the requests with');
            call = undefined;
            calls = [];
        }
        if (!call) {
            send('done', '');
            return;
        }
        const [name, returntype, args] = call;
        const request = '<invoke name="' + name + '"' + (returntype ? ' returntype="' + returntype + '"' : '') + '>' +
            page.__vantel__argumentsToXML([name].concat(args), 1) + '</invoke>';
        log('call ' + request);
        awaiting = call;
        send('call', name);
        send('request', request);
    };
    const onResult = (reply) => {
        const [name, , , use] = awaiting;
        awaiting = null;
        if (reply === null) {
            log(name + ': no result');
        } else if (use === 'evaluate') {
            log(name + ': ' + reply + ' evaluates to ' + JSON.stringify(vm.runInNewContext(reply)));
        } else if (use === 'xmllint') {
            // The ids as an XML reader reads them back, in a fixed order.
            const ids = [1, 2].map((i) => execFileSync('xmllint', ['--xpath', 'string(//property[' + i + ']/@id)',
                '-'], { input: reply }).toString().trim()).sort();
            log(name + ': the ids read back are ' + ids.join(' and '));
        } else {
            log(name + ': ' + reply);
        }
        nextCall();
    };
    const onMessage = (kind, body) => {
        if (kind === 'eval') {
            returned = undefined;
            let value;
            if (body.startsWith('function __vantel__arrayToXML')) {
                vm.runInContext(body, page);
                const defined = kSupportFunctions.filter((name) => typeof page[name] === 'function');
                log('support script defines ' + defined.join(' '));
                send('answer', null);
                return;
            }
            log('eval: ' + body);
            // This page's engine does not know that one: it is for invoke.
            if (body.includes('invokeOnly(')) {
                send('answer', null);
                return;
            }
            value = vm.runInContext(body, page);
            if (returned) value = returned.value;
            if (typeof value !== 'string') value = null;
            log('answer ' + (returned ? 'by SetReturnValue of ' + returned.id + ': ' : '') + value);
            send('answer', value);
        } else if (kind === 'invoke') {
            log('invoke: ' + body);
            send('answer', '<string>by invoke</string>');
        } else if (kind === 'added') {
            log('added ' + body);
            send('ok', '');
        } else if (kind === 'frame') {
            frame++;
            calls = (plan[frame] || []).slice();
            nextCall();
        } else if (kind === 'result') {
            onResult(body);
        } else {
            log('unknown message ' + kind);
        }
    };
    process.stdin.on('data', (chunk) => {
        input = Buffer.concat([input, chunk]);
        for (;;) {
            const end = input.indexOf(10);
            if (end < 0) return;
            const [kind, lengthText] = input.slice(0, end).toString().split(' ');
            const length = Number(lengthText);
            if (length >= 0 && input.length < end + 1 + length) return;
            const body = length >= 0 ? input.slice(end + 1, end + 1 + length).toString('utf8') : null;
            input = input.slice(end + 1 + Math.max(length, 0));
            onMessage(kind, body);
        }
    });
    process.stdin.on('end', () => process.exit(0));
    send('page', url);
    if (options.id) send('id', options.id);
    if (options.activeX) send('activex', '1');
    send('ready', '');
}

module.exports = run;
if (require.main === module) run();
