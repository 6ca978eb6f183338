// A self-signed certificate for 127.0.0.1, made at each start and kept in memory only. Node's
// own library cannot write certificates, so the openssl program (Debian's "openssl") makes it;
// its key and certificate come back on a pipe, never through a file.
import { execFileSync } from 'node:child_process';

/**
 * @returns {{ key: string, cert: string }} PEM texts
 * @throws {Error} when the openssl program is missing or fails
 */
export function makeSelfSignedCertificate() {
    let output;
    try {
        output = execFileSync('openssl', [
            'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-noenc',
            '-keyout', '-', '-out', '-', '-subj', '/CN=127.0.0.1',
            '-addext', 'subjectAltName=IP:127.0.0.1,DNS:localhost', '-days', '30', '-sha256',
        ], { stdio: ['ignore', 'pipe', 'pipe'] }).toString('latin1');
    } catch (error) {
        throw new Error(`cannot make a certificate for HTTPS with openssl: ${error.message}`);
    }
    const key = output.match(/-----BEGIN PRIVATE KEY-----[^-]+-----END PRIVATE KEY-----/);
    const cert = output.match(/-----BEGIN CERTIFICATE-----[^-]+-----END CERTIFICATE-----/);
    if (!key || !cert) {
        throw new Error('cannot make a certificate for HTTPS: openssl wrote no key and certificate');
    }
    return { key: `${key[0]}\n`, cert: `${cert[0]}\n` };
}
