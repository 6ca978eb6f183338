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

// Node 20 has no Uint8Array.fromBase64 or toBase64, so this is the page library's own coder; the
// engine's coder is tested in the real page (LargeReplies) against the same bytes.
test('the coder without the engine\'s agrees with Node\'s Base64 on every kind of content', () => {
    assert.equal(typeof Uint8Array.fromBase64, 'undefined');
    const random = Uint8Array.from({ length: 100003 }, (_, i) => (i * 2654435761) >>> 24);
    const cases = [
        ['empty', new Uint8Array(), (text) => text],
        ['one byte', Uint8Array.of(255), (text) => text],
        ['zeros and 255s', Uint8Array.of(0, 0, 255, 0, 255), (text) => text],
        ['binary in lines of 76 with LF', random, (text) => text.replace(/(.{76})(?=.)/g, '$1\n')],
        ['binary in lines of 76 with CRLF', random, (text) => text.replace(/(.{76})(?=.)/g, '$1\r\n')],
        ['a trailing line break', random.subarray(0, 57), (text) => `${text}\n`],
    ];
    for (const [name, bytes, wrap] of cases) {
        const expected = Buffer.from(bytes).toString('base64');
        assert.equal(bytesToBase64(bytes), expected, name);
        assert.deepEqual(base64ToBytes(wrap(expected)), bytes, name);
    }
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

test('what the application was opened with waits for the first listener, once', async () => {
    const { bridge } = pageInHost();
    bridge.receivedMessage({ name: 'internal_opened', data: { urls: ['myapp://a'], paths: [] } });
    bridge.receivedMessage({ name: 'internal_opened', data: { urls: [], paths: ['/x'] } });
    const first = [];
    bridge.on('internal_opened', (data) => first.push(data));
    await settle();
    assert.deepEqual(first, [{ urls: ['myapp://a'], paths: [] }, { urls: [], paths: ['/x'] }]);
    // Heard as it comes from then on; a later listener gets no old ones.
    bridge.receivedMessage({ name: 'internal_opened', data: { urls: ['myapp://b'], paths: [] } });
    const second = [];
    bridge.on('internal_opened', (data) => second.push(data));
    await settle();
    assert.equal(first.length, 3);
    assert.deepEqual(second, []);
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
        // The library waits its reconnection delay (a second) before it opens the next stream.
        while (opened.length < 2) {
            await new Promise((resolve) => setTimeout(resolve, 10));
        }
        assert.equal(opened.length, 2);
        assert.match(opened[1].url, /\?auth=[0-9a-f]+&after=run-2$/);
        assert.deepEqual(heard, ['systemdata', 'barcode']);
        bridge.close();
    } finally {
        delete globalThis.EventSource;
    }
});

// The envelopes that the page has sent, parsed.
const envelopes = (sent) => sent.map((s) => JSON.parse(s.parameters[0]));
// Until the library has sent `count` requests (they leave one at a time, after their code).
async function sentCount(sent, count) {
    while (sent.length < count) {
        await new Promise((resolve) => setImmediate(resolve));
    }
}

test('replies are paired by the id the host echoes: an unanswered request shifts nothing', async () => {
    const { bridge, sent } = pageInHost();
    const empty = bridge.fileRead('');
    const hostname = bridge.fileRead('/etc/hostname');
    const passwd = bridge.fileRead('/etc/passwd');
    await sentCount(sent, 3);
    const [a, b, c] = envelopes(sent);
    assert.equal(new Set([a.id, b.id, c.id]).size, 3);
    // The host drops the first (it has no reply) and answers the others, the last one first.
    bridge.receivedMessage({ name: 'internal_fileRead', id: c.id, data: { path: '/etc/passwd' } });
    bridge.receivedMessage({ name: 'internal_fileRead', id: b.id, data: { path: '/etc/hostname' } });
    // A reply whose request is gone (timed out) goes to no other request.
    bridge.receivedMessage({ name: 'internal_fileRead', id: 'gone-1', data: { path: 'stray' } });
    assert.equal((await hostname).path, '/etc/hostname');
    assert.equal((await passwd).path, '/etc/passwd');
    let settled = false;
    empty.then(() => { settled = true; }, () => { settled = true; });
    await settle();
    assert.equal(settled, false);
});

test('a request given a time-out rejects when no reply comes, and its late reply changes nothing', async () => {
    const { bridge, sent } = pageInHost();
    const heard = [];
    bridge.on('internal_settingRead', (data) => heard.push(data.value));
    const late = bridge.settingRead('theme', 'light', { timeout: 30 });
    const next = bridge.settingRead('theme', 'light');
    await assert.rejects(late, /No reply to "internal_settingRead" within 30 ms/);
    const [first, second] = envelopes(sent);
    bridge.receivedMessage({ name: 'internal_settingRead', id: first.id, data: { name: 'theme', value: 'old' } });
    bridge.receivedMessage({ name: 'internal_settingRead', id: second.id, data: { name: 'theme', value: 'new' } });
    assert.equal(await next, 'new');
    assert.deepEqual(heard, ['old', 'new']);
    // A request with a time-out that is answered in time resolves.
    const answered = bridge.settingRead('x', '', { timeout: 40 });
    await sentCount(sent, 3);
    bridge.receivedMessage({ name: 'internal_settingRead', id: envelopes(sent)[2].id, data: { value: 'v' } });
    assert.equal(await answered, 'v');
});

// A child that holds parcels, as fetch() sees it; every parcel can be fetched once.
function childWithParcels(parcels) {
    const fetched = [];
    globalThis.fetch = async (url) => {
        fetched.push(url);
        const [path, query] = url.split('?');
        const body = parcels.get(path);
        parcels.delete(path);
        if (body === undefined) {
            return { ok: false, status: 404 };
        }
        const wantsText = /encoding=base64/.test(query);
        return {
            ok: true, status: 200,
            arrayBuffer: async () => body.buffer.slice(body.byteOffset, body.byteOffset + body.byteLength),
            text: async () => (wantsText ? bytesToBase64(body).replace(/(.{76})(?=.)/g, '$1\n') : new TextDecoder().decode(body)),
            json: async () => JSON.parse(new TextDecoder().decode(body)),
        };
    };
    return fetched;
}

test('a large reply arrives byte for byte, as bytes or as the host\'s Base64, in the order of the stream', async () => {
    const { bridge, sent } = pageInHost();
    const content = Uint8Array.from({ length: 3 * 1024 * 1024 + 7 }, (_, i) => (i * 131 + (i >> 8)) % 256);
    const parcels = new Map([['/p/1', content], ['/p/2', content]]);
    const fetched = childWithParcels(parcels);
    try {
        const order = [];
        bridge.on('*', (data, name) => order.push(name));
        const asBytes = bridge.fileReadBytes('{home}/big.bin');
        const asText = bridge.fileRead('{home}/big.bin');
        await sentCount(sent, 2);
        const [a, b] = envelopes(sent);
        const announce = (id, url) => ({
            name: 'internal_fileRead', id, data: { result: true, path: '{home}/big.bin' },
            parcel: { url, length: content.length, type: 'application/octet-stream', member: 'data' },
        });
        bridge.receivedEvent('parcel', announce(a.id, '/p/1'));
        bridge.receivedEvent('parcel', announce(b.id, '/p/2'));
        bridge.receivedEvent('message', { name: 'barcode', data: { result: false } });
        const bytes = await asBytes;
        assert.equal(bytes.result, true);
        assert.ok(bytes.data instanceof ArrayBuffer);
        assert.deepEqual(new Uint8Array(bytes.data), content);
        const text = await asText;
        assert.match(text.data, /^[A-Za-z0-9+/]{76}\n/);
        assert.deepEqual(base64ToBytes(text.data), content);
        await bridge.incoming;
        assert.deepEqual(order, ['internal_fileRead', 'internal_fileRead', 'barcode']);
        assert.match(fetched[0], /^\/p\/1\?auth=[0-9a-f]+$/);
        assert.match(fetched[1], /^\/p\/2\?auth=[0-9a-f]+&encoding=base64$/);
    } finally {
        delete globalThis.fetch;
    }
});

test('a large reply kept whole is fetched as JSON; one that is gone rejects its request', async () => {
    const { bridge, sent } = pageInHost();
    const children = Array.from({ length: 2000 }, (_, i) => ({ name: `file-${i}.txt`, length: i }));
    const listing = new TextEncoder().encode(JSON.stringify({
        name: 'internal_directoryListing', id: 'filled-in-below', data: { path: '{home}', children },
    }));
    const parcels = new Map();
    childWithParcels(parcels);
    try {
        const list = bridge.directoryListing('{home}');
        const lost = bridge.directoryListing('{home}/gone');
        await sentCount(sent, 2);
        const [a, b] = envelopes(sent);
        parcels.set('/p/list', new TextEncoder().encode(
            new TextDecoder().decode(listing).replace('filled-in-below', a.id)));
        bridge.receivedEvent('parcel', { name: 'internal_directoryListing', id: a.id,
                                         parcel: { url: '/p/list', length: listing.length, type: 'application/json' } });
        bridge.receivedEvent('parcel', { name: 'internal_directoryListing', id: b.id,
                                         parcel: { url: '/p/expired', length: 10, type: 'application/json' } });
        assert.deepEqual((await list).children, children);
        await assert.rejects(lost, /could not be fetched \(404\)/);
    } finally {
        delete globalThis.fetch;
    }
});
