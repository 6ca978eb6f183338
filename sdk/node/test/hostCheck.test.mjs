// The Host check, as a table and on a listening child: another name for 127.0.0.1 reaches nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { isOwnHost } from '../index.js';
import { goodCode, send, startChild } from './fixture/support.mjs';

test('only the loopback address and localhost with the listener\'s port are the child\'s own', () => {
    const cases = [
        ['127.0.0.1:4000', 4000, 80, true], ['localhost:4000', 4000, 80, true], ['LocalHost:4000', 4000, 80, true],
        ['127.0.0.1:4001', 4000, 80, false], ['127.0.0.1', 4000, 80, false], ['127.0.0.1', 80, 80, true],
        ['localhost', 443, 443, true], ['evil.example:4000', 4000, 80, false], ['127.0.0.1.evil:4000', 4000, 80, false],
        ['[::1]:4000', 4000, 80, false], ['', 4000, 80, false], [undefined, 4000, 80, false],
        ['127.0.0.1:4000 ', 4000, 80, false], ['127.0.0.1:04000', 4000, 80, false],
    ];
    for (const [host, port, defaultPort, own] of cases) {
        assert.equal(isOwnHost(host, port, defaultPort), own, `${host} on ${port}`);
    }
});

test('a request under another name is refused with 403 on every path, posts included', async (t) => {
    const { port } = await startChild(t);
    for (const path of ['/', '/velmorabundle/application', '/velmorabundle/events/s?auth=' + goodCode()]) {
        assert.equal((await send(port, { path, host: `rebound.example:${port}` })).status, 403, path);
    }
    const posted = await send(port, { method: 'POST', path: '/velmorabundle/s', host: `rebound.example:${port}`,
                                      headers: { 'Bundle-Auth': goodCode() }, body: '{}' });
    assert.equal(posted.status, 403);
    assert.equal((await send(port, { method: 'HEAD', host: `localhost:${port}` })).status, 200);
});
