// Authentication codes of the bridge: RFC 6238 one-time passwords of the bundle identifier,
// written as the hex of their decimal digits.
import { createHmac } from 'node:crypto';

const timeStep = 30;
const digits = 1000000;

/**
 * The one-time password of a moment: HMAC-SHA1 keyed with the secret's UTF-8 bytes over the
 * 30-second step counter, six digits.
 * @param {string} secret
 * @param {number} [moment] milliseconds since 1970
 * @returns {number}
 */
export function totpCode(secret, moment = Date.now()) {
    return codeOfStep(secret, Math.floor(moment / 1000 / timeStep));
}

function codeOfStep(secret, step) {
    const counter = Buffer.alloc(8);
    counter.writeBigUInt64BE(BigInt(step));
    const digest = createHmac('sha1', Buffer.from(secret, 'utf8')).update(counter).digest();
    const offset = digest[digest.length - 1] & 0x0f;
    return (digest.readUInt32BE(offset) & 0x7fffffff) % digits;
}

/**
 * The code as the bridge writes it: 5924 is "35393234".
 * @param {number} code
 * @returns {string}
 */
export function authCodeText(code) {
    return Buffer.from(String(code), 'latin1').toString('hex');
}

/**
 * The number a code text stands for, or null when it is not the hex of decimal digits.
 * Leading zero digits do no harm.
 * @param {string} text
 * @returns {number | null}
 */
export function authCodeNumber(text) {
    if (typeof text !== 'string' || text.length === 0 || text.length % 2 !== 0 ||
        !/^[0-9a-fA-F]*$/.test(text)) {
        return null;
    }
    const decoded = Buffer.from(text, 'hex').toString('latin1');
    // More digits than a safe integer holds can never be a six-digit code.
    if (!/^[0-9]+$/.test(decoded) || decoded.replace(/^0+/, '').length > 15) {
        return null;
    }
    return Number(decoded);
}

/**
 * Checks codes against one secret: the code of the current step and of the steps just before
 * and after are accepted, as the host does.
 */
export class AuthCheck {
    /**
     * @param {string} secret the bundle identifier
     * @param {() => number} [clock] milliseconds since 1970
     */
    constructor(secret, clock = Date.now) {
        this.secret = secret;
        this.clock = clock;
    }

    /**
     * @param {string | undefined} text a code as the bridge writes it
     * @returns {boolean}
     */
    accepts(text) {
        const number = authCodeNumber(text ?? '');
        if (number === null) {
            return false;
        }
        const step = Math.floor(this.clock() / 1000 / timeStep);
        return [step - 1, step, step + 1].some((candidate) => codeOfStep(this.secret, candidate) === number);
    }
}
