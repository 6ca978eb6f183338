// velmorabundle.js: the page's side of the VelmoraBundle bridge (docs/page-bridge.md).
//
//   import { connect } from '/velmorabundle.js';
//   const bundle = await connect();
//   const reply = await bundle.messageDialog({ title: 'Hello', message: 'Saved.' });
//
// The page sends bridge messages to the host through window.velmoraBundle.request; the host
// never answers there. Its replies reach the child application, which streams them to the page
// as Server-Sent Events; this module pairs them with the requests by the "id" that each request
// carries and the host echoes (a reply without one goes to the oldest open request of its name).
// A large reply is only announced on the stream; its body is fetched from the child.

const dialogNames = ['internal_messageDialog', 'internal_fileSelect', 'internal_fileSaveDialog',
                     'internal_folderSelect'];
const sessionKey = 'velmoraBundle.sessionId';
const lastEventKey = 'velmoraBundle.lastEventId';
const systemDataKey = 'velmoraBundle.systemData';
const reconnectDelay = 1000;
const timeStep = 30;

// ---- the shapes of messages and replies ------------------------------------------------------

/**
 * The host's description of itself and the system, posted once per session.
 * @typedef {object} SystemData
 * @property {string} name "VelmoraBundle"
 * @property {number} version the host library's version
 * @property {number} orvoVersionNumber the version of the toolkit the host is built with
 * @property {string} orvoVersionString the same as a release label
 * @property {{ platform: number, versionMajor: number, versionMinor: number, versionPatch: number,
 *              versionBuild: string, versionString: string, cpu: number, arch: number }} system
 */

/**
 * A button of a message dialog; a member left out takes its default.
 * @typedef {object} DialogButton
 * @property {string} [caption] "OK"
 * @property {boolean} [default] true: Enter presses it
 * @property {boolean} [cancel] false: Escape presses it
 * @property {boolean} [visible] true
 */

/**
 * @typedef {object} MessageDialogOptions
 * @property {string} [title]
 * @property {string} [message]
 * @property {string} [explanation] the smaller text under the message
 * @property {number} [icon] -1 none, 0 note, 1 caution, 2 stop, 3 question
 * @property {DialogButton} [actionButton]
 * @property {DialogButton} [cancelButton]
 * @property {DialogButton} [alternateButton]
 */

/**
 * @typedef {object} MessageDialogReply
 * @property {string} id the request's id
 * @property {0 | 1 | 2} button 0 action (or no button), 1 cancel, 2 alternate
 */

/**
 * What the file, save and folder dialogs show; an empty text shows GTK's own.
 * @typedef {object} ChooserOptions
 * @property {string} [title]
 * @property {string} [actionButtonCaption]
 * @property {string} [cancelButtonCaption]
 * @property {string} [promptText] a line of text in the dialog
 * @property {string} [filter] "Description|pattern;pattern|…", for example "Images|*.png;*.jpg|All files|*"
 * @property {boolean} [followAlias] true: a chosen link is reported as the file it leads to
 */

/**
 * @typedef {ChooserOptions & { allowMultipleSelections?: boolean }} FileSelectOptions
 */

/**
 * @typedef {object} FileSelectReply
 * @property {string} id
 * @property {boolean} result false when the dialog was cancelled
 * @property {string[]} paths full native paths, in the dialog's order
 */

/**
 * @typedef {ChooserOptions & { suggestedFilename?: string, data?: string }} FileSaveDialogOptions
 * "data": Base64 content that the host writes into the chosen file
 */

/**
 * @typedef {object} FileSaveDialogReply
 * @property {string} id
 * @property {string} [path] the chosen file
 * @property {boolean} [result] with "data": whether it was written; false when cancelled
 * @property {number} [errorNumber] the errno value of a failed write
 * @property {string} [errorMessage]
 */

/**
 * @typedef {object} FolderSelectReply
 * @property {string} id
 * @property {string} [path] the chosen folder; absent when cancelled
 */

