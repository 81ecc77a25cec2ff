#!/usr/bin/env node
// The page of the stuck-callback case: after the first frame it calls a
// callback that never returns, then one that does.
'use strict';
require('./external_host_page.js')({
    plan: {
        1: [
            ['spin', 'xml', [], 'log'],
            ['greet', 'xml', ['page'], 'log'],
        ],
    },
});
