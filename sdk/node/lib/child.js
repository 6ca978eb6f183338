// The child application's side of the bridge in one object: it listens on the ports the host
// gives it, answers the host's readiness and heartbeat checks, takes the host's posts and relays
// them to the page's event stream, and serves the application's web files.
import { EventEmitter } from 'node:events';
import { createServer as createHttpServer } from 'node:http';
import { createServer as createHttpsServer } from 'node:https';
import { timingSafeEqual } from 'node:crypto';
import { open } from 'node:fs/promises';
import { basename } from 'node:path';

import { AuthCheck } from './authCode.js';
import { makeSelfSignedCertificate } from './certificate.js';
import { isOwnHost } from './hostCheck.js';
import { UsageError, parseChildArguments, usageText } from './options.js';
import { SessionMessages } from './sessionMessages.js';
import { mediaTypeFor, resolveWebFile } from './webFiles.js';

// Replies carry whole files as Base64; the page's largest file should still pass.
const largestPost = 256 * 1024 * 1024;
// A reply larger than this waits as a parcel for the page to fetch; the stream announces it.
const largestEvent = 64 * 1024;
// Bodies larger than this are taken in one at a time, chunked or not, so that only one such body
// is in memory.
const largePost = 1024 * 1024;
// How deeply a post may nest objects and arrays: the host's own bound. A deeper value would make
// whatever walks it (JSON.stringify, a listener) recurse past the stack.
const deepest = 256;
// A connection has this long to send its request's headers, and its whole body.
const headersMilliseconds = 10 * 1000;
const requestMilliseconds = 120 * 1000;
// How often Node looks for connections past those bounds; its own 30 seconds would let a head
// take four times its bound.
const serverOptions = { noDelay: true, connectionsCheckingInterval: 1000 };
// A stream with nothing to send writes a comment this often, which also finds gone pages.
const streamIdleMilliseconds = 15000;
// Open event streams; one more ends the oldest.
const defaultStreams = 128;
const loopback = '127.0.0.1';
const prefix = '/velmorabundle/';

/**
 * @typedef {object} ChildOptions
 * @property {string} bundleId the application's bundle identifier: the secret of the codes
 * @property {string} webRoot the folder of the web files
 * @property {string[]} [args] the command line; process.argv after the script by default
 * @property {{ port?: number, securePort?: number }} [ports] ports to use instead of the command
 *     line's (0 lets the system choose one)
 * @property {boolean} [standalone] true (the default): a bad command line ends the program with
 *     status 2, a port that is taken with status 1, and SIGTERM or SIGINT end it; false: listen()
 *     rejects instead and signals are left alone
 * @property {{ key: string | Buffer, cert: string | Buffer }} [certificate] the HTTPS key and
 *     certificate; a self-signed one for 127.0.0.1 is made when absent
 * @property {(request: import('node:http').IncomingMessage,
 *             response: import('node:http').ServerResponse) => boolean | Promise<boolean>} [handler]
 *     the application's own routes: called for every request of the checked host outside
 *     /velmorabundle/, before the web files; true when it answered the request
 * @property {string} [secret] the host's secret of this launch, which its posts carry in
 *     "Bundle-Secret"; VELMORA_BUNDLE_SECRET by default. Without one (a child started by hand),
 *     the one-time code alone admits a post.
 * @property {() => number} [clock] milliseconds since 1970, for the codes
 * @property {{ capacity?: number, byteBudget?: number, totalBytes?: number, sessions?: number,
 *             parcelLife?: number, sessionIdle?: number, streams?: number }} [limits] of what the
 *     child holds: each session's messages (count and bytes), all messages and parcels
 *     together, sessions, a parcel's life and an idle session's (milliseconds), open streams
 */

/**
 * A message the host posted, as the child relays it.
 * @typedef {object} HostPost
 * @property {string} session the page's session identifier
 * @property {'message' | 'systemdata'} kind
 * @property {any} document the posted JSON object: {"name", "data"} for a message
 */

