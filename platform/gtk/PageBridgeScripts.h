#pragma once
// The scripts that give the page `window.velmoraBundle.request` (docs/page-bridge.md).
//
// The host's half lives in a script world of its own, so that neither the page's script nor any
// frame inside it can reach it directly. The page's half, in the page's world, sends each request
// as a CustomEvent on the top document carrying JSON text; the host's half, in the host's world,
// hands it to the function that the web process extension gives that world (it goes to the viewer
// as a message of its view, marked with its frame) and sends the answer back the same way. The
// extension runs both in the top frame of the viewer's own view only, as each document starts,
// before any script of the page; windows that a page opens get neither.

namespace VelmoraBundle::gtk {

inline constexpr const char* HostScriptWorld = "velmorabundle-host";
// The host world's function that sends a request's text to the viewer and calls back with the answer.
inline constexpr const char* HostSendFunction = "velmoraBundleSend";

inline constexpr const char* PageBridgeScript = R"js(
(function () {
    'use strict';
    const pending = new Map();
    let next = 0;
    document.addEventListener('velmorabundle-reply', function (event) {
        let reply;
        try {
            reply = JSON.parse(event.detail);
        } catch (error) {
            return;
        }
        const resolve = pending.get(reply.id);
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
                document.dispatchEvent(new CustomEvent('velmorabundle-request', {
                    detail: JSON.stringify({id: id, method: String(method), parameters: parameters})
                }));
            });
        }
    });
    Object.defineProperty(window, 'velmoraBundle', {value: bridge, enumerable: true});
})();
)js";

inline constexpr const char* HostBridgeScript = R"js(
(function () {
    'use strict';
    const send = window.velmoraBundleSend;
    document.addEventListener('velmorabundle-request', function (event) {
        const text = event.detail;
        if (typeof text !== 'string') {
            return;
        }
        let id;
        try {
            id = JSON.parse(text).id;
        } catch (error) {
            return;
        }
        const reply = function (answer) {
            document.dispatchEvent(new CustomEvent('velmorabundle-reply', {
                detail: JSON.stringify({id: id, answer: typeof answer === 'string' ? answer : ''})
            }));
        };
        new Promise(function (resolve) { send(text, resolve); }).then(reply, function () { reply(''); });
    });
})();
)js";

} // namespace VelmoraBundle::gtk
