// The child as the host runs it: its command line, a port that is taken, and the end signals.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { once } from 'node:events';

import { send } from './fixture/support.mjs';

const script = new URL('./fixture/server.mjs', import.meta.url).pathname;

function run(args) {
    const child = spawn(process.execPath, [script, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (text) => { stdout += text; });
    child.stderr.on('data', (text) => { stderr += text; });
    const ended = once(child, 'exit').then(([status, signal]) => ({ status, signal, stdout, stderr }));
    const started = new Promise((resolve) => {
        child.stdout.on('data', () => stdout.includes('\n') && resolve(JSON.parse(stdout)));
    });
    return { child, ended, started };
}

async function freePort() {
    const server = createServer().listen(0, '127.0.0.1');
    await once(server, 'listening');
    const { port } = server.address();
    server.close();
    await once(server, 'close');
    return port;
}

test('a command line the host would never write ends the child with status 2', async () => {
    for (const args of [[], ['--port=80', '--verbose'], ['--port=x']]) {
        const { status, stderr } = await run(args).ended;
        assert.equal(status, 2, JSON.stringify(args));
        assert.match(stderr, /usage:/);
    }
});

test('a port that is taken ends the child with status 1', async (t) => {
    const taken = createServer().listen(0, '127.0.0.1');
    await once(taken, 'listening');
    t.after(() => taken.close());
    const { status, stderr } = await run([`--port=${taken.address().port}`]).ended;
    assert.equal(status, 1);
    assert.match(stderr, /taken/);
});

test('the child serves both ports as the host gives them and ends on SIGTERM and SIGINT', async () => {
    for (const signal of ['SIGTERM', 'SIGINT']) {
        const [port, securePort] = [await freePort(), await freePort()];
        const { child, ended, started } = run([`--port=${port}`, `--secureport=${securePort}`]);
        assert.deepEqual(await started, { port, securePort });
        assert.equal((await send(port, { method: 'HEAD' })).status, 200);
        const secure = await send(securePort, { method: 'HEAD', secure: true });
        assert.equal(secure.status, 200);
        // Over HTTPS the Host check takes the secure port.
        assert.equal((await send(securePort, { secure: true, host: `127.0.0.1:${port}` })).status, 403);
        child.kill(signal);
        assert.equal((await ended).status, 0, signal);
    }
});
