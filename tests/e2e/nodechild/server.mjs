// A Node child application as an application writes it, with the library from node_modules.
import { fileURLToPath } from 'node:url';
import { createChild } from 'velmorabundle-child';

createChild({ bundleId: 'com.example.nodechild', webRoot: fileURLToPath(new URL('web', import.meta.url)) }).listen();
