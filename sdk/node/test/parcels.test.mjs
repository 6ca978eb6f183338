// Large replies wait as parcels that the page fetches once; what the child holds stays bounded.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { authCodeText, totpCode } from '../index.js';
import { bundleId, goodCode, openStream, post, send, startChild } from './fixture/support.mjs';

// A file's reply as the host writes it: Base64 in lines of 76 characters.
function fileReply(bytes, id) {
    const base64 = bytes.toString('base64').replace(/(.{76})(?=.)/g, '$1\n');
    return JSON.stringify({ name: 'internal_fileRead', id, data: { path: '/tmp/f', result: true, data: base64 } });
}

test('a large file reply is announced, and its bytes are fetched once, as bytes or as the host wrote them', async (t) => {
    const { port } = await startChild(t);
    const bytes = Buffer.from(Array.from({ length: 300000 }, (_, i) => (i * 31) % 256));
    const stream = await openStream(port, 's');
    t.after(() => stream.close());
    assert.equal((await post(port, 's', fileReply(bytes, 'r-7'))).status, 200);
    assert.equal((await post(port, 's', fileReply(bytes, 'r-8'))).status, 200);
    const announced = await stream.next();
    assert.equal(announced.event, 'parcel');
    const announcement = JSON.parse(announced.data);
    assert.deepEqual({ ...announcement, parcel: { ...announcement.parcel, url: '' } },
                     { name: 'internal_fileRead', id: 'r-7', data: { path: '/tmp/f', result: true },
                       parcel: { url: '', length: bytes.length, type: 'application/octet-stream', member: 'data' } });
    const url = announcement.parcel.url;
    assert.match(url, /^\/velmorabundle\/parcels\/s\/[0-9a-f]+$/);
    assert.equal((await send(port, { path: `${url}?auth=${authCodeText(totpCode(bundleId, Date.now() - 120000))}` })).status, 401);
    const fetched = await new Promise((resolve) => {
        import('node:http').then(({ get }) => get({ host: '127.0.0.1', port, path: `${url}?auth=${goodCode()}` }, (response) => {
            const chunks = [];
            response.on('data', (chunk) => chunks.push(chunk));
            response.on('end', () => resolve({ status: response.statusCode, type: response.headers['content-type'],
                                               body: Buffer.concat(chunks) }));
        }));
    });
    assert.equal(fetched.status, 200);
    assert.equal(fetched.type, 'application/octet-stream');
    assert.ok(fetched.body.equals(bytes));
    assert.equal((await send(port, { path: `${url}?auth=${goodCode()}` })).status, 404);
    // The next one, as Base64 text in the host's own lines.
    const second = JSON.parse((await stream.next()).data);
    const text = await send(port, { path: `${second.parcel.url}?auth=${goodCode()}&encoding=base64` });
    assert.equal(text.body, JSON.parse(fileReply(bytes, 'r-8')).data.data);
});

// The host posts a file's content as bytes to a child that says it takes them; the page must get
// what the JSON form of the same reply would have given it.
function bytesReply(port, session, bytes, id) {
    const head = JSON.stringify({ name: 'internal_fileRead', id, data: { path: '/tmp/f', result: true } });
    return send(port, { method: 'POST', path: `/velmorabundle/${session}`, body: bytes,
                        headers: { 'Bundle-Auth': goodCode(), 'Content-Type': 'application/octet-stream',
                                   'Bundle-Reply': head } });
}

async function fetchBytes(port, path) {
    const { get } = await import('node:http');
    return new Promise((resolve) => {
        get({ host: '127.0.0.1', port, path }, (response) => {
            const chunks = [];
            response.on('data', (chunk) => chunks.push(chunk));
            response.on('end', () => resolve(Buffer.concat(chunks)));
        });
    });
}

