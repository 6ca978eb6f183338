// The page library's codes, Base64 helpers and pairing of replies, under Node's test runner.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { webcrypto } from 'node:crypto';

// A page always has Web Crypto; Node 18 (Debian 12's) keeps it out of the globals.
if (!globalThis.crypto) {
    Object.defineProperty(globalThis, 'crypto', { value: webcrypto, configurable: true, writable: true });
}

const library = new URL('../../childapp/web/velmorabundle.js', import.meta.url);
const { totpCode, authCodeText, bytesToBase64, base64ToBytes, textToBase64, base64ToText, Bridge } =
    await import(library);

// RFC 6238, appendix B, SHA-1 with the key "12345678901234567890": the codes' last six digits.
const referenceCodes = [
    [59, 287082], [1111111109, 81804], [1111111111, 50471],
    [1234567890, 5924], [2000000000, 279037], [20000000000, 353130],
];

test('codes agree with the reference values, with WebCrypto and without', async () => {
    for (const [seconds, code] of referenceCodes) {
        assert.equal(await totpCode('12345678901234567890', seconds * 1000), code, `at ${seconds}`);
    }
    const webCrypto = globalThis.crypto;
    Object.defineProperty(globalThis, 'crypto', { value: { getRandomValues: (a) => webCrypto.getRandomValues(a) },
                                                  configurable: true, writable: true });
    try {
        for (const [seconds, code] of referenceCodes) {
            assert.equal(await totpCode('12345678901234567890', seconds * 1000), code, `plain, at ${seconds}`);
        }
        // A key longer than one block is hashed first.
        const long = 'k'.repeat(100);
        const plain = await totpCode(long, 1234567890000);
        Object.defineProperty(globalThis, 'crypto', { value: webCrypto, configurable: true, writable: true });
        assert.equal(await totpCode(long, 1234567890000), plain);
    } finally {
        Object.defineProperty(globalThis, 'crypto', { value: webCrypto, configurable: true, writable: true });
    }
});

test('the code is written as the hex of its decimal digits', () => {
    assert.equal(authCodeText(5924), '35393234');
    assert.equal(authCodeText(123456), '313233343536');
    assert.equal(authCodeText(0), '30');
});

test('Base64 round-trips bytes and text, and takes line breaks', () => {
    const bytes = Uint8Array.from({ length: 300 }, (_, i) => (i * 7) % 256);
    assert.deepEqual(base64ToBytes(bytesToBase64(bytes)), bytes);
    const wrapped = bytesToBase64(bytes).replace(/(.{76})/g, '$1\n');
    assert.deepEqual(base64ToBytes(wrapped), bytes);
    assert.equal(base64ToText(textToBase64('Grüße ✓')), 'Grüße ✓');
    assert.equal(bytesToBase64(new Uint8Array()), '');
});

// A page inside a host that records the requests it is given.
function pageInHost() {
    const sent = [];
    const store = new Map();
    globalThis.window = {
        velmoraBundle: { request: async (method, ...parameters) => { sent.push({ method, parameters }); return ''; } },
        sessionStorage: { getItem: (key) => store.get(key) ?? null, setItem: (key, value) => store.set(key, value) },
    };
    const bridge = new Bridge('com.velmorabundle.demo', 'session-1');
    return { bridge, sent };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 20));

test('requests go to the host in order, each signed with the current code', async () => {
    const { bridge, sent } = pageInHost();
    const before = authCodeText(await totpCode('com.velmorabundle.demo'));
    await Promise.all([bridge.windowMessage('maximize'), bridge.settingWrite('a', 5), bridge.quit(3)]);
    const after = authCodeText(await totpCode('com.velmorabundle.demo'));
    for (const { method } of sent) {
        assert.ok(method === before || method === after, method); // a step may end meanwhile
    }
    assert.deepEqual(sent.map((s) => JSON.parse(s.parameters[0])), [
        { method: 'internal_windowMessage', parameters: { value: 'maximize' } },
        { method: 'internal_settingWrite', parameters: { name: 'a', value: '5' } },
        { method: 'internal_quit', parameters: { value: 3 } },
    ]);
});