/**
 * @typedef {object} FileReadReply
 * @property {string} path the path as the request gave it
 * @property {boolean} result true when the whole file was read
 * @property {string} [actualPath] the native path of the file, once it could be opened
 * @property {string} [data] the content: Base64 in lines of 76 characters
 * @property {number} [errorNumber]
 * @property {string} [errorMessage]
 */

/**
 * @typedef {Omit<FileReadReply, 'data'> & { data?: ArrayBuffer }} FileReadBytesReply
 */

/**
 * @typedef {object} FileSaveReply
 * @property {string} path the path used
 * @property {boolean} result true when the content was written
 * @property {string} [actualPath]
 * @property {number} [errorNumber]
 * @property {string} [errorMessage]
 */

/**
 * One child of a folder.
 * @typedef {object} DirectoryEntry
 * @property {string} path quoted for a POSIX shell where needed
 * @property {string} name
 * @property {boolean} isFolder
 * @property {number} length bytes; 0 for folders
 * @property {string} creationDateTime ISO 8601 local time with offset
 * @property {string} modificationDateTime
 * @property {boolean} isReadable
 * @property {boolean} isWriteable
 * @property {string} nativePath
 * @property {string} owner user name, or the numeric id
 * @property {number} permissions the nine POSIX bits
 * @property {string} type the MIME type
 */

/**
 * "path" and "children", or no member at all after an input/output error.
 * @typedef {object} DirectoryListingReply
 * @property {string} [path]
 * @property {DirectoryEntry[]} [children]
 */

/**
 * @typedef {{ result: true, value: string } | { result: false }} BarcodeReply
 */

/**
 * @typedef {'close' | 'minimize' | 'maximize' | 'restore' | 'hide' | 'show'} WindowCommandName
 * @typedef {WindowCommandName | Capitalize<WindowCommandName> | Uppercase<WindowCommandName>} WindowCommand
 */

/**
 * @typedef {object} RequestOptions
 * @property {number} [timeout] milliseconds after which the request's promise rejects
 */

/**
 * @typedef {object} ConnectOptions
 * @property {string} [bundleId] the secret of the codes; asked of the child when absent
 */

/**
 * Called for each message of a name: its data and its name as the host wrote it.
 * @callback MessageListener
 * @param {any} data
 * @param {string} name
 * @returns {void}
 */

/**
 * What the host gives the page.
 * @typedef {{ request: (method: string, ...parameters: string[]) => Promise<string> }} HostBridge
 */

/**
 * An open request, waiting for its reply.
 * @typedef {object} Waiting
 * @property {string} key the lower-case name
 * @property {boolean} bytes whether a file's content is wanted as bytes
 * @property {(data: any) => void} resolve
 * @property {(error: Error) => void} reject
 */

/** @returns {HostBridge | undefined} */
function hostBridge() {
    return /** @type {{ velmoraBundle?: HostBridge }} */ (/** @type {unknown} */ (window)).velmoraBundle;
}

// ---- authentication codes --------------------------------------------------------------------

/**
 * The code of a moment, by RFC 6238: HMAC-SHA1 over the 30-second step counter, 6 digits.
 * @param {string} secret the bundle identifier
 * @param {number} [moment] milliseconds since 1970; now by default
 * @returns {Promise<number>}
 */
export async function totpCode(secret, moment = Date.now()) {
    const counter = Math.floor(moment / 1000 / timeStep);
    const message = new Uint8Array(8);
    let rest = counter;
    for (let i = 7; i >= 0; --i) {
        message[i] = rest % 256;
        rest = Math.floor(rest / 256);
    }
    const digest = await hmacSha1(new TextEncoder().encode(secret), message);
    const offset = digest[digest.length - 1] & 0x0f;
    const number = ((digest[offset] & 0x7f) * 2 ** 24) + (digest[offset + 1] << 16) +
                   (digest[offset + 2] << 8) + digest[offset + 3];
    return number % 1000000;
}

