// What the child holds for each page session: the messages waiting for its event stream and the
// large replies (parcels) waiting to be fetched.
//
// Every message gets an event id; a stream that reconnects names the last id it received and
// resumes after it, so nothing is lost while the page reconnects. A session keeps its newest
// messages (at most `capacity`); besides, once they hold more than `byteBudget` bytes, messages a
// stream has already sent are let go, oldest first.
//
// Over everything: all sessions' messages and parcels together hold at most `totalBytes` (the
// oldest of them, of any session, go first), a parcel is kept until it is fetched or
// `parcelLife` has passed, and at most `sessions` sessions exist (a session without a stream that
// was idle for `sessionIdle` goes, and the one without a stream used longest ago makes room for
// a new one).
import { randomBytes } from 'node:crypto';

export const defaultLimits = Object.freeze({
    capacity: 1000,
    byteBudget: 16 * 1024 * 1024,
    totalBytes: 256 * 1024 * 1024,
    sessions: 256,
    parcelLife: 60 * 1000,
    sessionIdle: 10 * 60 * 1000,
});

/**
 * @typedef {object} SessionMessage
 * @property {number} sequence 1, 2, 3, … within the session
 * @property {string} eventId the id the event stream shows
 * @property {string} kind the event's name: "message", "systemdata" or "parcel"
 * @property {string} data the event's data, one line of JSON
 * @property {number} age order of arrival over all sessions
 */

/**
 * @typedef {object} Parcel
 * @property {Buffer} content
 * @property {string} type its media type
 * @property {boolean} bytes whether the content is a member's decoded Base64 (else JSON text)
 * @property {number} age
 * @property {number} expires milliseconds since 1970
 */

export class SessionMessages {
    /**
     * @param {Partial<typeof defaultLimits>} [limits]
     * @param {() => number} [clock] milliseconds since 1970
     */
    constructor(limits = {}, clock = Date.now) {
        this.limits = { ...defaultLimits, ...limits };
        this.limits.capacity = Math.max(1, this.limits.capacity);
        this.clock = clock;
        // Ids carry a mark of this instance, so that an id from an earlier run of the child (a
        // page that kept it across a restart) counts as no id at all.
        this.instanceMark = randomBytes(8).toString('hex');
        this.queues = new Map();
        this.heldBytes = 0;
        this.nextAge = 0;
    }

    /** The session's queue, made when missing; the session counts as used now. */
    queue(session) {
        const now = this.clock();
        let queue = this.queues.get(session);
        if (!queue) {
            this.makeRoomForSession(now);
            queue = { messages: [], last: 0, sentUpTo: 0, bytes: 0, listeners: new Set(), parcels: new Map(),
                      stream: null, used: now };
            this.queues.set(session, queue);
        }
        queue.used = now;
        return queue;
    }

    makeRoomForSession(now) {
        // Of the sessions without a stream, one that no message reached goes before one that the
        // host posted to: anybody can name sessions, only the page's own has the host's posts.
        const earlier = (queue, than) => (queue.last > 0) !== (than.last > 0) ? than.last > 0 : queue.used < than.used;
        let oldest = null;
        for (const [session, queue] of this.queues) {
            if (queue.stream) {
                continue;
            }
            if (now - queue.used > this.limits.sessionIdle) {
                this.dropSession(session);
            } else if (!oldest || earlier(queue, oldest[1])) {
                oldest = [session, queue];
            }
        }
        if (this.queues.size >= this.limits.sessions && oldest) {
            this.dropSession(oldest[0]);
        }
    }

    dropSession(session) {
        const queue = this.queues.get(session);
        this.heldBytes -= queue.bytes;
        for (const parcel of queue.parcels.values()) {
            this.heldBytes -= parcel.content.length;
        }
        queue.parcels.clear();
        this.queues.delete(session);
    }

    /**
     * @param {string} session
     * @param {string} kind
     * @param {string} data one line of JSON
     * @returns {SessionMessage}
     */
    append(session, kind, data) {
        const queue = this.queue(session);
        const sequence = ++queue.last;
        const message = { sequence, eventId: `${this.instanceMark}-${sequence}`, kind, data, age: this.nextAge++ };
        queue.messages.push(message);
        queue.bytes += data.length;
        this.heldBytes += data.length;
        this.trim(queue);
        this.trimTotal();
        for (const listener of [...queue.listeners]) {
            listener();
        }
        return message;
    }

