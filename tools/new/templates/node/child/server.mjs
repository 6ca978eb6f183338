// The child application: serves the page in web/ and passes the host's messages on to it.
// Add the application's own routes in `handler`; everything under /velmorabundle/ is the
// bridge's and never reaches it.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { createChild } from 'velmorabundle-child';

const here = (name) => fileURLToPath(new URL(name, import.meta.url));
const { bundleId } = JSON.parse(readFileSync(here('application.json'), 'utf8'));

createChild({
    bundleId,
    webRoot: here('web'),
    handler(request, response) {
        if (request.method === 'GET' && request.url === '/api/hello') {
            response.setHeader('Content-Type', 'application/json');
            response.end(JSON.stringify({ hello: 'from the child' }));
            return true;
        }
        return false;
    },
}).listen();