/**
 * The code as the bridge writes it: the decimal digits, each as the two hex digits of its
 * character code (123 becomes "313233").
 * @param {number} code
 * @returns {string}
 */
export function authCodeText(code) {
    return Array.from(String(code), (digit) => digit.charCodeAt(0).toString(16).padStart(2, '0')).join('');
}

/**
 * @param {Uint8Array} keyBytes
 * @param {Uint8Array} message
 * @returns {Promise<Uint8Array>}
 */
async function hmacSha1(keyBytes, message) {
    if (globalThis.crypto && crypto.subtle) {
        const key = await crypto.subtle.importKey('raw', keyBytes, { name: 'HMAC', hash: 'SHA-1' }, false,
                                                  ['sign']);
        return new Uint8Array(await crypto.subtle.sign('HMAC', key, message));
    }
    return hmacSha1Plain(keyBytes, message);
}

// WebCrypto exists only in secure contexts; a page served over plain HTTP under another name
// than the loopback address has none, so the digest is also computed here.
/**
 * @param {Uint8Array} key
 * @param {Uint8Array} message
 * @returns {Uint8Array}
 */
function hmacSha1Plain(key, message) {
    const block = 64;
    if (key.length > block) {
        key = sha1(key);
    }
    const inner = new Uint8Array(block + message.length);
    const outer = new Uint8Array(block + 20);
    for (let i = 0; i < block; ++i) {
        const byte = i < key.length ? key[i] : 0;
        inner[i] = byte ^ 0x36;
        outer[i] = byte ^ 0x5c;
    }
    inner.set(message, block);
    outer.set(sha1(inner), block);
    return sha1(outer);
}

/**
 * @param {Uint8Array} bytes
 * @returns {Uint8Array}
 */
function sha1(bytes) {
    const length = bytes.length;
    const padded = new Uint8Array(Math.ceil((length + 9) / 64) * 64);
    padded.set(bytes);
    padded[length] = 0x80;
    const view = new DataView(padded.buffer);
    view.setUint32(padded.length - 8, Math.floor(length / 0x20000000));
    view.setUint32(padded.length - 4, (length * 8) >>> 0);
    const h = [0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0];
    const w = new Uint32Array(80);
    const rotate = (/** @type {number} */ x, /** @type {number} */ n) => (x << n) | (x >>> (32 - n));
    for (let chunk = 0; chunk < padded.length; chunk += 64) {
        for (let i = 0; i < 16; ++i) {
            w[i] = view.getUint32(chunk + i * 4);
        }
        for (let i = 16; i < 80; ++i) {
            w[i] = rotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        }
        let [a, b, c, d, e] = h;
        for (let i = 0; i < 80; ++i) {
            let f, k;
            if (i < 20) {
                f = (b & c) | (~b & d); k = 0x5a827999;
            } else if (i < 40) {
                f = b ^ c ^ d; k = 0x6ed9eba1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d); k = 0x8f1bbcdc;
            } else {
                f = b ^ c ^ d; k = 0xca62c1d6;
            }
            const t = (rotate(a, 5) + f + e + k + w[i]) >>> 0;
            e = d; d = c; c = rotate(b, 30) >>> 0; b = a; a = t;
        }
        h[0] = (h[0] + a) >>> 0; h[1] = (h[1] + b) >>> 0; h[2] = (h[2] + c) >>> 0;
        h[3] = (h[3] + d) >>> 0; h[4] = (h[4] + e) >>> 0;
    }
    const digest = new Uint8Array(20);
    const out = new DataView(digest.buffer);
    h.forEach((value, i) => out.setUint32(i * 4, value));
    return digest;
}

// ---- Base64 ------------------------------------------------------------------------------------

