// The host's posts: the code check, what counts as a body, and the event stream that relays them
// to the page, with resumption after a reconnect.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { authCodeText, totpCode } from '../index.js';
import { bundleId, goodCode, openStream, post, send, startChild } from './fixture/support.mjs';

test('a post needs a valid code and a JSON object; the page library learns the bundle identifier', async (t) => {
    const { port } = await startChild(t);
    const stale = authCodeText(totpCode(bundleId, Date.now() - 120000));
    const cases = [
        [{}, '{"name":"a","data":{}}', 401],
        [{ 'Bundle-Auth': stale }, '{"name":"a","data":{}}', 401],
        [{ 'Bundle-Auth': 'not a code' }, '{"name":"a","data":{}}', 401],
        [{}, 'not json', 401],
        [null, 'not json', 400],
        [null, '[1,2]', 400],
        [null, 'null', 400],
        [null, '"text"', 400],
        [null, '', 400],
        [null, '{"name":"a","data":{}}', 200],
    ];
    for (const [headers, body, status] of cases) {
        const sent = await send(port, { method: 'POST', path: '/velmorabundle/s', body,
                                        headers: headers ?? { 'Bundle-Auth': goodCode() } });
        assert.equal(sent.status, status, `${JSON.stringify(headers)} ${body}`);
    }
    const application = await send(port, { path: '/velmorabundle/application' });
    assert.deepEqual(JSON.parse(application.body), { bundleId });
    const stream = await openStream(port, 's', { code: stale });
    assert.equal(stream.status, 401);
    stream.close();
});

test('posts reach the session\'s stream in order, system data as its own event, on one line each', async (t) => {
    const { child, port } = await startChild(t);
    const heard = [];
    child.on('message', (posted) => heard.push(posted));
    const stream = await openStream(port, 'page-1');
    t.after(() => stream.close());
    assert.equal(stream.status, 200);
    assert.match(stream.headers['content-type'], /^text\/event-stream/);
    assert.equal((await post(port, 'page-1', '{"name":"VelmoraBundle","version":1}', { 'Bundle-Data': 'True' })).status, 200);
    // Written over several lines by the host, with a number beyond what a double holds exactly.
    assert.equal((await post(port, 'page-1', '{\n  "name": "internal_fileRead",\r\n  "data": {"length": 12345678901234567890, "text": "a\\nb"}\n}')).status, 200);
    assert.equal((await post(port, 'other', '{"name":"elsewhere","data":{}}')).status, 200);
    const first = await stream.next();
    assert.equal(first.event, 'systemdata');
    assert.deepEqual(JSON.parse(first.data), { name: 'VelmoraBundle', version: 1 });
    const second = await stream.next();
    assert.equal(second.event, 'message');
    assert.equal(second.data, '{  "name": "internal_fileRead",  "data": {"length": 12345678901234567890, "text": "a\\nb"}}');
    assert.notEqual(first.id, second.id);
    assert.deepEqual(heard.map((posted) => [posted.session, posted.document.name]),
                     [['page-1', 'internal_fileRead'], ['other', 'elsewhere']]);
});

test('a stream that reconnects with its last id gets what it missed, in order', async (t) => {
    const { port } = await startChild(t);
    for (const n of [1, 2, 3]) {
        await post(port, 's', JSON.stringify({ name: 'm', data: { n } }));
    }
    const first = await openStream(port, 's');
    const received = [await first.next(), await first.next()];
    first.close();
    await post(port, 's', JSON.stringify({ name: 'm', data: { n: 4 } }));
    const numbers = async (stream, count) => {
        const found = [];
        for (let i = 0; i < count; ++i) {
            found.push(JSON.parse((await stream.next()).data).data.n);
        }
        stream.close();
        return found;
    };
    // After the second event: by the library's query parameter, and by EventSource's own header.
    assert.deepEqual(await numbers(await openStream(port, 's', { after: received[1].id }), 2), [3, 4]);
    assert.deepEqual(await numbers(await openStream(port, 's', { lastEventId: received[0].id }), 3), [2, 3, 4]);
    // An id this child never gave (an earlier run's, or none) starts from the first kept message.
    const foreign = received[1].id.replace(/^[0-9a-f]+/, '0000000000000000');
    for (const after of [foreign, '', 'garbage', `${received[1].id}x`]) {
        assert.deepEqual(await numbers(await openStream(port, 's', { after }), 1), [1], after);
    }
});

test('a session keeps its newest messages, and lets go of sent ones beyond its byte budget', async (t) => {
    const { port } = await startChild(t, { limits: { capacity: 3, byteBudget: 100 } });
    for (const n of [1, 2, 3, 4, 5]) {
        await post(port, 'kept', JSON.stringify({ name: 'm', data: { n } }));
    }
    const stream = await openStream(port, 'kept');
    const numbers = [];
    for (let i = 0; i < 3; ++i) {
        numbers.push(JSON.parse((await stream.next()).data).data.n);
    }
    assert.deepEqual(numbers, [3, 4, 5]);
    stream.close();
    // Three sent messages of 60 bytes each: beyond 100 bytes only the newest stays.
    const big = (n) => JSON.stringify({ name: 'm', data: { n, pad: 'x'.repeat(30) } });
    const live = await openStream(port, 'budget');
    for (const n of [1, 2, 3]) {
        await post(port, 'budget', big(n));
        assert.equal(JSON.parse((await live.next()).data).data.n, n);
    }
    live.close();
    const again = await openStream(port, 'budget');
    assert.equal(JSON.parse((await again.next()).data).data.n, 3);
    again.close();
});

test('a post cut off half way ends only itself', async (t) => {
    const { port } = await startChild(t);
    const { connect } = await import('node:net');
    const socket = connect(port, '127.0.0.1');
    await new Promise((resolve) => socket.on('connect', resolve));
    socket.write(`POST /velmorabundle/s HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nBundle-Auth: ${goodCode()}\r\n` +
                 'Content-Type: application/json\r\nContent-Length: 100000\r\n\r\n{"name": "cut');
    socket.destroy();
    await new Promise((resolve) => socket.on('close', resolve));
    assert.equal((await send(port, { method: 'HEAD' })).status, 200);
    assert.equal((await post(port, 's', '{"name":"whole","data":{}}')).status, 200);
});