export class Child extends EventEmitter {
    /** @param {ChildOptions} options */
    constructor(options) {
        super();
        if (!options || typeof options.bundleId !== 'string' || options.bundleId === '') {
            throw new TypeError('createChild needs a bundleId');
        }
        if (typeof options.webRoot !== 'string' || options.webRoot === '') {
            throw new TypeError('createChild needs a webRoot folder');
        }
        this.options = { standalone: true, ...options };
        this.auth = new AuthCheck(options.bundleId, options.clock ?? Date.now);
        this.secret = Buffer.from(options.secret ?? process.env.VELMORA_BUNDLE_SECRET ?? '', 'utf8');
        // Ends when the large body that holds its turn has been taken in.
        this.largeTurn = Promise.resolve();
        this.messages = new SessionMessages(options.limits, options.clock);
        this.streamLimit = options.limits?.streams ?? defaultStreams;
        /** @type {{ server: import('node:http').Server, port: number, defaultPort: number }[]} */
        this.listeners = [];
        /** @type {Map<import('node:http').ServerResponse, string>} open streams and their sessions */
        this.streams = new Map();
    }

    /**
     * Starts listening on 127.0.0.1.
     * @returns {Promise<{ port?: number, securePort?: number }>} the ports listened on
     */
    async listen() {
        try {
            return await this.listenOnPorts();
        } catch (error) {
            if (!this.options.standalone) {
                throw error;
            }
            const program = basename(process.argv[1] ?? 'child');
            process.stderr.write(`${program}: ${error.message}\n`);
            if (error instanceof UsageError) {
                process.stderr.write(`${usageText}\n`);
            }
            process.exit(error instanceof UsageError ? 2 : 1);
        }
    }

    async listenOnPorts() {
        const ports = this.options.ports ?? parseChildArguments(this.options.args ?? process.argv.slice(2));
        const result = {};
        if (ports.port !== undefined) {
            result.port = await this.listenOne(createHttpServer(serverOptions), ports.port, 80);
        }
        if (ports.securePort !== undefined) {
            const certificate = this.options.certificate ?? makeSelfSignedCertificate();
            const server = createHttpsServer({ ...serverOptions, ...certificate });
            result.securePort = await this.listenOne(server, ports.securePort, 443);
        }
        if (this.options.standalone) {
            const end = () => this.close().then(() => process.exit(0));
            process.once('SIGTERM', end);
            process.once('SIGINT', end);
        }
        return result;
    }

    listenOne(server, port, defaultPort) {
        return new Promise((resolve, reject) => {
            server.once('error', (error) => {
                reject(error.code === 'EADDRINUSE' ? new Error(`cannot listen on ${loopback}:${port}: it is taken`)
                                                   : error);
            });
            // A connection that never finishes its request holds nothing for long.
            server.headersTimeout = headersMilliseconds;
            server.requestTimeout = requestMilliseconds;
            server.listen(port, loopback, () => {
                const listener = { server, port: server.address().port, defaultPort };
                this.listeners.push(listener);
                server.on('request', (request, response) => {
                    this.handle(listener, request, response).catch((error) => {
                        // Whatever a request makes a handler raise is the request's fault.
                        if (!response.headersSent) {
                            answerText(response, 400, 'the request could not be handled');
                        } else {
                            response.destroy(error);
                        }
                    });
                });
                resolve(listener.port);
            });
        });
    }

    /** Ends every stream and stops listening. */
    async close() {
        for (const stream of this.streams.keys()) {
            stream.end();
        }
        await Promise.all(this.listeners.map(({ server }) => new Promise((resolve) => {
            server.close(() => resolve());
            server.closeAllConnections?.();
        })));
        this.listeners = [];
    }

