// The Host header a request must carry: the loopback address or "localhost" with the port of
// the listener it reached. A web site whose name was made to resolve to 127.0.0.1 (DNS
// rebinding) arrives with its own name and is refused.

/**
 * @param {string | undefined} host the request's Host header
 * @param {number} port the port the request reached
 * @param {number} defaultPort 80 for HTTP, 443 for HTTPS: the port a Host without one means
 * @returns {boolean}
 */
export function isOwnHost(host, port, defaultPort) {
    if (typeof host !== 'string') {
        return false;
    }
    const name = host.toLowerCase();
    return ['127.0.0.1', 'localhost'].some(
        (own) => name === `${own}:${port}` || (port === defaultPort && name === own));
}
