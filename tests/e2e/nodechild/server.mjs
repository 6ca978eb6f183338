// A Node child application as an application writes it, with the library from node_modules.
import { createChild } from 'velmorabundle-child';

createChild({ bundleId: 'com.example.nodechild', webRoot: new URL('web', import.meta.url).pathname }).listen();
