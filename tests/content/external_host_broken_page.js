#!/usr/bin/env node
// A page that breaks the protocol: its first answer is no message at all.
'use strict';
process.stdout.write('ready 0\n');
process.stdin.once('data', () => process.stdout.write('no length here\n'));
process.stdin.on('end', () => process.exit(0));
