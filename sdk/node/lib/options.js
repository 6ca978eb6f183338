// The child's command line, as the host writes it: "--port=N" and, for a secure child,
// "--secureport=M".

/** A command line that cannot be run; the message says why. */
export class UsageError extends Error {
    constructor(message) {
        super(message);
        this.name = 'UsageError';
    }
}

export const usageText = 'usage: <child> [--port=N] [--secureport=M] (at least one)';

function portValue(argument, text) {
    const port = /^[0-9]{1,5}$/.test(text) ? Number(text) : 0;
    if (port < 1 || port > 65535) {
        throw new UsageError(`invalid port in ${argument}: "${text}" (expected 1 to 65535)`);
    }
    return port;
}

/**
 * @param {string[]} args the arguments after the program's name
 * @returns {{ port?: number, securePort?: number }}
 * @throws {UsageError} for anything else on the line, a port given twice, or no port
 */
export function parseChildArguments(args) {
    /** @type {{ port?: number, securePort?: number }} */
    const ports = {};
    const names = { '--port': 'port', '--secureport': 'securePort' };
    for (const argument of args) {
        const equals = argument.indexOf('=');
        const name = equals < 0 ? argument : argument.slice(0, equals);
        const key = equals < 0 ? undefined : names[name];
        if (!key || !Object.hasOwn(names, name)) {
            throw new UsageError(`unknown argument "${argument}"`);
        }
        if (ports[key] !== undefined) {
            throw new UsageError(`${name} given more than once`);
        }
        ports[key] = portValue(argument, argument.slice(equals + 1));
    }
    if (ports.port === undefined && ports.securePort === undefined) {
        throw new UsageError('no port given');
    }
    return ports;
}
