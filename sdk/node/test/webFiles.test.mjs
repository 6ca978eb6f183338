// Serving the web folder: what a request path may name, links included.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { resolveWebFile } from '../index.js';
import { scratchFolder, send, startChild } from './fixture/support.mjs';

// web/ with a page, a hidden file, a subfolder, and links that stay inside or lead out of it.
function webFolder(t) {
    const scratch = scratchFolder(t);
    const web = join(scratch, 'web');
    mkdirSync(join(web, 'sub'), { recursive: true });
    mkdirSync(join(scratch, 'outside'));
    writeFileSync(join(web, 'index.html'), '<p>index</p>');
    writeFileSync(join(web, '.env'), 'secret');
    writeFileSync(join(web, 'sub', 'a b.txt'), 'a b');
    writeFileSync(join(scratch, 'secret.txt'), 'secret');
    writeFileSync(join(scratch, 'outside', 'x.txt'), 'secret');
    // A sibling folder whose name starts with the web folder's name.
    mkdirSync(join(scratch, 'web-private'));
    writeFileSync(join(scratch, 'web-private', 'y.txt'), 'secret');
    symlinkSync('sub/a b.txt', join(web, 'inside-link.txt'));
    symlinkSync('../secret.txt', join(web, 'outside-link.txt'));
    symlinkSync('../outside', join(web, 'outside-folder'));
    symlinkSync('../web-private/y.txt', join(web, 'sibling-link.txt'));
    symlinkSync('missing.txt', join(web, 'dangling.txt'));
    return web;
}

const served = [
    ['/', 'index.html'], ['/index.html', 'index.html'], ['/sub/a%20b.txt', 'sub/a b.txt'],
    ['/inside-link.txt', 'sub/a b.txt'],
];
const refused = ['/../secret.txt', '/%2e%2e/secret.txt', '/sub/../index.html', '/./index.html', '/.env',
                 '/%2eenv', '/sub/', '/sub', '//index.html', '/sub%2fa%20b.txt', '/index.html%00',
                 '/outside-link.txt', '/outside-folder/x.txt', '/sibling-link.txt', '/dangling.txt',
                 '/..%5csecret.txt', '/%E0%A4%A', 'index.html', '/missing.html'];

test('a request path names a plain file inside the folder, or nothing', async (t) => {
    const web = webFolder(t);
    for (const [path, file] of served) {
        assert.equal(await resolveWebFile(web, path), join(web, file), path);
    }
    for (const path of refused) {
        assert.equal(await resolveWebFile(web, path), null, path);
    }
});

test('the server sends the files with their types and answers 404 for the rest', async (t) => {
    const web = webFolder(t);
    const { port } = await startChild(t, { webRoot: web });
    const page = await send(port, { path: '/' });
    assert.equal(page.status, 200);
    assert.equal(page.body, '<p>index</p>');
    assert.equal(page.headers['content-type'], 'text/html; charset=utf-8');
    assert.equal(page.headers['x-content-type-options'], 'nosniff');
    for (const path of refused.filter((path) => path.startsWith('/'))) {
        const answer = await send(port, { path });
        assert.equal(answer.status, 404, path);
        assert.doesNotMatch(answer.body, /secret/, path);
    }
    assert.equal((await send(port, { method: 'DELETE', path: '/index.html' })).status, 405);
    const head = await send(port, { method: 'HEAD', path: '/index.html' });
    assert.equal(head.status, 200);
    assert.equal(head.headers['content-length'], '12');
});

test('the host\'s readiness check is answered even before the page has an index', async (t) => {
    const { port } = await startChild(t, { webRoot: scratchFolder(t) });
    assert.equal((await send(port, { method: 'HEAD' })).status, 200);
    assert.equal((await send(port, { method: 'GET' })).status, 404);
});

test('the application\'s own routes come before the files, never before the bridge', async (t) => {
    const web = webFolder(t);
    const handler = (request, response) => {
        if (request.url === '/api/hello' || request.url.startsWith('/velmorabundle/')) {
            response.end('hello');
            return true;
        }
        return false;
    };
    const { port } = await startChild(t, { webRoot: web, handler });
    assert.equal((await send(port, { path: '/api/hello' })).body, 'hello');
    assert.equal((await send(port, { path: '/' })).body, '<p>index</p>');
    assert.equal((await send(port, { method: 'POST', path: '/velmorabundle/s', body: '{}' })).status, 401);
    assert.equal((await send(port, { path: '/api/hello', host: 'evil.example' })).status, 403);
});