test('dialog replies are paired by id, whatever their order', async () => {
    const { bridge, sent } = pageInHost();
    const first = bridge.messageDialog({ message: 'one' });
    const second = bridge.fileSelect({ title: 'two' });
    await settle();
    const [a, b] = sent.map((s) => JSON.parse(s.parameters[0]).parameters);
    assert.equal(a.sessionId, 'session-1');
    assert.notEqual(a.id, b.id);
    bridge.receivedMessage({ name: 'internal_fileSelect', data: { id: b.id, result: false, paths: [] } });
    bridge.receivedMessage({ name: 'internal_messageDialog', data: { id: 'unknown', button: 2 } });
    bridge.receivedMessage({ name: 'internal_messageDialog', data: { id: a.id, button: 1 } });
    assert.deepEqual(await first, { id: a.id, button: 1 });
    assert.deepEqual(await second, { id: b.id, result: false, paths: [] });
});

test('other replies go to the oldest open request of their name; strays only to listeners', async () => {
    const { bridge } = pageInHost();
    const heard = [];
    bridge.on('internal_fileRead', (data) => heard.push(data.path));
    bridge.receivedMessage({ name: 'internal_fileRead', data: { path: 'stray' } });
    const one = bridge.fileRead('a');
    const two = bridge.fileRead('b');
    const setting = bridge.settingRead('name', 'fallback');
    await settle();
    bridge.receivedMessage({ name: 'internal_settingRead', data: { name: 'name', value: 'stored' } });
    bridge.receivedMessage({ name: 'INTERNAL_FILEREAD', data: { path: 'a' } });
    bridge.receivedMessage({ name: 'internal_fileRead', data: { path: 'b' } });
    assert.equal((await one).path, 'a');
    assert.equal((await two).path, 'b');
    assert.equal(await setting, 'stored');
    assert.deepEqual(heard, ['stray', 'a', 'b']);
});

test('system data resolves waiters and is kept for a reload of the page', async () => {
    const { bridge } = pageInHost();
    const waiting = bridge.systemData();
    bridge.receivedSystemData({ name: 'VelmoraBundle', version: 1 });
    assert.deepEqual(await waiting, { name: 'VelmoraBundle', version: 1 });
    const reloaded = new Bridge('com.velmorabundle.demo', 'session-1');
    assert.deepEqual(await reloaded.systemData(), { name: 'VelmoraBundle', version: 1 });
});

test('outside the host a request fails instead of hanging', async () => {
    const { bridge } = pageInHost();
    delete globalThis.window.velmoraBundle;
    await assert.rejects(bridge.fileRead('a'), /not shown by the VelmoraBundle host/);
    await assert.rejects(bridge.windowMessage('close'), /not shown by the VelmoraBundle host/);
});

test('a broken stream is reopened after the last event, with a fresh code', async () => {
    const { bridge } = pageInHost();
    const opened = [];
    globalThis.EventSource = class {
        constructor(url) {
            this.url = url;
            this.listeners = {};
            opened.push(this);
            setTimeout(() => this.onopen && this.onopen(), 0);
        }
        addEventListener(kind, listener) { this.listeners[kind] = listener; }
        close() { this.closed = true; }
        deliver(kind, id, data) { this.listeners[kind]({ lastEventId: id, data: JSON.stringify(data) }); }
    };
    try {
        await bridge.openStream();
        assert.equal(opened.length, 1);
        const code = authCodeText(await totpCode('com.velmorabundle.demo'));
        assert.equal(opened[0].url, `/velmorabundle/events/session-1?auth=${code}&after=`);
        const heard = [];
        bridge.on('*', (data, name) => heard.push(name));
        opened[0].deliver('systemdata', 'run-1', { name: 'VelmoraBundle' });
        opened[0].deliver('message', 'run-2', { name: 'barcode', data: { result: false } });
        opened[0].onerror();
        assert.ok(opened[0].closed);
        await new Promise((resolve) => setTimeout(resolve, 1200));
        assert.equal(opened.length, 2);
        assert.match(opened[1].url, /\?auth=[0-9a-f]+&after=run-2$/);
        assert.deepEqual(heard, ['systemdata', 'barcode']);
        bridge.close();
    } finally {
        delete globalThis.EventSource;
    }
});