// The engine's own coder where it has one (JavaScriptCore has; Node 20 has not): a file of
// megabytes is then one native pass instead of a call per character. Its decoder skips the
// white space of the host's line breaks itself.
/** @type {{ fromBase64?: (text: string) => Uint8Array, prototype: { toBase64?: () => string } }} */
const nativeBase64 = /** @type {any} */ (Uint8Array);

/**
 * @param {Uint8Array} bytes
 * @returns {string} Base64 without line breaks
 */
export function bytesToBase64(bytes) {
    if (nativeBase64.prototype.toBase64) {
        return /** @type {any} */ (bytes).toBase64();
    }
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
        text += String.fromCharCode.apply(null, Array.from(bytes.subarray(i, i + 0x8000)));
    }
    return btoa(text);
}

/**
 * Line breaks, as in the host's file replies, are allowed.
 * @param {string} base64
 * @returns {Uint8Array}
 */
export function base64ToBytes(base64) {
    if (nativeBase64.fromBase64) {
        return nativeBase64.fromBase64(String(base64));
    }
    const text = atob(String(base64).replace(/\s+/g, ''));
    return Uint8Array.from(text, (c) => c.charCodeAt(0));
}

/**
 * The text's UTF-8 bytes in Base64.
 * @param {string} text
 * @returns {string}
 */
export const textToBase64 = (text) => bytesToBase64(new TextEncoder().encode(text));
/**
 * The text whose UTF-8 bytes the Base64 holds.
 * @param {string} base64
 * @returns {string}
 */
export const base64ToText = (base64) => new TextDecoder().decode(base64ToBytes(base64));

// ---- the bridge ----------------------------------------------------------------------------------

/**
 * @param {number} bytes
 * @returns {string}
 */
function randomHex(bytes) {
    const values = crypto.getRandomValues(new Uint8Array(bytes));
    return Array.from(values, (v) => v.toString(16).padStart(2, '0')).join('');
}

/** @returns {Storage | null} */
function storage() {
    try {
        return window.sessionStorage;
    } catch (error) {
        return null; // storage switched off: every load is a new session
    }
}

/** Host messages kept until the page listens for them (see Bridge.held). */
const heldUntilListened = new Set(['internal_opened']);

/** The page's connection to the host; `connect()` makes it. */
export class Bridge {
    /**
     * Use connect() rather than this constructor.
     * @param {string} bundleId
     * @param {string} sessionId
     */
    constructor(bundleId, sessionId) {
        this.bundleId = bundleId;
        this.sessionId = sessionId;
        /** @type {Map<string, Set<MessageListener>>} */
        this.listeners = new Map();
        /** @type {Map<string, Waiting[]>} */
        this.waitingByName = new Map();
        /** @type {Map<string, Waiting>} */
        this.waitingById = new Map();
        this.nextId = 1;
        this.idPrefix = randomHex(4);
        /** @type {Promise<void>} */
        this.sending = Promise.resolve();
        this.codeCache = { step: -1, text: '' };
        /** @type {EventSource | null} */
        this.stream = null;
        this.closed = false;
        /** @type {Promise<void> | undefined} */
        this.incoming = undefined;
        /** @type {() => void} */
        this.streamOpened = () => {};
        // The last event the page has, also kept in sessionStorage so that a reload resumes.
        this.lastEventId = storage()?.getItem(lastEventKey) || '';
        const kept = storage()?.getItem(systemDataKey);
        /** @type {SystemData | null} */
        this.systemDataValue = kept ? JSON.parse(kept) : null;
        /** @type {((data: SystemData) => void)[]} */
        this.systemDataWaiters = [];
        /**
         * Messages the host may send before the page listens (what the application was opened
         * with comes right after the session's announcement), kept for the first listener.
         * @type {Map<string, {data: any, name: string}[]>}
         */
        this.held = new Map();
    }

