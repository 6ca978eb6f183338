// The web files the child serves: a request path names a file inside the web folder, or nothing.
import { realpath, stat } from 'node:fs/promises';
import { extname, join, sep } from 'node:path';

/**
 * The real path of the file a request path names, or null. "/" is "index.html". A path with a
 * hidden segment (".", "..", ".git"), an empty segment, a backslash or a NUL names nothing, and
 * so does one whose real file (links resolved) lies outside the folder or is not a plain file.
 * @param {string} root the web folder
 * @param {string} requestPath the URL's path, still percent-encoded
 * @returns {Promise<string | null>}
 */
export async function resolveWebFile(root, requestPath) {
    if (typeof requestPath !== 'string' || !requestPath.startsWith('/')) {
        return null;
    }
    const relative = requestPath === '/' ? 'index.html' : requestPath.slice(1);
    const segments = [];
    for (const encoded of relative.split('/')) {
        let segment;
        try {
            segment = decodeURIComponent(encoded);
        } catch {
            return null;
        }
        if (segment === '' || segment.startsWith('.') || /[\\/\0]/.test(segment)) {
            return null;
        }
        segments.push(segment);
    }
    try {
        const realRoot = await realpath(root);
        const real = await realpath(join(realRoot, ...segments));
        if (!real.startsWith(realRoot.endsWith(sep) ? realRoot : realRoot + sep)) {
            return null;
        }
        return (await stat(real)).isFile() ? real : null;
    } catch {
        return null;
    }
}

const mediaTypes = new Map([
    ['.html', 'text/html; charset=utf-8'],
    ['.htm', 'text/html; charset=utf-8'],
    ['.js', 'text/javascript; charset=utf-8'],
    ['.mjs', 'text/javascript; charset=utf-8'],
    ['.css', 'text/css; charset=utf-8'],
    ['.json', 'application/json'],
    ['.map', 'application/json'],
    ['.svg', 'image/svg+xml'],
    ['.png', 'image/png'],
    ['.jpg', 'image/jpeg'],
    ['.jpeg', 'image/jpeg'],
    ['.gif', 'image/gif'],
    ['.webp', 'image/webp'],
    ['.ico', 'image/x-icon'],
    ['.woff2', 'font/woff2'],
    ['.txt', 'text/plain; charset=utf-8'],
    ['.wasm', 'application/wasm'],
]);

/**
 * @param {string} file
 * @returns {string} the Content-Type to serve the file with
 */
export function mediaTypeFor(file) {
    return mediaTypes.get(extname(file).toLowerCase()) ?? 'application/octet-stream';
}
