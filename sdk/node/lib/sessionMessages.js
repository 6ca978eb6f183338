// The messages waiting for each page session, handed out in order to its event stream.
//
// Every message gets an event id; a stream that reconnects names the last id it received and
// resumes after it, so nothing is lost while the page reconnects. A session keeps its newest
// messages (at most `capacity`); besides, once it holds more than `byteBudget` bytes, messages a
// stream has already sent are let go, oldest first. A message no stream has sent yet is dropped
// only by the capacity bound.
import { randomBytes } from 'node:crypto';

export const defaultCapacity = 1000;
export const defaultByteBudget = 64 * 1024 * 1024;

/**
 * @typedef {object} SessionMessage
 * @property {number} sequence 1, 2, 3, … within the session
 * @property {string} eventId the id the event stream shows
 * @property {string} kind the event's name: "message" or "systemdata"
 * @property {string} data the event's data, one line of JSON
 */

export class SessionMessages {
    /**
     * @param {{ capacity?: number, byteBudget?: number }} [limits]
     */
    constructor({ capacity = defaultCapacity, byteBudget = defaultByteBudget } = {}) {
        this.capacity = Math.max(1, capacity);
        this.byteBudget = byteBudget;
        // Ids carry a mark of this instance, so that an id from an earlier run of the child (a
        // page that kept it across a restart) counts as no id at all.
        this.instanceMark = randomBytes(8).toString('hex');
        /** @type {Map<string, {messages: SessionMessage[], last: number, sentUpTo: number, bytes: number, listeners: Set<() => void>}>} */
        this.queues = new Map();
    }

    queue(session) {
        let queue = this.queues.get(session);
        if (!queue) {
            queue = { messages: [], last: 0, sentUpTo: 0, bytes: 0, listeners: new Set() };
            this.queues.set(session, queue);
        }
        return queue;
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
        const message = { sequence, eventId: `${this.instanceMark}-${sequence}`, kind, data };
        queue.messages.push(message);
        queue.bytes += data.length;
        this.trim(queue);
        for (const listener of [...queue.listeners]) {
            listener();
        }
        return message;
    }

    trim(queue) {
        let drop = Math.max(0, queue.messages.length - this.capacity);
        let bytes = queue.bytes;
        for (let i = 0; i < drop; ++i) {
            bytes -= queue.messages[i].data.length;
        }
        while (bytes > this.byteBudget && queue.messages.length - drop > 1 &&
               queue.messages[drop].sequence <= queue.sentUpTo) {
            bytes -= queue.messages[drop].data.length;
            ++drop;
        }
        if (drop > 0) {
            queue.messages.splice(0, drop);
            queue.bytes = bytes;
        }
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
     * Calls the listener after every message appended to the session.
     * @param {string} session
     * @param {() => void} listener
     * @returns {() => void} ends the subscription
     */
    subscribe(session, listener) {
        const queue = this.queue(session);
        queue.listeners.add(listener);
        return () => queue.listeners.delete(listener);
    }
}