    /**
     * The host's description of itself and the system ({"name", "version", "system": {…}}); it
     * is posted once, when the host first hears of the session, and kept across page reloads.
     * @returns {Promise<SystemData>}
     */
    systemData() {
        if (this.systemDataValue) {
            return Promise.resolve(this.systemDataValue);
        }
        return new Promise((resolve) => this.systemDataWaiters.push(resolve));
    }

    /**
     * Calls listener(data, name) for every message of that name ('*' for every message,
     * 'systemdata' for the system data), replies included.
     * @param {string} name
     * @param {MessageListener} listener
     * @returns {() => void} unsubscribes
     */
    on(name, listener) {
        const key = name === '*' ? '*' : name.toLowerCase();
        let set = this.listeners.get(key);
        if (!set) {
            set = new Set();
            this.listeners.set(key, set);
        }
        set.add(listener);
        const held = this.held.get(key);
        if (held) {
            this.held.delete(key);
            queueMicrotask(() => {
                for (const { data, name: heldName } of held) {
                    this.notify(key, data, heldName);
                }
            });
        }
        return () => { set?.delete(listener); };
    }

    /**
     * Sends a bridge message that has no reply. Resolves once the host has taken the request.
     * @param {string} name
     * @param {object} [payload]
     * @param {string} [id] the request's id, which the host echoes in its reply
     * @returns {Promise<void>}
     */
    send(name, payload = {}, id = undefined) {
        const job = this.sending.then(async () => {
            const host = hostBridge();
            if (!host || typeof host.request !== 'function') {
                throw new Error('This page is not shown by the VelmoraBundle host.');
            }
            const envelope = JSON.stringify(id === undefined ? { method: name, parameters: payload }
                                                             : { method: name, parameters: payload, id });
            await host.request(await this.currentCode(), envelope);
        });
        // A failed send must not stop the ones after it.
        this.sending = job.catch(() => {});
        return job;
    }

    // Sends a bridge message and resolves with the data of its reply: the reply that carries
    // this request's "id" (from a host that does not echo ids: the next reply of the same name).
    // options.timeout (milliseconds) rejects the promise when no reply has come by then;
    // options.bytes asks for a file's content as an ArrayBuffer instead of Base64 text.
    /**
     * Sends a bridge message and resolves with the data of its reply.
     * @template [T=any] the reply's data
     * @param {string} name
     * @param {object} [payload]
     * @param {RequestOptions & { bytes?: boolean }} [options]
     * @returns {Promise<T>}
     */
    request(name, payload = {}, options = {}) {
        const id = `${this.idPrefix}-${this.nextId++}`;
        const key = name.toLowerCase();
        if (dialogNames.includes(name)) {
            payload = { ...payload, sessionId: this.sessionId, id };
        }
        /** @type {ReturnType<typeof setTimeout> | undefined} */
        let timer = undefined;
        const reply = new Promise((resolve, reject) => {
            /** @type {Waiting} */
            const waiting = {
                key,
                bytes: Boolean(options.bytes),
                resolve: (data) => { forget(); resolve(data); },
                reject: (error) => { forget(); reject(error); },
            };
            const forget = () => {
                clearTimeout(timer);
                this.waitingById.delete(id);
                const queue = this.waitingByName.get(key);
                const at = queue ? queue.indexOf(waiting) : -1;
                if (queue && at >= 0) {
                    queue.splice(at, 1);
                }
            };
            this.waitingById.set(id, waiting);
            const queue = this.waitingByName.get(key) ?? [];
            this.waitingByName.set(key, queue);
            queue.push(waiting);
            if (options.timeout !== undefined) {
                timer = setTimeout(() => waiting.reject(new Error(
                    `No reply to "${name}" within ${options.timeout} ms.`)), options.timeout);
            }
            this.send(name, payload, id).catch((error) => waiting.reject(error));
        });
        return reply;
    }

    // ---- the host's messages, one method each ----

    // The last argument of each, options, is that of request(): { timeout } in milliseconds.