    trim(queue) {
        let drop = Math.max(0, queue.messages.length - this.limits.capacity);
        let bytes = queue.bytes;
        for (let i = 0; i < drop; ++i) {
            bytes -= queue.messages[i].data.length;
        }
        while (bytes > this.limits.byteBudget && queue.messages.length - drop > 1 &&
               queue.messages[drop].sequence <= queue.sentUpTo) {
            bytes -= queue.messages[drop].data.length;
            ++drop;
        }
        if (drop > 0) {
            queue.messages.splice(0, drop);
            this.heldBytes -= queue.bytes - bytes;
            queue.bytes = bytes;
        }
    }

    // The oldest message or parcel of any session goes until everything fits.
    trimTotal() {
        while (this.heldBytes > this.limits.totalBytes) {
            let oldest = null;
            for (const queue of this.queues.values()) {
                const first = queue.messages[0];
                if (first && (!oldest || first.age < oldest.age)) {
                    oldest = { age: first.age, drop: () => {
                        queue.messages.shift();
                        queue.bytes -= first.data.length;
                        this.heldBytes -= first.data.length;
                    } };
                }
                for (const [token, parcel] of queue.parcels) {
                    if (!oldest || parcel.age < oldest.age) {
                        oldest = { age: parcel.age, drop: () => this.removeParcel(queue, token) };
                    }
                }
            }
            if (!oldest) {
                return;
            }
            oldest.drop();
        }
    }

    /**
     * Keeps a large reply's body for the page to fetch once.
     * @param {string} session
     * @param {Buffer} content
     * @param {string} type
     * @param {boolean} bytes
     * @returns {string} the parcel's token
     */
    addParcel(session, content, type, bytes) {
        const queue = this.queue(session);
        const token = randomBytes(16).toString('hex');
        queue.parcels.set(token, { content, type, bytes, age: this.nextAge++,
                                   expires: this.clock() + this.limits.parcelLife });
        this.heldBytes += content.length;
        // Memory is given back when the parcel expires, not only when somebody asks for it.
        setTimeout(() => this.removeParcel(queue, token), this.limits.parcelLife).unref();
        this.trimTotal();
        return token;
    }

    removeParcel(queue, token) {
        const parcel = queue.parcels.get(token);
        if (parcel) {
            queue.parcels.delete(token);
            this.heldBytes -= parcel.content.length;
        }
    }

    /**
     * The parcel, handed out once; null when it was fetched, has expired or never was.
     * @param {string} session
     * @param {string} token
     * @returns {Parcel | null}
     */
    takeParcel(session, token) {
        const queue = this.queues.get(session);
        const parcel = queue?.parcels.get(token);
        if (!parcel) {
            return null;
        }
        this.removeParcel(queue, token);
        return parcel.expires >= this.clock() ? parcel : null;
    }

    /**
     * The sequence number after which a stream resumes: the one an event id of this instance
     * names, or 0 (from the first kept message) for an empty, foreign or malformed id.
     * @param {string | undefined} eventId
     * @returns {number}
     */
    resumePoint(eventId) {
        const prefix = `${this.instanceMark}-`;
        if (typeof eventId !== 'string' || !eventId.startsWith(prefix)) {
            return 0;
        }
        const rest = eventId.slice(prefix.length);
        return /^[0-9]{1,15}$/.test(rest) ? Number(rest) : 0;
    }

    /**
     * The session's kept messages after the sequence number, in order.
     * @param {string} session
     * @param {number} sequence
     * @returns {SessionMessage[]}
     */
    after(session, sequence) {
        const queue = this.queues.get(session);
        return queue ? queue.messages.filter((message) => message.sequence > sequence) : [];
    }

    /**
     * A stream has written everything up to the sequence number.
     * @param {string} session
     * @param {number} sequence
     */
    markSent(session, sequence) {
        const queue = this.queues.get(session);
        if (queue && sequence > queue.sentUpTo) {
            queue.sentUpTo = sequence;
            this.trim(queue);
        }
    }

    /**
     * Whether the host has posted to the session: the page's own session has its system data at
     * least, a session that only somebody's stream named has nothing.
     * @param {string} session
     * @returns {boolean}
     */
    hasPosts(session) {
        return (this.queues.get(session)?.last ?? 0) > 0;
    }

    /**
     * Makes the stream the session's open one and calls the listener after every message
     * appended to the session. The stream it replaces is ended with `end()`.
     * @param {string} session
     * @param {{ end: () => void }} stream
     * @param {() => void} listener
     * @returns {() => void} ends the subscription
     */
    subscribe(session, stream, listener) {
        const queue = this.queue(session);
        const earlier = queue.stream;
        queue.stream = stream;
        if (earlier) {
            earlier.end();
        }
        queue.listeners.add(listener);
        return () => {
            queue.listeners.delete(listener);
            if (queue.stream === stream) {
                queue.stream = null;
                queue.used = this.clock();
            }
        };
    }
}
