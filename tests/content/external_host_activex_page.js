#!/usr/bin/env node
// The external-interface page as an ActiveX container whose element "app"
// embeds the player: the call expressions return through SetReturnValue.
'use strict';
// Its URL is written in mixed case: script reads the page's site root as written.
require('./external_host_page.js')({
    id: 'app',
    activeX: true,
    plan: {},
    url: 'HTTP://Site.Example.COM/Dir/index.html?q=1#top',
});