    /**
     * Shows a message dialog of its own, modal.
     * @param {MessageDialogOptions} [options]
     * @param {RequestOptions} [more]
     * @returns {Promise<MessageDialogReply>}
     */
    messageDialog(options = {}, more = {}) { return this.request('internal_messageDialog', options, more); }
    /**
     * The open-file dialog.
     * @param {FileSelectOptions} [options]
     * @param {RequestOptions} [more]
     * @returns {Promise<FileSelectReply>}
     */
    fileSelect(options = {}, more = {}) { return this.request('internal_fileSelect', options, more); }
    /**
     * The save dialog; with "data" the host writes it into the chosen file.
     * @param {FileSaveDialogOptions} [options]
     * @param {RequestOptions} [more]
     * @returns {Promise<FileSaveDialogReply>}
     */
    fileSaveDialog(options = {}, more = {}) { return this.request('internal_fileSaveDialog', options, more); }
    /**
     * The folder dialog.
     * @param {ChooserOptions} [options]
     * @param {RequestOptions} [more]
     * @returns {Promise<FolderSelectReply>}
     */
    folderSelect(options = {}, more = {}) { return this.request('internal_folderSelect', options, more); }
    /**
     * Reads a whole file; the path may start with a placeholder such as "{documents}".
     * @param {string} path
     * @param {RequestOptions} [options]
     * @returns {Promise<FileReadReply>}
     */
    fileRead(path, options = {}) { return this.request('internal_fileRead', { path }, options); }
    /**
     * As fileRead, but "data" is the file's content as an ArrayBuffer.
     * @param {string} path
     * @param {RequestOptions} [options]
     * @returns {Promise<FileReadBytesReply>}
     */
    async fileReadBytes(path, options = {}) {
        const reply = await this.request('internal_fileRead', { path }, { ...options, bytes: true });
        if (typeof reply.data === 'string') {
            const bytes = base64ToBytes(reply.data);
            // The engine's decoder gives a buffer of its own, which needs no copy.
            const whole = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength;
            const end = bytes.byteOffset + bytes.byteLength;
            return { ...reply, data: whole ? bytes.buffer : bytes.buffer.slice(bytes.byteOffset, end) };
        }
        return reply;
    }
    /**
     * Replaces the whole file with the content; no folders are made.
     * @param {string} path
     * @param {string} base64Data
     * @param {RequestOptions} [options]
     * @returns {Promise<FileSaveReply>}
     */
    fileSave(path, base64Data, options = {}) {
        return this.request('internal_fileSave', { sessionId: this.sessionId, path, data: base64Data }, options);
    }
    /**
     * @param {string} path
     * @param {RequestOptions} [options]
     * @returns {Promise<DirectoryListingReply>}
     */
    directoryListing(path, options = {}) { return this.request('internal_directoryListing', { path }, options); }
    /**
     * The stored value of a setting, or the default.
     * @param {string} name
     * @param {string | number | boolean} [defaultValue]
     * @param {RequestOptions} [options]
     * @returns {Promise<string>}
     */
    async settingRead(name, defaultValue = '', options = {}) {
        return (await this.request('internal_settingRead', { name, value: String(defaultValue) }, options)).value;
    }
    /**
     * Stores a setting (as text); it has no reply.
     * @param {string} name
     * @param {string | number | boolean} value
     * @returns {Promise<void>}
     */
    settingWrite(name, value) { return this.send('internal_settingWrite', { name, value: String(value) }); }
    /**
     * Acts on the host's window.
     * @param {WindowCommand} command
     * @returns {Promise<void>}
     */
    windowMessage(command) { return this.send('internal_windowMessage', { value: command }); }
    /**
     * Marks unsaved changes: while true, the window asks before it closes.
     * @param {boolean} modified
     * @returns {Promise<void>}
     */
    windowChanged(modified) { return this.send('internal_windowChanged', { value: Boolean(modified) }); }
    /**
     * Ends the application with the exit code.
     * @param {number} [exitCode]
     * @returns {Promise<void>}
     */
    quit(exitCode = 0) { return this.send('internal_quit', { value: exitCode }); }
    /**
     * Scans a barcode with the demo's scanner.
     * @param {RequestOptions} [options]
     * @returns {Promise<BarcodeReply>}
     */
    barcode(options = {}) { return this.request('barcode', {}, options); }

