// The Windows viewer's bridge script (platform/win32/WebView2BridgeScript.h) against a stand-in
// for WebView2's window.chrome.webview, under Node's test runner.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const header = readFileSync(new URL('../../platform/win32/WebView2BridgeScript.h', import.meta.url), 'utf8');
const script = header.slice(header.indexOf('R"js(') + 5, header.indexOf(')js"'));

class FakeInput {}

// A fresh page with the script run in it: what it posted, and the engine's side.
function page({ frame = false } = {}) {
    const listeners = {};
    const documentListeners = {};
    const posted = [];
    const window = {
        HTMLInputElement: FakeInput,
        chrome: {
            webview: {
                addEventListener: (name, listener) => { listeners[name] = listener; },
                postMessage: (text) => posted.push({ text }),
                postMessageWithAdditionalObjects: (text, objects) => posted.push({ text, objects }),
            },
        },
        document: { addEventListener: (name, listener) => { documentListeners[name] = listener; } },
    };
    window.window = window;
    window.top = frame ? {} : window;
    vm.runInNewContext(script, window);
    return {
        window, posted,
        answer: (data) => listeners.message({ data }),
        dispatch: (name, event) => documentListeners[name](event),
    };
}

test('a request goes out as JSON text and settles with its own answer only', async () => {
    const { window, posted, answer } = page();
    const first = window.velmoraBundle.request('m', 1, 'b');
    const second = window.velmoraBundle.request('n');
    const sent = posted.map((message) => JSON.parse(message.text));
    assert.deepEqual(sent[0], { id: sent[0].id, method: 'm', parameters: ['1', 'b'] });
    assert.notEqual(sent[0].id, sent[1].id);
    for (const data of ['not json', 'null', JSON.stringify({ id: 999, answer: 'x' })]) {
        answer(data);
    }
    answer(JSON.stringify({ id: sent[1].id, answer: 'second' }));
    answer(JSON.stringify({ id: sent[0].id, answer: 7 }));
    assert.equal(await second, 'second');
    assert.equal(await first, '', 'an answer that is no text settles as empty text');
});

test('the bridge cannot be replaced, and frames get none', () => {
    const { window } = page();
    const bridge = window.velmoraBundle;
    assert.throws(() => { 'use strict'; window.velmoraBundle = {}; }, TypeError);
    assert.equal(window.velmoraBundle, bridge);
    assert.throws(() => { 'use strict'; bridge.request = null; }, TypeError);
    assert.equal(page({ frame: true }).window.velmoraBundle, undefined);
});

test('dropped files go to the host, and a file field keeps its own drop', () => {
    const { posted, dispatch } = page();
    const files = [{ name: 'a.txt' }];
    const cases = [
        { target: {}, types: ['Files'], files, posts: true, prevented: true },
        { target: new FakeInput(), types: ['Files'], files, posts: true, prevented: false, type: 'file' },
        { target: {}, types: ['text/plain'], files: [], posts: false, prevented: false },
    ];
    for (const c of cases) {
        if (c.type) {
            c.target.type = c.type;
        }
        posted.length = 0;
        let prevented = false;
        dispatch('drop', { target: c.target, dataTransfer: { types: c.types, files: c.files },
                           preventDefault: () => { prevented = true; } });
        assert.equal(posted.length, c.posts ? 1 : 0, JSON.stringify(c));
        if (c.posts) {
            assert.equal(posted[0].text, 'velmorabundle-drop');
            assert.equal(posted[0].objects, files);
        }
        assert.equal(prevented, c.prevented, JSON.stringify(c));
    }
});