test('a reply posted as bytes reaches the page as the same reply posted as JSON', async (t) => {
    const { port } = await startChild(t);
    const answer = await send(port, { method: 'HEAD', path: '/' });
    assert.equal(answer.headers['bundle-replies'], 'bytes');
    const cases = {
        empty: Buffer.alloc(0),
        'every byte value': Buffer.from(Array.from({ length: 256 }, (_, i) => i)),
        'text with line breaks': Buffer.from('one\r\ntwo\nthree\r\n'.repeat(50)),
        'large binary': Buffer.from(Array.from({ length: 300001 }, (_, i) => (i * 131) % 256)),
    };
    for (const [name, bytes] of Object.entries(cases)) {
        const stream = await openStream(port, 's');
        assert.equal((await post(port, 's', fileReply(bytes, 'j'))).status, 200, name);
        assert.equal((await bytesReply(port, 's', bytes, 'j')).status, 200, name);
        const events = [await stream.next(), await stream.next()];
        stream.close();
        assert.equal(events[0].event, events[1].event, name);
        const [json, raw] = events.map((event) => JSON.parse(event.data));
        if (events[0].event === 'message') {
            assert.deepEqual(raw, json, name);
            continue;
        }
        assert.deepEqual({ ...raw, parcel: { ...raw.parcel, url: '' } }, { ...json, parcel: { ...json.parcel, url: '' } }, name);
        assert.ok((await fetchBytes(port, `${raw.parcel.url}?auth=${goodCode()}`)).equals(bytes), name);
        assert.ok((await fetchBytes(port, `${json.parcel.url}?auth=${goodCode()}`)).equals(bytes), name);
    }
    const refused = await send(port, { method: 'POST', path: '/velmorabundle/s', body: 'x',
                                       headers: { 'Bundle-Auth': goodCode(), 'Bundle-Reply': '[1]' } });
    assert.equal(refused.status, 400);
});

test('a large reply of another kind is kept whole, and a small one stays on the stream', async (t) => {
    const { port } = await startChild(t);
    const listing = JSON.stringify({ name: 'internal_directoryListing', data: { children: Array.from({ length: 3000 },
        (_, i) => ({ name: `file-${i}.txt`, isFolder: false })) } });
    const stream = await openStream(port, 's');
    t.after(() => stream.close());
    await post(port, 's', listing);
    await post(port, 's', JSON.stringify({ name: 'internal_fileRead', data: { data: 'c21hbGw=' } }));
    const announcement = JSON.parse((await stream.next()).data);
    assert.deepEqual(Object.keys(announcement), ['name', 'parcel']);
    assert.equal(announcement.parcel.type, 'application/json');
    assert.equal(announcement.parcel.member, undefined);
    const whole = await send(port, { path: `${announcement.parcel.url}?auth=${goodCode()}` });
    assert.equal(whole.body, listing);
    const small = await stream.next();
    assert.equal(small.event, 'message');
    assert.equal(JSON.parse(small.data).data.data, 'c21hbGw=');
});

test('a new stream of a session ends the earlier one and takes over its messages', async (t) => {
    const { port } = await startChild(t);
    const first = await openStream(port, 's');
    const ended = new Promise((resolve) => first.response.on('end', resolve));
    const second = await openStream(port, 's');
    t.after(() => second.close());
    await ended;
    await post(port, 's', '{"name":"after","data":{}}');
    assert.equal(JSON.parse((await second.next()).data).name, 'after');
});

test('all sessions together hold no more than their bound, the oldest going first', async (t) => {
    const { child, port } = await startChild(t, { limits: { totalBytes: 2000, sessions: 3 } });
    const message = (n) => JSON.stringify({ name: 'm', data: { n, pad: 'x'.repeat(400) } });
    for (const n of [1, 2, 3, 4, 5, 6]) {
        await post(port, n % 2 ? 'odd' : 'even', message(n));
    }
    assert.ok(child.messages.heldBytes <= 2000);
    const kept = (session) => child.messages.after(session, 0).map((m) => JSON.parse(m.data).data.n);
    assert.deepEqual([...kept('odd'), ...kept('even')].sort(), [3, 4, 5, 6]);
    // A fourth session makes room by ending the one used longest ago.
    for (const session of ['a', 'b']) {
        await post(port, session, '{"name":"m","data":{}}');
    }
    assert.deepEqual([...child.messages.queues.keys()].sort(), ['a', 'b', 'even']);
});