    /**
     * Ends the stream; open requests stay unanswered.
     * @returns {void}
     */
    close() {
        this.closed = true;
        if (this.stream) {
            this.stream.close();
        }
    }

    // ---- internals ----

    /**
     * @returns {Promise<string>}
     * @private
     */
    async currentCode() {
        const step = Math.floor(Date.now() / 1000 / timeStep);
        if (this.codeCache.step !== step) {
            this.codeCache = { step, text: authCodeText(await totpCode(this.bundleId)) };
        }
        return this.codeCache.text;
    }

    // The stream's address carries a fresh code, so a new stream is opened for every
    // reconnection instead of EventSource's own, which would reuse a stale one.
    /**
     * Opens the event stream, and opens it anew after it broke; connect() calls it.
     * @returns {Promise<void>}
     */
    async openStream() {
        /** @type {Promise<void>} */
        const opened = new Promise((resolve) => { this.streamOpened = resolve; });
        const connectOnce = async () => {
            if (this.closed) {
                return;
            }
            const after = this.lastEventId;
            const url = `/velmorabundle/events/${encodeURIComponent(this.sessionId)}` +
                        `?auth=${await this.currentCode()}&after=${encodeURIComponent(after)}`;
            const stream = new EventSource(url);
            this.stream = stream;
            stream.onopen = () => this.streamOpened();
            const take = (/** @type {string} */ kind) => (/** @type {MessageEvent} */ event) => {
                this.lastEventId = event.lastEventId;
                storage()?.setItem(lastEventKey, event.lastEventId);
                let document;
                try {
                    document = JSON.parse(event.data);
                } catch (error) {
                    return;
                }
                this.receivedEvent(kind, document);
            };
            stream.addEventListener('systemdata', take('systemdata'));
            stream.addEventListener('message', take('message'));
            stream.addEventListener('parcel', take('parcel'));
            stream.onerror = () => {
                stream.close();
                setTimeout(connectOnce, reconnectDelay);
            };
        };
        await connectOnce();
        return opened;
    }

    // Events are handled in the order they came, also while a parcel before them is fetched.
    /**
     * @param {string} kind
     * @param {any} document
     * @returns {Promise<void>}
     * @private
     */
    receivedEvent(kind, document) {
        const handle = () => {
            if (kind === 'systemdata') {
                this.receivedSystemData(document);
            } else if (kind === 'parcel') {
                return this.receivedParcel(document);
            } else {
                this.receivedMessage(document);
            }
            return undefined;
        };
        this.incoming = (this.incoming || Promise.resolve()).then(handle).catch((error) => console.error(error));
        return this.incoming;
    }

    // A large reply: the announcement names the address of its body, fetched here once. A file's
    // content comes as bytes; as Base64 text (the host's own form) for a request that wants text.
    /**
     * @param {any} announcement
     * @returns {Promise<void>}
     * @private
     */
    async receivedParcel(announcement) {
        const parcel = announcement.parcel || {};
        const waiting = this.waitingFor(announcement);
        const url = `${parcel.url}?auth=${await this.currentCode()}`;
        try {
            if (!parcel.member) {
                const answer = await fetch(url, { cache: 'no-store' });
                if (!answer.ok) {
                    throw new Error(`The reply "${announcement.name}" could not be fetched (${answer.status}).`);
                }
                this.receivedMessage(await answer.json());
                return;
            }
            const bytes = waiting && waiting.bytes;
            const answer = await fetch(bytes ? url : `${url}&encoding=base64`, { cache: 'no-store' });
            if (!answer.ok) {
                throw new Error(`The reply "${announcement.name}" could not be fetched (${answer.status}).`);
            }
            /** @type {Record<string, any>} */
            const data = { ...(announcement.data || {}) };
            data[parcel.member] = bytes ? await answer.arrayBuffer() : await answer.text();
            this.receivedMessage({ name: announcement.name, id: announcement.id, data });
        } catch (error) {
            if (waiting) {
                waiting.reject(error instanceof Error ? error : new Error(String(error)));
            } else {
                throw error;
            }
        }
    }

