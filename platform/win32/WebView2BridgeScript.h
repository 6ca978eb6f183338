#pragma once
// The script that gives the page `window.velmoraBundle.request` (docs/page-bridge.md) in
// WebView2. It runs as each top document of the viewer's own view starts, before the page's
// script: each request goes out as JSON text {"id", "method", "parameters"} through the engine's
// postMessage, and its answer comes back as {"id", "answer"}. Who sent a request is what the
// engine tells the viewer, never what the text says; frames inside the page get no bridge. A drop
// of files is the message WebView2DropMessage with the files as the message's objects.

namespace VelmoraBundle::win32 {

inline constexpr const wchar_t* WebView2DropMessage = L"velmorabundle-drop";

inline constexpr const char* WebView2BridgeScript = R"js(
(function () {
    'use strict';
    if (window !== window.top || !window.chrome || !window.chrome.webview) {
        return;
    }
    const webview = window.chrome.webview;
    const pending = new Map();
    let next = 0;
    webview.addEventListener('message', function (event) {
        let reply;
        try {
            reply = JSON.parse(event.data);
        } catch (error) {
            return;
        }
        const resolve = reply && pending.get(reply.id);
        if (resolve) {
            pending.delete(reply.id);
            resolve(typeof reply.answer === 'string' ? reply.answer : '');
        }
    });
    const bridge = Object.freeze({
        request: function (method) {
            const parameters = Array.prototype.slice.call(arguments, 1).map(String);
            const id = ++next;
            return new Promise(function (resolve) {
                pending.set(id, resolve);
                webview.postMessage(JSON.stringify({id: id, method: String(method), parameters: parameters}));
            });
        }
    });
    Object.defineProperty(window, 'velmoraBundle', {value: bridge, enumerable: true});
    // Files dropped anywhere on the page go to the host too (the page sees its own drop event):
    // taking the drag keeps the engine from opening the file in place of the page.
    const carriesFiles = function (event) {
        return event.dataTransfer && Array.prototype.indexOf.call(event.dataTransfer.types, 'Files') >= 0;
    };
    document.addEventListener('dragover', function (event) {
        if (carriesFiles(event)) {
            event.preventDefault();
        }
    }, true);
    document.addEventListener('drop', function (event) {
        if (carriesFiles(event) && event.dataTransfer.files.length > 0) {
            // A file field takes its drop itself.
            if (!(event.target instanceof HTMLInputElement && event.target.type === 'file')) {
                event.preventDefault();
            }
            webview.postMessageWithAdditionalObjects('velmorabundle-drop', event.dataTransfer.files);
        }
    }, true);
})();
)js";

} // namespace VelmoraBundle::win32
