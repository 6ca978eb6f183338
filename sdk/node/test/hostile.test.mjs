// Posts that do not come from the host, or that no host would write: the child's port is open to
// every local user. The child runs as its own process, as the host starts it, so that a post that
// would end it shows; it lives, refuses the bad ones with a 4xx and goes on answering HEAD.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { request as httpRequest } from 'node:http';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:net';

import { goodCode, openStream, send } from './fixture/support.mjs';

const script = new URL('./fixture/server.mjs', import.meta.url).pathname;
const secret = 'a3f1c2e4b5d60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9';
const MiB = 1024 * 1024;

async function freePort() {
    const server = createServer().listen(0, '127.0.0.1');
    await once(server, 'listening');
    const { port } = server.address();
    server.close();
    await once(server, 'close');
    return port;
}

async function startChild(t) {
    const child = spawn(process.execPath, [script, `--port=${await freePort()}`], {
        stdio: ['ignore', 'pipe', 'inherit'], env: { ...process.env, VELMORA_BUNDLE_SECRET: secret },
    });
    let exit = null;
    child.on('exit', (status, signal) => { exit = { status, signal }; });
    t.after(() => child.kill('SIGKILL'));
    let stdout = '';
    const ports = await new Promise((resolve) => {
        child.stdout.on('data', (text) => {
            stdout += text;
            if (stdout.includes('\n')) {
                resolve(JSON.parse(stdout));
            }
        });
    });
    return { child, port: ports.port, exited: () => exit };
}

const nested = (depth) => `${'['.repeat(depth)}0${']'.repeat(depth)}`;
const host = () => ({ 'Bundle-Auth': goodCode(), 'Bundle-Secret': secret });
const post = (port, headers, body, session = 's') =>
    send(port, { method: 'POST', path: `/velmorabundle/${session}`, body,
                 headers: { 'Content-Type': 'application/json', ...headers } });

test('bad posts are refused with a 4xx and the child answers on', async (t) => {
    const { port, exited } = await startChild(t);
    const padding = 'x'.repeat(70 * 1024);
    const envelope = '{"name":"n","data":{}}';
    const cases = [
        ['system data nested 100,000 deep', { ...host(), 'Bundle-Data': 'True' },
         `{"name":"VelmoraBundle","system":${nested(100000)}}`, 400],
        ['a message over 64 KiB with a nested name', host(),
         `{"name":${nested(40000)},"data":{"text":"${padding}"}}`, 400],
        ['a message nested 300 deep', host(), `{"name":"n","data":{"deep":${nested(300)}}}`, 400],
        ['a nested id', host(), '{"name":"n","id":{"a":{"b":[1]}},"data":{}}', 400],
        ['a nested id over 64 KiB', host(), `{"name":"n","id":[1],"data":{"text":"${padding}"}}`, 400],
        ['no secret', { 'Bundle-Auth': goodCode() }, envelope, 401],
        ['a wrong secret', { 'Bundle-Auth': goodCode(), 'Bundle-Secret': '0'.repeat(secret.length) }, envelope, 401],
        ['the secret without a code', { 'Bundle-Secret': secret }, envelope, 401],
        ['the host\'s post', host(), envelope, 200],
        ['the host\'s post with a numbered id', host(), '{"name":"n","id":7,"data":{}}', 200],
    ];
    for (const [what, headers, body, status] of cases) {
        assert.equal((await post(port, headers, body)).status, status, what);
        assert.equal(exited(), null, what);
        assert.equal((await send(port, { method: 'HEAD' })).status, 200, what);
    }
});

// One chunked post whose body is made as it is sent; resolves with the answer's status.
function postChunked(port, headers, size) {
    return new Promise((resolve, reject) => {
        const request = httpRequest({ host: '127.0.0.1', port, method: 'POST', path: '/velmorabundle/s',
                                      headers: { Host: `127.0.0.1:${port}`, 'Content-Type': 'application/json',
                                                 'Transfer-Encoding': 'chunked', ...headers } },
                                    (response) => {
                                        response.resume();
                                        response.on('end', () => resolve(response.statusCode));
                                    });
        request.on('error', reject);
        const piece = Buffer.alloc(MiB, 'x');
        let sent = 0;
        const write = () => {
            while (sent < size) {
                sent += piece.length;
                if (!request.write(piece)) {
                    request.once('drain', write);
                    return;
                }
            }
            request.end();
        };
        write();
    });
}

const peakMemory = (pid) => {
    const line = readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith('VmHWM:'));
    return Number(line.split(/\s+/)[1]) * 1024;
};

test('twenty chunked bodies of 200 MiB at once are taken in one at a time', async (t) => {
    const { child, port, exited } = await startChild(t);
    const statuses = await Promise.all(Array.from({ length: 20 }, () => postChunked(port, host(), 200 * MiB)));
    assert.deepEqual(statuses, Array(20).fill(400)); // not JSON
    assert.equal(exited(), null);
    assert.equal((await send(port, { method: 'HEAD' })).status, 200);
    // One body of 200 MiB as bytes and as text, while it is taken in, and Node's own size.
    const peak = peakMemory(child.pid);
    assert.ok(peak < 3 * 256 * MiB + 128 * MiB, `${Math.round(peak / MiB)} MiB`);
});

// Anybody on the computer can open streams (the code is the public bundle identifier's), but only
// the page knows its session, the one the host posts to: theirs go first when room is needed.
test('streams of other sessions cannot push the page\'s stream out', async (t) => {
    const { port } = await startChild(t);
    const page = await openStream(port, 'page');
    t.after(() => page.close());
    assert.equal((await post(port, { ...host(), 'Bundle-Data': 'True' }, '{"name":"VelmoraBundle"}', 'page')).status,
                 200);
    assert.equal((await page.next()).event, 'systemdata');
    const ended = once(page.response, 'end').then(() => 'the page\'s stream ended');
    const others = [];
    t.after(() => others.forEach((stream) => stream.close()));
    for (let i = 0; i < 140; ++i) {
        const stream = await openStream(port, `other-${i}`);
        others.push(stream);
        assert.equal(stream.status, 200);
    }
    assert.equal((await post(port, host(), '{"name":"n","data":{}}', 'page')).status, 200);
    assert.equal(await Promise.race([page.next().then((event) => event.event), ended]), 'message');
    assert.equal((await send(port, { method: 'HEAD' })).status, 200);
});