    // The open request that a reply answers: by its "id"; for a reply without one, by the dialog
    // "id" in its data, or else the oldest open request of its name.
    /**
     * @param {any} envelope
     * @returns {Waiting | undefined}
     * @private
     */
    waitingFor(envelope) {
        const key = String(envelope.name).toLowerCase();
        if (envelope.id !== undefined && envelope.id !== null) {
            return this.waitingById.get(String(envelope.id));
        }
        if (dialogNames.some((dialog) => dialog.toLowerCase() === key)) {
            return this.waitingById.get(String((envelope.data || {}).id));
        }
        const queue = this.waitingByName.get(key);
        return queue && queue.length > 0 ? queue[0] : undefined;
    }

    /**
     * @param {SystemData} document
     * @private
     */
    receivedSystemData(document) {
        this.systemDataValue = document;
        storage()?.setItem(systemDataKey, JSON.stringify(document));
        this.systemDataWaiters.splice(0).forEach((resolve) => resolve(document));
        this.notify('systemdata', document);
    }

    /**
     * @param {any} envelope
     * @private
     */
    receivedMessage(envelope) {
        if (!envelope || typeof envelope.name !== 'string') {
            return;
        }
        const name = envelope.name;
        const data = envelope.data ?? {};
        const key = name.toLowerCase();
        const waiting = this.waitingFor(envelope);
        if (waiting && waiting.key === key) {
            waiting.resolve(data);
        }
        this.notify(key, data, name);
    }

    /**
     * @param {string} key
     * @param {any} data
     * @param {string} [name]
     * @private
     */
    notify(key, data, name = key) {
        if (heldUntilListened.has(key) && !this.listeners.get(key)?.size) {
            const held = this.held.get(key) || [];
            held.push({ data, name });
            this.held.set(key, held);
        }
        for (const set of [this.listeners.get(key), this.listeners.get('*')]) {
            for (const listener of set || []) {
                try {
                    listener(data, name);
                } catch (error) {
                    console.error(error);
                }
            }
        }
    }
}

/**
 * Opens the page's session: draws its identifier (kept for reloads of the page, since the host
 * accepts one per window), opens the event stream, and announces the session to the host.
 * @param {ConnectOptions} [options]
 * @returns {Promise<Bridge>}
 */
export async function connect(options = {}) {
    /** @type {string} */
    let bundleId;
    if (options.bundleId) {
        bundleId = options.bundleId;
    } else {
        const answer = await fetch('/velmorabundle/application', { cache: 'no-store' });
        if (!answer.ok) {
            throw new Error(`The child application did not tell its bundle identifier (${answer.status}).`);
        }
        bundleId = (await answer.json()).bundleId;
    }
    let sessionId = storage()?.getItem(sessionKey);
    if (!sessionId) {
        sessionId = randomHex(16);
        storage()?.setItem(sessionKey, sessionId);
    }
    const bridge = new Bridge(bundleId, sessionId);
    await bridge.openStream();
    const host = hostBridge();
    if (host && typeof host.request === 'function') {
        await host.request('internal_sessionId', sessionId);
    }
    return bridge;
}

/**
 * Whether the page is shown by the host (and not by a plain browser).
 * @returns {boolean}
 */
export function insideHost() {
    const host = hostBridge();
    return Boolean(host && typeof host.request === 'function');
}