    async handle(listener, request, response) {
        if (!isOwnHost(request.headers.host, listener.port, listener.defaultPort)) {
            answerText(response, 403, 'unknown host');
            return;
        }
        response.setHeader('X-Content-Type-Options', 'nosniff');
        response.setHeader('Cache-Control', 'no-store');
        // The host then posts a file's content as the reply's raw body.
        response.setHeader('Bundle-Replies', 'bytes');
        // The path as it was sent: a URL parser would fold "/a/../b", which names nothing here.
        const target = request.url ?? '';
        const end = target.search(/[?#]/);
        const path = end < 0 ? target : target.slice(0, end);
        const query = new URLSearchParams(end < 0 ? '' : target.slice(end + 1).replace(/#.*$/, ''));
        if (!path.startsWith('/')) {
            answerText(response, 400, 'bad request');
            return;
        }
        if (path.startsWith(prefix)) {
            this.handleBridge(request, response, path.slice(prefix.length), query);
            return;
        }
        if (this.options.handler && await this.options.handler(request, response)) {
            return;
        }
        if (request.method !== 'GET' && request.method !== 'HEAD') {
            response.setHeader('Allow', 'GET, HEAD');
            answerText(response, 405, 'method not allowed');
            return;
        }
        await this.serveFile(request, response, path);
    }

    handleBridge(request, response, rest, query) {
        const parcel = /^parcels\/([^/]*)\/([0-9a-f]+)$/.exec(rest);
        if (parcel && request.method === 'GET') {
            this.serveParcel(request, response, decodedOrNull(parcel[1]), parcel[2], query);
            return;
        }
        const session = decodedOrNull(rest.startsWith('events/') ? rest.slice('events/'.length) : rest);
        if (session === null || session.includes('/')) {
            answerText(response, 404, 'not found');
        } else if (request.method === 'POST' && !rest.startsWith('events/')) {
            this.receivePost(request, response, session);
        } else if (request.method === 'GET' && rest === 'application') {
            response.setHeader('Content-Type', 'application/json');
            // The page asks for the secret of its codes; the identifier is in the application's
            // own files and no secret from the local user.
            response.end(JSON.stringify({ bundleId: this.options.bundleId }));
        } else if (request.method === 'GET' && rest.startsWith('events/')) {
            this.openStream(request, response, session, query);
        } else {
            answerText(response, 404, 'not found');
        }
    }

    receivePost(request, response, session) {
        const refuse = (text) => {
            response.setHeader('Connection', 'close');
            answerText(response, 401, text);
            request.resume();
        };
        if (this.secret.length > 0 && !sameSecret(request.headers['bundle-secret'], this.secret)) {
            refuse('launch secret missing or wrong');
            return;
        }
        if (!this.auth.accepts(request.headers['bundle-auth'])) {
            refuse('authentication code missing or wrong');
            return;
        }
        const chunks = [];
        let size = 0;
        // The large body's turn, once it holds it; given back when the request is done.
        let turn = null;
        let waiting = false;
        let done = false;
        const letGo = () => {
            done = true;
            turn?.();
            turn = null;
        };
        // A host that goes away while it posts ends only its own request.
        request.on('error', () => {});
        request.on('close', letGo);
        request.on('data', (chunk) => {
            size += chunk.length;
            if (size > largestPost) {
                response.setHeader('Connection', 'close');
                answerText(response, 413, 'the body is too large');
                request.destroy();
                return;
            }
            chunks.push(chunk);
            if (size > largePost && !turn && !waiting) {
                waiting = true;
                request.pause();
                this.takeLargeTurn().then((release) => {
                    waiting = false;
                    if (done) {
                        release();
                        return;
                    }
                    turn = release;
                    request.resume();
                });
            }
        });
        request.on('end', () => {
            try {
                if (size > largestPost) {
                    // answered already
                } else if (request.headers['bundle-reply'] !== undefined && !isSystemData(request)) {
                    this.takeBytesPost(response, session, String(request.headers['bundle-reply']),
                                       Buffer.concat(chunks));
                } else {
                    this.takePost(request, response, session, Buffer.concat(chunks).toString('utf8'));
                }
            } catch {
                if (!response.headersSent) {
                    answerText(response, 400, 'the post could not be handled');
                }
            } finally {
                letGo();
            }
        });
    }

    // Resolves, once every earlier large body has been taken in, with the function that gives
    // the turn to the next one.
    takeLargeTurn() {
        const earlier = this.largeTurn;
        let release;
        const mine = new Promise((resolve) => { release = resolve; });
        this.largeTurn = earlier.then(() => mine);
        return earlier.then(() => release);
    }

    takePost(request, response, session, text) {
        let document;
        try {
            document = JSON.parse(text);
        } catch {
            document = null;
        }
        if (document === null || typeof document !== 'object' || Array.isArray(document)) {
            answerText(response, 400, 'the body is not a JSON object');
            return;
        }
        if (nestsDeeperThan(document, deepest)) {
            answerText(response, 400, `the body nests deeper than ${deepest} levels`);
            return;
        }
        if (!isPlainName(document.name) || !isPlainName(document.id)) {
            answerText(response, 400, 'name and id must be text or numbers');
            return;
        }
        const kind = isSystemData(request) ? 'systemdata' : 'message';
        if (kind === 'message' && text.length > largestEvent) {
            this.keepParcel(session, text, document);
        } else {
            // Raw line breaks in valid JSON text lie between its tokens: without them the
            // text is the same JSON on one line, numbers kept exactly as the host wrote them.
            this.messages.append(session, kind, text.replace(/[\r\n]/g, ''));
        }
        answerText(response, 200, 'ok');
        try {
            this.emit(kind, /** @type {HostPost} */ ({ session, kind, document }));
        } catch (error) {
            // The application's listener failed; the post itself was taken.
            process.stderr.write(`velmorabundle-child: a ${kind} listener failed: ${error?.message ?? error}\n`);
        }
    }

    // A reply posted as bytes: its header holds the envelope without the content, which is the
    // body. The page gets what the same reply in the JSON form would have given it.
    takeBytesPost(response, session, head, bytes) {
        let envelope;
        try {
            envelope = JSON.parse(head);
        } catch {
            envelope = null;
        }
        const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
        if (!isObject(envelope) || nestsDeeperThan(envelope, deepest) || !isPlainName(envelope.name) ||
            !isPlainName(envelope.id) || !isObject(envelope.data ?? {})) {
            answerText(response, 400, "the reply's envelope is not a JSON object");
            return;
        }
        const { data: ignored, ...data } = envelope.data ?? {};
        envelope.data = data;
        if (Math.floor(bytes.length / 3) * 4 + head.length <= largestEvent) {
            const document = { ...envelope, data: { ...data, data: base64Lines(bytes) } };
            this.messages.append(session, 'message', JSON.stringify(document));
        } else {
            const token = this.messages.addParcel(session, bytes, 'application/octet-stream', true);
            const announcement = { name: envelope.name };
            if (envelope.id !== undefined) {
                announcement.id = envelope.id;
            }
            announcement.data = data;
            announcement.parcel = { url: `${prefix}parcels/${encodeURIComponent(session)}/${token}`,
                                    length: bytes.length, type: 'application/octet-stream', member: 'data' };
            this.messages.append(session, 'parcel', JSON.stringify(announcement));
        }
        answerText(response, 200, 'ok');
        // Listeners see the content as the JSON form has it, made only when one reads it.
        const seen = { ...data };
        Object.defineProperty(seen, 'data', { enumerable: true, configurable: true,
                                              get: () => base64Lines(bytes) });
        try {
            this.emit('message', /** @type {HostPost} */ ({ session, kind: 'message',
                                                            document: { ...envelope, data: seen } }));
        } catch (error) {
            // The application's listener failed; the post itself was taken.
            process.stderr.write(`velmorabundle-child: a message listener failed: ${error?.message ?? error}\n`);
        }
    }

    // A large reply waits as a parcel and the stream announces it: a file's Base64 content
    // (the member "data" of "data") as its decoded bytes, any other reply whole.
    keepParcel(session, text, envelope) {
        const data = envelope.data;
        const announcement = { name: envelope.name };
        if (envelope.id !== undefined) {
            announcement.id = envelope.id;
        }
        let parcel;
        if (data && typeof data === 'object' && !Array.isArray(data) && typeof data.data === 'string' &&
            /^[A-Za-z0-9+/=\s]*$/.test(data.data)) {
            const { data: content, ...rest } = data;
            const bytes = Buffer.from(content, 'base64');
            const token = this.messages.addParcel(session, bytes, 'application/octet-stream', true);
            announcement.data = rest;
            parcel = { token, length: bytes.length, type: 'application/octet-stream', member: 'data' };
        } else {
            const token = this.messages.addParcel(session, Buffer.from(text, 'utf8'), 'application/json', false);
            parcel = { token, length: Buffer.byteLength(text, 'utf8'), type: 'application/json' };
        }
        const { token, ...described } = parcel;
        announcement.parcel = { url: `${prefix}parcels/${encodeURIComponent(session)}/${token}`, ...described };
        this.messages.append(session, 'parcel', JSON.stringify(announcement));
    }

    serveParcel(request, response, session, token, query) {
        if (!this.auth.accepts(query.get('auth') ?? request.headers['bundle-auth'])) {
            answerText(response, 401, 'authentication code missing or wrong');
            return;
        }
        const parcel = session === null ? null : this.messages.takeParcel(session, token);
        if (!parcel) {
            answerText(response, 404, 'not found');
            return;
        }
        if (parcel.bytes && query.get('encoding') === 'base64') {
            const text = base64Lines(parcel.content);
            response.writeHead(200, { 'Content-Type': 'text/plain; charset=us-ascii',
                                      'Content-Length': Buffer.byteLength(text) });
            response.end(text);
            return;
        }
        response.writeHead(200, { 'Content-Type': parcel.type, 'Content-Length': parcel.content.length });
        response.end(parcel.content);
    }

    openStream(request, response, session, query) {
        const code = query.get('auth') ?? request.headers['bundle-auth'];
        if (!this.auth.accepts(code)) {
            answerText(response, 401, 'authentication code missing or wrong');
            return;
        }
        // A page that opens a new stream names the last event it has; EventSource's own
        // reconnection sends it as Last-Event-ID.
        const lastId = query.has('after') ? query.get('after') : request.headers['last-event-id'];
        let after = this.messages.resumePoint(lastId);
        let blocked = false;
        response.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-store' });
        // The page reconnects by itself; a second is enough to wait before it does.
        response.write('retry: 1000\n: stream open\n\n');
        const flush = () => {
            if (blocked) {
                return;
            }
            for (const message of this.messages.after(session, after)) {
                after = message.sequence;
                const more = response.write(`id: ${message.eventId}\nevent: ${message.kind}\ndata: ${message.data}\n\n`);
                if (!more) {
                    // A page that reads slowly holds back its messages here, in the kept queue,
                    // rather than in a growing socket buffer.
                    blocked = true;
                    response.once('drain', () => {
                        blocked = false;
                        flush();
                    });
                    break;
                }
            }
            this.messages.markSent(session, after);
        };
        // A new stream of a session ends the session's earlier one.
        const unsubscribe = this.messages.subscribe(session, response, flush);
        const idle = setInterval(() => response.write(': idle\n\n'), streamIdleMilliseconds);
        this.streams.set(response, session);
        if (this.streams.size > this.streamLimit) {
            // The oldest stream of a session the host never posted to goes first: anybody can
            // open streams, but only the page's own session has the host's posts.
            let chosen = null;
            for (const [stream, named] of this.streams) {
                if (!this.messages.hasPosts(named)) {
                    chosen = stream;
                    break;
                }
            }
            (chosen ?? this.streams.keys().next().value).end();
        }
        response.on('close', () => {
            unsubscribe();
            clearInterval(idle);
            this.streams.delete(response);
        });
        flush();
    }

    async serveFile(request, response, path) {
        const file = await resolveWebFile(this.options.webRoot, path);
        if (!file) {
            // The host's readiness poll and heartbeat ask for "/" whatever the page is.
            if (path === '/' && request.method === 'HEAD') {
                response.writeHead(200).end();
                return;
            }
            answerText(response, 404, 'not found');
            return;
        }
        const handle = await open(file, 'r');
        try {
            const { size } = await handle.stat();
            response.writeHead(200, { 'Content-Type': mediaTypeFor(file), 'Content-Length': size });
            if (request.method === 'HEAD') {
                response.end();
                return;
            }
            const stream = handle.createReadStream();
            await new Promise((resolve, reject) => {
                stream.on('error', reject);
                response.on('close', resolve);
                stream.pipe(response);
            });
        } finally {
            await handle.close().catch(() => {});
        }
    }
}

function answerText(response, status, text) {
    response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8' });
    response.end(`${text}\n`);
}

function isSystemData(request) {
    return String(request.headers['bundle-data'] ?? '').toLowerCase() === 'true';
}

// The content as the host writes it: Base64 in lines of 76 characters separated by "\n".
function base64Lines(bytes) {
    return bytes.toString('base64').replace(/(.{76})(?=.)/g, '$1\n');
}

function sameSecret(given, secret) {
    const bytes = Buffer.from(typeof given === 'string' ? given : '', 'utf8');
    return bytes.length === secret.length && timingSafeEqual(bytes, secret);
}

// "name" and "id" are what the page tells messages apart and pairs replies by: text or numbers.
function isPlainName(value) {
    return value === undefined || typeof value === 'string' || typeof value === 'number';
}

// Walked with a list of its own, not by recursion, so that the walk itself cannot run out of stack.
function nestsDeeperThan(value, limit) {
    const pending = [[value, 1]];
    while (pending.length > 0) {
        const [item, depth] = pending.pop();
        if (depth > limit) {
            return true;
        }
        for (const member of Array.isArray(item) ? item : Object.values(item)) {
            if (member !== null && typeof member === 'object') {
                pending.push([member, depth + 1]);
            }
        }
    }
    return false;
}

function decodedOrNull(text) {
    try {
        return decodeURIComponent(text);
    } catch {
        return null;
    }
}

/**
 * The child application's server: `createChild({ bundleId, webRoot }).listen()`.
 * @param {ChildOptions} options
 * @returns {Child}
 */
export function createChild(options) {
    return new Child(options);
}
