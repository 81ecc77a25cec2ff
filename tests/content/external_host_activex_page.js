#!/usr/bin/env node
// The external-interface page as an ActiveX container whose element "app"
// embeds the player: the call expressions return through SetReturnValue.
'use strict';
require('./external_host_page.js')({ id: 'app', activeX: true, plan: {} });
